#pragma once

// The phase image in pixels: the whole image, and the plotting area of
// kPlotWidth x kPlotHeight from column kPlotLeft, with hits drawn up from row
// kPlotBottom and the cursor's rows counted from kPlotTop.
inline constexpr int kPhaseImageWidth = 794;
inline constexpr int kPhaseImageHeight = 681;
inline constexpr double kPlotWidth = 778.0;
inline constexpr double kPlotHeight = 666.0;
inline constexpr double kPlotLeft = 6.0;
inline constexpr double kPlotBottom = 678.0;
inline constexpr double kPlotTop = 9.0;
