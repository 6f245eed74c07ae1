// The calculation tests log to a file only, so the pass's many records stay out of the test output.
#include <gtest/gtest.h>

#include "../store/store_fixture.hpp"
#include "core/log.hpp"

namespace {

class LoggingEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        qelvora::log::init_logging(
            qelvora::log::LogOptions{qelvora::testing::test_tmp_dir() / "calc_logs", false, false});
    }
    void TearDown() override { qelvora::log::shutdown_logging(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new LoggingEnvironment);

}  // namespace
