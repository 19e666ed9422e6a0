#pragma once

// A long orbit: the loop that the trace command, the Python module and
// anything else running many plain bounces share.

#include "dynamics/bounce.h"
#include "dynamics/long_loop.h"

#include <algorithm>
#include <cstdint>

// Up to n bounces from the state, each handed to perBounce(state) right after
// it; `stop` is asked between strides. Returns the number of bounces run (n
// unless stopped). Throws BounceProblem.
template <class PerBounce>
std::int64_t runOrbit(BilliardState& st, const TableGeometry& g, std::int64_t n, const StopCheck& stop,
                      PerBounce&& perBounce)
{
    std::int64_t done = 0;
    while (done < n) {
        if (done > 0 && stopRequested(stop))
            break;
        const std::int64_t end = std::min(n, done + kStopCheckStride);
        for (; done < end; ++done) {
            bounceOrThrow(st, g);
            perBounce(st);
        }
    }
    return done;
}
