#include "desktop/desktop_startup.hpp"

#include <QApplication>
#include <QPixmap>
#include <QSplashScreen>
#include <memory>

#include "app/startup.hpp"
#include "core/base_dir.hpp"
#include "core/log.hpp"
#include "core/uncaught_hook.hpp"
#include "desktop/desktop_resources.hpp"
#include "desktop/desktop_wiring.hpp"
#include "desktop/main_window_customization.hpp"
#include "desktop/qt_failure_presenter.hpp"

namespace qelvora::desktop {

namespace {
// Qt's own warnings reach the same log, attributed to their category.
void forward_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    spdlog::level::level_enum level = spdlog::level::debug;
    switch (type) {
        case QtDebugMsg: level = spdlog::level::debug; break;
        case QtInfoMsg: level = spdlog::level::info; break;
        case QtWarningMsg: level = spdlog::level::warn; break;
        case QtCriticalMsg: level = spdlog::level::err; break;
        case QtFatalMsg: level = spdlog::level::critical; break;
    }
    log::forward_library_message(level, context.category ? context.category : "qt", message.toStdString());
}
}  // namespace

int run_desktop_application(int argc, char** argv) {
    UncaughtHook& hook = UncaughtHook::instance();
    hook.install(nullptr);  // until the application exists, a failure can only be logged

    QApplication application(argc, argv);
    init_desktop_resources();
    auto prompts = std::make_shared<QtUiPrompts>();
    auto presenter = std::make_shared<QtFailurePresenter>(prompts);
    hook.set_presenter(presenter);

    QSplashScreen splash(QPixmap(QStringLiteral(":/icon/logo.png")));
    splash.show();
    QApplication::processEvents();

    std::unique_ptr<MainWindowCustomization> window;
    try {
        start_application(StartupOptions{resolve_base_dir()});
        qInstallMessageHandler(forward_qt_message);
        window = std::make_unique<MainWindowCustomization>(make_main_window_data(), make_desktop_tasks(), prompts);
        presenter->signals_object().set_parent_widget(window.get());
        window->show();
        splash.finish(window.get());
    } catch (...) {
        // A start-up failure is shown, then ends the process.
        splash.close();
        hook.handle(std::current_exception());
        qInstallMessageHandler(nullptr);
        hook.set_presenter(nullptr);
        log::shutdown_logging();
        return 1;
    }

    const int code = QApplication::exec();
    window.reset();
    qInstallMessageHandler(nullptr);
    hook.set_presenter(nullptr);
    log::shutdown_logging();
    return code;
}

}  // namespace qelvora::desktop
