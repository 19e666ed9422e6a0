// What a user meets in the window while typing, leaving boxes, loading and
// running: marks instead of a message per keystroke, a cancel that cancels,
// portraits that load in either locale, status texts that tell.
#include "handlers_fixture.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "read_file.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The window made again under another locale (its separator is read at
// creation), in the fixture's folder.
class BoxMarks : public Handlers {
protected:
    void useLocale(const QLocale& locale)
    {
        windows_ = Windows{};
        state_ = ProgramState{};
        QLocale::setDefault(locale);
        windows_ = createWindows(state_);
        form().show();
        form().activateWindow();
        (void)QTest::qWaitForWindowActive(&form());
    }
    void TearDown() override
    {
        Handlers::TearDown();
        QLocale::setDefault(QLocale::system()); // the comma pass's later tests expect the user's
    }

    QLineEdit* box(PanelBox which) { return form().panelBox(which); }
    QLineEdit* nextBox(PanelBox which)
    {
        return which == PanelBox::repeat ? form().Edit1 : box(static_cast<PanelBox>(int(which) + 1));
    }
};

const QLocale kPoint = QLocale::c();
const QLocale kComma{QLocale::German, QLocale::Germany};

TEST_F(BoxMarks, TypingMarksTheBoxAndLeavingItNamesItOnce)
{
    const struct {
        const QLocale* locale;
        PanelBox box;
        const char* keys; // "\b" is BackSpace
        bool marked;      // after the last key
        const char* status;  // the status line while marked
        const char* message; // the one message when the box is left; "" for none
    } cases[] = {
        {&kPoint, PanelBox::b, "abc", true, "b: 'abc' is no number", "b box: 'abc' is not a valid number"},
        {&kPoint, PanelBox::b, "5\b", true, "b: '' is no number", "b box: '' is not a valid number"},
        {&kPoint, PanelBox::distance, "1e300", false, "", ""},
        {&kPoint, PanelBox::distance, "-", true, "distance: '-' is no number", "distance box: '-' is not a valid number"},
        {&kPoint, PanelBox::rr, "1e", true, "R8/R: '1e' is no number", "R8/R box: '1e' is not a valid number"},
        {&kPoint, PanelBox::rr, "3.", false, "", ""},
        {&kPoint, PanelBox::angle, "4x", true, "angle: '4x' is no number", "angle box: '4x' is not a valid number"},
        {&kPoint, PanelBox::repeat, "99999999999", true, "repeat: '99999999999' is too large",
         "repeat box: '99999999999' is too large (at most 2147483647)"},
        {&kComma, PanelBox::b, "0.5", true, "b: '0.5' is no number",
         "b box: '0.5' is not a valid number (the decimal separator is ',')"},
        {&kComma, PanelBox::b, "0,5", false, "", ""},
        {&kComma, PanelBox::distance, "0.", true, "distance: '0.' is no number",
         "distance box: '0.' is not a valid number (the decimal separator is ',')"},
        {&kComma, PanelBox::rr, "2,", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(boxName(c.box)) + " <- '" + c.keys + "' with '" + c.locale->decimalPoint().toStdString() + "'");
        useLocale(*c.locale);
        // A table to work on, as a user has after the first boxes.
        type(form().Edit1, c.locale == &kPoint ? "0.5" : "0,5", form().Edit2);
        type(form().Edit2, "2", form().Edit3);
        form().Label8->setText("before");
        messages_.clear();

        QLineEdit* edit = box(c.box);
        edit->setFocus();
        edit->selectAll();
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '\b')
                QTest::keyClick(edit, Qt::Key_Backspace);
            else
                QTest::keyClick(edit, *k);
            EXPECT_TRUE(messages_.isEmpty()) << "a message at key " << (k - c.keys);
        }
        QString typed = QString::fromLatin1(c.keys);
        while (typed.contains('\b'))
            typed.remove(typed.indexOf('\b') - 1, 2);
        EXPECT_EQ(edit->text(), typed) << "every keystroke reaches the box";
        EXPECT_EQ(form().isMarked(edit), c.marked);
        EXPECT_EQ(form().Label8->text(), c.marked ? QString::fromUtf8(c.status) : QString("before"));

        nextBox(c.box)->setFocus();
        if (*c.message) {
            ASSERT_EQ(messages_.size(), 1) << messages_.join("; ").toStdString();
            EXPECT_EQ(messages_.front(), QString::fromUtf8(c.message));
        } else {
            EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
        }
    }
}

// The handler's steps before the conversion take effect, those after it do
// not; mending the text lifts the mark and gives the status line back.
TEST_F(BoxMarks, AMarkedBoxKeepsTheStepsBeforeItsConversion)
{
    typeAll("0.5", "2", "1", "45", "1");
    QTest::mouseClick(form().Button1, Qt::LeftButton);
    ASSERT_TRUE(state_.resume.held());
    ASSERT_EQ(form().Label8->text(), "ready!");
    form().Edit1->setFocus();
    form().Edit1->selectAll();
    QTest::keyClicks(form().Edit1, "0.7x");
    EXPECT_TRUE(form().isMarked(form().Edit1));
    EXPECT_FALSE(state_.resume.held());
    EXPECT_EQ(form().Button1->text(), "go");
    EXPECT_EQ(state_.bTyped, 0.7) << "the last text that was a number";
    QTest::keyClick(form().Edit1, Qt::Key_Backspace);
    EXPECT_FALSE(form().isMarked(form().Edit1));
    EXPECT_EQ(form().Label8->text(), "ready!");
    EXPECT_TRUE(messages_.isEmpty());
}

