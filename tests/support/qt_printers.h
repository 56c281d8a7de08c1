// SPDX-License-Identifier: MIT
// How GoogleTest prints the Qt values a test compares, so that a failure shows them as text
// rather than as their bytes.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
  *out << '{';
  for (qsizetype i = 0; i < texts.size(); ++i) {
    if (i > 0) *out << ", ";
    PrintTo(texts[i], out);
  }
  *out << '}';
}
inline void PrintTo(const QColor& colour, std::ostream* out) {
  *out << "rgba(" << colour.red() << ", " << colour.green() << ", " << colour.blue() << ", "
       << colour.alpha() << ")";
}
inline void PrintTo(const QPointF& point, std::ostream* out) {
  *out << "(" << point.x() << ", " << point.y() << ")";
}
inline void PrintTo(const QRectF& rect, std::ostream* out) {
  *out << "(" << rect.x() << ", " << rect.y() << " " << rect.width() << "x" << rect.height() << ")";
}
inline void PrintTo(const QRect& rect, std::ostream* out) { PrintTo(QRectF(rect), out); }
inline void PrintTo(const QSize& size, std::ostream* out) {
  *out << size.width() << "x" << size.height();
}
