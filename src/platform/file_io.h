#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The one wording of every file failure the program reports:
// Cannot <verb> file "<path>". <reason>
std::string fileErrorText(std::string_view verb, const std::string& path, std::string_view reason);
// The same with the system's text for errno value `err`.
std::string fileErrorText(std::string_view verb, const std::string& path, int err);

// A file written into a new file beside `path` and renamed over `path` only
// when all of it was written and closed, so that a full disk or a killed
// process never leaves a half file under a name that a load or a reader
// trusts; `path` keeps what it held until then. Not committed, the new file
// is removed.
class WholeFileWriter {
public:
    explicit WholeFileWriter(std::string path);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    void write(std::string_view bytes);
    // Closes and renames; false with the message in `error` when any step
    // of the file failed.
    bool commit(std::string& error);

private:
    std::string path_, part_;
    std::FILE* f_ = nullptr;
    int err_ = 0;
    bool created_ = false;
};

// The whole of `bytes` through a WholeFileWriter.
bool writeWholeFile(const std::string& path, std::string_view bytes, std::string& error);
