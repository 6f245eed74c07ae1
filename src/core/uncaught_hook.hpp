#pragma once
// The one handler of failures that nothing else handles: a CRITICAL record, then the box.
#include <exception>
#include <memory>
#include <string>

namespace qelvora {

// Shows "发生了错误 - {text}" to the user: a modal box in the window, a line on stderr in the CLI.
class FailurePresenter {
public:
    virtual ~FailurePresenter() = default;
    virtual void show_exception_box(const std::string& text) = 0;
};

class UncaughtHook {
public:
    static UncaughtHook& instance();

    // Installs the hook for failures that escape everything (std::terminate) and keeps the presenter.
    void install(std::shared_ptr<FailurePresenter> presenter);
    void set_presenter(std::shared_ptr<FailurePresenter> presenter);

    // Writes "Uncaught exception:\n {type}: {text} \n" with the trace at CRITICAL and presents the text.
    // Never throws.
    void handle(const std::exception_ptr& failure) noexcept;

    // The text of the failure alone (what the box shows after "发生了错误 - ").
    static std::string failure_text(const std::exception_ptr& failure);
    // "{type}: {text}" as the CRITICAL record names it.
    static std::string failure_log_msg(const std::exception_ptr& failure);

private:
    std::shared_ptr<FailurePresenter> presenter_;
};

inline std::string exception_box_text(const std::string& text) { return "发生了错误 - " + text; }

}  // namespace qelvora
