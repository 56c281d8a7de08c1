// SPDX-License-Identifier: MIT
// The signal a worker raises when it has handed a result over (worker_results.h).
#pragma once

#include <QObject>

namespace tallyrix::platform {

class ResultsArrived : public QObject {
  Q_OBJECT

 signals:
  void arrived();
};

}  // namespace tallyrix::platform
