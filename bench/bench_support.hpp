#pragma once
// Shared by the store benchmarks: an empty database made from the schema in the temporary folder.
#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qelvora::bench {

inline std::filesystem::path fresh_schema_database(const std::string& name) {
    const auto path = std::filesystem::temp_directory_path() / (name + ".db");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path.string() + suffix);
    std::ifstream in(std::filesystem::path(QELVORA_SOURCE_DIR) / "resources/schema.sql");
    std::stringstream schema;
    schema << in.rdbuf();
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(schema.str());
    return path;
}

}  // namespace qelvora::bench
