#pragma once

#include "cli/commands.h"
#include "figures/figure_frame.h"

#include <QCommandLineOption>
#include <QList>

// --width and --height in pixels, or --size in cm, mm or in; --dpi and --font-size.
QList<QCommandLineOption> printSizeOptions();
// Reads them into the figure's pixel size (left as it is where not given)
// and how it prints; UsageError naming the option and its range otherwise.
PrintScale printOptions(const Options& options, int& width, int& height, int leastWidth = 200,
                        int leastHeight = 150);

QList<QCommandLineOption> figureOptions();
// Phase portraits of many orbits, or the table with an orbit's first chords.
int runFigure(const Options& options);
