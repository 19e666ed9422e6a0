#pragma once

// The one PNG encoder of the figures: 8-bit RGB, or RGBA when the image has
// an alpha channel, with its resolution (pHYs) and texts. The rows are
// filtered and deflated in pieces of a fixed number of rows on `jobs`
// threads, each piece primed with the 32 KiB before it, and the pieces joined
// into one zlib stream; the bytes depend on the image alone, never on `jobs`.

#include <QImage>

#include <string>
#include <vector>

// The file in pieces, to be written one after the other; throws
// std::runtime_error for a null image or when zlib fails.
std::vector<std::string> pngPieces(const QImage& image, int jobs);
// The same pieces joined.
std::string pngBytes(const QImage& image, int jobs);
