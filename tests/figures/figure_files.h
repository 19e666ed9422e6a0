#pragma once

// A directory per test for written figures, and ways to read them back as a
// user's tools would: the SVG's texts, the PDF's page size and rendering.

#include <gtest/gtest.h>

#include "read_file.h"
#include "temp_folder.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

class FigureFiles : public testing::Test {
protected:
    TempFolder folder_;
    const std::filesystem::path dir_ = folder_.path();

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string bytes(const std::string& p) const { return slurp(p); }

    // Every text of an SVG, which must parse as XML, and the texts of each
    // group joined: a writer may split one label where its script changes.
    std::set<std::string> svgTexts(const std::string& p) const
    {
        QFile file(QString::fromStdString(p));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        std::set<std::string> texts;
        QString group;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("g")) {
                group.clear();
            } else if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text")) {
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                texts.insert(text.trimmed().toStdString());
                group += text;
            } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("g")) {
                texts.insert(group.trimmed().toStdString());
                group.clear();
            }
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        return texts;
    }

    // The SVG as Qt's own renderer draws it, one pixel a unit.
    static QImage renderSvg(const std::string& p)
    {
        QSvgRenderer renderer(QString::fromStdString(p));
        QImage image(renderer.defaultSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }

    std::string command(const std::string& line) const
    {
        std::string out;
        if (FILE* pipe = popen(line.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                out.append(buffer, n);
            pclose(pipe);
        }
        return out;
    }

    // "W x H pts" as pdfinfo reports the first page; empty when it cannot open the file.
    std::string pdfPageSize(const std::string& p) const
    {
        const std::string info = command("pdfinfo '" + p + "' 2>/dev/null");
        const auto at = info.find("Page size:");
        if (at == std::string::npos)
            return {};
        std::string size = info.substr(at + 10, info.find('\n', at) - at - 10);
        size.erase(0, size.find_first_not_of(' '));
        return size;
    }

    // The PDF's first page as poppler draws it at `dpi`, by default one pixel a point.
    QImage renderPdf(const std::string& p, int dpi = 72) const
    {
        command("pdftoppm -r " + std::to_string(dpi) + " -png -singlefile '" + p + "' '" + path("rendered")
                + "' 2>/dev/null");
        return QImage(QString::fromStdString(path("rendered.png")));
    }

    // Pixels within `tolerance` of a colour in every channel.
    static long countColour(const QImage& image, QRgb colour, int tolerance = 0)
    {
        long n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                n += std::abs(qRed(c) - qRed(colour)) <= tolerance && std::abs(qGreen(c) - qGreen(colour)) <= tolerance
                     && std::abs(qBlue(c) - qBlue(colour)) <= tolerance;
            }
        return n;
    }
};
