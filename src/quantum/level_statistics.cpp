#include "quantum/level_statistics.h"

#include "base/parallel_for.h"
#include "files/csv.h"
#include "numbers/number_text.h"
#include "quantum/golden.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>

namespace {

// Q(a, x) = Gamma(a, x) / Gamma(a), for the Brody gap function (a in [1/2, 1]):
// the series below a + 1, Lentz's continued fraction above.
// `logGammaA` is log Gamma(a), computed once per law.
double gammaQ(double a, double logGammaA, double x)
{
    if (x <= 0.0)
        return 1.0;
    if (a == 0.5)
        return std::erfc(std::sqrt(x));
    if (a == 1.0)
        return std::exp(-x);
    const double front = std::exp(-x + a * std::log(x) - logGammaA);
    if (x < a + 1.0) {
        double term = 1.0 / a, sum = term;
        for (int n = 1; n < 500 && std::fabs(term) > 1e-17 * std::fabs(sum); ++n) {
            term *= x / (a + n);
            sum += term;
        }
        return 1.0 - front * sum;
    }
    constexpr double tiny = 1e-300;
    double b = x + 1.0 - a, c = 1.0 / tiny, d = 1.0 / b, h = d;
    for (int n = 1; n < 500; ++n) {
        const double an = -n * (n - a);
        b += 2.0;
        d = an * d + b;
        d = std::fabs(d) < tiny ? tiny : d;
        c = b + an / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < 1e-16)
            break;
    }
    return front * h;
}

// Every model is Berry-Robnik-Brody at some (rho_1, beta): Poisson is rho_1 = 1,
// the Wigner surmise rho_1 = 0 with beta = 1, Brody rho_1 = 0, Berry-Robnik
// beta = 1. With E(S) = exp(-rho_1 S) Q(1/(beta+1), a (rho_2 S)^(beta+1)),
// a = Gamma((beta+2)/(beta+1))^(beta+1), the chaotic part's factor h below is
// exp(-a (rho_2 S)^(beta+1)) and
//   W = 1 + E' = 1 - rho_1 E - rho_2 e h,
//   P = E''    = rho_1^2 E + e h (2 rho_1 rho_2 + rho_2^2 (beta+1) a (rho_2 S)^beta).
struct Mixed {
    double rho1, beta, a, order, logGammaOrder; // order = 1/(beta+1), Q's first argument
};

Mixed mixed(double rho1, double beta)
{
    const double order = 1.0 / (beta + 1.0);
    // tgamma rather than lgamma, which writes a global sign from every thread.
    return {rho1, beta, std::pow(std::tgamma(1.0 + order), beta + 1.0), order, std::log(std::tgamma(order))};
}

Mixed mixedOf(SpacingModel model, const std::vector<double>& p)
{
    switch (model) {
    case SpacingModel::Poisson: return mixed(1.0, 1.0);
    case SpacingModel::Wigner: return mixed(0.0, 1.0);
    case SpacingModel::Brody: return mixed(0.0, p.at(0));
    case SpacingModel::BerryRobnik:
    case SpacingModel::BerryRobnikFixed: return mixed(p.at(0), 1.0);
    case SpacingModel::BerryRobnikBrody: return mixed(p.at(0), p.at(1));
    }
    return mixed(1.0, 1.0);
}

void mixedAt(Mixed m, double s, double& density, double& cumulative)
{
    const double rho2 = 1.0 - m.rho1;
    const double e = std::exp(-m.rho1 * s);
    const double a = m.a;
    const double x = rho2 * s;
    const double xb = std::pow(x, m.beta);
    const double h = std::exp(-a * xb * x);
    const double gap = m.rho1 > 0.0 ? e * gammaQ(m.order, m.logGammaOrder, a * xb * x) : 0.0;
    density = m.rho1 * m.rho1 * gap + e * h * (2.0 * m.rho1 * rho2 + rho2 * rho2 * (m.beta + 1.0) * a * xb);
    cumulative = 1.0 - m.rho1 * gap - rho2 * e * h;
}

