#pragma once

#include <string>
#include <string_view>

// The one wording of every file failure the program reports:
// Cannot <verb> file "<path>". <reason>
std::string fileErrorText(std::string_view verb, const std::string& path, std::string_view reason);
// The same with the system's text for errno value `err`.
std::string fileErrorText(std::string_view verb, const std::string& path, int err);

// Writes `bytes` into a new file beside `path` and renames it over `path`
// only when all of them were written and the file closed, so that a full
// disk or a killed process never leaves a half file under a name a load or
// a reader trusts; `path` keeps what it held until then. False with the
// message in `error` when the file could not be written.
bool writeWholeFile(const std::string& path, std::string_view bytes, std::string& error);
