// SPDX-License-Identifier: MIT
#include "platform/qt/common/standard_error_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>
#include <new>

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
  box.exec();
}

std::string_view errorMessageOf(const std::exception& error) {
  // The library's text for it, "std::bad_alloc", would tell a user nothing.
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "Out of memory";
  return error.what();
}

void showStandardErrorBox(QWidget* owner, const std::exception& error) {
  showStandardErrorBox(owner, errorMessageOf(error));
}

}  // namespace tallyrix::platform
