#include "figures/colour_maps.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Ten equally spaced stops of each map; between them colours are
// interpolated linearly, which stays within a just noticeable difference.
using Stops = std::array<QRgb, 10>;
constexpr Stops kViridis = {
    0x440154, 0x482878, 0x3e4a89, 0x31688e, 0x26828e, 0x1f9e89, 0x35b779, 0x6dcd59, 0xb4de2c, 0xfde725,
};
constexpr Stops kCividis = {
    0x00204d, 0x00336f, 0x39486b, 0x575c6d, 0x707173, 0x8a8779, 0xa69d75, 0xc4b56c, 0xe4cf5b, 0xffea46,
};
constexpr Stops kMagma = {
    0x000004, 0x180f3e, 0x451077, 0x721f81, 0x9f2f7f, 0xcd4071, 0xf1605d, 0xfd9567, 0xfec98d, 0xfcfdbf,
};

// The "tableau 10" hues, ordered so that neighbours differ most, then ten
// more that stay apart from them and from each other: dark, saturated or
// both, so that none fades into the white page.
constexpr std::array<QRgb, kQualitativeColours> kQualitative = {
    0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf,
    0x000075, 0x800000, 0x808000, 0x469990, 0xf032e6, 0x9bd33a, 0xf3c300, 0x5b0f8a, 0x6fa8dc, 0x2b3d26,
};

int mix(int a, int b, double f) { return int(std::lround(a + (b - a) * f)); }

QRgb along(const Stops& stops, double t)
{
    t *= double(stops.size() - 1);
    const std::size_t i = std::min<std::size_t>(std::size_t(t), stops.size() - 2);
    const double f = t - double(i);
    const QRgb a = stops[i], b = stops[i + 1];
    return qRgb(mix(qRed(a), qRed(b), f), mix(qGreen(a), qGreen(b), f), mix(qBlue(a), qBlue(b), f));
}

} // namespace

std::optional<ColourMap> colourMapNamed(const std::string& name)
{
    if (name == "viridis")
        return ColourMap::viridis;
    if (name == "cividis")
        return ColourMap::cividis;
    if (name == "magma")
        return ColourMap::magma;
    if (name == "grey" || name == "gray")
        return ColourMap::grey;
    return std::nullopt;
}

const char* colourMapNames() { return "viridis, cividis, magma, grey"; }

QRgb mapColour(ColourMap map, double t)
{
    if (!(t > 0.0))
        t = 0.0;
    t = std::min(t, 1.0);
    switch (map) {
    case ColourMap::cividis:
        return along(kCividis, t);
    case ColourMap::magma:
        return along(kMagma, t);
    case ColourMap::grey: {
        const int v = int(std::lround(255 * t));
        return qRgb(v, v, v);
    }
    case ColourMap::viridis:
        break;
    }
    return along(kViridis, t);
}

QRgb qualitativeColour(int i)
{
    const int n = int(kQualitative.size());
    return 0xff000000 | kQualitative[std::size_t(((i % n) + n) % n)];
}
