#pragma once
// A fresh database made from resources/schema.sql for each test, installed as the process engine.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/settings.hpp"
#include "store/engine.hpp"
#include "store/session.hpp"

namespace qelvora::testing {

inline std::filesystem::path test_tmp_dir() {
    const char* env = std::getenv("QELVORA_TEST_TMP");
    std::filesystem::path dir = env ? env : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline std::filesystem::path schema_path() {
    return std::filesystem::path(QELVORA_SOURCE_DIR) / "resources" / "schema.sql";
}

// Creates an empty database from the schema at a unique path.
inline std::filesystem::path make_schema_db(const std::string& stem) {
    static std::atomic<int> counter{0};
    const auto path = test_tmp_dir() / ("store_" + stem + "_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(counter++) + ".db");
    std::filesystem::remove(path);
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("BEGIN");
    db.exec(read_text_file(schema_path()));
    db.exec("COMMIT");
    return path;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_path_ = make_schema_db(::testing::UnitTest::GetInstance()->current_test_info()->name());
        install_engine(std::make_shared<Engine>(db_path_));
    }
    void TearDown() override {
        install_engine(nullptr);
        std::filesystem::remove(db_path_);
        std::filesystem::remove(db_path_.string() + "-wal");
        std::filesystem::remove(db_path_.string() + "-shm");
    }
    // One column of a table in id order, NULL as "<null>".
    std::vector<std::string> column(const std::string& table, const std::string& name) {
        SQLite::Database db(db_path_);
        SQLite::Statement q(db, "SELECT \"" + name + "\" FROM " + table + " ORDER BY id");
        std::vector<std::string> out;
        while (q.executeStep())
            out.push_back(q.getColumn(0).isNull() ? "<null>" : q.getColumn(0).getString());
        return out;
    }

    std::filesystem::path db_path_;
};

}  // namespace qelvora::testing

#include <mutex>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "core/log.hpp"

namespace qelvora::testing {

// Collects the messages (without the layout) that reach the attached outputs.
class PayloadSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        messages_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> messages_;
};

struct LogCapture {
    std::shared_ptr<PayloadSink> sink = std::make_shared<PayloadSink>();
    LogCapture() { log::attach_sink(sink); }
    ~LogCapture() { log::detach_sink(sink); }
    std::vector<std::string> messages() {
        log::flush_and_wait();
        return sink->messages();
    }
    // Messages that start with the prefix.
    std::vector<std::string> starting_with(const std::string& prefix) {
        std::vector<std::string> out;
        for (auto& m : messages()) {
            if (m.rfind(prefix, 0) == 0) out.push_back(m);
        }
        return out;
    }
};

}  // namespace qelvora::testing
