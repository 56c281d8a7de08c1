/*
 * Drives a TShellTreeView with real key presses, mouse clicks and folders on disk, and checks what
 * it selects, shows, renames and reports. Most tests make folders in a TempFolder, build an
 * OpenTree on it, act on the tree, then compare the selected path, the refresh count and the disk.
 * The folders come first because OpenTree selects and expands the temporary folder while it is
 * built. CountedRefreshes ties the tree's change signal to a real file list, so a selection that
 * goes unreported or is reported twice shows in the count. Tests that expect errors keep a
 * MessageBoxCloser alive, since nobody is there to close a modal box.
 */
#include <limits.h>

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "tests/support/deep_folder.h"
#include "tests/support/temp_folder.h"
#include "tests/tree/tree_test_support.h"

using namespace tallyrix::platform;
using namespace tallyrix::platform::testing;
using tallyrix::testing::DeepFolder;
using tallyrix::testing::TempFolder;

namespace {

// Reads column 0 of the direct children in row order, so one comparison checks both the names and
// their sorting. It does not call fetchMore, so it sees only the rows the model already reports.
QStringList childTexts(const QAbstractItemModel& model, const QModelIndex& parent) {
  QStringList texts;
  for (int row = 0; row < model.rowCount(parent); ++row) {
    texts << model.index(row, 0, parent).data().toString();
  }
  return texts;
}

// Counts the context-menu events that reach a widget.
class ContextMenuCounter final : public QObject {
 public:
  int count = 0;
  // Returning false lets the event go on to its widget, so counting does not alter how it is
  // handled.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ContextMenu) ++count;
    return false;
  }
};

}  // namespace

class ShellTreeViewTest : public QObject {
  Q_OBJECT

 private:
  // A tree on its root, then on `temp`, the folder holding what the test made.
  struct OpenTree {
    // The window owns the tree as its child. Members are destroyed in reverse order, so refreshes,
    // which holds a reference to the tree, goes before the window deletes it.
    QWidget window;
    TShellTreeView* tree = new TShellTreeView(&window);
    // Connected before createRoot, so the changes raised while the tree is set up are counted too.
    // Tests therefore compare with a count taken after the build, not with zero.
    CountedRefreshes refreshes{*tree};

    explicit OpenTree(const TempFolder& temp) {
      window.resize(400, 600);
      tree->resize(400, 600);
      tree->createRoot();
      window.show();
      // qFatal ends the run; QVERIFY would only return from this constructor and let the test go
      // on with a half-built tree.
      if (!QTest::qWaitForWindowExposed(&window)) qFatal("window not exposed");
      if (!tree->selectFolder(temp.path())) qFatal("temporary folder not in the tree");
      // The rows of the temporary folder are what childNamed and childTexts look through.
      tree->expand(tree->currentIndex());
    }
    QModelIndex selected() const { return tree->currentIndex(); }
    // Looks only among the direct children of the current folder, so what it finds changes once
    // the selection moves. A name that is not there gives an invalid index.
    QModelIndex childNamed(const char* name) const {
      const QModelIndexList found =
          tree->model()->match(tree->model()->index(0, 0, selected()), Qt::DisplayRole,
                               QString::fromUtf8(name), 1, Qt::MatchExactly);
      return found.value(0);
    }
    // Where to click on the child of that name, once the view has laid it out.
    QPoint pointOn(const char* name) const {
      const QModelIndex index = childNamed(name);
      // Scrolling can move the rows, so the rectangle is asked for only after pending events have
      // run. An invalid index gives an empty rectangle and ends at the qFatal.
      tree->scrollTo(index);
      QCoreApplication::processEvents();
      const QRect rect = tree->visualRect(index);
      if (!rect.isValid()) qFatal("%s is not on view", name);
      return rect.center();
    }
  };

