#include "dynamics/box_counting.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

void PhaseCells::add(const PhaseCells& other)
{
    if (other.perSide != perSide)
        throw std::invalid_argument("cell grids of different sizes cannot be joined");
    std::transform(visited.begin(), visited.end(), other.visited.begin(), visited.begin(),
                   [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a | b); });
}

long PhaseCells::count() const { return std::count(visited.begin(), visited.end(), std::uint8_t{1}); }

double PhaseCells::fraction() const
{
    return visited.empty() ? 0.0 : static_cast<double>(count()) / static_cast<double>(visited.size());
}
