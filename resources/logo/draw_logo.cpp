// Draws the program's mark: a rounded blue square holding a white ring with a tick, the tail of the
// ring making a Q. Run at build time; writes the PNG named by the only argument.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    constexpr int kSize = 256;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);

        QLinearGradient background(0, 0, kSize, kSize);
        background.setColorAt(0.0, QColor(0x1f, 0x7a, 0xc4));
        background.setColorAt(1.0, QColor(0x13, 0x4e, 0x8a));
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(8, 8, kSize - 16, kSize - 16), 44, 44);

        QPen ring(Qt::white, 22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(52, 44, 140, 140));
        painter.drawLine(QPointF(160, 158), QPointF(206, 206));

        QPen tick(QColor(0xff, 0xc8, 0x3d), 20, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        QPainterPath path;
        path.moveTo(88, 116);
        path.lineTo(114, 142);
        path.lineTo(158, 92);
        painter.drawPath(path);
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
