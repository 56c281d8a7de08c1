// SPDX-License-Identifier: MIT
// The text a widget draws, as its paint engine is handed it: for what a user reads on
// screen, markup and direction controls already applied.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextItem>
#include <QWidget>

namespace tallyrix::testing {

namespace drawn_text_detail {

class TextRecordingEngine final : public QPaintEngine {
 public:
  TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTextItem(const QPointF&, const QTextItem& item) override { text += item.text(); }
  Type type() const override { return QPaintEngine::User; }
  QString text;
};

class TextRecordingDevice final : public QPaintDevice {
 public:
  explicit TextRecordingDevice(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine; }
  mutable TextRecordingEngine engine;

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmWidthMM:
        return size_.width() * 254 / 960;
      case PdmHeightMM:
        return size_.height() * 254 / 960;
      case PdmNumColors:
        return 1 << 24;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  QSize size_;
};

}  // namespace drawn_text_detail

// Every piece of text `widget` draws when painted, in the order drawn, which for a line
// of text is the order a reader's eye meets it, left to right.
inline QString drawnText(QWidget& widget) {
  drawn_text_detail::TextRecordingDevice device(widget.size());
  widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
  return device.engine.text;
}

}  // namespace tallyrix::testing
