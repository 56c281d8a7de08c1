// SPDX-License-Identifier: MIT
#include "ui/summary_strip.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "platform/qt/text/display_text.h"

namespace tallyrix::ui {

void SummaryStrip::setTextShortening(const QString& text, qsizetype begin, qsizetype end) {
  shortenedBegin_ = std::clamp<qsizetype>(begin, 0, text.size());
  shortenedEnd_ = std::clamp<qsizetype>(end, shortenedBegin_, text.size());
  setText(text);
  update();
}

QString SummaryStrip::toolTipText() const {
  const QString whole = text();
  const QScreen* shownOn = screen();
  const double width = (shownOn ? shownOn->availableGeometry().width() : 640) - 32;
  const qsizetype counts = whole.lastIndexOf(QChar(0x2069));
  return platform::toolTipInLines(whole, counts < 0 ? whole.size() : counts,
                                  QFontMetricsF(QToolTip::font()), width);
}

bool SummaryStrip::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QLabel::event(event);
  if (!text().isEmpty()) {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), toolTipText(), this);
  }
  return true;
}

QString SummaryStrip::shownText() const {
  const QString whole = text();
  const QFontMetricsF metrics(font(), this);
  const double room = contentsRect().width() - 2 * margin() - std::max(0, indent());
  if (metrics.horizontalAdvance(whole) <= room) return whole;
  const QString before = whole.left(shortenedBegin_);
  const QString after = whole.mid(shortenedEnd_);
  const double left = room - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
  const QString part = whole.mid(shortenedBegin_, shortenedEnd_ - shortenedBegin_);
  QString kept = metrics.elidedText(part, Qt::ElideMiddle, std::max(0.0, left));
  if (kept.isEmpty()) kept = QString(QChar(0x2026));
  return before + kept + after;
}

void SummaryStrip::paintEvent(QPaintEvent* event) {
  const QString shown = shownText();
  if (shown == text()) {
    QLabel::paintEvent(event);
    return;
  }
  // One line, never wrapped: a wrapped line would be cut off by the strip's height.
  QPainter painter(this);
  const QRect area =
      contentsRect().adjusted(margin() + std::max(0, indent()), margin(), -margin(), -margin());
  style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        palette(), isEnabled(), shown, foregroundRole());
}

}  // namespace tallyrix::ui
