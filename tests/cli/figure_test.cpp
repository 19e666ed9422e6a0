// The figure command as a user runs it: what it refuses, what it writes,
// and how it stops.
#include <gtest/gtest.h>

#include "cli_fixture.h"

#include <QFile>
#include <QImage>

#include <string>

namespace {

const std::string kSmall = "figure --b 0.5 --rr 2 --orbits-grid 3,2 --bounces 2000 --width 400 --height 300 ";

TEST_F(Cli, FigureRefusesBadRequestsBeforeWritingAnything)
{
    const struct { const char* args; const char* named; } cases[] = {
        {"figure --b 0.5 --rr 2 --orbit 1,45", "-o"},
        {"figure --b 0.5 --rr 2 --orbit 1 -o f.png", "--orbit"},
        {"figure --b 0.5 --rr 2 --orbit 1,x -o f.png", "--orbit"},
        {"figure --b 0.5 --rr 2 --orbit 1,180 -o f.png", "angle"},
        {"figure --b 0.5 --rr 2 --orbit 99,45 -o f.png", "perimeter"},
        {"figure --b 1.5 --rr 2 --orbit 1,45 -o f.png", "b"},
        {"figure --b 0.5 --rr 0.5 --orbit 1,45 -o f.png", "rr"},
        {"figure --b 0.5 --rr 2 -o f.png", "--orbit"},
        {"figure --b 0.5 --rr 2 --orbits-grid 0,3 -o f.png", "--orbits-grid"},
        {"figure --b 0.5 --rr 2 --orbit 1,45 --coords polar -o f.png", "--coords"},
        {"figure --b 0.5 --rr 2 --orbit 1,45 --color-by hue -o f.png", "--color-by"},
        {"figure --b 0.5 --rr 2 --orbit 1,45 --window 3,1,0,180 -o f.png", "window"},
        {"figure --b 0.5 --rr 2 --orbit 1,45 --width 20 -o f.png", "option --width"},
        {"figure --b 0.5 --rr 2 --orbit 1,45 --bounces 0 -o f.png", "--bounces"},
        {"figure --b 0.5 --rr 2 --orbit 1,45 --jobs 0 -o f.png", "--jobs"},
        {"figure --b 0.5 --rr 2 --orbit 1,45 -o f.tiff", ".png, .svg or .pdf"},
        {"figure --b 0.5 --rr 2 --chords 5 -o f.png", "--orbit"},
        {"figure --b 0.5 --rr 2 --orbit 1,45 --chords 0 -o f.png", "--chords"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(files(dir_), (std::vector<std::string>{"err.txt", "out.txt"})) << c.args;
    }
}

TEST_F(Cli, FigureWritesItsSizeTheSameForEveryJobCount)
{
    ASSERT_EQ(run(kSmall + "--jobs 1 -o one.png").code, 0);
    const Result two = run(kSmall + "--jobs 2 -o two.png");
    ASSERT_EQ(two.code, 0) << two.err;
    EXPECT_EQ(two.err, ""); // nothing from the toolkit's start-up either
    EXPECT_EQ(QImage(QString::fromStdString((dir_ / "two.png").string())).size(), QSize(400, 300));
    EXPECT_EQ(slurp(dir_ / "one.png"), slurp(dir_ / "two.png"));

    ASSERT_EQ(run("figure --b 0.5 --rr 2 --orbit 0.559607,90 --chords 3 -o inset.svg").code, 0);
    const std::string inset = slurp(dir_ / "inset.svg");
    EXPECT_NE(inset.find(">C3</text>"), std::string::npos);
    EXPECT_EQ(run("figure --b 0.5 --rr 2 --orbit 1,45 -o no/such/dir/f.png").code, 1);
}

// The second run of these tests, under a comma locale, is where this bites.
TEST_F(Cli, FigureTextsUseAPointWhateverTheLocale)
{
    ASSERT_EQ(run(kSmall + "--coords cosine --color-by density -o f.svg").code, 0);
    const std::string svg = slurp(dir_ / "f.svg");
    for (const char* text : {">b = 0.5, rr = 2<", ">0.5<", ">1.0<"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;
    EXPECT_EQ(svg.find(">0,5<"), std::string::npos);
}

TEST_F(Cli, CtrlCWritesTheFigureSoFarAndExitsWith130)
{
    const pid_t pid = spawnIn(dir_,
                              "figure --b 0.5 --rr 2 --orbits-grid 2,1 --bounces 2000000000 --width 400 --height 300 "
                              "--jobs 2 -o part.png",
                              "> out.txt");
    // Signalled once its two workers run beside the main thread.
    if (waitFor(pid, [&] { return catches(pid, SIGINT) && threadCount(pid) >= 3; }))
        kill(pid, SIGINT);
    const Result r = finish(pid);
    EXPECT_EQ(r.code, 130) << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos);
    EXPECT_EQ(QImage(QString::fromStdString((dir_ / "part.png").string())).size(), QSize(400, 300));
}

} // namespace
