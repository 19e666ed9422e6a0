#pragma once

#include <string>
#include <vector>

// Tick positions and their texts. Texts use '.' and a true minus sign
// whatever the C library's locale.

struct Ticks {
    std::vector<double> at;
    std::vector<std::string> texts;
};

// Round positions (1, 2 or 5 times a power of ten apart, or `step` when it
// is positive) inside [from, to], about `count` of them.
Ticks linearTicks(double from, double to, int count, double step = 0.0);

// Powers of ten inside [from, to] (from > 0), written 1, 10, 100, 10³, ...;
// the integers 1 ... to when that range holds fewer than two powers.
Ticks logTicks(double from, double to);

// A number with `decimals` digits after the point, "−0" written as "0".
std::string tickText(double v, int decimals);

// About as wide as the text would be in DejaVu Sans, in units of the font's
// pixel size: layout needs widths before any font is loaded.
double textWidthEstimate(const std::string& text);
