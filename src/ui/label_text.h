// SPDX-License-Identifier: MIT
// The summary strip as the text display the folder statistics write the summary line
// into: the folder drawn as every name is, and the whole line in the strip's tooltip,
// for a folder whose name leaves no room in the strip for the counts.
#pragma once

#include "platform/qt/text/display_text.h"
#include "stats/ports/text_display.h"
#include "stats/summary_texts.h"
#include "ui/summary_strip.h"

namespace tallyrix::ui {

class LabelText final : public stats::TextDisplay {
 public:
  explicit LabelText(SummaryStrip& label) : label_(label) {}
  void setText(const std::string& text) override {
    const auto folder = stats::folderInSummaryLine(text);
    if (!folder) {
      const QString shown = platform::displayedName(text);
      label_.setTextShortening(shown, 0, shown.size());
      return;
    }
    const QString shown = platform::displayedTextWithName(text, folder->begin, folder->end);
    // The folder is what gives way on a narrow strip: it stands between the isolation
    // marks that the name drawn brings.
    const qsizetype begin = shown.indexOf(QChar(0x2068));
    const qsizetype end = shown.lastIndexOf(QChar(0x2069));
    if (begin >= 0 && end > begin)
      label_.setTextShortening(shown, begin + 1, end);
    else
      label_.setTextShortening(shown, 0, 0);
  }

 private:
  SummaryStrip& label_;
};

}  // namespace tallyrix::ui
