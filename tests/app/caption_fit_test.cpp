#include "app/windows.h"
#include "app/widget_text.h"
#include "widgets/dialog_font.h"

#include <QFontInfo>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include <gtest/gtest.h>

#include <optional>

namespace {

QRect textRect(const QWidget* w, const QRect& area, int flags, const QString& text)
{
    return w->fontMetrics().boundingRect(area, flags, text);
}

QStyleOptionButton buttonOption(const QAbstractButton* b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    return opt;
}

// Where the control paints its caption (check box glyph included), in the
// control's own coordinates; nothing when it has none.
std::optional<QRect> captionRect(const QWidget* w)
{
    const QString text = visibleText(w);
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        if (text.isEmpty())
            return std::nullopt;
        const int wrap = label->wordWrap() ? Qt::TextWordWrap : 0;
        return textRect(w, label->contentsRect(), int(label->alignment()) | wrap, text);
    }
    if (auto* box = qobject_cast<const QCheckBox*>(w)) {
        const QStyleOptionButton opt = buttonOption(box);
        const QRect glyph = w->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, w);
        const QRect contents = w->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, w);
        return glyph.united(textRect(w, contents, Qt::AlignLeft | Qt::AlignVCenter, text));
    }
    if (auto* button = qobject_cast<const QPushButton*>(w)) {
        const QStyleOptionButton opt = buttonOption(button);
        const QRect contents = w->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, w);
        return textRect(w, contents, Qt::AlignCenter, text);
    }
    if (auto* combo = qobject_cast<const QComboBox*>(w)) {
        if (QLineEdit* edit = combo->lineEdit()) {
            // The line edit keeps two pixels clear on either side of its text.
            const QRect area = edit->contentsRect().adjusted(2, 0, -2, 0).translated(edit->pos());
            return textRect(w, area, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        // A colour box too narrow for names shows the swatch alone.
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        const QRect field =
            w->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, w);
        return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignLeft | Qt::AlignVCenter, combo->iconSize(), field);
    }
    return std::nullopt;
}

// Labels and check boxes paint only their caption; other controls their whole place.
QRect paintedArea(const QWidget* w)
{
    if (qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w))
        return captionRect(w).value_or(QRect()).translated(w->pos());
    return w->geometry();
}

// Every caption lies inside its own control and clear of what every other
// control paints, except one that the control is placed over as a whole (the
// Lyapunov graph).
void expectCaptionsFit(QWidget& window)
{
    window.show();
    const QList<QWidget*> controls = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    int measured = 0;
    for (const QWidget* w : controls) {
        const std::optional<QRect> own = captionRect(w);
        if (!own)
            continue;
        ++measured;
        const QString name = w->objectName().isEmpty() ? visibleText(w) : w->objectName();
        SCOPED_TRACE(name.toStdString() + " " + visibleText(w).toStdString());
        EXPECT_TRUE(w->rect().contains(*own)) << "caption " << *own << " in a control of " << w->rect();
        // An editable drop-down shows its text in the edit field only, clear of the arrow.
        if (auto* combo = qobject_cast<const QComboBox*>(w); combo && combo->lineEdit()) {
            EXPECT_TRUE(combo->lineEdit()->geometry().contains(*own))
                << "caption " << *own << " in an edit field of " << combo->lineEdit()->geometry();
        }
        const QRect caption = own->translated(w->pos());
        for (const QWidget* other : controls) {
            if (other == w || other->geometry().contains(w->geometry()))
                continue;
            EXPECT_FALSE(caption.intersects(paintedArea(other)))
                << "caption " << caption << " runs into " << paintedArea(other) << " of the control showing "
                << visibleText(other);
        }
    }
    EXPECT_GT(measured, 0);
}

class CaptionFit : public ::testing::Test {
protected:
    ProgramState state;
    Windows windows = createWindows(state);
};

TEST_F(CaptionFit, BothWindowsUseTheNarrowDialogFace)
{
    for (QWidget* window : {static_cast<QWidget*>(windows.form1.get()), static_cast<QWidget*>(windows.form3.get())})
        EXPECT_EQ(QFontInfo(window->font()).family(), kDialogFace)
            << "the face is missing: install fonts-liberation";
    EXPECT_EQ(QFontInfo(windows.form1->Label10->font()).pixelSize(), 13);
    EXPECT_EQ(QFontInfo(windows.form1->CheckBox1->font()).pixelSize(), 11);
}

TEST_F(CaptionFit, MainWindowCaptionsStayWholeInTheirPlaces)
{
    expectCaptionsFit(*windows.form1);
}

TEST_F(CaptionFit, LyapunovWindowCaptionsStayWholeInTheirPlaces)
{
    expectCaptionsFit(*windows.form3);
}

} // namespace
