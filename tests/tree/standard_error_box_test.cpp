/*
 * Checks the text that errorBoxText gives a message and the modal box that runShowingErrors opens
 * when the work handed to it throws.
 */
#include "platform/qt/common/standard_error_box.h"

#include <QTest>
#include <stdexcept>

#include "tests/tree/tree_test_support.h"

using namespace tallyrix::platform;
using namespace tallyrix::platform::testing;

class StandardErrorBoxTest : public QObject {
  Q_OBJECT

 private slots:
  // The rows lie on both sides of the full stop, code 2E. The slash, 2F, is just above it and
  // gains a stop; the hyphen, 2D, is just below and gains none, like "!" and ")". An empty message
  // stays empty.
  void aFullStopFollowsALastCharacterThatSortsAfterIt_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Invalid file name - a"
                            << "Invalid file name - a.";
    QTest::newRow("digit") << "code 5"
                           << "code 5.";
    QTest::newRow("slash") << "path /"
                           << "path /.";
    QTest::newRow("cyrillic") << "Нет доступа"
                              << "Нет доступа.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("exclamation") << "Stop!"
                                 << "Stop!";
    QTest::newRow("hyphen") << "a -"
                            << "a -";
    QTest::newRow("closing parenthesis") << "(x)"
                                         << "(x)";
    QTest::newRow("empty") << ""
                           << "";
  }

  void aFullStopFollowsALastCharacterThatSortsAfterIt() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(errorBoxText(message.toStdString())), shown);
  }

  void theBoxIsModalCriticalWithOneOkAndTheApplicationsTitle() {
    QApplication::setApplicationDisplayName("Tallyrix 1.0");
    // Must be alive before the throw, as its timer presses OK and lets runShowingErrors return.
    MessageBoxCloser closer;
    bool restRan = false;
    runShowingErrors(nullptr, [&] {
      throw std::runtime_error("Нет доступа");
      restRan = true;
    });
    // The exception ends the work at the throw but does not leave runShowingErrors.
    QVERIFY(!restRan);
    QCOMPARE(closer.shown.size(), std::size_t{1});
    QCOMPARE(closer.shown[0].title, QString("Tallyrix 1.0"));
    QCOMPARE(closer.shown[0].text, QString("Нет доступа."));
    QCOMPARE(closer.shown[0].icon, QMessageBox::Critical);
    QCOMPARE(closer.shown[0].buttonCount, 1);

    // Work that does not throw opens no box, so the count stays at 1.
    runShowingErrors(nullptr, [] {});
    QCOMPARE(closer.shown.size(), std::size_t{1});
  }
};

QTEST_MAIN(StandardErrorBoxTest)
#include "standard_error_box_test.moc"