double logLikelihood(Mixed m, const std::vector<double>& s)
{
    double sum = 0.0;
    for (double v : s) {
        double p, w;
        mixedAt(m, v, p, w);
        sum += std::log(std::max(p, 1e-300));
    }
    return sum / static_cast<double>(s.size());
}

// The largest log-likelihood over [0, 1] (the likelihoods here have one
// maximum there).
double goldenMaximum(const std::function<double(double)>& f)
{
    double best = goldenMinimum([&](double p) { return -f(p); }, 0.0, 1.0, 1e-6), fBest = f(best);
    // The ends themselves: Poisson data put the maximum of rho_1 at 1.
    for (double end : {0.0, 1.0})
        if (const double fe = f(end); fe > fBest) {
            best = end;
            fBest = fe;
        }
    return best;
}

// Two parameters in [0, 1]^2 by Nelder and Mead over u with p = sin^2 u, so
// that the walls need no special case; started at `start`.
std::array<double, 2> simplexMaximum(const std::function<double(double, double)>& f, std::array<double, 2> start)
{
    auto param = [](double u) { return std::sin(u) * std::sin(u); };
    auto value = [&](const std::array<double, 2>& u) { return -f(param(u[0]), param(u[1])); };
    std::array<std::array<double, 2>, 3> x;
    for (int i = 0; i < 2; ++i)
        x[0][i] = std::asin(std::sqrt(std::clamp(start[i], 0.0, 1.0)));
    x[1] = {x[0][0] + 0.2, x[0][1]};
    x[2] = {x[0][0], x[0][1] + 0.2};
    std::array<double, 3> fx = {value(x[0]), value(x[1]), value(x[2])};
    for (int iteration = 0; iteration < 300; ++iteration) {
        std::array<int, 3> o = {0, 1, 2};
        std::sort(o.begin(), o.end(), [&](int a, int b) { return fx[a] < fx[b] || (fx[a] == fx[b] && a < b); });
        const int best = o[0], mid = o[1], worst = o[2];
        // Far inside the bootstrap errors: 1e-5 in u is below 1e-5 in p.
        if (fx[worst] - fx[best] < 1e-10 &&
            std::fabs(x[worst][0] - x[best][0]) + std::fabs(x[worst][1] - x[best][1]) < 1e-5)
            break;
        std::array<double, 2> c, r;
        for (int i = 0; i < 2; ++i) {
            c[i] = 0.5 * (x[best][i] + x[mid][i]);
            r[i] = c[i] + (c[i] - x[worst][i]);
        }
        const double fr = value(r);
        if (fr < fx[best]) {
            std::array<double, 2> e;
            for (int i = 0; i < 2; ++i)
                e[i] = c[i] + 2.0 * (c[i] - x[worst][i]);
            const double fe = value(e);
            if (fe < fr) {
                x[worst] = e;
                fx[worst] = fe;
            } else {
                x[worst] = r;
                fx[worst] = fr;
            }
        } else if (fr < fx[mid]) {
            x[worst] = r;
            fx[worst] = fr;
        } else {
            std::array<double, 2> k;
            for (int i = 0; i < 2; ++i)
                k[i] = c[i] + 0.5 * (x[worst][i] - c[i]);
            const double fk = value(k);
            if (fk < fx[worst]) {
                x[worst] = k;
                fx[worst] = fk;
            } else {
                for (int v : {mid, worst}) {
                    for (int i = 0; i < 2; ++i)
                        x[v][i] = x[best][i] + 0.5 * (x[v][i] - x[best][i]);
                    fx[v] = value(x[v]);
                }
            }
        }
    }
    int best = 0;
    for (int v = 1; v < 3; ++v)
        if (fx[v] < fx[best])
            best = v;
    return {param(x[best][0]), param(x[best][1])};
}

