#include "figures/ticks.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

const char* const kMinus = "\xe2\x88\x92";

double niceStep(double span, int count)
{
    const double raw = span / std::max(count, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= raw * 0.999)
            return m * power;
    return 10.0 * power;
}

int decimalsFor(double step)
{
    // Enough digits to tell neighbours apart, none that are always zero.
    for (int d = 0; d < 12; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled)
            return d;
    }
    return 12;
}

} // namespace

std::string tickText(double v, int decimals)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v), std::chars_format::fixed, decimals);
    std::string digits(buffer, result.ptr);
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return (v < 0.0 && !zero ? kMinus : "") + digits;
}

Ticks linearTicks(double from, double to, int count, double step)
{
    Ticks ticks;
    if (!(to > from) || !std::isfinite(from) || !std::isfinite(to))
        return ticks;
    if (!(step > 0.0))
        step = niceStep(to - from, count);
    const int decimals = decimalsFor(step);
    const double slack = (to - from) * 1e-9;
    for (double k = std::ceil((from - slack) / step); k * step <= to + slack; k += 1.0) {
        const double v = k * step;
        ticks.at.push_back(v);
        ticks.texts.push_back(tickText(v, decimals));
    }
    return ticks;
}

Ticks logTicks(double from, double to)
{
    static const char* const kSuperscripts[] = {"\xe2\x81\xb0", "\xc2\xb9", "\xc2\xb2", "\xc2\xb3", "\xe2\x81\xb4",
                                                "\xe2\x81\xb5", "\xe2\x81\xb6", "\xe2\x81\xb7", "\xe2\x81\xb8",
                                                "\xe2\x81\xb9"};
    Ticks ticks;
    if (!(from > 0.0) || !(to >= from))
        return ticks;
    const int first = int(std::ceil(std::log10(from) - 1e-12));
    const int last = int(std::floor(std::log10(to) + 1e-12));
    if (last - first < 1) {
        for (double v = std::ceil(from); v <= to; v += 1.0) {
            ticks.at.push_back(v);
            ticks.texts.push_back(tickText(v, 0));
        }
        return ticks;
    }
    for (int e = first; e <= last; ++e) {
        ticks.at.push_back(std::pow(10.0, e));
        if (e >= 0 && e <= 2) {
            ticks.texts.push_back(tickText(std::pow(10.0, e), 0));
        } else {
            std::string text = "10";
            if (e < 0)
                text += "\xe2\x81\xbb";
            for (const char c : std::to_string(std::abs(e)))
                text += kSuperscripts[c - '0'];
            ticks.texts.push_back(text);
        }
    }
    return ticks;
}

double textWidthEstimate(const std::string& text)
{
    double width = 0.0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xc0) == 0x80)
            continue; // continuation bytes of one character
        width += c == '.' || c == ' ' ? 0.32 : c >= 0x80 ? 0.84 : 0.64;
    }
    return width;
}
