#include "phase/orbit_run.h"

#include "files/file_io.h"

#include <cstring>

#include "dynamics/boundary.h"
#include "phase/image_files.h"
#include "phase/launch.h"
#include "numbers/conversion.h"
#include "numbers/number_text.h"

namespace {

std::string cornersText(const TableGeometry& g, char sep)
{
    std::string text;
    for (Point c : {g.corner1, g.corner2, g.corner3, g.corner4})
        text += formatGeneral(c.x, 7, 0, sep) + " " + formatGeneral(c.y, 7, 0, sep) + " ";
    return text;
}

void prepareMarks(ProgramState& state, Canvas& phaseImage, const RunControls& controls)
{
    state.markSize = controls.pointSizeIndex + 2;
    phaseImage.ensureDrawable();
    phaseImage.setPenColor(controls.colour);
    phaseImage.setBrushColor(controls.colour);
}

} // namespace

std::string takeDataFileFailure(ProgramState& state)
{
    if (state.dataFile.writeErrno != 0)
        return fileErrorText("write", kRunDataFileName,
                             std::string(std::strerror(state.dataFile.writeErrno)) + ". The rows after that are missing.");
    if (!state.dataFile.openFailed)
        return {};
    state.dataFile.openFailed = false;
    return fileErrorText("create", state.dataFile.failedPath,
                         std::string(std::strerror(state.dataFile.failedErrno)) + ". No rows were written.");
}

PassesDone plotOrbit(ProgramState& state, Canvas& phaseImage, long passes, long perPass, MainView& view)
{
    const MarkStamp stamp(phaseImage, state.markSize);
    const PhaseWindow w = state.window;
    const int m = state.markSize;
    return runPasses(state, passes, perPass, view,
              [&](const BilliardState& st) { markHit(phaseImage, stamp, m, w, st.s, st.theta); });
}

std::string readyText(const PassesDone& done)
{
    if (!done.stopped)
        return "ready!";
    return "stopped after " + std::to_string(done.bounces) + " bounces";
}

std::string runningText(long long done, long long total)
{
    return "run: " + std::to_string(done) + " of " + std::to_string(total);
}

void finishRun(ProgramState& state, Canvas& phaseImage, const RunControls& controls, bool save, MainView& view,
               const PassesDone& done)
{
    if (controls.grid)
        drawGrid(phaseImage, state.geometry, state.window, state.billiard, state.window.scaleX,
                 state.window.scaleY);
    endRun(state, phaseImage, save, view, done);
}

void endRun(ProgramState& state, const Canvas& phaseImage, bool save, MainView& view, const PassesDone& done)
{
    const BilliardState& st = state.billiard;
    closeRunDataFile(state.dataFile);
    state.resume = BallState{st.hitX, st.hitY, st.newVx, st.newVy};
    MainView::call(view.label8, readyText(done));
    MainView::call(view.button1Caption, "continue");
    refreshStamp(state);
    if (save)
        savePortrait(state, phaseImage);
}

void runGo(ProgramState& state, Canvas& phaseImage, const PanelTexts& texts, const RunControls& controls,
           MainView& view)
{
    readRunParameters(state, texts, view);
    state.summaryText = geometrySummaryText(state.geometry, state.sep);
    MainView::call(view.label1, state.summaryText);

    BilliardState& st = state.billiard;
    if (state.resume.held()) {
        st.x = state.resume.x;
        st.y = state.resume.y;
        st.vx = state.resume.vx;
        st.vy = state.resume.vy;
    } else {
        launch(st, state.geometry, state.window, state.dataFile, state.bTyped);
    }
    ++state.runCounter;
    prepareMarks(state, phaseImage, controls);

    PassesDone done;
    if (controls.dataFile && isOpen(state.dataFile)) {
        const MarkStamp stamp(phaseImage, state.markSize);
        const PhaseWindow w = state.window;
        const int m = state.markSize;
        RunDataFile& file = state.dataFile;
        done = runPasses(state, 1000, state.repeatCount, view, [&](const BilliardState& b) {
            markHit(phaseImage, stamp, m, w, b.s, b.theta);
            writeRunDataRow(file, b.hitX, b.hitY, b.s, b.theta);
        });
    } else {
        done = plotOrbit(state, phaseImage, 1000, state.repeatCount, view);
    }

    // The status line shows the corners until the save is through, then kx.
    MainView::call(view.label11, cornersText(state.geometry, state.sep));
    finishRun(state, phaseImage, controls, controls.savePortrait, view, done);
    std::string status = formatGeneral(state.window.kx, 15, 0, state.sep);
    if (const std::string failure = takeDataFileFailure(state); !failure.empty())
        status += "\n" + failure;
    MainView::call(view.label11, status);
}

void runDoubleClick(ProgramState& state, Canvas& phaseImage, const std::string& repeatText,
                    const RunControls& controls, MainView& view)
{
    state.repeatCount = readBoxInteger(PanelBox::repeat, repeatText);
    resetProgress(state, view);
    prepareMarks(state, phaseImage, controls);
    const PassesDone done = plotOrbit(state, phaseImage, 1001, static_cast<long>(state.repeatCount) + 1, view);
    finishRun(state, phaseImage, controls, controls.savePortrait, view, done);
}

namespace {

// A portrait of a table the engine cannot hold is refused before the picture,
// the boxes or the table change. Names that carry no numbers are left to the
// steps of the load that report them.
void refuseNamedTable(const std::string& path, char sep)
{
    const PortraitNameFields f = parsePortraitPath(path);
    double b, rr;
    try {
        b = textToReal(f.bText, sep);
        rr = textToReal(f.rrText, sep);
    } catch (const ConversionError&) {
        return;
    }
    checkTableBoxes(b, rr);
}

} // namespace

void loadPortrait(ProgramState& state, Canvas& phaseImage, const std::string& path, MainView& view)
{
    refuseNamedTable(path, state.sep);
    std::string error;
    if (!phaseImage.loadPicture(path, error))
        throw FileError(error);
    state.runCounter = 2;

    const PortraitNameFields f = withSeparator(parsePortraitPath(path), state.sep);
    state.bTyped = textToReal(f.bText, state.sep);
    MainView::call(view.setEdit1Text, f.bText);
    state.geometry.rr = textToReal(f.rrText, state.sep);
    MainView::call(view.setEdit2Text, f.rrText);
    PhaseWindow& w = state.window;
    w.kx = textToReal(f.kxText, state.sep);
    w.kn = textToReal(f.knText, state.sep);
    w.px = textToReal(f.pxText, state.sep);
    w.pn = textToReal(f.pnText, state.sep);

    buildFromTexts(state, f.bText, f.rrText);
    fitPlotScales(w);
    launch(state.billiard, state.geometry, w, state.dataFile, state.bTyped);
    resetProgress(state, view);
    MainView::call(view.label11, "loaded:\nB= " + formatGeneral(state.bTyped, 15, 0, state.sep)
                                     + "  erperer= " + formatGeneral(state.geometry.rr, 15, 0, state.sep));
}