// The maximum-likelihood parameters of a model on these spacings, the
// two-parameter search started from `start`.
std::vector<double> fitModel(SpacingModel model, const std::vector<double>& s, const std::vector<double>& start)
{
    switch (model) {
    case SpacingModel::Brody:
        return {goldenMaximum([&](double beta) { return logLikelihood(mixed(0.0, beta), s); })};
    case SpacingModel::BerryRobnik:
        return {goldenMaximum([&](double rho1) { return logLikelihood(mixed(rho1, 1.0), s); })};
    case SpacingModel::BerryRobnikBrody: {
        const auto p = simplexMaximum([&](double rho1, double beta) { return logLikelihood(mixed(rho1, beta), s); },
                                      {start.at(0), start.at(1)});
        return {p[0], p[1]};
    }
    default: return {};
    }
}

double kolmogorovDistance(Mixed m, const std::vector<double>& sorted)
{
    const double n = static_cast<double>(sorted.size());
    double d = 0.0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        double p, w;
        mixedAt(m, sorted[i], p, w);
        d = std::max({d, std::fabs(w - static_cast<double>(i) / n), std::fabs(w - static_cast<double>(i + 1) / n)});
    }
    return d;
}

} // namespace

const char* spacingModelName(SpacingModel model)
{
    switch (model) {
    case SpacingModel::Poisson: return "poisson";
    case SpacingModel::Wigner: return "wigner";
    case SpacingModel::Brody: return "brody";
    case SpacingModel::BerryRobnik: return "berry-robnik";
    case SpacingModel::BerryRobnikFixed: return "berry-robnik-classical";
    case SpacingModel::BerryRobnikBrody: return "berry-robnik-brody";
    }
    return "";
}

std::vector<std::string> spacingModelParameters(SpacingModel model)
{
    switch (model) {
    case SpacingModel::Brody: return {"beta"};
    case SpacingModel::BerryRobnik:
    case SpacingModel::BerryRobnikFixed: return {"rho1"};
    case SpacingModel::BerryRobnikBrody: return {"rho1", "beta"};
    default: return {};
    }
}

double spacingDensity(SpacingModel model, const std::vector<double>& parameters, double s)
{
    double p, w;
    mixedAt(mixedOf(model, parameters), s, p, w);
    return p;
}

double spacingCumulative(SpacingModel model, const std::vector<double>& parameters, double s)
{
    double p, w;
    mixedAt(mixedOf(model, parameters), s, p, w);
    return w;
}

void checkLevelStatisticsRequest(const LevelStatisticsRequest& r)
{
    if (!(r.classicalRegular < 0.0 || r.classicalRegular <= 1.0))
        throw std::invalid_argument("classical regular share = " + plainGeneral(r.classicalRegular, 6) +
                                    " is outside 0 <= share <= 1");
    if (r.bootstrap < 10 || r.bootstrap > 100000)
        throw std::invalid_argument("bootstrap = " + std::to_string(r.bootstrap) +
                                    " is outside 10 <= bootstrap <= 100000 resamples");
    if (!(r.binWidth > 0.0 && r.maxSpacing > r.binWidth && r.maxSpacing / r.binWidth <= 100000.0))
        throw std::invalid_argument("histogram bins of " + plainGeneral(r.binWidth, 6) + " up to " +
                                    plainGeneral(r.maxSpacing, 6) +
                                    " are not 0 < width < end with at most 100000 bins");
    for (double l : r.lengths)
        if (!(l > 0.0 && l < 1e6))
            throw std::invalid_argument("number variance length L = " + plainGeneral(l, 6) +
                                        " is outside 0 < L < 1e6");
    if (r.jobs < 1)
        throw std::invalid_argument("jobs = " + std::to_string(r.jobs) + " is below 1");
}

