// SPDX-License-Identifier: MIT
// The chart control: a 3D pie with a labelled mark for every slice, painted by the widget
// itself. Its only series is the pie series the program fills.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/chart/chart_layout.h"
#include "platform/qt/chart/pie_series.h"
#include "platform/qt/chart/text_widths.h"

namespace tallyrix::platform {

class TChart : public QWidget {
  Q_OBJECT

 public:
  explicit TChart(QWidget* parent = nullptr);
  ~TChart() override;

  TPieSeries& series() { return series_; }
  const TPieSeries& series() const { return series_; }

  // The layout for the present size at the given device pixel ratio. It is worked out again
  // only after the slices, the size, the font, the ratio or the child controls changed.
  const ChartLayout& layoutFor(double devicePixelRatio);

  QSize sizeHint() const override { return {590, 339}; }

  // The slice whose mark or whose part of the pie lies under a point, as last laid out.
  std::optional<std::size_t> sliceAt(QPointF point);
  // The text a mark shows: its label, shortened where the box is narrower than the label.
  const QString& markText(std::size_t slice) const { return drawnTexts_[slice]; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void childEvent(QChildEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TPieSeries;

  void seriesChanged();
  void marksChanged();
  void measureMarks();
  void fitMarkTexts();
  // Whether any marks read alike; those that did are made to differ where they can.
  bool distinguishShortened(const QFontMetricsF& metrics, std::vector<std::size_t>& marks);
  void updateDescription();
  std::vector<QRectF> childControlAreas() const;

  struct LayoutKey {
    QSize size;
    double devicePixelRatio = 0;
    std::uint64_t generation = 0;
    std::vector<QRectF> childControls;
    bool operator==(const LayoutKey&) const = default;
  };

  TPieSeries series_{*this};
  QFont markFont_;
  TextWidths textWidths_;
  double markAscent_ = 0;
  bool marksMeasured_ = false;
  std::vector<QString> markTexts_;
  std::vector<std::string> measuredLabels_;  // whose texts markTexts_ holds
  std::vector<QSizeF> markSizes_;
  std::vector<double> markMinWidths_;
  // Where the count and the share begin in each label ("txt - 5 шт. - 33.33 %"): the part
  // before them is what a narrow mark shortens. -1 where a label has no such end.
  std::vector<qsizetype> labelEnds_;
  std::vector<double> labelEndWidths_;
  std::vector<QString> drawnTexts_;
  // Counts every change of the slices and of the marks' font.
  std::uint64_t generation_ = 0;
  bool layoutValid_ = false;
  LayoutKey layoutKey_;
  ChartLayout layout_;
  bool descriptionPending_ = false;
};

}  // namespace tallyrix::platform
