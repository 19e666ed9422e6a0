#pragma once

#include <clocale>
#include <locale.h>
#include <string>

// Test programs run a second time with the process's C locale set to a comma
// locale (VELLACOR_TEST_LOCALE names it). Number texts must come out the same
// in both runs, apart from the separator the user's locale asks for.

// The separator the labels and names of this run use: ',' in the comma run.
char testSeparator();

// `text` with every '.' turned into testSeparator().
std::string withTestSeparator(std::string text);

// Within its scope this thread formats as in the C locale: for printf-made
// reference texts that must not follow the run's locale.
class CLocaleScope {
public:
    CLocaleScope() : c_(newlocale(LC_ALL_MASK, "C", nullptr)), old_(uselocale(c_)) {}
    ~CLocaleScope()
    {
        uselocale(old_);
        freelocale(c_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t c_;
    locale_t old_;
};
