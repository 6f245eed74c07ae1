#include <gtest/gtest.h>

#include <regex>

#include <spdlog/sinks/ostream_sink.h>

#include "core/daily_file_sink.hpp"
#include "core/doctor_exception.hpp"
#include "core/log.hpp"
#include "core/timing.hpp"
#include "core/uncaught_hook.hpp"
#include "test_support.hpp"

namespace qelvora {
namespace {

using namespace std::chrono;

// Captures what reaches an attached output, as the window's pane would receive it.
struct Capture {
    std::ostringstream stream;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream);
    Capture() { log::attach_sink(sink); }
    ~Capture() { log::detach_sink(sink); }
    std::string text() {
        log::flush_and_wait();
        return stream.str();
    }
};

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        log::init_logging(log::LogOptions{dir_ / "logs", debug_, false});
    }
    void TearDown() override { log::shutdown_logging(); }
    std::filesystem::path dir_;
    bool debug_ = true;
};

TEST_F(LogTest, RecordLayoutAndDailyFileName) {
    Capture capture;
    QLOG_INFO("base_dir: {}, settings: {}", "/x", "a=1");
    const std::string text = capture.text();
    const std::regex layout(
        R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \| INFO     \| core\.log_test:TestBody:\d+ - base_dir: /x, settings: a=1\n)");
    EXPECT_TRUE(std::regex_search(text, layout)) << text;

    log::shutdown_logging();  // drains the queue into the file
    const auto file = dir_ / "logs" / log::daily_log_file_name(log::DailyFileSink::local_today());
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(test::read_file(file).find("base_dir: /x, settings: a=1"), std::string::npos);
    EXPECT_EQ(log::daily_log_file_name(2024y / May / 1d), "tavmor_qelvora_2024-05-01.log");
}

class QuietLogTest : public LogTest {
protected:
    QuietLogTest() { debug_ = false; }
};

TEST_F(QuietLogTest, DebugOffLowersTheOutputsButTheFileKeepsDebug) {
    Capture capture;
    QLOG_DEBUG("only in the file");
    QLOG_WARNING("everywhere");
    const std::string pane = capture.text();
    EXPECT_EQ(pane.find("only in the file"), std::string::npos);
    EXPECT_NE(pane.find("| WARNING  |"), std::string::npos);
    log::shutdown_logging();
    const std::string file = test::read_file(dir_ / "logs" / log::daily_log_file_name(log::DailyFileSink::local_today()));
    EXPECT_NE(file.find("| DEBUG    |"), std::string::npos);
    EXPECT_NE(file.find("only in the file"), std::string::npos);
}

TEST(DailyFileSink, AppendsSwitchesAtMidnightAndDeletesOldFiles) {
    const auto dir = test::fresh_dir("daily_sink");
    test::write_file(dir / "tavmor_qelvora_2024-04-20.log", "old\n");  // 12 days before the switch
    test::write_file(dir / "tavmor_qelvora_2024-04-22.log", "kept\n");  // exactly 10 days
    test::write_file(dir / "other_2024-01-01.log", "not ours\n");
    test::write_file(dir / "tavmor_qelvora_2024-05-01.log", "earlier start\n");
    {
        log::DailyFileSink sink(dir, 2024y / May / 1d);
        sink.set_formatter(log::make_formatter());
        const auto at = [](int day, int hour) {
            std::tm tm{};
            tm.tm_year = 124;
            tm.tm_mon = 4;
            tm.tm_mday = day;
            tm.tm_hour = hour;
            tm.tm_isdst = -1;
            return system_clock::from_time_t(std::mktime(&tm));
        };
        spdlog::details::log_msg first(spdlog::source_loc{}, "qelvora", spdlog::level::info, "before midnight");
        first.time = at(1, 23);
        sink.log(first);
        spdlog::details::log_msg second(spdlog::source_loc{}, "qelvora", spdlog::level::info, "after midnight");
        second.time = at(2, 0);
        sink.log(second);
        sink.flush();
        EXPECT_EQ(sink.current_file(), dir / "tavmor_qelvora_2024-05-02.log");

        const std::string day1 = test::read_file(dir / "tavmor_qelvora_2024-05-01.log");
        EXPECT_EQ(day1.rfind("earlier start\n", 0), 0u);  // appended, not truncated
        EXPECT_NE(day1.find("before midnight"), std::string::npos);
        EXPECT_NE(test::read_file(dir / "tavmor_qelvora_2024-05-02.log").find("after midnight"), std::string::npos);
        // The switch to 2 May deleted the file of 20 April and kept the one of exactly 10 days before.
        EXPECT_FALSE(std::filesystem::exists(dir / "tavmor_qelvora_2024-04-20.log"));
        EXPECT_TRUE(std::filesystem::exists(dir / "tavmor_qelvora_2024-04-22.log"));
    }
    // Closing cleans up against today's date, long after 2024.
    EXPECT_FALSE(std::filesystem::exists(dir / "tavmor_qelvora_2024-04-22.log"));
    EXPECT_TRUE(std::filesystem::exists(dir / "other_2024-01-01.log"));
}

TEST(Timing, TimerAndTimerContextRecords) {
    std::vector<std::string> lines;
    const PrintFunc print = [&](const std::string& line) { lines.push_back(line); };
    EXPECT_EQ(timer("get_db_dw_diagnostic_records_count", [] { return 7; }, print), 7);
    EXPECT_THROW(timer("failing", []() -> int { throw std::runtime_error("x"); }, print), std::runtime_error);
    double run_time = -1;
    try {
        TimerContext ctx("zip package", print);
        run_time = ctx.run_time();
        throw std::runtime_error("inside");
    } catch (const std::runtime_error&) {
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Start action - 'get_db_dw_diagnostic_records_count' .. ");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(Finished 'get_db_dw_diagnostic_records_count' in \d+\.\d{4} secs)")))
        << lines[1];
    EXPECT_EQ(lines[2], "Start action - 'failing' .. ");  // no Finished record for a failure
    EXPECT_EQ(lines[3], "Start action - zip package .. ");
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(Finished action - zip package in \d+\.\d{4} secs)"))) << lines[4];
    EXPECT_GE(run_time, 0.0);
}

struct RecordingPresenter : FailurePresenter {
    std::vector<std::string> shown;
    void show_exception_box(const std::string& text) override { shown.push_back(text); }
};

TEST_F(LogTest, UncaughtFailureIsLoggedCriticalAndShown) {
    Capture capture;
    auto presenter = std::make_shared<RecordingPresenter>();
    UncaughtHook::instance().set_presenter(presenter);
    UncaughtHook::instance().handle(std::make_exception_ptr(DoctorException("上传文件中包含多个组织机构代码")));
    UncaughtHook::instance().set_presenter(nullptr);
    UncaughtHook::instance().handle(std::make_exception_ptr(std::runtime_error("no box")));

    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0], "发生了错误 - 上传文件中包含多个组织机构代码");
    const std::string text = capture.text();
    EXPECT_NE(text.find("| CRITICAL | core.uncaught_hook:handle:"), std::string::npos) << text;
    EXPECT_NE(text.find("Uncaught exception:\n DoctorException: 上传文件中包含多个组织机构代码 \n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("show_exception_box - No QApplication instance available."), std::string::npos);
}

TEST_F(LogTest, LibraryMessagesCarryTheirComponent) {
    Capture capture;
    log::forward_library_message(spdlog::level::warn, "sqlite", "database is locked");
    EXPECT_NE(capture.text().find("| WARNING  | sqlite::0 - database is locked"), std::string::npos) << capture.text();
}

}  // namespace
}  // namespace qelvora
