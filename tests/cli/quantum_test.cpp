// The spectrum command as a user runs it.
#include "cli_fixture.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

TEST_F(Cli, SpectrumWritesOneRowPerLevelInOrderWithinEachClass)
{
    const Result r = run("spectrum --b 0.6 --rr 1 --levels 30 --csv levels.csv");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = slurp(dir_ / "levels.csv");
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "k,class,error,index,residual");
    int rows = 0, evenIndex = 0, oddIndex = 0;
    while (std::getline(in, line)) {
        ++rows;
        const bool even = line.find(",even,") != std::string::npos;
        EXPECT_TRUE(even || line.find(",odd,") != std::string::npos) << line;
        // The index column counts each class from one without a gap.
        const std::size_t third = line.find(',', line.find(',', line.find(',') + 1) + 1);
        const int index = std::stoi(line.substr(third + 1));
        EXPECT_EQ(index, even ? ++evenIndex : ++oddIndex) << line;
    }
    EXPECT_EQ(rows, 30);
    EXPECT_GT(evenIndex, oddIndex); // J_0's levels are even only
}

// Each state's overlap and kind as two more columns, the shares on standard
// error, quantum and classical.
TEST_F(Cli, ClassifiedSpectrumNamesEachStatesKindAndTheShares)
{
    const Result r = run("spectrum --b 0.6 --rr 1.8 --levels 80 --classify --start-points 128 --csv levels.csv");
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(slurp(dir_ / "levels.csv"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "k,class,error,index,residual,overlap,kind");
    int regular = 0, rows = 0;
    while (std::getline(in, line)) {
        ++rows;
        const std::size_t kind = line.rfind(',');
        const std::size_t overlap = line.rfind(',', kind - 1);
        double m = 0.0;
        std::from_chars(line.data() + overlap + 1, line.data() + kind, m);
        EXPECT_LE(std::fabs(m), 1.0) << line;
        EXPECT_EQ(line.substr(kind + 1), m < 0.0 ? "regular" : "chaotic") << line;
        regular += m < 0.0;
    }
    EXPECT_EQ(rows, 80);
    EXPECT_NE(r.err.find("classical regular share"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("even: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("odd: "), std::string::npos) << r.err;
}

// A stopped run leaves the rows below some k of each class; --resume goes on
// from them to the whole run's bytes. A file it cannot go on from is refused
// and left as it was.
TEST_F(Cli, ResumedSpectrumIsTheWholeRunAndRefusesOtherRows)
{
    ASSERT_EQ(run("spectrum --b 0.5 --rr 1.3 --levels 300 --csv whole.csv").code, 0);
    const std::string whole = slurp(dir_ / "whole.csv");
    std::istringstream in(whole);
    std::string line, stopped, cut;
    std::getline(in, line);
    stopped = line + "\n";
    while (std::getline(in, line)) {
        double k = 0.0;
        std::from_chars(line.data(), line.data() + line.find(','), k);
        if (k < 17.0)
            stopped += line + "\n";
    }
    const auto put = [&](const char* name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    };
    put("levels.csv", stopped);
    const Result r = run("spectrum --b 0.5 --rr 1.3 --levels 300 --csv levels.csv --resume");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(dir_ / "levels.csv"), whole);

    const struct {
        const char* args;
        std::string file, words;
    } refused[] = {
        {"--b 0.5 --rr 1.31 --levels 300", stopped, "is not a level of this table"},
        {"--b 0.5 --rr 1.3 --levels 300 --class odd", stopped, "holds even levels"},
        {"--b 0.5 --rr 1.3 --levels 300", stopped.substr(0, stopped.size() - 7), "the file was cut"},
        {"--b 0.5 --rr 1.3 --levels 300", "k,class\n", "column names"},
    };
    for (const auto& c : refused) {
        put("kept.csv", c.file);
        const Result bad = run(std::string("spectrum ") + c.args + " --csv kept.csv --resume");
        EXPECT_EQ(bad.code, 1) << c.args;
        EXPECT_NE(bad.err.find(c.words), std::string::npos) << c.args << " -> " << bad.err;
        EXPECT_EQ(slurp(dir_ / "kept.csv"), c.file) << c.args;
    }
    expectUsageError("spectrum --b 0.5 --rr 1.3 --levels 300 --resume", "--csv FILE");
    expectUsageError("spectrum --b 0.5 --rr 1.3 --levels 300 --csv levels.csv --resume --classify", "--classify");
}

TEST_F(Cli, SpectrumRefusesWhatItCannotHoldAndWritesNothing)
{
    expectUsageError("spectrum --b 0.6 --rr 7 --levels 10 --csv x.csv", "'7'");
    expectUsageError("spectrum --b 0.6 --rr 1.5 --csv x.csv", "--levels N or --kmin");
    expectUsageError("spectrum --b 0.6 --rr 1.5 --levels 10 --kmin 1 --kmax 2 --csv x.csv", "--levels N or --kmin");
    expectUsageError("spectrum --b 0.6 --rr 1.5 --kmin 3 --csv x.csv", "go together");
    expectUsageError("spectrum --b 0.6 --rr 1.5 --kmin 1 --kmax 900 --csv x.csv", "beyond");
    expectUsageError("spectrum --b 0.6 --rr 1.5 --levels 10 --class both-ways --csv x.csv", "'both-ways'");
    expectUsageError("spectrum --b 0.6 --rr 1.5 --levels 0 --csv x.csv", "levels");
    // An output that cannot be written is refused before the levels are sought.
    expectUsageError("spectrum --b 0.6 --rr 1.5 --levels 4000 --csv nosuch/x.csv", "nosuch/x.csv");
    expectUsageError("spectrum --b 0.6 --rr 1.5 --levels 10 --start-points 64 --csv x.csv", "--classify");
    expectUsageError("spectrum --b 0.6 --rr 1.5 --levels 10 --classify --start-points 4 --csv x.csv", "'4'");
    EXPECT_FALSE(fs::exists(dir_ / "x.csv"));
}

} // namespace

namespace {

// The circle's ground state: psi = c J0(k r), so u(s) is one value all round,
// k / (R sqrt(pi)) once normalised.
TEST_F(Cli, EigenstateOfTheCircleGroundStateIsFlatOnTheBoundary)
{
    const Result r = run("eigenstate --b 0.6 --rr 1 --index 1 --grid 40 --csv u.csv --figure psi.png");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "psi.png"));
    std::istringstream in(slurp(dir_ / "u.csv"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "s,u");
    const double radius = 1.2909944487358056, k = 2.404825557695773 / radius;
    int rows = 0;
    while (std::getline(in, line)) {
        ++rows;
        // from_chars: the rows use '.' whatever the test's locale.
        double u = 0.0;
        std::from_chars(line.data() + line.find(',') + 1, line.data() + line.size(), u);
        EXPECT_NEAR(std::fabs(u), k / (radius * std::sqrt(std::acos(-1.0))), 1e-8) << line;
    }
    EXPECT_GT(rows, 20);
}

// Over the classical region: its border drawn, the state's overlap named.
TEST_F(Cli, HusimiOverTheChaoticRegionNamesTheOverlap)
{
    const Result r = run("eigenstate --b 0.6 --rr 1.8 --index 3 --husimi h.svg --classical --start-points 64");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string svg = slurp(dir_ / "h.svg");
    EXPECT_NE(svg.find("M = "), std::string::npos);
    EXPECT_NE(svg.find("#ffffff"), std::string::npos); // the border's white line
}

TEST_F(Cli, EigenstateRefusesBeforeAnyWork)
{
    expectUsageError("eigenstate --b 0.6 --rr 1.5 --index 3 --figure psi.gif", "'psi.gif'");
    expectUsageError("eigenstate --b 0.6 --rr 1.5 --index 3", "--csv FILE");
    expectUsageError("eigenstate --b 0.6 --rr 1.5 --index 3 --class both --csv u.csv", "'both'");
    expectUsageError("eigenstate --b 0.6 --rr 1.5 --index 0 --csv u.csv", "index");
    expectUsageError("eigenstate --b 0.6 --rr 1.5 --index 3 --csv u.csv --husimi nosuch/h.png", "nosuch/h.png");
    expectUsageError("eigenstate --b 0.6 --rr 1.5 --index 3 --csv u.csv --classical", "--husimi FILE");
    EXPECT_FALSE(fs::exists(dir_ / "u.csv"));
}

} // namespace

namespace {

// One class's fits as CSV rows, the figure beside them; what cannot be
// fitted is refused before any work and nothing is written.
TEST_F(Cli, LevelStatisticsFitsOneClassAndRefusesTheRest)
{
    const Result r = run("level-statistics --b 0.6 --rr 1.8 --levels 150 --class odd --classical-regular 0.123 "
                         "--bootstrap 10 --csv fits.csv --figure p.svg");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string fits = slurp(dir_ / "fits.csv");
    EXPECT_EQ(fits.substr(0, fits.find('\n')), "model,parameter,value,error,log_likelihood,distance");
    for (const char* row : {"\npoisson,", "\nwigner,", "\nbrody,beta,", "\nberry-robnik,rho1,",
                            "\nberry-robnik-classical,rho1,0.123,", "\nberry-robnik-brody,rho1,"})
        EXPECT_NE(fits.find(row), std::string::npos) << row << "\n" << fits;
    EXPECT_NE(slurp(dir_ / "p.svg").find("BRB"), std::string::npos);

    expectUsageError("level-statistics --b 0.6 --rr 1.8 --levels 150 --class both --csv x.csv", "'both'");
    expectUsageError("level-statistics --b 0.6 --rr 1.8 --levels 150 --classical-regular 1.5 --csv x.csv", "'1.5'");
    expectUsageError("level-statistics --b 0.6 --rr 1.8 --levels 150 --bootstrap 2 --csv x.csv", "bootstrap");
    expectUsageError("level-statistics --b 0.6 --rr 1.8 --levels 150 --figure p.txt --csv x.csv", "p.txt");
    expectUsageError("level-statistics --b 1 --rr 1.5 --levels 150 --csv x.csv", "y -> -y");
    EXPECT_FALSE(fs::exists(dir_ / "x.csv"));
}

} // namespace
