// SPDX-License-Identifier: MIT
// Closes the modal message boxes a test's code opens, noting what each showed.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <vector>

namespace tallyrix::testing {

struct ShownMessageBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QAbstractButton*>::size_type buttonCount = 0;
};

// Watches for modal message boxes while it lives, notes what each showed and closes it
// with its OK button.
class MessageBoxCloser {
 public:
  MessageBoxCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      shown.push_back({box->windowTitle(), box->text(), box->icon(), box->buttons().size()});
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
      } else {
        box->reject();
      }
    });
    timer_.start(10);
  }

  std::vector<ShownMessageBox> shown;

 private:
  QTimer timer_;
};

}  // namespace tallyrix::testing
