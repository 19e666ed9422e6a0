#include "files/csv.h"

#include <charconv>
#include <cmath>

std::string csvNumber(double v, int digits)
{
    if (std::isnan(v))
        return "nan";
    char buf[40];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits).ptr;
    return std::string(buf, end);
}

std::string csvExactNumber(double v)
{
    if (std::isnan(v))
        return "nan";
    // From 9 digits up, so that a value an older file wrote in 9 digits reads back the same text.
    char buf[40];
    for (int digits = kMeasureDigits;; ++digits) {
        const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits).ptr;
        double back = 0;
        std::from_chars(buf, end, back);
        if (back == v || digits >= kRoundTripDigits)
            return std::string(buf, end);
    }
}

CsvLine& CsvLine::field(std::string_view text)
{
    if (!first_)
        text_ += ',';
    first_ = false;
    text_ += text;
    return *this;
}

std::string quotedLine(std::string_view text, bool quotes)
{
    constexpr std::size_t kShown = 80;
    std::string shown(text.substr(0, kShown));
    if (text.size() > kShown) {
        // Not through the middle of a UTF-8 character.
        while (!shown.empty() && (static_cast<unsigned char>(text[shown.size()]) & 0xC0) == 0x80)
            shown.pop_back();
        shown += "...";
    }
    std::string quoted = quotes ? "'" + shown + "'" : shown;
    if (text.size() > kShown)
        quoted += " (" + std::to_string(text.size()) + " bytes)";
    return quoted;
}
