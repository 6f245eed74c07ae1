#include "desktop/open_file.hpp"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>
#include <stdexcept>

#include "core/log.hpp"

namespace qelvora::desktop {

namespace {
QString native_path(const std::filesystem::path& path) {
#if defined(_WIN32)
    return QString::fromStdWString(path.wstring());
#else
    return QString::fromStdString(path.string());
#endif
}
}  // namespace

OpenCommand open_file_command(const std::filesystem::path& path) {
#if defined(__APPLE__)
    return {QStringLiteral("open"), {native_path(path)}};
#else
    return {QStringLiteral("xdg-open"), {native_path(path)}};
#endif
}

void open_file(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw std::runtime_error("文件不存在: " + native_path(path).toStdString());
    }
    QLOG_INFO("open_file - {}", native_path(path).toStdString());
#if defined(_WIN32)
    // The shell's default open action.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(native_path(path)))) {
        throw std::runtime_error("无法打开文件: " + native_path(path).toStdString());
    }
#else
    const OpenCommand command = open_file_command(path);
    if (!QProcess::startDetached(command.program, command.arguments)) {
        throw std::runtime_error("无法启动 " + command.program.toStdString() + " 打开文件: " +
                                 native_path(path).toStdString());
    }
#endif
}

}  // namespace qelvora::desktop
