#pragma once

// The headless tool run as a user runs it, in a directory of the test's own.

#include <gtest/gtest.h>

#include "read_file.h"
#include "temp_folder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Starts the tool in the background in `dir`, standard error into "err.txt"
// and standard output where `out` sends it; returns its process id.
inline pid_t spawnIn(const fs::path& dir, const std::string& args, const std::string& out = "")
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        execl("/bin/sh", "sh", "-c", ("exec '" VELLACOR_CLI "' " + args + " 2> err.txt " + out).c_str(), nullptr);
        _exit(127);
    }
    return pid;
}

// Waits for `ready` (a file grown, a row written, threads started) or the
// process's end; true for the first.
inline bool waitFor(pid_t pid, const std::function<bool()>& ready)
{
    while (!ready()) {
        if (waitpid(pid, nullptr, WNOHANG) != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The line breaks in a file.
inline std::size_t newlines(const fs::path& p)
{
    const std::string text = slurp(p);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Threads of a running process, as /proc counts them.
inline int threadCount(pid_t pid)
{
    std::error_code ec;
    int n = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end;
         it.increment(ec))
        ++n;
    return n;
}

// Whether the process is the tool (no longer the shell that starts it) and
// has its own handler for `signal` in place.
inline bool catches(pid_t pid, int signal)
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec || !fs::equivalent(exe, VELLACOR_CLI, ec))
        return false;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u;
    return false;
}

struct Result {
    int code = -1;
    std::string out, err;
};

class Cli : public testing::Test {
protected:
    TempFolder folder_;
    const fs::path dir_ = folder_.path();

    // `prefix` goes before the tool: environment settings, a wrapper.
    Result run(const std::string& args, const std::string& prefix = "")
    {
        const std::string command
            = "cd '" + dir_.string() + "' && " + prefix + " '" VELLACOR_CLI "' " + args + " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir_ / "out.txt");
        r.err = slurp(dir_ / "err.txt");
        return r;
    }

    // Waits for a process started with spawnIn(dir_, ..., "> out.txt") to end.
    Result finish(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir_ / "out.txt");
        r.err = slurp(dir_ / "err.txt");
        return r;
    }

    // A bad command line: exit code 2, nothing on standard output, one line
    // on standard error that holds `message`.
    void expectUsageError(const std::string& args, const std::string& message)
    {
        const Result r = run(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_NE(r.err.find(message), std::string::npos) << args << " -> " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }

    std::vector<std::string> files(const fs::path& d)
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(d))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};
