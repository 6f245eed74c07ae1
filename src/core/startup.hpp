#pragma once
// The start-up steps that the window and the CLI share, up to the logs; later layers add theirs.
#include <filesystem>

namespace qelvora {

struct StartupOptions {
    std::filesystem::path base_dir;
    bool console_log = true;
};

// Forces the three settings, creates the settings, opens the log outputs and writes the first record
// "base_dir: {..}, settings: {..}". Throws on a setting that cannot be converted or a log folder that
// cannot be created.
void start_core(const StartupOptions& options);

}  // namespace qelvora
