#pragma once

#include "cli/commands.h"

#include <QCommandLineOption>
#include <QList>

struct PhaseFigure;

QList<QCommandLineOption> orbitsOptions();
int runOrbits(const Options& options);

QList<QCommandLineOption> bifurcationOptions();
int runBifurcation(const Options& options);

// figure --periodic N: the figure command's portrait with the Birkhoff
// orbits up to period N over it.
QCommandLineOption periodicOption();
int runPeriodicFigure(const Options& options, const PhaseFigure& figure, const std::string& path);
