// The smaller controls of the main window as a user meets them: typed
// drop-down texts, the colour box's none and default entries, the progress bar, and
// presses on the phase image that end elsewhere.
#include "handlers_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <vector>

namespace {

class Controls : public Handlers {
protected:
    void SetUp() override
    {
        Handlers::SetUp();
        typeAll("0.5", "2", "1", "45", "1");
        form().CheckBox3->setChecked(false); // marks only, no grid
    }

    // Types into a drop-down's edit field, as a user does, optionally ending with Enter.
    void typeInto(QComboBox* box, const QString& text, bool enter = false)
    {
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
        if (enter)
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        form().Edit1->setFocus();
    }

    // A fresh orbit from the typed launch into a cleared portrait.
    void freshRun()
    {
        QTest::mouseClick(form().Button4, Qt::LeftButton);
        type(form().Edit4, "45", form().Edit5);
        QTest::mouseClick(form().Button1, Qt::LeftButton);
        ASSERT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
    }

    static std::vector<Rgb> inked(const Canvas& c)
    {
        std::vector<Rgb> out;
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x)
                if (c.pixel(x, y) != kWhite)
                    out.push_back(c.pixel(x, y));
        return out;
    }

    std::size_t inkedOfColour(const Canvas& c, Rgb colour)
    {
        std::size_t n = 0;
        for (Rgb p : inked(c))
            n += p == colour;
        return n;
    }
};

TEST_F(Controls, PointSizeTextThatNamesNoItemMarksSinglePixels)
{
    // "small" is the start item (size 2); "BIG" names "big" (size 3); "tiny"
    // names nothing (size 1).
    freshRun();
    const std::size_t small = inked(form().faziskep->canvas()).size();
    typeInto(form().ComboBox1, "tiny");
    freshRun();
    const std::size_t tiny = inked(form().faziskep->canvas()).size();
    typeInto(form().ComboBox1, "BIG");
    freshRun();
    const std::size_t big = inked(form().faziskep->canvas()).size();

    EXPECT_GT(tiny, 100u);
    EXPECT_LE(tiny, 1000u) << "1000 hits make at most 1000 single-pixel marks";
    EXPECT_LT(tiny, small);
    EXPECT_LT(small, big);
}

TEST_F(Controls, EnterNeverAddsAnItem)
{
    struct Case {
        QComboBox* box;
        const char* typed;
    };
    for (const Case& c : {Case{form().ComboBox1, "tiny"}, Case{form().kovetes, "40"}, Case{form().kovetes, "-1"}}) {
        SCOPED_TRACE(c.typed);
        const int items = c.box->count();
        typeInto(c.box, c.typed, true);
        EXPECT_EQ(c.box->count(), items);
        EXPECT_EQ(c.box->currentText(), c.typed) << "the typed text stays as typed";
    }
}

TEST_F(Controls, PreviewTextThatNamesNoItemDrawsNoChords)
{
    freshRun();
    auto blueAfterMove = [&](const QString& typed) {
        typeInto(form().kovetes, typed);
        form().faziskepMouseMove(400, 300);
        return inkedOfColour(form().vazlat->canvas(), kBlue);
    };
    const std::size_t markerOnly = blueAfterMove("0");
    EXPECT_GT(markerOnly, 0u);
    EXPECT_GT(blueAfterMove("3"), markerOnly) << "three chords";
    for (const char* typed : {"40", "3.", "x", ""}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(blueAfterMove(typed), markerOnly);
    }
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
}

TEST_F(Controls, NoneMarksInWhiteAndDefaultInBlack)
{
    struct Case {
        const char* entry;
        bool visible;
    };
    for (const Case& c : {Case{"None", false}, Case{"Default", true}}) {
        SCOPED_TRACE(c.entry);
        const int index = form().ColorBox1->findText(c.entry);
        ASSERT_GE(index, 0);
        form().ColorBox1->setCurrentIndex(index);
        freshRun();
        const std::vector<Rgb> marks = inked(form().faziskep->canvas());
        EXPECT_EQ(marks.empty(), !c.visible);
        for (Rgb p : marks)
            ASSERT_EQ(p, kBlack);
    }
}

TEST_F(Controls, LeavingTheRatioBoxStartsTheNextZoomsBarFromZero)
{
    freshRun();
    ASSERT_EQ(form().ProgressBar1->value(), 1000);
    type(form().Edit2, "2", form().Edit3);
    EXPECT_EQ(form().ProgressBar1->value(), 0);
    EXPECT_EQ(state_.progress, 0);

    form().faziskepMouseMove(400, 300);
    QSignalSpy bar(form().ProgressBar1, &QProgressBar::valueChanged);
    QTest::mousePress(form().faziskep, Qt::RightButton, {}, QPoint(100, 100));
    QTest::mouseRelease(form().faziskep, Qt::RightButton, {}, QPoint(500, 400));
    ASSERT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
    ASSERT_FALSE(bar.isEmpty());
    EXPECT_EQ(bar.first().at(0).toInt(), 1);
    EXPECT_EQ(form().ProgressBar1->value(), 1000);
}

TEST_F(Controls, ALeftPressLetGoOffThePhaseImageIsNoClick)
{
    freshRun();
    form().faziskepMouseMove(400, 300);
    struct Case {
        QPoint release;
        bool click;
    };
    const QSize size = form().faziskep->size();
    for (const Case& c : {Case{{-1, 300}, false}, Case{{400, size.height()}, false},
                          Case{{size.width() + 30, 300}, false}, Case{{400, -5}, false}, Case{{401, 301}, true}}) {
        SCOPED_TRACE(testing::Message() << c.release.x() << "," << c.release.y());
        form().Label11->setText("-");
        QTest::mousePress(form().faziskep, Qt::LeftButton, {}, QPoint(400, 300), 1000);
        QTest::mouseRelease(form().faziskep, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(form().Label11->text() != "-", c.click) << form().Label11->text().toStdString();
    }
}

} // namespace
