#include "phase/launch.h"

#include "dynamics/boundary.h"

void launch(BilliardState& st, const TableGeometry& g, PhaseWindow& window, RunDataFile& dataFile,
            double bTyped)
{
    openRunDataFile(dataFile, kRunDataFileName);
    writeRunDataHeader(dataFile, g, bTyped);
    launchState(st, g);
    writeRunDataLaunch(dataFile, st);
    fitPlotScales(window);
}
