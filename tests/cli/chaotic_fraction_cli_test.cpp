// The chaotic fraction as the atlas writes it, against itself at other
// settings and against a count of chaotic start points that the test makes
// with the lyapunov command alone.
#include "cli_fixture.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <random>
#include <sstream>

namespace {

// A number as the tool writes it, whatever the locale.
double number(const std::string& text)
{
    double v = NAN;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

struct Fraction {
    double perimeter = 0, value = 0, stderror = 0;
};

// The one row of a single-table atlas.
Fraction fractionOf(const std::string& csv)
{
    std::istringstream lines(csv);
    std::string header, row;
    std::getline(lines, header); // settings
    std::getline(lines, header);
    std::getline(lines, row);
    std::vector<std::string> names, fields;
    for (auto [text, out] : {std::pair{&header, &names}, {&row, &fields}}) {
        std::istringstream in(*text);
        for (std::string f; std::getline(in, f, ',');)
            out->push_back(f);
    }
    auto field = [&](const std::string& name) {
        const auto at = std::find(names.begin(), names.end(), name);
        EXPECT_NE(at, names.end()) << name;
        return number(fields.at(std::size_t(at - names.begin())));
    };
    return {field("perimeter"), field("chaotic_fraction"), field("chaotic_fraction_stderr")};
}

TEST_F(Cli, ChaoticFractionConvergesAndMatchesAnIndependentCount)
{
#if defined(__SANITIZE_ADDRESS__)
    // Physics, not memory safety: 1e8 bounces and 600 processes are minutes
    // under the sanitizers, and no number here depends on the locale either.
    GTEST_SKIP() << "the release run checks the physics";
#endif
    // Mixed tables: a chaotic sea around regular islands.
    for (const char* table : {"--b 1 --rr 1.25", "--b 1 --rr 2", "--b 0.5 --rr 1.1"}) {
        SCOPED_TRACE(table);
        auto atlas = [&](int ics, long bounces) {
            const Result r = run(std::string("atlas ") + table + " --ics " + std::to_string(ics) + " --bounces "
                                 + std::to_string(bounces) + " --jobs 2");
            EXPECT_EQ(r.code, 0) << r.err;
            return fractionOf(r.out);
        };
        const Fraction base = atlas(256, 20000), morePoints = atlas(512, 20000), longer = atlas(256, 40000);
        ASSERT_GT(base.value, 0.2);
        ASSERT_LT(base.value, 0.9);
        for (const Fraction& other : {morePoints, longer}) {
            EXPECT_LT(std::fabs(other.value - base.value), 2 * std::hypot(base.stderror, other.stderror))
                << base.value << " +- " << base.stderror << " against " << other.value << " +- " << other.stderror;
            EXPECT_GT(other.stderror, 0);
            EXPECT_LT(other.stderror, 0.06);
        }

        // The test's own estimate: random start points, uniform in s and cos
        // theta, each orbit's exponent by the lyapunov command.
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> uniform(0, 1);
        const int points = 200;
        int chaotic = 0;
        for (int i = 0; i < points; ++i) {
            const double s = uniform(random) * base.perimeter;
            const double degrees = std::acos(2 * uniform(random) - 1) * 180 / 3.141592653589793;
            std::ostringstream args;
            args.imbue(std::locale::classic());
            args.precision(17);
            args << "lyapunov " << table << " --distance " << s << " --angle " << degrees << " --bounces 20000";
            const Result r = run(args.str());
            if (r.code != 0)
                continue; // a grazing start, as rare as the atlas's
            chaotic += number(r.out.substr(r.out.find("lambda ") + 7)) > 0.003;
        }
        const double count = double(chaotic) / points;
        const double countError = std::sqrt(count * (1 - count) / points);
        // Three combined errors: the count's own is binomial, its points random.
        EXPECT_LT(std::fabs(count - morePoints.value), 3 * std::hypot(countError, morePoints.stderror))
            << "count " << count << " +- " << countError << ", atlas " << morePoints.value << " +- "
            << morePoints.stderror;
    }
}

TEST_F(Cli, StartDistanceBeyondThePerimeterIsWrappedAndSaidSo)
{
    // b = 0.5, rr = 2 has L = 8.0173754; 10 is 1.9826246 past corner1, as the desktop takes it.
    const Result wrapped = run("lyapunov --b 0.5 --rr 2 --distance 10 --angle 45 --bounces 2000");
    ASSERT_EQ(wrapped.code, 0) << wrapped.err;
    EXPECT_NE(wrapped.err.find("taken modulo it, 1.9826246"), std::string::npos) << wrapped.err;
    EXPECT_EQ(run("lyapunov --b 0.5 --rr 2 --distance 1 --angle 45 --bounces 2000").err, "");
    expectUsageError("lyapunov --b 0.5 --rr 2 --distance -1 --angle 45", "option --distance");
    expectUsageError("atlas --b 0.5 --rr 2 --threshold -1", "option --threshold");
    expectUsageError("atlas --b 0.5 --rr 2 --ics 8", "option --ics");
    expectUsageError("atlas --b 0.5 --rr 2 --cells 50", "option --cells");
    expectUsageError("atlas --map a.csv --png-dir maps --rr-axis cubic", "option --rr-axis");
}

} // namespace
