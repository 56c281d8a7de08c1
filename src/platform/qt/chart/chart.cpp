#include "platform/qt/chart/chart.h"

#include <QChildEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QMetaObject>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <cmath>

#include "platform/qt/chart/chart_painter.h"
#include "platform/qt/common/qt_text.h"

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

void TChart::measureMarks() {
  const QFontMetricsF metrics(markFont_, this);
  markAscent_ = metrics.ascent();
  const double height = std::ceil(metrics.height() + 2 * markPaddingY);
  const std::span<const std::string> labels = series_.labels();
  markTexts_.clear();
  markSizes_.clear();
  markTexts_.reserve(labels.size());
  markSizes_.reserve(labels.size());
  for (const std::string& label : labels) {
    markTexts_.push_back(qStringFromUtf8(label));
    const double width = std::ceil(metrics.horizontalAdvance(markTexts_.back())) + 2 * markPaddingX;
    markSizes_.emplace_back(width, height);
  }
  marksMeasured_ = true;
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
  input.obstacles = key.childControls;
  input.devicePixelRatio = devicePixelRatio;
  layout_ = layOutChart(input);
  layoutKey_ = std::move(key);
  layoutValid_ = true;
  return layout_;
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
  input.markTexts = markTexts_;
  input.markFont = markFont_;
  input.markTextAscent = markAscent_;
  input.background = palette().color(QPalette::Button);
  input.area = rect();
  input.exposed = event->rect();
  paintChart(painter, layout, input);
}

void TChart::changeEvent(QEvent* event) {
  // A new font or screen can change how large the marks' text is.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) marksChanged();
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
