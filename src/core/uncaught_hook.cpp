#include "core/uncaught_hook.hpp"

#include <cstdlib>

#include "core/log.hpp"

namespace qelvora {

UncaughtHook& UncaughtHook::instance() {
    static UncaughtHook hook;
    return hook;
}

void UncaughtHook::install(std::shared_ptr<FailurePresenter> presenter) {
    presenter_ = std::move(presenter);
    std::set_terminate([] {
        if (auto failure = std::current_exception()) UncaughtHook::instance().handle(failure);
        log::shutdown_logging();
        std::abort();
    });
}

void UncaughtHook::set_presenter(std::shared_ptr<FailurePresenter> presenter) { presenter_ = std::move(presenter); }

std::string UncaughtHook::failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

std::string UncaughtHook::failure_log_msg(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return log::exception_type_name(e) + ": " + e.what();
    } catch (...) {
        return "unknown: unknown failure";
    }
}

void UncaughtHook::handle(const std::exception_ptr& failure) noexcept {
    try {
        QLOG_CRITICAL("Uncaught exception:\n {} \n\n{}", failure_log_msg(failure), log::exception_trace(failure));
        if (presenter_) presenter_->show_exception_box(exception_box_text(failure_text(failure)));
        else QLOG_INFO("show_exception_box - No QApplication instance available.");
    } catch (...) {
        // The handler is the last resort; a failure inside it has nowhere left to go.
    }
}

}  // namespace qelvora
