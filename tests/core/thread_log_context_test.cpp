#include <gtest/gtest.h>

#include <thread>

#include <spdlog/sinks/ostream_sink.h>

#include "core/log.hpp"
#include "test_support.hpp"

namespace qelvora {
namespace {

// Records of concurrent hospital calculations carry their hospital's code in the text, put in on the
// logging thread (the asynchronous writer's thread has no context of its own).
TEST(ThreadLogContext, NamesTheThreadsContextInItsRecordsOnly) {
    const auto dir = test::fresh_dir("thread_log_context");
    log::init_logging(log::LogOptions{dir / "logs", true, false});
    std::ostringstream stream;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream);
    log::attach_sink(sink);

    QLOG_INFO("plain {}", 1);
    std::thread worker([] {
        log::ThreadLogContext outer("H7");
        QLOG_INFO("inside {}", 2);
        QLOG_INFO("as it stands {}");  // one value alone is text, not a format
        {
            log::ThreadLogContext inner("H8");
            QLOG_DEBUG("nested");
        }
        QLOG_WARNING("back");
    });
    worker.join();
    QLOG_INFO("after");
    log::flush_and_wait();
    const std::string text = stream.str();
    log::detach_sink(sink);
    log::shutdown_logging();

    for (const char* expected : {"- plain 1\n", "- [H7] inside 2\n", "- [H7] as it stands {}\n", "- [H8] nested\n",
                                 "- [H7] back\n", "- after\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    EXPECT_EQ(log::thread_log_context(), "");
}

}  // namespace
}  // namespace qelvora
