// SPDX-License-Identifier: MIT
// A label as the text display the folder statistics write the summary line into.
#pragma once

#include <QLabel>

#include "platform/qt/common/qt_text.h"
#include "stats/ports/text_display.h"

namespace tallyrix::ui {

class LabelText final : public stats::TextDisplay {
 public:
  explicit LabelText(QLabel& label) : label_(label) {}
  void setText(const std::string& text) override {
    label_.setText(platform::qStringFromUtf8(text));
  }

 private:
  QLabel& label_;
};

}  // namespace tallyrix::ui
