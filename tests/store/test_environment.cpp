// The store tests log through the full set of outputs (without the console) so records can be captured.
#include <gtest/gtest.h>

#include "core/log.hpp"
#include "store_fixture.hpp"

namespace {

class LoggingEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qelvora::log::init_logging(
            qelvora::log::LogOptions{qelvora::testing::test_tmp_dir() / "store_logs", true, false});
    }
    void TearDown() override { qelvora::log::shutdown_logging(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new LoggingEnvironment);

}  // namespace
