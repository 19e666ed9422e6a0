#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

// An empty folder of its own, named after the running test and made unique,
// so that test runs side by side (ctest -j, two builds at once) never share
// one. Removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "vellacor-";
        if (info)
            name += std::string(info->test_suite_name()) + "." + info->name() + "-";
        for (char& c : name)
            if (c == '/')
                c = '_'; // parameterised names hold slashes
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a folder like " + pattern);
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The working directory moved to `to` while the object lives, and back after,
// however the scope is left (a failed ASSERT returns early).
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& to) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(to);
    }
    ~WorkingDirectory()
    {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path old_;
};

// A test in a fresh folder that is also its working directory.
class InTempFolder : public testing::Test {
protected:
    TempFolder folder_;
    const std::filesystem::path dir_ = folder_.path();
    WorkingDirectory here_{dir_};
};
