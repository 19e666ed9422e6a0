#include "quantum/bessel.h"
#include "quantum/scaling.h"
#include "quantum/levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Zeros of J_m below zMax by sign changes on a fine grid and bisection: the
// circle's levels, found without the engine.
std::vector<double> besselZeros(int m, double zMax)
{
    std::vector<double> zeros;
    const double step = 0.05;
    for (double a = 0.5; a < zMax; a += step) {
        double lo = a, hi = a + step;
        if (std::cyl_bessel_j(m, lo) * std::cyl_bessel_j(m, hi) > 0.0)
            continue;
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            (std::cyl_bessel_j(m, lo) * std::cyl_bessel_j(m, mid) <= 0.0 ? hi : lo) = mid;
        }
        if (lo < zMax)
            zeros.push_back(0.5 * (lo + hi));
    }
    return zeros;
}

std::vector<double> levelsOf(const Spectrum& s, Parity parity)
{
    std::vector<double> k;
    for (const Level& l : s.levels)
        if (l.parity == parity)
            k.push_back(l.k);
    return k;
}

} // namespace

TEST(Bessel, OrdersAtOnceAgreeWithTheLibrary)
{
    std::vector<double> j;
    for (double z : {0.3, 7.5, 60.0, 250.0}) {
        besselJOrders(z, 300, j);
        for (int m : {0, 1, 2, 17, 55, 120, 290})
            EXPECT_NEAR(j[static_cast<std::size_t>(m)], std::cyl_bessel_j(m, z), 1e-13) << "z " << z << " m " << m;
    }
}

// The circle (rr = 1) goes through the same windows, basis about the same
// kind of centre and polishing as every table; its levels are j_{m,n}/R,
// m = 0 even only, m >= 1 once in each class.
TEST(Spectrum, CircleLevelsAreBesselZeros)
{
    const QuantumTable table = quantumTable(0.6, 1.0);
    const double R = table.geometry.R;
    SpectrumRequest request;
    request.kMin = 0.0;
    request.kMax = 16.0;
    request.jobs = 2;
    const Spectrum s = computeSpectrum(table, request);
    EXPECT_TRUE(s.complete);
    EXPECT_TRUE(s.warnings.empty());
    EXPECT_EQ(s.withheld, 0u);

    std::vector<double> even, odd;
    for (int m = 0; m < 40; ++m)
        for (double z : besselZeros(m, request.kMax * R)) {
            even.push_back(z / R);
            if (m > 0)
                odd.push_back(z / R);
        }
    std::sort(even.begin(), even.end());
    std::sort(odd.begin(), odd.end());
    for (Parity parity : {Parity::Even, Parity::Odd}) {
        const std::vector<double> expected = parity == Parity::Even ? even : odd;
        const std::vector<double> got = levelsOf(s, parity);
        ASSERT_EQ(got.size(), expected.size()) << parityName(parity);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-9 * expected[i]) << parityName(parity) << " level " << i + 1;
    }
}

// The order derivative of J_nu that the junction functions rest on, against
// a centred difference in nu of the library's J_nu at real orders.
TEST(Bessel, OrderDerivativeMatchesADifferenceInTheOrder)
{
    for (int n : {2, 3, 4})
        for (double z : {0.01, 0.7, n + 2.99, n + 3.01, 9.0, 40.0}) {
            double value = 0.0, slope = 0.0;
            besselOrderDerivative(n, z, value, slope);
            const double h = 1e-5;
            const double difference = (std::cyl_bessel_j(n + h, z) - std::cyl_bessel_j(n - h, z)) / (2.0 * h);
            EXPECT_NEAR(value, difference, 1e-8 * std::max(1.0, std::fabs(difference))) << "n " << n << " z " << z;
        }
}

// Weyl's law with the boundary and curvature terms, per class, on a
// deformed table: the staircase residual's mean over a block of levels
// stays near zero, which a missing or doubled level (a step of one) or a
// wrong constant (1/24, 5/24) would break.
TEST(Spectrum, StaircaseFollowsWeylPerClass)
{
    const QuantumTable table = quantumTable(0.6, 1.8);
    SpectrumRequest request;
    request.levels = 120;
    request.tolerance = 0.5;
    request.jobs = 2;
    const Spectrum s = computeSpectrum(table, request);
    EXPECT_TRUE(s.warnings.empty());
    for (Parity parity : {Parity::Even, Parity::Odd}) {
        double sum = 0.0;
        int count = 0, last = 0;
        for (const Level& l : s.levels)
            if (l.parity == parity) {
                sum += l.residual;
                ++count;
                EXPECT_EQ(l.index, last + 1);
                last = l.index;
            }
        ASSERT_GT(count, 40) << parityName(parity);
        EXPECT_LT(std::fabs(sum / count), 0.15) << parityName(parity);
    }
}

// Windows sit on one grid and each keeps its own state, so the rows do not
// depend on the thread count.
TEST(Spectrum, SameBytesOnOneThreadAndOnTwo)
{
    const QuantumTable table = quantumTable(0.4, 1.5);
    SpectrumRequest request;
    request.kMin = 9.0;
    request.kMax = 10.5;
    request.tolerance = 0.5;
    request.jobs = 1;
    const std::string one = spectrumCsv(computeSpectrum(table, request));
    request.jobs = 2;
    EXPECT_EQ(spectrumCsv(computeSpectrum(table, request)), one);
    EXPECT_GT(std::count(one.begin(), one.end(), '\n'), 5);
}

