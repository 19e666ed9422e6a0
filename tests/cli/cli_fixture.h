#pragma once

// Runs the headless tool as a user does, each test in a directory of its own.

#include "read_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

struct Result {
    int code = -1;
    std::string out, err;
};

class Cli : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() / "vellacor-cli-test" / info->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }

    Result run(const std::string& args)
    {
        const std::string command = "cd '" + dir_.string() + "' && '" VELLACOR_CLI "' " + args + " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir_ / "out.txt");
        r.err = slurp(dir_ / "err.txt");
        return r;
    }

    std::vector<std::string> files(const std::filesystem::path& d)
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(d))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir_;
};