// A run started with a box that holds no number: one message names the box,
// which stays marked; nothing is run.
TEST_F(BoxMarks, ARunStartedWithABadBoxNamesIt)
{
    typeAll("0.5", "2", "1", "45", "1");
    form().Edit4->setText("north");
    messages_.clear();
    QTest::mouseClick(form().Button1, Qt::LeftButton);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.front(), "angle box: 'north' is not a valid number");
    EXPECT_TRUE(form().isMarked(form().Edit4));
    EXPECT_EQ(state_.runCounter, 0);
    EXPECT_EQ(form().Label8->text(), "angle: 'north' is no number");

    // The same for a refusal that another box's value causes: the message
    // names that box, and it is marked.
    form().Edit4->setText("45");
    form().Edit1->setText("");
    messages_.clear();
    form().Edit2->setFocus();
    form().Edit3->setFocus();
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.front(), "b box: '' is not a valid number");
    EXPECT_TRUE(form().isMarked(form().Edit1));
}

TEST_F(BoxMarks, CancelInTheLoadDialogChangesNothing)
{
    typeAll("0.7", "3", "1", "45", "1");
    QTest::mouseClick(form().Button1, Qt::LeftButton);
    const std::vector<unsigned char> picture = form().faziskep->canvas().bitmapBytes();
    const QString label11 = form().Label11->text();
    const PhaseWindow window = state_.window;
    form().openPictureDialog1 = [] { return QString(); };
    QTest::mouseClick(form().Button2, Qt::LeftButton);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
    EXPECT_EQ(form().Edit1->text(), "0.7");
    EXPECT_EQ(form().Label11->text(), label11);
    EXPECT_EQ(state_.runCounter, 1);
    EXPECT_EQ(state_.window.kx, window.kx);
    EXPECT_TRUE(state_.resume.held());
    EXPECT_TRUE(form().faziskep->canvas().bitmapBytes() == picture);
}

// A portrait named with either separator loads under either locale: the
// boxes show the locale's separator and the parameters come back.
TEST_F(BoxMarks, PortraitNamesLoadAcrossLocales)
{
    typeAll("0.5", "2", "1", "45", "0");
    form().CheckBox2->setChecked(true);
    QTest::mouseClick(form().Button1, Qt::LeftButton);
    fs::path saved;
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().extension() == ".bmp")
            saved = e.path();
    ASSERT_FALSE(saved.empty());
    std::string commaName = saved.filename().string();
    std::replace(commaName.begin(), commaName.end(), '.', ',');
    commaName.replace(commaName.size() - 4, 4, ".bmp");
    fs::create_directory("comma");
    fs::copy_file(saved, dir_ / "comma" / commaName);

    const struct { fs::path file; const QLocale* locale; const char* bText; const char* rrText; } cases[] = {
        {saved, &kPoint, "0.50000", "2.00000"},
        {saved, &kComma, "0,50000", "2,00000"},
        {dir_ / "comma" / commaName, &kPoint, "0.50000", "2.00000"},
        {dir_ / "comma" / commaName, &kComma, "0,50000", "2,00000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " under '" + c.locale->decimalPoint().toStdString() + "'");
        useLocale(*c.locale);
        messages_.clear();
        form().openPictureDialog1 = [&] { return QString::fromStdString(c.file.string()); };
        QTest::mouseClick(form().Button2, Qt::LeftButton);
        EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
        EXPECT_EQ(form().Edit1->text(), c.bText);
        EXPECT_EQ(form().Edit2->text(), c.rrText);
        EXPECT_FALSE(form().isMarked(form().Edit1));
        EXPECT_EQ(state_.bTyped, 0.5);
        EXPECT_EQ(state_.geometry.rr, 2.0);
        EXPECT_NEAR(state_.window.kx, 8.01738, 1e-5); // the name's, or the perimeter it is lowered to
        EXPECT_EQ(state_.window.px, 3.14159);
        EXPECT_EQ(state_.runCounter, 2);
    }
}

// While a run works the status line counts its bounces; at its end it says
// "ready!".
TEST_F(BoxMarks, TheStatusLineCountsTheBouncesOfARun)
{
    typeAll("0.5", "2", "1", "45", "100000"); // a hundred million bounces
    QString during;
    // Runs at the run's first frame (a timer is no user input), then stops it.
    QTimer::singleShot(0, &form(), [&] {
        during = form().Label8->text();
        QCoreApplication::postEvent(form().Edit5, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    form().Button1->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(during.startsWith("run: ")) << during.toStdString();
    EXPECT_TRUE(during.endsWith(" of 100000000")) << during.toStdString();
    const long long done = during.section(' ', 1, 1).toLongLong();
    EXPECT_GT(done, 0);
    EXPECT_EQ(done % 100000, 0) << "whole passes";
    EXPECT_TRUE(form().Label8->text().startsWith("stopped after ")) << form().Label8->text().toStdString();

    form().Edit5->setText("1");
    form().Button1->click();
    EXPECT_EQ(form().Label8->text(), "ready!");
}

} // namespace
