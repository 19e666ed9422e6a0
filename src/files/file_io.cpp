#include "files/file_io.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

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

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

// The new files not yet renamed, where a signal handler can reach them
// without taking a lock or allocating. A writer that finds no free slot
// still works; only a fatal signal would then leave its file.
constexpr int kSlots = 64;
char slotPaths[kSlots][PATH_MAX];
std::atomic<int> slotState[kSlots]; // 0 free, 1 being filled, 2 holds a path

int claimSlot(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (slotState[i].compare_exchange_strong(expected, 1)) {
            std::memcpy(slotPaths[i], path.c_str(), path.size() + 1);
            slotState[i].store(2);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int slot)
{
    if (slot >= 0)
        slotState[slot].store(0);
}

std::string hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "host";
    std::string host(name);
    for (char& c : host)
        if (c == '.' || c == '/')
            c = '_';
    return host;
}

// New files of the same target left by a process of this host that is gone.
void removeStaleParts(const fs::path& folder, const std::string& prefix)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(".part"))
            continue;
        const std::string rest = name.substr(prefix.size());
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
            std::error_code removed;
            fs::remove(it->path(), removed);
        }
    }
}

// Where a path leads: through every symbolic link, also one whose file does
// not exist yet.
std::string finalTarget(const std::string& path)
{
    fs::path p(path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)))
            return p.string();
        const fs::path next = fs::read_symlink(p, ec);
        if (ec)
            return p.string();
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p.string();
}

} // namespace

void removeTemporaryFiles() noexcept
{
    for (int i = 0; i < kSlots; ++i)
        if (slotState[i].load() == 2)
            ::unlink(slotPaths[i]);
}

WholeFileWriter::WholeFileWriter(std::string path) : path_(std::move(path))
{
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            // A FIFO nobody reads would hang the program: refuse it at once.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd_ < 0) {
                reason_ = errno == ENXIO ? "Nobody reads from it." : std::strerror(errno);
                return;
            }
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
            straight_ = true;
        } else {
            reason_ = S_ISDIR(st.st_mode) ? "It is a folder." : "It is not a regular file.";
        }
        return;
    }
    target_ = finalTarget(path_);
    // Unique per host, process and file: the series writes portraits on
    // several threads, and several processes, on several hosts, may share one folder.
    static std::atomic<unsigned long> counter{0};
    static const std::string host = hostName();
    const fs::path target(target_);
    const std::string prefix = "." + target.filename().string() + "." + host + ".";
    removeStaleParts(target.parent_path(), prefix);
    part_ = (target.parent_path() / (prefix + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".part"))
                .string();
    slot_ = claimSlot(part_);
    fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        err_ = errno;
        releaseSlot(slot_);
        slot_ = -1;
        part_.clear();
    }
}

WholeFileWriter::~WholeFileWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!part_.empty())
        ::unlink(part_.c_str());
    releaseSlot(slot_);
}

void WholeFileWriter::fail(int err)
{
    if (err_ == 0)
        err_ = err ? err : EIO;
}

bool WholeFileWriter::write(std::string_view bytes)
{
    if (!ok())
        return false;
    if (!writeAll(fd_, bytes))
        fail(errno);
    return ok();
}

bool WholeFileWriter::commit(std::string& error)
{
    if (!reason_.empty()) {
        error = fileErrorText("write", path_, reason_);
        return false;
    }
    if (fd_ < 0) {
        error = fileErrorText("create", path_, err_);
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(errno);
    if (err_ == 0 && !straight_ && std::rename(part_.c_str(), target_.c_str()) != 0)
        fail(errno);
    if (err_ != 0) {
        error = fileErrorText("write", path_, err_);
        return false;
    }
    part_.clear(); // renamed: nothing to remove
    releaseSlot(slot_);
    slot_ = -1;
    return true;
}

std::string outputProblem(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        return {};
    return fileErrorText("write", path, S_ISDIR(st.st_mode) ? "It is a folder." : "It is not a regular file.");
}

bool writeWholeFile(const std::string& path, std::string_view bytes, std::string& error)
{
    WholeFileWriter file(path);
    file.write(bytes);
    return file.commit(error);
}
