// A label as the text display the folder statistics write the summary line into.
#pragma once

#include <QLabel>

#include "stats/ports/text_display.h"

namespace tallyrix::ui {

class LabelText final : public stats::TextDisplay {
 public:
  explicit LabelText(QLabel& label) : label_(label) {}
  void setText(const std::string& text) override {
    label_.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }

 private:
  QLabel& label_;
};

}  // namespace tallyrix::ui
