#include "figures/colour_maps.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Ten equally spaced stops of the viridis map; between them colours are
// interpolated linearly, which stays within a just noticeable difference.
constexpr std::array<QRgb, 10> kSequentialStops = {
    0x440154, 0x482878, 0x3e4a89, 0x31688e, 0x26828e, 0x1f9e89, 0x35b779, 0x6dcd59, 0xb4de2c, 0xfde725,
};

// The "tableau 10" hues, ordered so that neighbours differ most.
constexpr std::array<QRgb, 10> kQualitative = {
    0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf,
};

int mix(int a, int b, double f) { return int(std::lround(a + (b - a) * f)); }

} // namespace

QRgb sequentialColour(double t)
{
    if (!(t > 0.0))
        t = 0.0;
    t = std::min(t, 1.0) * (kSequentialStops.size() - 1);
    const std::size_t i = std::min<std::size_t>(std::size_t(t), kSequentialStops.size() - 2);
    const double f = t - double(i);
    const QRgb a = kSequentialStops[i], b = kSequentialStops[i + 1];
    return qRgb(mix(qRed(a), qRed(b), f), mix(qGreen(a), qGreen(b), f), mix(qBlue(a), qBlue(b), f));
}

QRgb qualitativeColour(int i)
{
    const int n = int(kQualitative.size());
    return 0xff000000 | kQualitative[std::size_t(((i % n) + n) % n)];
}
