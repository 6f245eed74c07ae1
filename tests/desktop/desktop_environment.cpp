// One QApplication and the log outputs for the whole test program; the window tests need both.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/log.hpp"
#include "core/uncaught_hook.hpp"
#include "desktop/desktop_resources.hpp"
#include "desktop_fixture.hpp"

namespace qelvora::desktop::testing {

std::string test_tmp_dir() {
    const char* tmp = std::getenv("QELVORA_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "desktop";
    std::filesystem::create_directories(dir);
    return dir.string();
}

namespace {
Settings base_settings() {
    const std::filesystem::path base = std::filesystem::path(test_tmp_dir()) / "base";
    std::filesystem::create_directories(base / "app" / "resources");
    return load_settings(base, {});
}
}  // namespace

ScopedSettings::ScopedSettings(const std::function<void(Settings&)>& change) {
    Settings s = base_settings();
    change(s);
    install_settings(s);
}

ScopedSettings::~ScopedSettings() { install_settings(base_settings()); }

namespace {
int argc = 1;
char arg0[] = "test_desktop";
char* argv[] = {arg0, nullptr};

class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        application_ = std::make_unique<QApplication>(argc, argv);
        init_desktop_resources();
        install_settings(base_settings());
        log::init_logging(log::LogOptions{std::filesystem::path(test_tmp_dir()) / "logs", true, false});
    }
    void TearDown() override {
        UncaughtHook::instance().set_presenter(nullptr);
        log::shutdown_logging();
        application_.reset();
    }

private:
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

}  // namespace qelvora::desktop::testing
