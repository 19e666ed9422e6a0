#include "figures/png_file.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Noise, a gradient and a flat band side by side, so that every row filter
// wins somewhere; with `alpha` the alpha channel varies too.
QImage mixedImage(int width, int height, QImage::Format format, bool alpha)
{
    QImage image(width, height, QImage::Format_ARGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            QRgb c;
            if (x < width / 3)
                c = qRgb(int(seed >> 24), int(seed >> 16) & 0xff, int(seed >> 8) & 0xff);
            else if (x < 2 * width / 3)
                c = qRgb((x * 7) & 0xff, (y * 3) & 0xff, (x + y) & 0xff);
            else
                c = qRgb(20, 40, 200);
            image.setPixel(x, y, alpha ? qRgba(qRed(c), qGreen(c), qBlue(c), (x * 5 + y) & 0xff) : c);
        }
    return image.convertToFormat(format);
}

struct Case {
    const char* name;
    QImage image;
};

std::vector<Case> cases()
{
    return {
        {"one pixel", mixedImage(1, 1, QImage::Format_RGB32, false)},
        {"rgb", mixedImage(301, 17, QImage::Format_RGB32, false)},
        // Rows of 292 bytes: several pieces, each primed by the last.
        {"tall rgb, several pieces", mixedImage(97, 9000, QImage::Format_RGB32, false)},
        {"wide rgb, a row a piece", mixedImage(400000, 3, QImage::Format_RGB32, false)},
        {"argb", mixedImage(64, 40, QImage::Format_ARGB32, true)},
        {"premultiplied argb", mixedImage(65, 33, QImage::Format_ARGB32_Premultiplied, true)},
        {"grey", mixedImage(50, 20, QImage::Format_Grayscale8, false)},
    };
}

// What a decoder must give back: 8-bit RGB or RGBA, unpremultiplied.
QImage expected(const QImage& image)
{
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

TEST(PngFile, DecodesToTheImageWithTheSameBytesForEveryJobCount)
{
    for (Case& c : cases()) {
        c.image.setDotsPerMeterX(11811); // 300 dpi
        c.image.setDotsPerMeterY(5906);
        c.image.setText("Title", "b = 0.5, rr = 2");
        c.image.setText("Comment", QString::fromUtf8("\xce\xb8 in degrees"));
        const std::string one = pngBytes(c.image, 1);
        for (int jobs : {2, 3})
            EXPECT_TRUE(pngBytes(c.image, jobs) == one) << c.name << ", jobs " << jobs;
        QImage back;
        ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(one.data()), qsizetype(one.size()), "PNG"))
            << c.name;
        EXPECT_EQ(back.hasAlphaChannel(), c.image.hasAlphaChannel()) << c.name;
        EXPECT_TRUE(expected(back) == expected(c.image)) << c.name;
        EXPECT_EQ(back.dotsPerMeterX(), 11811) << c.name;
        EXPECT_EQ(back.dotsPerMeterY(), 5906) << c.name;
        EXPECT_EQ(back.text("Title").toStdString(), "b = 0.5, rr = 2") << c.name;
        EXPECT_EQ(back.text("Comment").toStdString(), "\xce\xb8 in degrees") << c.name;
    }
}

TEST(PngFile, ANullImageIsRefused)
{
    EXPECT_THROW(pngBytes(QImage(), 2), std::runtime_error);
}

// A decoder that shares no code with ours or Qt's: Pillow, when the system's
// Python has it.
TEST(PngFile, AnIndependentDecoderReadsThePixelsAndTheResolution)
{
    TempFolder folder;
    std::ofstream list(folder.path() / "list.txt");
    std::vector<Case> all = cases();
    for (std::size_t i = 0; i < all.size(); ++i) {
        Case& c = all[i];
        const std::string name = std::to_string(i);
        c.image.setDotsPerMeterX(11811);
        c.image.setDotsPerMeterY(11811);
        std::ofstream(folder.path() / (name + ".png"), std::ios::binary) << pngBytes(c.image, 2);
        const QImage e = expected(c.image);
        std::string raw;
        for (int y = 0; y < e.height(); ++y)
            for (int x = 0; x < e.width(); ++x) {
                const QRgb p = e.pixel(x, y);
                raw += char(qRed(p));
                raw += char(qGreen(p));
                raw += char(qBlue(p));
                if (e.hasAlphaChannel())
                    raw += char(qAlpha(p));
            }
        std::ofstream(folder.path() / (name + ".raw"), std::ios::binary) << raw;
        list << name << ' ' << (e.hasAlphaChannel() ? "RGBA" : "RGB") << '\n';
    }
    list.close();
    std::ofstream(folder.path() / "check.py") << R"(
import sys
try:
    from PIL import Image
except ImportError:
    sys.exit(77)
bad = 0
for line in open(sys.argv[1] + "/list.txt"):
    name, mode = line.split()
    im = Image.open(sys.argv[1] + "/" + name + ".png")
    im.load()
    dpi = im.info.get("dpi", (0, 0))
    if im.mode != mode or im.tobytes() != open(sys.argv[1] + "/" + name + ".raw", "rb").read() \
            or round(dpi[0]) != 300 or round(dpi[1]) != 300:
        print(name, im.mode, dpi)
        bad += 1
sys.exit(1 if bad else 0)
)";
    const std::string command
        = std::string(VELLACOR_PYTHON) + " " + (folder.path() / "check.py").string() + " " + folder.path().string();
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no Pillow for " << VELLACOR_PYTHON;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

} // namespace
