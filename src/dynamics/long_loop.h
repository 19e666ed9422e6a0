#pragma once

// What every long loop of the engine shares: how it is asked to stop.

#include <functional>

// How many bounces a long loop runs between two looks at its stop check:
// about 3 ms of bounces, so a stop lands within milliseconds while the check
// costs nothing per bounce.
inline constexpr long kStopCheckStride = 1L << 16;

// Asked between strides whether to stop there. Empty means never. A key press
// in the desktop program, Ctrl-C on a terminal and Python's signal check all
// arrive through one of these.
using StopCheck = std::function<bool()>;

inline bool stopRequested(const StopCheck& check) { return check && check(); }