double numberVariance(const std::vector<double>& x, double length)
{
    const double a = x.front(), b = x.back() - length;
    if (!(b > a))
        return std::numeric_limits<double>::quiet_NaN();
    // The count in [t, t + L] steps only where t or t + L crosses a level:
    // between those points it is constant and integrates exactly.
    std::vector<double> cuts{a, b};
    for (double v : x) {
        if (v > a && v < b)
            cuts.push_back(v);
        if (v - length > a && v - length < b)
            cuts.push_back(v - length);
    }
    std::sort(cuts.begin(), cuts.end());
    double first = 0.0, second = 0.0;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double width = cuts[i + 1] - cuts[i];
        if (width <= 0.0)
            continue;
        const double t = 0.5 * (cuts[i] + cuts[i + 1]);
        const double n = static_cast<double>(std::upper_bound(x.begin(), x.end(), t + length) -
                                             std::lower_bound(x.begin(), x.end(), t));
        first += width * n;
        second += width * n * n;
    }
    const double mean = first / (b - a);
    return second / (b - a) - mean * mean;
}

LevelStatistics unfoldedLevelStatistics(const std::vector<double>& x, const LevelStatisticsRequest& r)
{
    checkLevelStatisticsRequest(r);
    if (x.size() < kMinStatisticsLevels)
        throw std::invalid_argument(std::to_string(x.size()) + " levels are too few for spacing statistics (at least " +
                                    std::to_string(kMinStatisticsLevels) + ")");
    for (std::size_t i = 0; i + 1 < x.size(); ++i)
        if (!(x[i + 1] >= x[i]))
            throw std::invalid_argument("the unfolded levels are not ascending at " + plainGeneral(x[i + 1], 10));
    const double range = x.back() - x.front();
    for (double l : r.lengths)
        if (!(l < 0.5 * range))
            throw std::invalid_argument("number variance length L = " + plainGeneral(l, 6) +
                                        " is not below half the levels' unfolded range " + plainGeneral(range, 6));

    LevelStatistics out;
    out.levels = x.size();
    for (std::size_t i = 0; i + 1 < x.size(); ++i)
        out.spacings.push_back(x[i + 1] - x[i]);
    std::vector<double> s = out.spacings;
    std::sort(out.spacings.begin(), out.spacings.end());

    const std::size_t bins = static_cast<std::size_t>(std::ceil(r.maxSpacing / r.binWidth - 1e-9));
    for (std::size_t i = 0; i <= bins; ++i)
        out.binEdges.push_back(static_cast<double>(i) * r.binWidth);
    out.density.assign(bins, 0.0);
    for (double v : s)
        if (const std::size_t bin = static_cast<std::size_t>(v / r.binWidth); bin < bins)
            out.density[bin] += 1.0;
    for (double& d : out.density)
        d /= static_cast<double>(s.size()) * r.binWidth;
    for (double l : r.lengths)
        out.numberVariance.push_back(numberVariance(x, l));

    std::vector<SpacingModel> models{SpacingModel::Poisson, SpacingModel::Wigner, SpacingModel::Brody,
                                     SpacingModel::BerryRobnik};
    if (r.classicalRegular >= 0.0)
        models.push_back(SpacingModel::BerryRobnikFixed);
    models.push_back(SpacingModel::BerryRobnikBrody);
    for (SpacingModel model : models) {
        SpacingFit fit;
        fit.model = model;
        if (model == SpacingModel::BerryRobnikFixed)
            fit.parameters = {r.classicalRegular};
        else if (model == SpacingModel::BerryRobnikBrody)
            // Started from the one-parameter fits (Berry-Robnik's rho_1, Brody's beta).
            fit.parameters = fitModel(model, s, {out.fits[3].parameters[0], out.fits[2].parameters[0]});
        else
            fit.parameters = fitModel(model, s, {});
        out.fits.push_back(fit);
    }

    // Bootstrap: each resample draws from its own generator seeded by its
    // index, and the sums run in index order, so threads change nothing.
    const std::size_t n = s.size();
    const std::size_t resamples = static_cast<std::size_t>(r.bootstrap);
    std::vector<std::vector<std::vector<double>>> estimates(resamples);
    ParallelOptions options;
    options.jobs = r.jobs;
    parallelFor(resamples, options, [&](std::size_t b, int) {
        std::mt19937_64 rng(r.seed * 0x9e3779b97f4a7c15ull + b);
        std::vector<double> t(n);
        for (double& v : t)
            v = s[static_cast<std::size_t>(rng() % n)];
        for (const SpacingFit& fit : out.fits)
            estimates[b].push_back(fitModel(fit.model, t, fit.parameters));
        return true;
    });
    for (std::size_t m = 0; m < out.fits.size(); ++m) {
        SpacingFit& fit = out.fits[m];
        const Mixed law = mixedOf(fit.model, fit.parameters);
        fit.logLikelihood = logLikelihood(law, s);
        fit.distance = kolmogorovDistance(law, out.spacings);
        for (std::size_t p = 0; p < estimates[0][m].size(); ++p) {
            double mean = 0.0;
            for (std::size_t b = 0; b < resamples; ++b)
                mean += estimates[b][m][p];
            mean /= static_cast<double>(resamples);
            double var = 0.0;
            for (std::size_t b = 0; b < resamples; ++b)
                var += (estimates[b][m][p] - mean) * (estimates[b][m][p] - mean);
            fit.errors.push_back(std::sqrt(var / static_cast<double>(resamples - 1)));
        }
    }
    return out;
}

