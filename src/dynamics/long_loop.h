#pragma once

// What every long loop of the engine shares: how it is asked to stop, and a
// clean vector unit to start from.

#include <functional>

// How many bounces a long loop runs between two looks at its stop check:
// about 3 ms of bounces, so a stop lands within milliseconds while the check
// costs nothing per bounce.
inline constexpr long kStopCheckStride = 1L << 16;

// Why: code that ran before a loop may leave the upper halves of the vector
// registers dirty. Qt 6.4's string hash (qHashBits with VAES on 256-bit
// registers, reached by every QHash of strings, QCommandLineParser among them)
// returns without VZEROUPPER. While they are dirty every legacy-SSE instruction
// of our loops merges into them, and the bounce map runs at a sixth of its
// speed. One VZEROUPPER ends that; it changes no value we use, as nothing
// compiled here keeps data above the low 128 bits. CPUs without AVX have no
// such state and never execute it.
inline void enterLongLoop()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool hasAvx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    if (hasAvx)
        asm volatile("vzeroupper" ::: "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                     "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
#endif
}

// Asked between strides whether to stop there. Empty means never. A key press
// in the desktop program, Ctrl-C on a terminal and Python's signal check all
// arrive through one of these.
using StopCheck = std::function<bool()>;

// The check runs foreign code (an event loop, an interpreter), which may dirty
// the vector state again; the loop resumes clean.
inline bool stopRequested(const StopCheck& check)
{
    if (!check)
        return false;
    const bool stop = check();
    enterLongLoop();
    return stop;
}

// The shape of a long loop: body(i) for i = 0 .. count - 1 until it returns
// false or a stop is asked for between strides, from a clean vector state.
// Returns how many bodies returned true.
template <class Body>
long long runLongLoop(long long count, const StopCheck& stop, Body&& body)
{
    enterLongLoop();
    long long done = 0;
    while (done < count) {
        const long long end = count - done > kStopCheckStride ? done + kStopCheckStride : count;
        for (; done < end; ++done)
            if (!body(done))
                return done;
        if (done < count && stopRequested(stop))
            break;
    }
    return done;
}
