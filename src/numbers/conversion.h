#pragma once

#include <stdexcept>
#include <string>

// A text that does not hold a number. Thrown by the conversions below and
// caught in one place by each front end, which shows the message.
class ConversionError : public std::runtime_error {
public:
    // `brief` is the reason in a few words, for a status line that has room
    // for little more than the text: "is no number", "is too large".
    explicit ConversionError(const std::string& message, std::string brief = "is no number")
        : std::runtime_error(message), brief_(std::move(brief))
    {
    }
    const std::string& brief() const { return brief_; }

private:
    std::string brief_;
};

// Text to real with the given decimal separator: optional blanks, sign,
// digits with at most one separator, optional exponent. Rejects NaN, infinity
// and values beyond the range of a double.
double textToReal(const std::string& text, char sep = '.');
// Text to a 32-bit integer: optional blanks and sign, decimal digits. The
// message of a refused text says that a whole number was expected, or, for
// one beyond an int, the largest (smallest) that it takes.
int textToInteger(const std::string& text);
