// SPDX-License-Identifier: MIT
// The summary strip: a label that keeps its whole text (for its tooltip and for screen
// readers) but, where the line does not fit, draws it on one line with a part of it, the
// folder, shortened in its middle, so that the rest (the counts) always shows whole.
#pragma once

#include <QLabel>
#include <QString>

namespace tallyrix::ui {

class SummaryStrip final : public QLabel {
 public:
  explicit SummaryStrip(QWidget* parent = nullptr) : QLabel(parent) {}

  // The text, and the part [begin, end) of it that gives way where the line does not fit.
  void setTextShortening(const QString& text, qsizetype begin, qsizetype end);

  // The line as drawn at the present width.
  QString shownText() const;

  // The tooltip: the whole line inside the screen's width, a folder too long for one line
  // broken where it must, the counts kept together. Made when it is shown, not with each
  // refresh.
  QString toolTipText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  qsizetype shortenedBegin_ = 0;
  qsizetype shortenedEnd_ = 0;
};

}  // namespace tallyrix::ui
