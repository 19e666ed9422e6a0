#pragma once

// What every binding of the module shares: argument checks that name the
// argument, and long engine calls without the GIL that Ctrl-C can stop.

#include "base/long_loop.h"
#include "geometry/table_geometry.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace vellacor_python {

namespace py = pybind11;

// Ctrl-C during a call that runs without the GIL: between strides the loop
// takes the GIL back for a moment and lets Python run its signal handlers.
// When one raised (KeyboardInterrupt), the loop stops and the caller re-raises.
class PythonStop {
public:
    StopCheck check()
    {
        return [this] {
            // Signal handlers run only on Python's main thread; the engine's
            // own worker threads just see what it found.
            if (std::this_thread::get_id() == caller_ && !fired_) {
                py::gil_scoped_acquire gil;
                if (PyErr_CheckSignals() != 0)
                    fired_ = true;
            }
            return fired_.load();
        };
    }
    // With the GIL held.
    void raiseIfFired() const
    {
        if (fired_)
            throw py::error_already_set();
    }

private:
    std::thread::id caller_ = std::this_thread::get_id();
    std::atomic<bool> fired_{false};
};

// Runs work(stop) with the GIL released, so other Python threads run meanwhile.
template <class Work>
auto withoutGil(Work&& work)
{
    PythonStop stop;
    const StopCheck check = stop.check();
    std::optional<decltype(work(check))> result;
    {
        py::gil_scoped_release release;
        result.emplace(work(check));
    }
    stop.raiseIfFired();
    return std::move(*result);
}

[[noreturn]] inline void badArgument(const char* name, double value, const std::string& rule)
{
    throw py::value_error(std::string(name) + " must " + rule + ", not "
                          + std::string(py::str(py::repr(py::float_(value)))));
}

// A number the command line could not have read ("nan", "inf"), refused in
// the command line's words.
inline void checkFinite(const char* name, double value)
{
    if (!std::isfinite(value))
        throw py::value_error(std::string(name) + ": '" + std::string(py::str(py::repr(py::float_(value))))
                              + "' is not a valid number");
}

// An engine call whose refusal is a ValueError in the engine's own words.
template <class Work>
auto refusedAsValueError(Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const std::invalid_argument& e) {
        throw py::value_error(e.what());
    }
}

// An engine check, its refusal a ValueError that names the argument and keeps
// the engine's words, as the command line keeps them after the option.
template <class Check>
void engineCheck(const char* name, Check&& check)
{
    try {
        check();
    } catch (const std::invalid_argument& e) {
        throw py::value_error(std::string(name) + ": " + e.what());
    }
}

inline void checkCount(const char* name, std::int64_t value)
{
    if (value < 0)
        throw py::value_error(std::string(name) + " must be 0 or more, not " + std::to_string(value));
}

// A phase point as the caller typed it: theta in radians, or in degrees.
struct TypedPoint {
    double s;
    double theta; // radians
};

inline void checkPosition(double s)
{
    if (!(s >= 0.0 && std::isfinite(s)))
        badArgument("s", s, "be a finite number of at least 0 (it wraps round the perimeter)");
}

inline TypedPoint phasePoint(double s, double theta, bool degrees, double (*toRadians)(double))
{
    checkPosition(s);
    const double top = degrees ? 180.0 : kPi;
    if (!(theta > 0.0 && theta < top))
        badArgument("theta", theta,
                    std::string("lie strictly between 0 and ") + (degrees ? "180 degrees" : "pi radians")
                        + ": along the wall the path has no next bounce");
    return {s, degrees ? toRadians(theta) : theta};
}

// A count that the engine keeps in an int.
inline int intCount(const char* name, std::int64_t value, std::int64_t least = 0)
{
    if (value < least || value > INT32_MAX)
        throw py::value_error(std::string(name) + " must lie between " + std::to_string(least) + " and "
                              + std::to_string(INT32_MAX) + ", not " + std::to_string(value));
    return static_cast<int>(value);
}

// Pickles (and so copies) a plain record as the tuple of the given members,
// in order; loading sets them again on a default record.
template <class Record, class... Members>
auto picklesAs(Members Record::*... members)
{
    return py::pickle([=](const Record& r) { return py::make_tuple(r.*members...); },
                      [=](const py::tuple& state) {
                          if (state.size() != sizeof...(Members))
                              throw std::runtime_error("a pickled state of " + std::to_string(sizeof...(Members))
                                                       + " values was expected, not "
                                                       + std::to_string(state.size()));
                          Record r;
                          std::size_t i = 0;
                          ((r.*members = state[i++].template cast<Members>()), ...);
                          return r;
                      });
}

void bindOrbits(py::module_& m);
void bindChaos(py::module_& m);
void bindDensity(py::module_& m);
void bindPeriodic(py::module_& m);
void bindEscape(py::module_& m);
void bindQuantum(py::module_& m);

} // namespace vellacor_python