void checkStatisticsTable(const QuantumTable& table)
{
    if (table.geometry.b == 1.0)
        throw std::invalid_argument("b = 1 makes the table symmetric under y -> -y as well: each mirror class holds "
                                    "two classes whose levels do not repel, so its spacings would look regular "
                                    "whatever the dynamics; take b < 1");
}

LevelStatistics levelStatistics(const QuantumTable& table, const std::vector<Level>& levels,
                                const LevelStatisticsRequest& r)
{
    checkStatisticsTable(table);
    checkLevelStatisticsRequest(r);
    std::vector<double> x;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const Level& l = levels[i];
        if (l.parity != levels[0].parity)
            throw std::invalid_argument("level " + std::to_string(l.index) + " at k = " + plainGeneral(l.k, 10) +
                                        " is " + parityName(l.parity) + ", the first is " +
                                        parityName(levels[0].parity) + ": statistics take one class at a time");
        if (i > 0 && l.index != levels[i - 1].index + 1)
            throw std::invalid_argument("levels " + std::to_string(levels[i - 1].index) + " and " +
                                        std::to_string(l.index) + " are not consecutive: the levels between are missing (withheld for their error?)");
        if (i > 0 && !(l.k >= levels[i - 1].k))
            throw std::invalid_argument("level " + std::to_string(l.index) + " at k = " + plainGeneral(l.k, 10) +
                                        " lies below the one before");
        x.push_back(weylCount(table, l.parity, l.k));
    }
    return unfoldedLevelStatistics(x, r);
}

std::string spacingFitsCsv(const LevelStatistics& statistics)
{
    std::string out = "model,parameter,value,error,log_likelihood,distance\n";
    for (const SpacingFit& fit : statistics.fits) {
        const std::vector<std::string> names = spacingModelParameters(fit.model);
        auto row = [&](const std::string& name, double value, double error) {
            CsvLine line;
            line.field(spacingModelName(fit.model)).field(name);
            // A model without a parameter, or one held fixed, has no value or no error.
            std::isnan(value) ? line.field("") : line.number(value, 6);
            std::isnan(error) ? line.field("") : line.number(error, 3);
            out += line.number(fit.logLikelihood, 8).number(fit.distance, 4).text() + '\n';
        };
        const double none = std::numeric_limits<double>::quiet_NaN();
        if (names.empty())
            row("", none, none);
        for (std::size_t p = 0; p < names.size(); ++p)
            row(names[p], fit.parameters[p], p < fit.errors.size() ? fit.errors[p] : none);
    }
    return out;
}