 private slots:
  // Orders the names the same under every user locale.
  void initTestCase() { qputenv("LC_ALL", "C.UTF-8"); }
  // Qt Test calls this before each test. The start-up test relies on it: getcwd fails in a
  // directory that has been removed.
  void init() { leaveTestFolders(); }

  // Builds the tree by hand instead of through OpenTree, because it checks the state before
  // createRoot.
  void startUpRaisesOneChangeAndSelectsTheComputer() {
    TShellTreeView tree;
    CountedRefreshes refreshes(tree);
    QCOMPARE(tree.selectedFolderPath(), std::string());  // no node yet
    char cwd[4096];
    QVERIFY(getcwd(cwd, sizeof cwd) != nullptr);

    tree.createRoot();
    QCOMPARE(refreshes.count, 1);
    // The computer is no folder on disk, so its label is returned in place of a path.
    QCOMPARE(tree.selectedFolderPath(), std::string("Компьютер"));
    QCOMPARE(refreshes.list.currentFolder(), std::string(cwd));  // the working directory's files

    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    // A second createRoot, with 50 ms for anything queued, must neither raise a change nor add a
    // second top-level row.
    tree.createRoot();
    QTest::qWait(50);
    QCOMPARE(refreshes.count, 1);

    const QModelIndex computer = tree.model()->index(0, 0);
    QCOMPARE(tree.model()->rowCount(), 1);
    QCOMPARE(computer.data().toString(), QString("Компьютер"));
    QCOMPARE(tree.currentIndex(), computer);
    QVERIFY(tree.selectionModel()->isSelected(computer));
    QVERIFY(tree.isExpanded(computer));
    QCOMPARE(tree.model()->index(0, 0, computer).data().toString(), QString("/"));
    QVERIFY(!tree.rootIsDecorated());
    QCOMPARE(tree.indentation(), 19);
    QVERIFY(!computer.data(Qt::DecorationRole).value<QIcon>().isNull());
    // The tooltip must be no value at all; an empty string would still be a valid QVariant and
    // fail here.
    QVERIFY(!computer.data(Qt::ToolTipRole).isValid());
  }

  void selectedFolderPathOfADriveRootAndAFolder() {
    TempFolder temp;
    temp.makeFolder("Docs");
    OpenTree open(temp);
    // The inner index is the computer, the outer one its first child, "/".
    const QModelIndex root = open.tree->model()->index(0, 0, open.tree->model()->index(0, 0));
    open.tree->setCurrentIndex(root);
    QCOMPARE(open.tree->selectedFolderPath(), std::string("/"));
    QCOMPARE(open.refreshes.list.currentFolder(), std::string("/"));

    QVERIFY(open.tree->selectFolder(temp / "Docs"));
    QCOMPARE(open.tree->selectedFolderPath(), temp / "Docs");
    QCOMPARE(open.refreshes.list.currentFolder(), temp / "Docs");
    // A path that cannot be found returns false and leaves the selection on Docs, where the last
    // successful call put it.
    QVERIFY(!open.tree->selectFolder(temp / "missing"));
    QCOMPARE(open.tree->selectedFolderPath(), temp / "Docs");
  }

  void showsHiddenFoldersAndLinksToFoldersInOrderButNeverFiles() {
    TempFolder temp;
    // Made out of order, so that creation order cannot pass for sorting.
    for (const char* name : {"beta", "Alpha", ".config", "Ёж", "gamma"}) temp.makeFolder(name);
    temp.makeFolder("gamma/inner");
    temp.makeFile("notes.txt");
    temp.makeFile(".profile");
    temp.makeLink("beta-link", temp / "beta");
    OpenTree open(temp);
    const QStringList expected = {".config", "Alpha", "beta", "beta-link", "gamma", "Ёж"};
    QCOMPARE(childTexts(*open.tree->model(), open.selected()), expected);

    // A folder shows an expand button until it is found to hold no folders.
    const QModelIndex alpha = open.childNamed("Alpha");
    // Both indexes are taken before anything is expanded, while the temporary folder is still the
    // current one.
    const QModelIndex gamma = open.childNamed("gamma");
    QVERIFY(open.tree->model()->hasChildren(alpha));
    open.tree->expand(alpha);
    open.tree->expand(gamma);
    // Alpha is empty, so its expand button must go; the macro runs the event loop until it does.
    // gamma keeps its child.
    QTRY_VERIFY(!open.tree->model()->hasChildren(alpha));
    QCOMPARE(childTexts(*open.tree->model(), gamma), QStringList{"inner"});
  }

