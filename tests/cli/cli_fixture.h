#pragma once

// The headless tool run as a user runs it, in a directory of the test's own.

#include <gtest/gtest.h>

#include "read_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

struct Result {
    int code = -1;
    std::string out, err;
};

class Cli : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / "vellacor-cli-test" / info->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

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

    fs::path dir_;
};
