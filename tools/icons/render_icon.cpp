// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavro developers
//
// tavro-render-icon: the program's icon as a PNG of one size, drawn from its SVG by Qt's SVG image
// plugin. The build makes every PNG size this way, so the bitmaps never drift from the drawing.
// usage: tavro-render-icon SVG SIZE OUT.png

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <iostream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool sized = false;
    const int size = args.size() == 4 ? args[2].toInt(&sized) : 0;
    if (!sized || size <= 0) {
        std::cerr << "usage: tavro-render-icon SVG SIZE OUT.png\n";
        return 2;
    }
    // Drawn at the size asked for, not scaled from one bitmap: small sizes stay sharp.
    QImageReader reader(args[1]);
    reader.setScaledSize(QSize(size, size));
    QImage image = reader.read();
    if (image.isNull()) {
        std::cerr << "tavro-render-icon: cannot draw " << qPrintable(args[1]) << ": " << qPrintable(reader.errorString())
                  << " (Qt's SVG image plugin, package libqt6svg6)\n";
        return 1;
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (!image.save(args[3], "PNG")) {
        std::cerr << "tavro-render-icon: cannot write " << qPrintable(args[3]) << '\n';
        return 1;
    }
    return 0;
}
