#include "platform/file_io.h"

#include <atomic>
#include <cerrno>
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

WholeFileWriter::WholeFileWriter(std::string path) : path_(std::move(path))
{
    // Unique per process and file: the series writes portraits on several
    // threads, and several processes may share one folder.
    static std::atomic<unsigned long> counter{0};
    const std::filesystem::path target(path_);
    std::string partFile = ".";
    partFile += target.filename().string();
    partFile += '.';
    partFile += std::to_string(::getpid());
    partFile += '.';
    partFile += std::to_string(counter++);
    partFile += ".part";
    part_ = (target.parent_path() / partFile).string();
    f_ = std::fopen(part_.c_str(), "wbx");
    if (!f_)
        err_ = errno;
    created_ = f_ != nullptr;
}

WholeFileWriter::~WholeFileWriter()
{
    if (f_)
        std::fclose(f_);
    if (created_)
        std::remove(part_.c_str());
}

void WholeFileWriter::write(std::string_view bytes)
{
    if (!f_ || err_ != 0 || bytes.empty())
        return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size())
        err_ = errno ? errno : EIO;
}

bool WholeFileWriter::commit(std::string& error)
{
    if (!created_) {
        error = fileErrorText("create", path_, err_);
        return false;
    }
    if (f_) {
        errno = 0;
        if (std::fclose(f_) != 0 && err_ == 0)
            err_ = errno ? errno : EIO;
        f_ = nullptr;
    }
    if (err_ == 0 && std::rename(part_.c_str(), path_.c_str()) != 0)
        err_ = errno;
    if (err_ != 0) {
        error = fileErrorText("write", path_, err_);
        return false;
    }
    created_ = false; // renamed: nothing to remove
    return true;
}

bool writeWholeFile(const std::string& path, std::string_view bytes, std::string& error)
{
    WholeFileWriter file(path);
    file.write(bytes);
    return file.commit(error);
}