TEST(Spectrum, RefusesWhatTheBasisCannotHold)
{
    EXPECT_THROW(quantumTable(0.6, 5.0), std::invalid_argument);
    const QuantumTable table = quantumTable(0.6, 1.8);
    SpectrumRequest request;
    request.kMin = 1.0;
    request.kMax = 1000.0;
    EXPECT_THROW(checkSpectrumRequest(table, request), std::invalid_argument);
    request.kMax = 0.5;
    EXPECT_THROW(checkSpectrumRequest(table, request), std::invalid_argument);
}

// Stopped after a few windows (at a progress report, not by the clock), a
// run returns exactly the rows a whole run has below where it stopped; carried
// on from its last rows, it returns exactly the whole run's rest, for a range
// of k as for a count of levels.
TEST(Spectrum, StoppedAndResumedRunIsTheWholeRun)
{
    const QuantumTable table = quantumTable(0.5, 1.3);
    for (const int levels : {0, 140}) {
        SpectrumRequest request;
        request.kMin = 0.0;
        request.kMax = 8.0;
        request.levels = levels;
        request.tolerance = 0.5;
        request.jobs = 2;
        const Spectrum whole = computeSpectrum(table, request);
        ASSERT_TRUE(whole.complete);
        std::atomic<std::size_t> reported{0};
        request.progress = [&](std::size_t, std::size_t) { ++reported; };
        request.stop = [&] { return reported.load() >= 80; };
        const Spectrum stopped = computeSpectrum(table, request);
        ASSERT_FALSE(stopped.complete);
        Spectrum expected = whole;
        std::erase_if(expected.levels, [&](const Level& l) { return l.k >= stopped.reached; });
        EXPECT_GT(expected.levels.size(), 3u);
        EXPECT_LT(expected.levels.size(), whole.levels.size());
        EXPECT_EQ(spectrumCsv(stopped), spectrumCsv(expected));

        SpectrumResume resume;
        for (const Level& l : stopped.levels) {
            resume.lastK[l.parity == Parity::Even ? 0 : 1] = l.k;
            resume.lastIndex[l.parity == Parity::Even ? 0 : 1] = l.index;
        }
        request.stop = {};
        request.resume = resume;
        const Spectrum rest = computeSpectrum(table, request);
        ASSERT_TRUE(rest.complete);
        Spectrum joined = stopped;
        joined.levels.insert(joined.levels.end(), rest.levels.begin(), rest.levels.end());
        std::stable_sort(joined.levels.begin(), joined.levels.end(),
                         [](const Level& a, const Level& b) { return a.parity < b.parity; });
        EXPECT_EQ(spectrumCsv(joined), spectrumCsv(whole)) << "levels " << levels;

        // Rows of another table are found out.
        resume.lastK[0] *= 1.001;
        request.resume = resume;
        EXPECT_THROW(computeSpectrum(table, request), std::invalid_argument);
    }
}

// A range of k cut into parts for several processes: the parts, joined in
// any order, are the whole run's rows; a part missing or given twice is
// refused.
TEST(Spectrum, PartsJoinIntoTheWholeRun)
{
    const QuantumTable table = quantumTable(0.5, 1.3);
    SpectrumRequest request;
    request.kMin = 0.0;
    request.kMax = 14.0;
    request.tolerance = 0.5;
    request.jobs = 2;
    const std::string whole = spectrumCsv(computeSpectrum(table, request));
    std::vector<std::string> parts;
    for (int i = 0; i < 3; ++i) {
        request.shard = Shard{i, 3};
        parts.push_back(spectrumCsv(computeSpectrum(table, request)));
    }
    EXPECT_EQ(mergeSpectrumParts(table, {parts[2], parts[0], parts[1]}), whole);
    EXPECT_THROW(mergeSpectrumParts(table, {parts[0], parts[2]}), std::invalid_argument);
    EXPECT_THROW(mergeSpectrumParts(table, {parts[0], parts[1], parts[1], parts[2]}), std::invalid_argument);
}

// The second search, where the staircase steps, on one class's levels with a
// level taken out, one held twice, and none wrong: it puts back exactly what
// was changed, telling states apart by their overlap.
TEST(Spectrum, SecondSearchMendsAMissingOrDoubledLevel)
{
    const QuantumTable table = quantumTable(0.6, 1.8);
    SpectrumRequest request;
    request.kMin = 9.0;
    request.kMax = 12.0;
    request.odd = false;
    request.tolerance = 0.5;
    const std::vector<Level> whole = computeSpectrum(table, request).levels;
    ASSERT_GT(whole.size(), 10u);
    const std::size_t m = whole.size() / 2;
    struct Case {
        const char* name;
        int change; // what the damage did to the count
    };
    for (const Case& c : {Case{"missing", -1}, Case{"doubled", 1}, Case{"whole", 0}}) {
        std::vector<Level> levels = whole;
        if (c.change < 0)
            levels.erase(levels.begin() + static_cast<std::ptrdiff_t>(m));
        if (c.change > 0)
            levels.insert(levels.begin() + static_cast<std::ptrdiff_t>(m), whole[m]);
        EXPECT_EQ(searchAgain(table, Parity::Even, whole[m - 4].k, whole[m + 4].k, levels), -c.change) << c.name;
        ASSERT_EQ(levels.size(), whole.size()) << c.name;
        for (std::size_t i = 0; i < whole.size(); ++i)
            EXPECT_NEAR(levels[i].k, whole[i].k, whole[i].error) << c.name << ", level " << i;
    }
}
