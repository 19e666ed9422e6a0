#pragma once

#include <QRgb>

// Colours the figures share: a perceptually uniform map for values and a
// qualitative palette for telling orbits apart.

// t in [0, 1] from dark violet through teal to yellow; lightness grows
// steadily, so the map reads in grey print too. Out-of-range t is clamped.
QRgb sequentialColour(double t);

// Cells without a value: a neutral grey the sequential map never produces.
inline constexpr QRgb kNoValueColour = 0xffd0d0d0;

// The i-th colour of a palette of ten well-separated hues, repeating.
QRgb qualitativeColour(int i);
