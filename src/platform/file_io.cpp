#include "platform/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

std::string fileErrorText(std::string_view verb, const std::string& path, std::string_view reason)
{
    std::string text = "Cannot ";
    text.append(verb).append(" file \"").append(path).append("\". ").append(reason);
    return text;
}

std::string fileErrorText(std::string_view verb, const std::string& path, int err)
{
    return fileErrorText(verb, path, std::strerror(err));
}

bool writeWholeFile(const std::string& path, std::string_view bytes, std::string& error)
{
    // Unique per process and call: the series writes portraits on several
    // threads, and several processes may share one folder.
    static std::atomic<unsigned long> counter{0};
    const std::filesystem::path target(path);
    std::string partFile = ".";
    partFile += target.filename().string();
    partFile += '.';
    partFile += std::to_string(::getpid());
    partFile += '.';
    partFile += std::to_string(counter++);
    partFile += ".part";
    const std::filesystem::path part = target.parent_path() / partFile;
    const std::string partName = part.string();

    std::FILE* f = std::fopen(partName.c_str(), "wbx");
    if (!f) {
        error = fileErrorText("create", path, errno);
        return false;
    }
    int err = 0;
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        err = errno ? errno : EIO;
    if (std::fclose(f) != 0 && err == 0)
        err = errno ? errno : EIO;
    if (err == 0 && std::rename(partName.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0) {
        std::remove(partName.c_str());
        error = fileErrorText("write", path, err);
        return false;
    }
    return true;
}
