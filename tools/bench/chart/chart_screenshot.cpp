// SPDX-License-Identifier: MIT
// chart-screenshot OUTPUT.png [RATIO] < SLICES: draws the chart as the main window shows it
// (with the summary strip and the About button over it) and saves the part inside its
// border. SLICES is what tallyrix-report prints: the summary line, then one
// "label<TAB>value<TAB>colour" line per slice.
// chart-screenshot --show < SLICES: shows that chart in a window instead, until it is closed,
// to look at it on a real display.
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/qt/chart/chart.h"
#include "platform/qt/fonts/font_aliases.h"
#include "platform/qt/text/strip_colour.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(
        "Usage: chart-screenshot OUTPUT.png [RATIO] < tallyrix-report output\n"
        "       chart-screenshot --show < tallyrix-report output\n",
        stderr);
    return 2;
  }
  // The stand-ins for the window's fonts, as the program installs them.
  tallyrix::platform::installFontAliases();
  QApplication application(argc, argv);
  const bool show = std::string_view(argv[1]) == "--show";
  const double ratio = argc > 2 ? std::stod(argv[2]) : 1.0;

  // The window's own font, as the strip and the button use it.
  QApplication::setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  tallyrix::platform::TChart chart;
  chart.resize(592, 341);
  QLabel strip(&chart);
  strip.setGeometry(1, 1, 590, 21);
  strip.setAutoFillBackground(true);
  QPalette stripPalette = strip.palette();
  stripPalette.setColor(QPalette::Window, tallyrix::platform::summaryStripYellow);
  strip.setPalette(stripPalette);
  strip.setWordWrap(true);
  QToolButton about(&chart);
  about.setGeometry(512, 312, 79, 25);
  about.setAutoRaise(true);
  about.setText(QStringLiteral("О программе"));
  QPalette aboutPalette = about.palette();
  aboutPalette.setColor(QPalette::ButtonText, Qt::blue);
  about.setPalette(aboutPalette);

  std::string line;
  if (std::getline(std::cin, line)) strip.setText(QString::fromStdString(line));
  while (std::getline(std::cin, line)) {
    const auto firstTab = line.find('\t');
    const auto secondTab = firstTab == std::string::npos ? firstTab : line.find('\t', firstTab + 1);
    if (secondTab == std::string::npos) continue;
    chart.series().addSlice(std::stod(line.substr(firstTab + 1, secondTab - firstTab - 1)),
                            std::string_view(line).substr(0, firstTab),
                            static_cast<std::uint32_t>(std::stoul(line.substr(secondTab + 1))));
  }

  if (show) {
    chart.setWindowTitle(QStringLiteral("Tallyrix chart"));
    chart.show();
    return application.exec();
  }

  // How many of the slices have a mark, to compare layouts by.
  const std::size_t slices = chart.series().values().size();
  std::fprintf(stderr, "chart-screenshot: %zu marks of %zu slices\n",
               chart.layoutFor(ratio).shownMarks.size(), slices);

  QImage image(QSize(590, 339) * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  chart.render(&image, QPoint(), QRegion(1, 1, 590, 339));
  if (!image.save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "chart-screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
