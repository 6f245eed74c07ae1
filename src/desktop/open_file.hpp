#pragma once
// Opens a file with the application the operating system associates with it.
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>

namespace qelvora::desktop {

struct OpenCommand {
    QString program;
    QStringList arguments;
};

// The command used where there is no shell API (macOS `open`, elsewhere `xdg-open`), with the path as
// one argument: it never passes through a shell, so no file name can change what runs.
OpenCommand open_file_command(const std::filesystem::path& path);

// Throws when the file is missing or the opener cannot be started.
void open_file(const std::filesystem::path& path);

using FileOpener = std::function<void(const std::filesystem::path&)>;

}  // namespace qelvora::desktop