  void aRightClickOpensNothingAndKeepsTheSelection() {
    TempFolder temp;
    temp.makeFolder("one");
    temp.makeFolder("two");
    OpenTree open(temp);
    // An ignored context-menu event passes from the viewport up to its parents. A count of zero on
    // the window shows that the tree kept the event to itself.
    ContextMenuCounter parentMenus;
    open.window.installEventFilter(&parentMenus);
    const int before = open.refreshes.count;
    const QPoint onTwo = open.pointOn("two");

    QTest::mouseClick(open.tree->viewport(), Qt::RightButton, {}, onTwo);
    // QTest::mouseClick delivers only the press and the release, so the context-menu event is sent
    // by hand.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, onTwo,
                                open.tree->viewport()->mapToGlobal(onTwo));
    QApplication::sendEvent(open.tree->viewport(), &menuEvent);
    // There is no event to wait for when nothing should happen, so a short pause gives a late menu
    // or refresh time to appear.
    QTest::qWait(20);

    QCOMPARE(open.tree->selectedFolderPath(), temp.path());
    QCOMPARE(open.refreshes.count, before);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    QVERIFY(open.window.findChildren<QMenu*>().isEmpty());
    QCOMPARE(parentMenus.count, 0);
  }

  void theKeyboardMovesExpandsAndSearchesEachMoveAChange() {
    TempFolder temp;
    for (const char* name : {"apple", "banana", "cherry"}) temp.makeFolder(name);
    temp.makeFolder("apple/seed");
    OpenTree open(temp);
    int changes = open.refreshes.count;

    // The temporary folder is current and expanded, so Down lands on its first child, apple.
    QTest::keyClick(open.tree, Qt::Key_Down);
    QCOMPARE(open.tree->selectedFolderPath(), temp / "apple");
    QCOMPARE(open.refreshes.count, ++changes);
    QTest::keyClick(open.tree, Qt::Key_Right);  // expands
    QTest::keyClick(open.tree, Qt::Key_Right);  // into the first child
    QCOMPARE(open.tree->selectedFolderPath(), temp / "apple/seed");
    // Two presses of Right but one more change: expanding alone reports nothing.
    QCOMPARE(open.refreshes.count, ++changes);
    QTest::keyClick(open.tree, Qt::Key_Left);  // back to the parent
    QCOMPARE(open.tree->selectedFolderPath(), temp / "apple");
    QCOMPARE(open.refreshes.count, ++changes);
    QTest::keyClick(open.tree, Qt::Key_Down, Qt::ControlModifier);  // selects, too
    QCOMPARE(open.tree->selectedFolderPath(), temp / "apple/seed");

    open.tree->keyboardSearch("ch");
    QCOMPARE(open.tree->selectedFolderPath(), temp / "cherry");
    // The count was not raised after Ctrl+Down, so the 2 covers that move and the search. From a
    // starting count n, the three checked moves give n + 3 and the test ends at n + 5.
    QCOMPARE(open.refreshes.count, changes + 2);
  }

  void aConfirmedEditRenamesTheFolder() {
    TempFolder temp;
    for (const char* name : {"alpha", "old", "zeta"}) temp.makeFolder(name);
    temp.makeFile("old/inside.txt");
    OpenTree open(temp);
    const QModelIndex old = open.childNamed("old");
    open.tree->setCurrentIndex(old);
    // Taken after "old" is selected, so that only the rename is counted.
    const int changes = open.refreshes.count;

    QTest::keyClick(open.tree, Qt::Key_F2);
    // An open editor holds the keyboard focus, which is how it is found. The cast gives null where
    // no editor opened, and the next check stops the test before it is used.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->text(), QString("old"));
    editor->setText("Новое имя");
    QTest::keyClick(editor, Qt::Key_Return);

    QTRY_VERIFY(isExistingFolder(temp / "Новое имя"));
    QVERIFY(!isExistingFolder(temp / "old"));
    QCOMPARE(open.tree->selectedFolderPath(), temp / "Новое имя");
    QCOMPARE(open.refreshes.list.currentFolder(), temp / "Новое имя");
    // The rename is reported once, with the new path already in place.
    QCOMPARE(open.refreshes.count, changes + 1);
    // The renamed folder moves from the middle row to the last, as Cyrillic sorts after Latin
    // here, and it stays selected.
    QCOMPARE(childTexts(*open.tree->model(), open.tree->currentIndex().parent()),
             (QStringList{"alpha", "zeta", "Новое имя"}));
  }

  // Each row gives a name typed over "old" and a part of the message it must produce. "File
  // exists" and "File name too long" are the system's texts for EEXIST and ENAMETOOLONG.
  void refusedNamesAndFailuresShowTheErrorBoxAndKeepTheOldName_data() {
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("empty") << ""
                           << "cannot be empty";
    QTest::newRow("dot dot") << ".."
                             << "cannot be given";
    QTest::newRow("slash") << "a/b"
                           << "cannot contain";
    QTest::newRow("taken") << "taken"
                           << "File exists";
    // Without the refusal of slashes this name would lead out of the temporary folder, to a place
    // beside it.
    QTest::newRow("up and out") << "../tallyrix-never-made"
                                << "cannot contain";
    QTest::newRow("a file's name") << "taken-file"
                                   << "File exists";
    // 300 ASCII letters take 300 bytes in UTF-8, more than the 255 that common Linux file systems
    // allow for one name.
    QTest::newRow("300 bytes") << QString(300, 'n') << "(300 bytes): File name too long";
  }

  void refusedNamesAndFailuresShowTheErrorBoxAndKeepTheOldName() {
    QFETCH(QString, newName);
    QFETCH(QString, messagePart);
    TempFolder temp;
    temp.makeFolder("old");
    temp.makeFolder("taken");
    temp.makeFile("taken-file");
    QApplication::setApplicationDisplayName("Tallyrix 1.0");
    OpenTree open(temp);
    open.tree->setCurrentIndex(open.childNamed("old"));
    const int changes = open.refreshes.count;
    // Must exist before Return is pressed: its timer is what closes the modal box.
    MessageBoxCloser closer;

    QTest::keyClick(open.tree, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    editor->setText(newName);
    QTest::keyClick(editor, Qt::Key_Return);

    QTRY_COMPARE(closer.shown.size(), std::size_t{1});
    QCOMPARE(closer.shown[0].title, QString("Tallyrix 1.0"));
    QCOMPARE(closer.shown[0].icon, QMessageBox::Critical);
    QVERIFY2(closer.shown[0].text.contains(messagePart), qPrintable(closer.shown[0].text));
    // The 300-letter name alone would exceed 160 characters, so this row passes only if the name
    // is shortened in the message.
    QVERIFY2(closer.shown[0].text.size() < 160, "a name too long to read is cut short");
    QVERIFY(isExistingFolder(temp / "old"));
    QCOMPARE(open.tree->currentIndex().data().toString(), QString("old"));
    QCOMPARE(open.tree->selectedFolderPath(), temp / "old");
    // A rename that fails raises no change, so the file list is not read again.
    QCOMPARE(open.refreshes.count, changes);
    // Nothing made anywhere: not beside the folder holding it, not a folder "a".
    QVERIFY(!isExistingFolder(temp / "../tallyrix-never-made"));
    QVERIFY(!isExistingFolder(temp / "a"));
    // "taken-file" is missing from the expected names because it is a file.
    QCOMPARE(childTexts(*open.tree->model(), open.tree->currentIndex().parent()),
             (QStringList{"old", "taken"}));
  }

  void aNameThatIsNotUtf8KeepsItsBytes() {
    TempFolder temp;
    // The byte FF never occurs in UTF-8. It is shown as U+FFFD, whose UTF-8 form is EF BF BD, so a
    // path rebuilt from the shown text would name a different folder.
    const std::string bytes = "bad\xFFname";
    temp.makeFolder(bytes);
    OpenTree open(temp);
    const QModelIndex bad = open.tree->model()->index(0, 0, open.selected());
    QCOMPARE(bad.data().toString(), QString("bad\uFFFDname"));
    open.tree->setCurrentIndex(bad);
    QCOMPARE(open.tree->selectedFolderPath(), temp / bytes);
    QCOMPARE(open.refreshes.list.currentFolder(), temp / bytes);

    // Confirming the shown text unchanged renames nothing.
    QTest::keyClick(open.tree, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    // Taking the unchanged text as a new name would replace the byte FF with the three bytes of
    // U+FFFD.
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(20);
    QVERIFY(isExistingFolder(temp / bytes));
    QCOMPARE(open.tree->selectedFolderPath(), temp / bytes);
  }

  // Two names that show alike and are different bytes: each selects, and renames, its own.
  void twoNamesThatAreNotUtf8AndShowAlikeStayApart() {
    TempFolder temp;
    const std::string first = "bad\xFEname";
    const std::string second = "bad\xFFname";
    temp.makeFolder(first);
    temp.makeFolder(second);
    // Only the second folder holds files, so the item count, 0 or 2, tells which one was really
    // read.
    temp.makeFile(second + "/one.txt");
    temp.makeFile(second + "/two.txt");
    OpenTree open(temp);
    // Persistent, so it keeps pointing at the folder if rows move while its children are selected.
    const QPersistentModelIndex parent = open.selected();
    QCOMPARE(open.tree->model()->rowCount(parent), 2);
    for (int row = 0; row < 2; ++row) {
      const QModelIndex index = open.tree->model()->index(row, 0, parent);
      QCOMPARE(index.data().toString(), QString("bad\uFFFDname"));
      open.tree->setCurrentIndex(index);
      // The shown texts are equal, so the bytes decide the order: FE comes before FF, which puts
      // the first folder in row 0.
      const std::string expected = temp / (row == 0 ? first : second);
      QCOMPARE(open.tree->selectedFolderPath(), expected);
      QCOMPARE(open.refreshes.list.currentFolder(), expected);
      QCOMPARE(open.refreshes.lastItemCount, row == 0 ? 0 : 2);
    }

    // The loop ended on row 1, so the edit applies to the second folder. Its two files must still
    // be counted after the rename.
    QTest::keyClick(open.tree, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    editor->setText("good");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(isExistingFolder(temp / "good"));
    QVERIFY(!isExistingFolder(temp / second));
    QVERIFY(isExistingFolder(temp / first));
    QCOMPARE(open.tree->selectedFolderPath(), temp / "good");
    QCOMPARE(open.refreshes.lastItemCount, 2);
  }

  // Children are read only when asked for, so a loop is followed one level a time, as
  // far as the kernel resolves the path (ELOOP ends it), and never all at once.
  void aLinkLoopIsFollowedOnlyAsFarAsItIsExpanded() {
    TempFolder temp;
    // The link leads to the folder that holds it, so each level shows "loop" again: two steps give
    // the path temp/loop/loop.
    temp.makeLink("loop", ".");
    OpenTree open(temp);
    const int changesBefore = open.refreshes.count;
    std::string path = temp.path();
    int depth = 0;
    // The bound of 100 turns a loop without end into a failed check instead of a hang.
    for (; depth < 100; ++depth) {
      const QModelIndex loop = open.tree->model()
                                   ->match(open.tree->model()->index(0, 0, open.selected()),
                                           Qt::DisplayRole, "loop", 1, Qt::MatchExactly)
                                   .value(0);
      if (!loop.isValid()) break;
      open.tree->setCurrentIndex(loop);
      open.tree->expand(loop);
      path += "/loop";
      QCOMPARE(open.tree->selectedFolderPath(), path);
    }
    // Linux follows at most 40 links in one path, so the walk should end between these bounds
    // without the test depending on the exact number.
    QVERIFY2(depth >= 20, qPrintable(QString::number(depth)));
    QVERIFY2(depth < 100, "the loop goes on without end");
    // One change for each level: selecting the link reports it, expanding it adds nothing.
    QCOMPARE(open.refreshes.count, changesBefore + depth);
    QVERIFY(!open.tree->model()->hasChildren(open.selected()));
  }

  // Paths longer than the system takes whole: the tree reads, selects, watches and
  // renames there all the same.
  void aFolderDeeperThanPathMax() {
    TempFolder temp;
    // Goes 100 past PATH_MAX, which makes 4196 where that limit is 4096. A system call handed such
    // a path whole fails with ENAMETOOLONG.
    const DeepFolder deep(temp.path(), PATH_MAX + 100);
    deep.makeFile("a.txt");
    deep.makeFile("b.txt");
    deep.makeFolder("inner");
    OpenTree open(temp);
    QVERIFY(open.tree->selectFolder(deep.path()));
    QCOMPARE(open.tree->selectedFolderPath(), deep.path());
    QCOMPARE(open.refreshes.list.currentFolder(), deep.path());
    // The two files count; the folder "inner" does not.
    QCOMPARE(open.refreshes.lastItemCount, 2);
    QCOMPARE(open.tree->watchMode(), WatchMode::Inotify);

    // The test raises no change itself, so the count can reach 3 only if the tree notices the new
    // file.
    deep.makeFile("c.txt");
    QTRY_COMPARE(open.refreshes.lastItemCount, 3);

    open.tree->expand(open.selected());
    QTRY_COMPARE(open.tree->model()->rowCount(open.selected()), 1);
    open.tree->setCurrentIndex(open.childNamed("inner"));
    QCOMPARE(open.tree->selectedFolderPath(), deep.path() + "/inner");
    MessageBoxCloser closer;  // a failed rename reports rather than waits for a click
    QTest::keyClick(open.tree, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    editor->setText("renamed");
    QTest::keyClick(editor, Qt::Key_Return);
    // Waits for either outcome, so that a failure is reported at once with the box's own text and
    // not as a bare timeout.
    QTRY_VERIFY(isExistingFolder(deep.path() + "/renamed") || !closer.shown.empty());
    if (!closer.shown.empty()) QFAIL(qPrintable(closer.shown.front().text));
    QVERIFY(!isExistingFolder(deep.path() + "/inner"));
    QCOMPARE(open.tree->selectedFolderPath(), deep.path() + "/renamed");
  }

  void aSlowSecondClickStartsTheEditAndEscapeKeepsTheName() {
    TempFolder temp;
    temp.makeFolder("clicked");
    OpenTree open(temp);
    const QPoint on = open.pointOn("clicked");
    QTest::mouseClick(open.tree->viewport(), Qt::LeftButton, {}, on);
    QCOMPARE(open.tree->selectedFolderPath(), temp / "clicked");
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // a second click, not a double
    QTest::mouseClick(open.tree->viewport(), Qt::LeftButton, {}, on);
    // Qt's views start an edit by click after a delay, so the editor is waited for. The first
    // click only selected the folder.
    QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    editor->setText("never");
    // Escape must drop the typed text, so neither the disk nor the name may change.
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::qWait(20);
    QVERIFY(isExistingFolder(temp / "clicked"));
    QVERIFY(!isExistingFolder(temp / "never"));
  }

  // The tree keeps the user's place in view, as tree views usually do: a renamed folder
  // that sorts far away, and the first children of a folder expanded near the bottom.
  void aRenamedFolderThatSortsElsewhereIsScrolledIntoView() {
    TempFolder temp;
    temp.makeFolder("aaa");
    // Makes f10 to f69, 60 folders, far more than a tree 160 pixels high can show.
    for (int i = 10; i < 70; ++i) temp.makeFolder("f" + std::to_string(i));
    OpenTree open(temp);
    open.tree->resize(300, 160);
    // The rename moves rows, and a plain index might not survive that.
    const QPersistentModelIndex folder = open.selected();
    open.tree->setCurrentIndex(open.childNamed("aaa"));
    // Starts from the top of the list, so the last row is out of view until the tree scrolls to
    // it.
    open.tree->scrollTo(open.tree->currentIndex());
    QTest::keyClick(open.tree, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    editor->setText("zzz");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(isExistingFolder(temp / "zzz"));
    QCoreApplication::processEvents();
    const QModelIndex renamed = open.tree->currentIndex();
    QCOMPARE(renamed.data().toString(), QString("zzz"));
    QCOMPARE(renamed.parent(), QModelIndex(folder));
    // The 60 f-folders fill rows 0 to 59, so "zzz" comes to row 60.
    QCOMPARE(renamed.row(), 60);
    QVERIFY(open.tree->viewport()->rect().contains(open.tree->visualRect(renamed)));
  }

  void expandingAFolderNearTheBottomShowsItsFirstChildren() {
    TempFolder temp;
    // Makes d10 to d49, so d49 is the last of 40 rows and its five children open below it.
    for (int i = 10; i < 50; ++i) temp.makeFolder("d" + std::to_string(i));
    for (const char* name : {"d49/c1", "d49/c2", "d49/c3", "d49/c4", "d49/c5"}) {
      temp.makeFolder(name);
    }
    OpenTree open(temp);
    open.tree->resize(300, 160);
    const QModelIndex last = open.childNamed("d49");
    // With the folder on the bottom edge, its children would open out of view unless the tree
    // scrolls.
    open.tree->scrollTo(last, QAbstractItemView::PositionAtBottom);
    QCoreApplication::processEvents();
    QTest::keyClick(open.tree, Qt::Key_Right);  // expands the current node...
    open.tree->setCurrentIndex(last);
    QTest::keyClick(open.tree, Qt::Key_Right);  // ...here, the last one
    QCoreApplication::processEvents();
    QVERIFY(open.tree->isExpanded(last));
    const QRect view = open.tree->viewport()->rect();
    QVERIFY(view.contains(open.tree->visualRect(last)));
    // The folder and all five children must fit in the view together, each with its whole
    // rectangle.
    for (int row = 0; row < 5; ++row) {
      const QModelIndex child = open.tree->model()->index(row, 0, last);
      QVERIFY2(view.contains(open.tree->visualRect(child)), qPrintable(child.data().toString()));
    }
  }

  // Checks the model's flags alone, so the tree is neither shown nor tied to a file list. A view
  // opens no editor on an item without ItemIsEditable.
  void theComputerAndDrivesCannotBeRenamed() {
    TShellTreeView tree;
    tree.createRoot();
    const QModelIndex computer = tree.model()->index(0, 0);
    QVERIFY(!(tree.model()->flags(computer) & Qt::ItemIsEditable));
    QVERIFY(!(tree.model()->flags(tree.model()->index(0, 0, computer)) & Qt::ItemIsEditable));
  }
};

// Q_OBJECT is used in a .cpp file, so the moc output has to be included after the class.
QTEST_MAIN(ShellTreeViewTest)
#include "shell_tree_view_test.moc"
