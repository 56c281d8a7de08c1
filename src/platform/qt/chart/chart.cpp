// SPDX-License-Identifier: MIT
#include "platform/qt/chart/chart.h"

#include <QChildEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMetaObject>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QStringList>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "platform/qt/chart/chart_painter.h"
#include "platform/qt/text/display_text.h"
#include "platform/qt/text/qt_text.h"

namespace tallyrix::platform {

namespace {

QFont defaultMarkFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(8);
  return font;
}

}  // namespace

TChart::TChart(QWidget* parent) : QWidget(parent), markFont_(defaultMarkFont()) {
  // Every pixel is painted, background included.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(QStringLiteral("Диаграмма"));
}

TChart::~TChart() = default;

void TChart::seriesChanged() {
  marksChanged();
  if (!descriptionPending_) {
    // One description per refresh, however many slices it adds, once the refresh returns.
    descriptionPending_ = true;
    QMetaObject::invokeMethod(this, &TChart::updateDescription, Qt::QueuedConnection);
  }
}

void TChart::marksChanged() {
  marksMeasured_ = false;
  ++generation_;
  update();
}

void TChart::updateDescription() {
  descriptionPending_ = false;
  QString description;
  for (const std::string& label : series_.labels()) {
    if (!description.isEmpty()) description += u'\n';
    description += qStringFromUtf8(label);
  }
  setAccessibleDescription(description);
}

namespace {

// The count and the share close a slice label: " - 5 шт. - 33.33 %".
qsizetype labelEnd(const QString& text) {
  const QLatin1StringView separator(" - ");
  const qsizetype last = text.lastIndexOf(separator);
  if (last <= 0) return -1;
  return text.lastIndexOf(separator, last - 1);
}

const QString ellipsis(QChar(0x2026));
constexpr int charactersKept = 8;  // of a shortened extension, at the least

}  // namespace

void TChart::measureMarks() {
  const QFontMetricsF metrics(markFont_, this);
  textWidths_.useFont(markFont_, logicalDpiY());
  textWidths_.beginChart();
  markAscent_ = metrics.ascent();
  const double height = std::ceil(metrics.height() + 2 * markPaddingY);
  const double shortest =
      metrics.horizontalAdvance(ellipsis) + charactersKept * metrics.averageCharWidth();
  const std::span<const std::string> labels = series_.labels();
  // A folder refreshed again mostly keeps its labels where they were: their texts on
  // screen are kept rather than made again.
  std::vector<QString> previousTexts = std::move(markTexts_);
  markTexts_.clear();
  markSizes_.clear();
  markMinWidths_.clear();
  labelEnds_.clear();
  labelEndWidths_.clear();
  markTexts_.reserve(labels.size());
  markSizes_.reserve(labels.size());
  markMinWidths_.reserve(labels.size());
  labelEnds_.reserve(labels.size());
  labelEndWidths_.reserve(labels.size());
  // Counts and shares repeat from slice to slice, and labels from refresh to refresh: each
  // text is measured once.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string& label = labels[i];
    if (i < previousTexts.size() && i < measuredLabels_.size() && measuredLabels_[i] == label)
      markTexts_.push_back(std::move(previousTexts[i]));
    else
      markTexts_.push_back(displayedSliceLabel(label));
    const QString& text = markTexts_.back();
    const double width = std::ceil(textWidths_.width(metrics, text)) + 2 * markPaddingX;
    markSizes_.emplace_back(width, height);
    const qsizetype end = labelEnd(text);
    const double endWidth = end >= 0 ? textWidths_.width(metrics, text.mid(end)) : 0;
    labelEnds_.push_back(end);
    labelEndWidths_.push_back(endWidth);
    markMinWidths_.push_back(std::min(width, std::ceil(endWidth + shortest) + 2 * markPaddingX));
  }
  measuredLabels_.assign(labels.begin(), labels.end());
  marksMeasured_ = true;
}

