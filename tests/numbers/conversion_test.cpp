#include "numbers/conversion.h"

#include <gtest/gtest.h>

namespace {

TEST(TextToReal, AcceptedTexts)
{
    const struct { const char* text; char sep; double value; } cases[] = {
        {"0.5", '.', 0.5}, {" -2.25 ", '.', -2.25}, {"+3", '.', 3.0}, {"1e3", '.', 1000.0}, {"1.5E-2", '.', 0.015},
        {".5", '.', 0.5}, {"5.", '.', 5.0}, {"1,5", ',', 1.5}, {"0,50000", ',', 0.5}, {"2.00000", '.', 2.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(textToReal(c.text, c.sep), c.value) << c.text;
}

TEST(TextToReal, RejectedTextsNameTheText)
{
    const struct { const char* text; char sep; } cases[] = {
        {"", '.'}, {"-", '.'}, {"1e", '.'}, {"abc", '.'}, {"1e400", '.'}, {"nan", '.'}, {"inf", '.'},
        {"1,5", '.'}, {"1.5", ','}, {"1.2.3", '.'}, {".", '.'}, {"e5", '.'}, {"0x10", '.'}, {"1 2", '.'},
    };
    for (const auto& c : cases) {
        try {
            textToReal(c.text, c.sep);
            ADD_FAILURE() << "accepted '" << c.text << "'";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(c.text) + "' is not a valid number");
        }
    }
}

TEST(TextToInteger, AcceptedAndRejected)
{
    EXPECT_EQ(textToInteger("0"), 0);
    EXPECT_EQ(textToInteger("00"), 0);
    EXPECT_EQ(textToInteger(" -12 "), -12);
    EXPECT_EQ(textToInteger("2147483647"), 2147483647);
    EXPECT_EQ(textToInteger("-2147483648"), -2147483647 - 1);
    const struct { const char* text; const char* message; } cases[] = {
        {"", "'' is not a whole number"},
        {"-", "'-' is not a whole number"},
        {"1.5", "'1.5' is not a whole number"},
        {"abc", "'abc' is not a whole number"},
        {"1e3", "'1e3' is not a whole number"},
        {"99999999999999999999a", "'99999999999999999999a' is not a whole number"},
        {"2147483648", "'2147483648' is too large (at most 2147483647)"},
        {"99999999999", "'99999999999' is too large (at most 2147483647)"},
        {"+99999999999999999999", "'+99999999999999999999' is too large (at most 2147483647)"},
        {"-2147483649", "'-2147483649' is too small (at least -2147483648)"},
        {"-99999999999999999999", "'-99999999999999999999' is too small (at least -2147483648)"},
    };
    for (const auto& c : cases) {
        try {
            textToInteger(c.text);
            ADD_FAILURE() << "accepted '" << c.text << "'";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

} // namespace
