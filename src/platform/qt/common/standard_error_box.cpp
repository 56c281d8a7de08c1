// SPDX-License-Identifier: MIT
#include "platform/qt/common/standard_error_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include "platform/qt/common/qt_text.h"

namespace tallyrix::platform {

std::string errorBoxText(std::string_view message) {
  std::string text(message);
  // A character beyond ASCII ends in a continuation byte (0x80 and above), so comparing
  // the last byte compares the last character.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text.push_back('.');
  return text;
}

void showStandardErrorBox(QWidget* owner, std::string_view message) {
  const std::string text = errorBoxText(message);
  QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                  qStringFromUtf8(text), QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);  // paths and names in a message are never markup
  box.exec();
}

void showStandardErrorBox(QWidget* owner, const std::exception& error) {
  showStandardErrorBox(owner, errorMessageOf(error));
}

}  // namespace tallyrix::platform
