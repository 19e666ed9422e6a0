#include "phase/phase_window.h"

#include "phase/plot_geometry.h"

void buildGeometry(TableGeometry& g, PhaseWindow& window, double b, double rr)
{
    g = buildTable(b, rr);
    if (window.kx > g.sEnd4)
        window.kx = g.sEnd4;
}

void fitPlotScales(PhaseWindow& window)
{
    window.scaleX = kPlotWidth / (window.kx - window.kn);
    window.scaleY = kPlotHeight / (window.px - window.pn);
}