namespace {

// A cut that splits no surrogate pair.
qsizetype onCharacter(const QString& text, qsizetype at) {
  at = std::clamp<qsizetype>(at, 0, text.size());
  if (at > 0 && at < text.size() && text[at].isLowSurrogate()) --at;
  return at;
}

// The name shortened to room around `from`, where it differs from another name shortened
// alike: its first characters, the part from there on, and its last characters.
QString shortenedAround(const QFontMetricsF& metrics, const QString& name, qsizetype from,
                        double room) {
  constexpr qsizetype endsKept = 3;
  const qsizetype tailStart = onCharacter(name, std::max(from + 1, name.size() - endsKept));
  const QString tail = name.mid(tailStart);
  // A few characters before the difference show what it belongs to, where there is room.
  for (qsizetype context : {8, 4, 0}) {
    const qsizetype start = onCharacter(name, std::max<qsizetype>(0, from - context));
    const qsizetype headEnd = onCharacter(name, std::min(endsKept, start));
    const QString head = name.left(headEnd);
    QString best;
    // The most characters from there on that still fit, the difference among them.
    for (qsizetype end = onCharacter(name, from + 1); end <= tailStart; ++end) {
      if (end < name.size() && name[end].isLowSurrogate()) continue;
      const QString candidate = head + (headEnd < start ? ellipsis : QString()) +
                                name.mid(start, end - start) +
                                (end < tailStart ? ellipsis : QString()) + tail;
      if (metrics.horizontalAdvance(candidate) > room) break;
      best = candidate;
    }
    if (!best.isEmpty()) return best;
  }
  return {};
}

}  // namespace

void TChart::fitMarkTexts() {
  drawnTexts_.assign(markTexts_.size(), QString());
  const QFontMetricsF metrics(markFont_, this);
  std::vector<std::size_t> shortened;
  for (std::size_t i : layout_.shownMarks) {
    const double width = layout_.marks[i].box.width();
    if (width >= markSizes_[i].width()) {
      drawnTexts_[i] = markTexts_[i];
      continue;
    }
    // The extension gives way in its middle; the count and the share stay whole.
    const QString& text = markTexts_[i];
    const qsizetype end = labelEnds_[i] < 0 ? text.size() : labelEnds_[i];
    const double room = width - 2 * markPaddingX - labelEndWidths_[i];
    const QString name = text.left(end);
    QString kept = metrics.elidedText(name, Qt::ElideMiddle, room);
    if (kept.isEmpty()) kept = ellipsis;
    // Where the name parts from the one most like it among the marks shown: if that is
    // in the part left out, the mark keeps it in place of the name's middle.
    qsizetype parts = 0;
    for (std::size_t j : layout_.shownMarks) {
      if (j == i) continue;
      const QString& other = markTexts_[j];
      qsizetype same = 0;
      while (same < name.size() && same < other.size() && name[same] == other[same]) ++same;
      parts = std::max(parts, same);
    }
    const qsizetype dots = kept.indexOf(ellipsis);
    if (dots >= 0 && parts >= dots && parts < name.size() - (kept.size() - dots - 1)) {
      const QString around = shortenedAround(metrics, name, parts, room);
      if (!around.isEmpty()) kept = around;
    }
    drawnTexts_[i] = kept + text.mid(end);
    shortened.push_back(i);
  }
  // Each round parts the marks that still read alike, those it made alike included.
  for (int round = 0; round < 4 && distinguishShortened(metrics, shortened); ++round) {
  }
}

// Names that differ only where their marks cut them would read alike: each keeps, in
// place of its middle, the part from where it differs from the others on.
bool TChart::distinguishShortened(const QFontMetricsF& metrics, std::vector<std::size_t>& marks) {
  if (marks.size() < 2) return false;
  bool alike = false;
  std::sort(marks.begin(), marks.end(),
            [&](std::size_t a, std::size_t b) { return drawnTexts_[a] < drawnTexts_[b]; });
  for (std::size_t first = 0; first < marks.size();) {
    std::size_t last = first + 1;
    while (last < marks.size() && drawnTexts_[marks[last]] == drawnTexts_[marks[first]]) ++last;
    alike = alike || last - first > 1;
    for (std::size_t k = first; last - first > 1 && k < last; ++k) {
      const std::size_t i = marks[k];
      const QString& text = markTexts_[i];
      const qsizetype end = labelEnds_[i] < 0 ? text.size() : labelEnds_[i];
      const QString name = text.left(end);
      // Where the names alike first part: from there on each shows what tells it apart.
      qsizetype from = name.size();
      for (std::size_t other = first; other < last; ++other) {
        if (other == k) continue;
        const QString& otherText = markTexts_[marks[other]];
        qsizetype same = 0;
        while (same < name.size() && same < otherText.size() && name[same] == otherText[same])
          ++same;
        from = std::min(from, same);
      }
      const double room = layout_.marks[i].box.width() - 2 * markPaddingX - labelEndWidths_[i];
      const QString kept = shortenedAround(metrics, name, from, room);
      if (!kept.isEmpty()) drawnTexts_[i] = kept + text.mid(end);
    }
    first = last;
  }
  return alike;
}

