#include "widgets/dialog_font.h"

#include <QStringList>

QFont dialogFont(int pixels, bool bold)
{
    QFont f;
    f.setFamilies({QString::fromLatin1(kDialogFace), QStringLiteral("Nimbus Sans Narrow"),
                   QStringLiteral("Arial Narrow")});
    f.setStyleHint(QFont::SansSerif);
    // No stretch: asking a narrow face for normal width widens its letters.
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}
