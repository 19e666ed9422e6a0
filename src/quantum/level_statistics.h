#pragma once

#include "quantum/levels.h"

#include <cstdint>
#include <string>
#include <vector>

// Level statistics of one symmetry class: spacings of the levels unfolded by
// the class's Weyl law, their distribution against the models of regular,
// chaotic and mixed systems, and the number variance. Two classes are never
// mixed: their levels do not repel each other, and the superposition would
// look more regular than either.

enum class SpacingModel {
    Poisson,          // regular: P(S) = exp(-S)
    Wigner,           // chaotic (GOE), the Wigner surmise
    Brody,            // beta in [0, 1] between the two
    BerryRobnik,      // regular share rho_1 fitted
    BerryRobnikFixed, // rho_1 held at the classical share given
    BerryRobnikBrody, // rho_1 and the chaotic part's Brody beta fitted
};
const char* spacingModelName(SpacingModel model);

// The parameters a model takes, in order: Brody {beta}, Berry-Robnik
// {rho_1}, Berry-Robnik-Brody {rho_1, beta}; none for the others (the fixed
// Berry-Robnik is given its rho_1 as its one parameter).
std::vector<std::string> spacingModelParameters(SpacingModel model);

// The model's density P(S) and cumulative W(S) at spacing s >= 0; Berry and
// Robnik's from the gap probability E(S) = exp(-rho_1 S) E_2(rho_2 S),
// rho_2 = 1 - rho_1, P = E'' and W = 1 + E'.
double spacingDensity(SpacingModel model, const std::vector<double>& parameters, double s);
double spacingCumulative(SpacingModel model, const std::vector<double>& parameters, double s);

struct SpacingFit {
    SpacingModel model = SpacingModel::Poisson;
    std::vector<double> parameters; // the maximum-likelihood estimate
    std::vector<double> errors;     // bootstrap standard deviations, one per fitted parameter
    double logLikelihood = 0.0;     // per spacing
    double distance = 0.0;          // largest |W(S) - the spacings' cumulative share| (Kolmogorov)
};

struct LevelStatisticsRequest {
    // The classical regular share in the phase-space measure, for the fixed
    // Berry-Robnik fit; negative leaves that fit out.
    double classicalRegular = -1.0;
    int bootstrap = 100;        // resamples of the spacings for the errors (about 7% on each error)
    std::uint64_t seed = 1;     // of the resampling: the same errors every run
    double binWidth = 0.1;      // of the histogram P(S)
    double maxSpacing = 4.0;    // the histogram's end
    std::vector<double> lengths{0.5, 1.0, 2.0, 3.0, 5.0, 10.0}; // L of the number variance
    int jobs = 1;               // threads for the resamples; the result does not depend on them
};

struct LevelStatistics {
    std::size_t levels = 0;
    std::vector<double> spacings;  // nearest-neighbour, unfolded, ascending (the cumulative W(S) steps at them)
    std::vector<double> binEdges;  // P(S): histogram densities between consecutive edges
    std::vector<double> density;
    std::vector<double> numberVariance; // Sigma^2(L) for each of the request's lengths
    std::vector<SpacingFit> fits;  // Poisson, Wigner, Brody, Berry-Robnik[, fixed], Berry-Robnik-Brody
};

// The fewest levels the statistics are given for: with fewer, the bootstrap
// errors of a one-parameter fit exceed a tenth of its range.
inline constexpr std::size_t kMinStatisticsLevels = 100;

// Throws std::invalid_argument, naming the value as given, for a request
// the statistics cannot hold.
void checkLevelStatisticsRequest(const LevelStatisticsRequest& request);

// Throws std::invalid_argument for a table whose mirror classes are not its
// symmetry classes: at b = 1 (a square's arcs) the table is also symmetric
// under y -> -y, so each class holds two whose levels do not repel, and its
// spacings would look regular whatever the dynamics.
void checkStatisticsTable(const QuantumTable& table);

// Levels of one class, consecutive in their index (a gap would be read as a
// large spacing and a missing level of the staircase), ascending in k:
// unfolded as x_n = weylCount(k_n). Throws std::invalid_argument for mixed
// classes, gaps, too few levels or a bad request.
LevelStatistics levelStatistics(const QuantumTable& table, const std::vector<Level>& levels,
                                const LevelStatisticsRequest& request);

// The same from levels already unfolded to unit mean spacing (ascending).
LevelStatistics unfoldedLevelStatistics(const std::vector<double>& unfolded, const LevelStatisticsRequest& request);

// Sigma^2(L): the variance of the number of unfolded levels in [x, x + L]
// over x uniform in [x_first, x_last - L], integrated exactly.
double numberVariance(const std::vector<double>& unfolded, double length);

// The fits as CSV rows: model, parameter, value, error, log_likelihood, distance
// (one row per parameter; a model without one has an empty parameter).
std::string spacingFitsCsv(const LevelStatistics& statistics);
