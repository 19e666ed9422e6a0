#include "test_locale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char* commaLocale()
{
    const char* name = std::getenv("VELLACOR_TEST_LOCALE");
    return name && *name ? name : nullptr;
}

// Sets the C library's locale before any test, as the desktop's toolkit does,
// and makes sure it really writes a comma: a run that silently fell back to
// "C" would prove nothing.
class CommaLocale : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* name = commaLocale();
        if (!name)
            return;
        ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << "locale " << name << " is not installed (LOCPATH?)";
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 0.5);
        ASSERT_STREQ(text, "0,5") << "locale " << name << " does not write a comma";
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new CommaLocale);

} // namespace

char testSeparator() { return commaLocale() ? ',' : '.'; }

std::string withTestSeparator(std::string text)
{
    for (char& c : text)
        if (c == '.')
            c = testSeparator();
    return text;
}
