#include "desktop/qt_failure_presenter.hpp"

#include <QCoreApplication>
#include <QThread>

#include "core/log.hpp"

namespace qelvora::desktop {

QtFailureSignals::QtFailureSignals(std::shared_ptr<UiPrompts> prompts) : prompts_(std::move(prompts)) {
    connect(this, &QtFailureSignals::exception_signal, this, &QtFailureSignals::show_exception_box,
            Qt::QueuedConnection);
}

void QtFailureSignals::show_exception_box(const QString& text) {
    if (QCoreApplication::instance() == nullptr) {
        QLOG_INFO("show_exception_box - No QApplication instance available.");
        return;
    }
    prompts_->critical(parent_widget_.data(), QStringLiteral("错误"), text);
}

QtFailurePresenter::QtFailurePresenter(std::shared_ptr<UiPrompts> prompts)
    : signals_(std::make_unique<QtFailureSignals>(std::move(prompts))) {}

void QtFailurePresenter::show_exception_box(const std::string& text) {
    const QString message = QString::fromStdString(text);
    if (QThread::currentThread() == signals_->thread()) signals_->show_exception_box(message);
    else emit signals_->exception_signal(message);
}

}  // namespace qelvora::desktop
