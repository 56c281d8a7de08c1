// SPDX-License-Identifier: MIT
// The summary strip as the text display the folder statistics write the summary line
// into: the folder drawn as every name is, and the whole line in the strip's tooltip,
// for a folder whose name leaves no room in the strip for the counts.
#pragma once

#include <QLabel>

#include "platform/qt/common/display_text.h"
#include "stats/ports/text_display.h"
#include "stats/summary_texts.h"

namespace tallyrix::ui {

class LabelText final : public stats::TextDisplay {
 public:
  explicit LabelText(QLabel& label) : label_(label) {}
  void setText(const std::string& text) override {
    const auto folder = stats::folderInSummaryLine(text);
    const QString shown = folder ? platform::displayedTextWithName(text, folder->begin, folder->end)
                                 : platform::displayedName(text);
    label_.setText(shown);
    label_.setToolTip(platform::plainToolTip(shown));
  }

 private:
  QLabel& label_;
};

}  // namespace tallyrix::ui
