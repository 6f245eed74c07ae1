// Renders the main window in its typical states to PNG files: at start, the log pane and, where the
// tasks are built in, after importing the demo workbooks, with the check dialog open and with the
// calculation dialog open.
// Usage: qelvora_screenshot OUTPUT_FOLDER (QELVORA_BASE_DIR names the staged installation).
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <deque>

#include "app/startup.hpp"
#include "core/base_dir.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/uncaught_hook.hpp"
#include "desktop/desktop_resources.hpp"
#include "desktop/desktop_wiring.hpp"
#include "desktop/main_window_customization.hpp"
#include "ui_main_window_customization.h"

using namespace qelvora;
using namespace qelvora::desktop;

namespace {

QString output_folder;
int shot_number = 0;

// On a real X server (Xvfb) the whole screen is taken, so that dialogs above the window show too.
void shoot(QWidget& widget, const QString& name) {
    QApplication::processEvents();
    QTest::qWait(300);
    QPixmap pixmap;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QRect frame = widget.frameGeometry().united(QApplication::activeModalWidget()
                                                              ? QApplication::activeModalWidget()->frameGeometry()
                                                              : widget.frameGeometry());
        pixmap = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    } else {
        pixmap = widget.grab();
    }
    const QString path = QDir(output_folder).filePath(QStringLiteral("%1_%2.png").arg(++shot_number, 2, 10, QChar('0')).arg(name));
    pixmap.save(path);
    std::printf("%s\n", path.toLocal8Bit().constData());
}

class ScriptedPrompts final : public UiPrompts {
public:
    std::deque<QString> open_answers;
    QWidget* window = nullptr;
    void information(QWidget*, const QString& title, const QString& text) override { note(title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override { note(title, text); }
    void critical(QWidget*, const QString& title, const QString& text) override { note(title, text); }
    void about(QWidget*, const QString& title, const QString& text) override { note(title, text); }
    QString open_file_name(QWidget*, const QString& filter, QString* selected) override {
        if (selected) *selected = filter;
        if (open_answers.empty()) return {};
        QString answer = open_answers.front();
        open_answers.pop_front();
        return answer;
    }
    QString save_file_name(QWidget*, const QString&, const QString&) override { return {}; }
    void exec_dialog(QDialog& dialog) override {
        const QString name = qobject_cast<CalculationDialogCustomization*>(&dialog) ? QStringLiteral("calculation_dialog")
                                                                                    : QStringLiteral("check_dialog");
        dialog.show();
        dialog.raise();
        if (window) shoot(*window, name + QStringLiteral("_over_window"));
        shoot(dialog, name);
        dialog.hide();
    }

private:
    static void note(const QString& title, const QString& text) {
        std::printf("[%s] %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    }
};

bool wait_until_enabled(MainWindowCustomization& window, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout_ms) {
        QTest::qWait(100);
        if (window.ui().import_diagnostic_records_button->isEnabled()) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    init_desktop_resources();
    output_folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output_folder);
    start_application(StartupOptions{resolve_base_dir()});

    auto prompts = std::make_shared<ScriptedPrompts>();
    const DesktopTasks tasks = make_desktop_tasks();
    int code = 0;
    {
        MainWindowCustomization window(make_main_window_data(), tasks, prompts);
        prompts->window = &window;
        window.resize(window.minimumSize());
        window.show();
        QTest::qWait(1500);  // the first memory sample
        shoot(window, QStringLiteral("main_window_minimum_size"));
        window.ui().tab_widget->setCurrentIndex(2);
        shoot(window, QStringLiteral("log_pane"));
        window.ui().tab_widget->setCurrentIndex(0);

        const QDir demo(QString::fromStdString(settings().resources_folder) + QStringLiteral("/demo"));
        const QStringList diagnostic = demo.entryList({QStringLiteral("*病案首页*.xlsx")}, QDir::Files, QDir::Name);
        const QStringList staff = demo.entryList({QStringLiteral("*人员*.xlsx")}, QDir::Files, QDir::Name);
        if (tasks.import_diagnostic_records && tasks.import_medical_staff && !diagnostic.isEmpty() && !staff.isEmpty()) {
            for (const QString& name : diagnostic) {
                prompts->open_answers.push_back(demo.filePath(name));
                window.ui().import_diagnostic_records_button->click();
                if (!wait_until_enabled(window, 300000)) code = 1;
            }
            for (const QString& name : staff) {
                prompts->open_answers.push_back(demo.filePath(name));
                window.ui().import_medical_staff_button->click();
                if (!wait_until_enabled(window, 300000)) code = 1;
            }
            shoot(window, QStringLiteral("after_import"));
            window.ui().tab_widget->setCurrentIndex(1);
            shoot(window, QStringLiteral("after_import_staff"));
            if (tasks.validation) {
                window.ui().validatation_button->click();
                if (!wait_until_enabled(window, 600000)) code = 1;
                QTest::qWait(300);
                shoot(window, QStringLiteral("after_check"));
                if (tasks.calculation && window.is_validation_passed()) {
                    window.ui().calculation_button->click();
                    if (!wait_until_enabled(window, 1800000)) code = 1;
                    QTest::qWait(300);
                    shoot(window, QStringLiteral("after_calculation"));
                }
            }
        } else {
            std::printf("import or demo workbooks not available: only the start screens were taken\n");
        }
    }
    log::shutdown_logging();
    return code;
}
