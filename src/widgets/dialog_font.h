#pragma once

#include <QFont>

// The face of both windows' captions. The control places were laid out for a
// narrow dialog font; at the same pixel heights a narrow face keeps every
// caption whole inside them (fonts-liberation; URW's Nimbus Sans Narrow has
// the same widths).
inline constexpr const char* kDialogFace = "Liberation Sans Narrow";

// The dialog face at a height of `pixels` (11 for most captions, 13 for the
// larger labels).
QFont dialogFont(int pixels, bool bold = false);