std::vector<QRectF> TChart::childControlAreas() const {
  std::vector<QRectF> areas;
  for (QObject* child : children()) {
    if (!child->isWidgetType()) continue;
    const QWidget* control = static_cast<QWidget*>(child);
    if (control->isVisibleTo(this) && !control->isWindow()) areas.emplace_back(control->geometry());
  }
  return areas;
}

const ChartLayout& TChart::layoutFor(double devicePixelRatio) {
  // Hidden child controls get their move events only when shown, so their places are
  // compared rather than followed.
  LayoutKey key{size(), devicePixelRatio, generation_, childControlAreas()};
  if (layoutValid_ && key == layoutKey_) return layout_;
  if (!marksMeasured_) measureMarks();

  const ChartAreas areas = chartAreas(QSizeF(size()));
  ChartLayoutInput input;
  input.markArea = areas.inner;
  input.plotArea = areas.plot;
  input.depth = areas.depth;
  input.values = series_.values();
  input.markSizes = markSizes_;
  input.markMinWidths = markMinWidths_;
  input.obstacles = key.childControls;
  input.devicePixelRatio = devicePixelRatio;
  layout_ = layOutChart(input);
  fitMarkTexts();
  layoutKey_ = std::move(key);
  layoutValid_ = true;
  return layout_;
}

std::optional<std::size_t> TChart::sliceAt(QPointF point) {
  const ChartLayout& layout = layoutFor(devicePixelRatioF());
  for (std::size_t i : layout.shownMarks)
    if (layout.marks[i].box.contains(point)) return i;
  const std::optional<double> angle = layout.pie.clockAngleAt(point);
  if (!angle || layout.spans.empty()) return std::nullopt;
  // The last slice starting at or before the angle; empty slices before it share its start.
  const auto after =
      std::upper_bound(layout.spans.begin(), layout.spans.end(), *angle,
                       [](double value, const SliceSpan& span) { return value < span.start; });
  if (after == layout.spans.begin()) return std::nullopt;
  const std::size_t slice = static_cast<std::size_t>(after - layout.spans.begin()) - 1;
  if (layout.spans[slice].sweep <= 0) return std::nullopt;
  return slice;
}

bool TChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // Every slice tells its label, marked or not, and so does a mark whose label is shortened.
    const QHelpEvent* help = static_cast<QHelpEvent*>(event);
    const std::optional<std::size_t> slice = sliceAt(help->pos());
    if (slice && *slice < markTexts_.size()) {
      // The tooltip's frame and margins take a little of the screen's width.
      const QScreen* shown = screen();
      const double width = (shown ? shown->availableGeometry().width() : 640) - 32;
      // The count and the share stay together, so that "%" never stands alone.
      const qsizetype end = labelEnds_[*slice];
      QToolTip::showText(help->globalPos(),
                         toolTipInLines(markTexts_[*slice], end < 0 ? 0 : end + 1,
                                        QFontMetricsF(QToolTip::font()), width),
                         this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void TChart::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // When rendering into an image, the painter is redirected there: the engine's device is
  // the image, with its own ratio, where the painter's device is still this widget.
  const QPaintDevice* target =
      painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
  const ChartLayout& layout = layoutFor(target ? target->devicePixelRatioF() : 1.0);
  ChartPaintInput input;
  input.colours = series_.colours();
  input.markTexts = drawnTexts_;
  input.markFont = markFont_;
  input.markTextAscent = markAscent_;
  input.background = palette().color(QPalette::Button);
  input.area = rect();
  input.exposed = event->rect();
  paintChart(painter, layout, input);
}

void TChart::changeEvent(QEvent* event) {
  // A new font or screen can change how large the marks' text is.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    textWidths_.forgetAll();
    marksChanged();
  }
  QWidget::changeEvent(event);
}

void TChart::childEvent(QChildEvent* event) {
  // Child controls such as a summary strip lie over the chart: the marks keep clear of them.
  if (event->child()->isWidgetType()) {
    if (event->added()) event->child()->installEventFilter(this);
    if (event->added() || event->removed()) update();
  }
  QWidget::childEvent(event);
}

bool TChart::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      if (watched->parent() == this) update();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tallyrix::platform
