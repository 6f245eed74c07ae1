#pragma once
// Timed operations and scopes for the log: "Start action - ..", "Finished .. in 0.1234 secs".
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace qelvora {

using PrintFunc = std::function<void(const std::string&)>;

// The INFO level of the logger.
PrintFunc info_print_func();

std::string format_seconds(double seconds);  // four decimals

// Runs the operation between "Start action - '{name}' .. " and "Finished '{name}' in {s} secs".
// A failing operation writes no "Finished" record; its failure passes on.
template <class F>
decltype(auto) timer(std::string_view qualified_name, F&& operation, const PrintFunc& print = info_print_func()) {
    const std::string quoted = "'" + std::string(qualified_name) + "'";
    print("Start action - " + quoted + " .. ");
    const auto start = std::chrono::steady_clock::now();
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        std::forward<F>(operation)();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        print("Finished " + quoted + " in " + format_seconds(elapsed.count()) + " secs");
    } else {
        auto result = std::forward<F>(operation)();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        print("Finished " + quoted + " in " + format_seconds(elapsed.count()) + " secs");
        return result;
    }
}

// A timed block: "Start action - {info} .. " on entry, "Finished action - {info} in {s} secs" on exit,
// also when the block ends by a failure.
class TimerContext {
public:
    explicit TimerContext(std::string info, PrintFunc print = info_print_func());
    ~TimerContext();
    TimerContext(const TimerContext&) = delete;
    TimerContext& operator=(const TimerContext&) = delete;

    // Ends the scope early (the destructor then writes nothing more).
    void finish();
    // Seconds from entry to the end of the scope, or to now while it runs.
    double run_time() const;

private:
    std::string info_;
    PrintFunc print_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point end_{};
    bool finished_ = false;
};

}  // namespace qelvora
