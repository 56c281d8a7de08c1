// SPDX-License-Identifier: MIT
// The standard error box: the full stop it adds, and the box it shows for an error.
#include "platform/qt/errors/standard_error_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <stdexcept>
#include <vector>

#include "tests/support/message_box_closer.h"
#include "tests/support/qt_printers.h"

namespace tallyrix::platform {
namespace {

using testing::MessageBoxCloser;

TEST(StandardErrorBox, AFullStopFollowsALastCharacterThatSortsAfterIt) {
  struct Case {
    const char* name;
    QString message;
    QString shown;
  };
  const std::vector<Case> cases = {
      {"letter", "Invalid file name - a", "Invalid file name - a."},
      {"digit", "code 5", "code 5."},
      {"slash", "path /", "path /."},
      {"cyrillic", "Нет доступа", "Нет доступа."},
      {"full stop", "Done.", "Done."},
      {"exclamation", "Stop!", "Stop!"},
      {"hyphen", "a -", "a -"},
      {"closing parenthesis", "(x)", "(x)"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QString::fromStdString(errorBoxText(c.message.toStdString())), c.shown) << c.name;
  }
}

TEST(StandardErrorBox, TheBoxIsModalCriticalWithOneOkAndTheApplicationsTitle) {
  QApplication::setApplicationDisplayName("Tallyrix 1.0");
  MessageBoxCloser closer;
  bool restRan = false;
  runShowingErrors(nullptr, [&] {
    throw std::runtime_error("Нет доступа");
    restRan = true;
  });
  EXPECT_FALSE(restRan);
  ASSERT_EQ(closer.shown.size(), std::size_t{1});
  EXPECT_EQ(closer.shown[0].title, QString("Tallyrix 1.0"));
  EXPECT_EQ(closer.shown[0].text, QString("Нет доступа."));
  EXPECT_EQ(closer.shown[0].icon, QMessageBox::Critical);
  EXPECT_EQ(closer.shown[0].buttonCount, 1);

  runShowingErrors(nullptr, [] {});
  EXPECT_EQ(closer.shown.size(), std::size_t{1});
}

}  // namespace
}  // namespace tallyrix::platform
