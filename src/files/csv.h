#pragma once

// The fields of every CSV file the program writes: numbers with '.' whatever
// the locale, and NaN spelled "nan" whatever its sign bit.

#include <string>
#include <string_view>

// Significant digits of each kind of column, as the files have always had them.
inline constexpr int kMeasureDigits = 9;   // an atlas's measures
inline constexpr int kPositionDigits = 15; // orbit points, levels, boundary functions
inline constexpr int kRoundTripDigits = 17;

// General format with `digits` significant digits: "0.5", "1e-05".
std::string csvNumber(double v, int digits);
// The shortest text of at least 9 digits that reads back to v itself: what
// names a table and a setting, so that grids a digit apart never look alike.
std::string csvExactNumber(double v);

// A line or a field of a file in quotes for a message: its first 80 bytes
// or so, and its length where it was cut.
std::string quotedLine(std::string_view text, bool quotes = true);

// One line of fields joined by commas, without its line break.
class CsvLine {
public:
    CsvLine& field(std::string_view text);
    CsvLine& number(double v, int digits) { return field(csvNumber(v, digits)); }
    CsvLine& count(long long n) { return field(std::to_string(n)); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    bool first_ = true;
};
