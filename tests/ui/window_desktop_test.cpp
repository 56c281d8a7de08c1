// SPDX-License-Identifier: MIT
// The window on a desktop of today: read on a dark palette, heard through a screen
// reader, copied from with Ctrl+C, showing which view has the keyboard.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/qt/chart/chart.h"
#include "platform/qt/chart/chart_painter.h"
#include "platform/qt/filelist/file_list_box.h"
#include "platform/qt/tree/shell_tree_view.h"
#include "tests/support/temp_folder.h"
#include "ui/Unit1.h"
#include "ui/window_colours.h"
#include "ui/window_placement.h"

namespace tallyrix::ui {
namespace {

// A dark palette as dark themes give one: light text on dark grey, a blue selection.
QPalette darkPalette() {
  // Both groups get the same colours, the highlight included, so this palette itself makes no
  // difference between a view with the keyboard and one without.
  QPalette dark;
  const QColor window(53, 53, 53), base(42, 42, 42), text(238, 238, 236);
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    dark.setColor(group, QPalette::Window, window);
    dark.setColor(group, QPalette::Button, window);
    dark.setColor(group, QPalette::Base, base);
    dark.setColor(group, QPalette::AlternateBase, window);
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
      dark.setColor(group, role, text);
    }
    dark.setColor(group, QPalette::Highlight, QColor(21, 83, 158));
    dark.setColor(group, QPalette::HighlightedText, Qt::white);
    dark.setColor(group, QPalette::Link, QColor(53, 132, 228));
  }
  return dark;
}

// Gives each test the window over a folder of known files. The tests call open() themselves, since
// the palette has to be chosen before the window exists. Members are destroyed in reverse order,
// so the folder outlives both the guard and the window.
class DesktopWindow : public ::testing::Test {
 protected:
  void open(const QPalette& palette) {
    // The palette comes before the window, so that the window is built under it rather than
    // changed to it later.
    QApplication::setPalette(palette);
    // The window starts with the current folder, so this has to come before it is built.
    testing::enterFolder(folder / "work");
    window = std::make_unique<TForm1>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Showing is not enough: keyboard focus and the active colour group both depend on the window
    // being the active one.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void SetUp() override {
    // Four files with three extensions: a.txt and b.TXT count together as txt, 2 of 4. The last
    // name has a tab inside its extension, which the copied table has to escape.
    for (const char* name : {"work/a.txt", "work/b.TXT", "work/c.doc", "work/tab\t.x\ty"}) {
      folder.makeFile(name);
    }
  }
  void TearDown() override {
    // The window goes first, so it never sees the palette change back. The palette belongs to the
    // whole process: left dark, it would be read as the light one by the next test's fixture.
    window.reset();
    QApplication::setPalette(lightPalette);
  }

  // Read while the fixture is constructed, before open() can replace it.
  const QPalette lightPalette = QApplication::palette();
  testing::TempFolder folder;
  testing::CurrentDirectoryGuard back;
  std::unique_ptr<TForm1> window;
};

TEST_F(DesktopWindow, EveryTextReadsOnItsBackgroundInALightAndADarkPalette) {
  for (const QPalette& palette : {lightPalette, darkPalette()}) {
    open(palette);
    const QPalette form = window->palette();
    // A text and its background need not come from one widget: About is measured against the
    // chart's button colour, the label against the form's window colour. The marks are not read
    // from a palette at all.
    const struct {
      const char* what;
      QColor text;
      QColor background;
    } texts[] = {
        {"strip", window->Labeldir->palette().color(QPalette::WindowText),
         window->Labeldir->palette().color(QPalette::Window)},
        {"About", window->btnAbout->palette().color(QPalette::ButtonText),
         window->Chart1->palette().color(QPalette::Button)},
        {"label", window->Label1->palette().color(QPalette::WindowText),
         form.color(QPalette::Window)},
        {"list", window->FileListBox1->palette().color(QPalette::Text),
         window->FileListBox1->palette().color(QPalette::Base)},
        {"marks", platform::markTextColour, platform::markBackground},
        {"inactive selection",
         window->ShellTreeView1->palette().color(QPalette::Inactive, QPalette::HighlightedText),
         window->ShellTreeView1->palette().color(QPalette::Inactive, QPalette::Highlight)},
    };
    for (const auto& t : texts) {
      // The message ends with the palette's window colour, which tells the rounds apart: the dark
      // one prints #353535.
      EXPECT_GE(contrastRatio(t.text, t.background), readableContrast)
          << t.what << " on " << palette.color(QPalette::Window).name().toStdString();
    }
    // The strip keeps its light yellow; the About text stays blue where blue reads.
    EXPECT_EQ(window->Labeldir->palette().color(QPalette::Window), QColor(255, 255, 128));
    if (palette == lightPalette) {
      EXPECT_EQ(window->btnAbout->palette().color(QPalette::ButtonText), QColor(Qt::blue));
    }
    // Closed here, or the next open() would change the palette under a window still showing.
    window.reset();
  }
}

// What the user sees: the tree without the keyboard paints its selected row in the
// inactive colour, the list with the keyboard in the active one.
TEST_F(DesktopWindow, TheViewWithoutTheKeyboardShowsAPalerSelection) {
  open(lightPalette);
  // The pixel checks below start from this: the list has the keyboard, the tree does not.
  ASSERT_EQ(QApplication::focusWidget(), window->FileListBox1);
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(window->FileListBox1),
                                  static_cast<QAbstractItemView*>(window->ShellTreeView1)}) {
    // If the two colours were equal, the pixel checks below could not tell one state from the
    // other.
    EXPECT_NE(view->palette().color(QPalette::Inactive, QPalette::Highlight),
              view->palette().color(QPalette::Active, QPalette::Highlight));
  }
  // The style may shade a selection a little; a pale one is far from the active colour.
  const auto looksLike = [](QAbstractItemView* view, QPalette::ColorGroup group) {
    // visualRect() answers in viewport coordinates, so the viewport is grabbed, not the whole
    // view. The pixel lies near the row's right end, at mid-height, to miss the name's letters.
    const QRect row = view->visualRect(view->currentIndex());
    const QColor shown =
        view->viewport()->grab().toImage().pixelColor(row.right() - 2, row.center().y());
    const QColor wanted = view->palette().color(group, QPalette::Highlight);
    // Each channel may differ by 4 either way: for a wanted red of 48, 44 to 52 pass.
    return std::abs(shown.red() - wanted.red()) <= 4 &&
           std::abs(shown.green() - wanted.green()) <= 4 &&
           std::abs(shown.blue() - wanted.blue()) <= 4;
  };
  EXPECT_TRUE(looksLike(window->ShellTreeView1, QPalette::Inactive));
  EXPECT_TRUE(looksLike(window->FileListBox1, QPalette::Active));
  window->ShellTreeView1->setFocus();
  // Lets events queued by the focus change be handled before the rows are grabbed again, now with
  // the roles swapped.
  QApplication::processEvents();
  EXPECT_TRUE(looksLike(window->ShellTreeView1, QPalette::Active));
  EXPECT_TRUE(looksLike(window->FileListBox1, QPalette::Inactive));
}

TEST_F(DesktopWindow, AScreenReaderHearsAFrameWithNamedViewsAndTheChart) {
  open(lightPalette);
  const auto interfaceOf = [](QObject* object) {
    // Qt owns the interface, so nobody deletes it. A lambda that returns a value cannot use
    // ASSERT_, so it records the failure and each caller stops on null.
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(object);
    if (found == nullptr) ADD_FAILURE() << "no accessible interface";
    return found;
  };
  QAccessibleInterface* frame = interfaceOf(window.get());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->role(), QAccessible::Window);
  EXPECT_EQ(frame->text(QAccessible::Name), QStringLiteral("Tallyrix 1.0"));

  QAccessibleInterface* tree = interfaceOf(window->ShellTreeView1);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->text(QAccessible::Name), QStringLiteral("Выберите необходимую папку из списка:"));
  // Qt takes a widget's accessible name from its buddy label when the widget has none of its own.
  EXPECT_EQ(window->Label1->buddy(), window->ShellTreeView1);
  // No part of the tree, its column header included, is named "1".
  for (int i = 0; i < tree->childCount(); ++i) {
    // "1" is what a Qt model answers by default as the header of its first column: section 0 plus
    // one.
    QAccessibleInterface* child = tree->child(i);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child->text(QAccessible::Name), QStringLiteral("1")) << "child " << i;
  }

  QAccessibleInterface* list = interfaceOf(window->FileListBox1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Список файлов:"));
  EXPECT_EQ(window->Label2->buddy(), window->FileListBox1);

  QAccessibleInterface* chart = interfaceOf(window->Chart1);
  ASSERT_NE(chart, nullptr);
  QApplication::processEvents();  // the description follows the refresh
  EXPECT_EQ(chart->text(QAccessible::Name), QStringLiteral("Диаграмма"));
  EXPECT_TRUE(
      chart->text(QAccessible::Description).contains(QStringLiteral("txt - 2 шт. - 50.00 %")));
}

TEST_F(DesktopWindow, CtrlCCopiesTheTallyFromEitherViewButNotFromTheNameEditor) {
  open(lightPalette);
  // The largest count comes first. The doubled backslash stands for a backslash and a t in the
  // clipboard: the tab in the extension is written out, so the row keeps its three columns.
  const QString tally = QStringLiteral(
      "extension\tcount\tshare\n"
      "txt\t2\t50.00\n"
      "doc\t1\t25.00\n"
      "x\\ty\t1\t25.00\n");
  for (QWidget* view : {static_cast<QWidget*>(window->FileListBox1),
                        static_cast<QWidget*>(window->ShellTreeView1)}) {
    // Overwrites the tally copied in the round before, which would otherwise let the second view
    // pass without copying anything.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), tally) << view->metaObject()->className();
  }

  // While a folder's name is edited, the editor copies what is selected in it.
  TShellTreeView* tree = window->ShellTreeView1;
  ASSERT_TRUE(tree->selectFolder(folder / "work"));
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_F2);
  // The editor exists only while a name is being edited, so null here means F2 did not start an
  // edit.
  auto* editor = tree->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("name"));
  editor->selectAll();
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("name"));
  // Escape drops the edit; committing it would rename the folder to "name".
  QTest::keyClick(editor, Qt::Key_Escape);
}

TEST(WindowPlacement, WhereDesignedIfItFitsElseInsideTheScreen) {
  // At its designed place, 192,108, this size reaches to 192 + 592 = 784 and 108 + 531 = 639,
  // exactly the second case's screen. An edge taken one pixel short would move the window there.
  const QSize window(592, 531);
  const struct {
    QRect available;
    QPoint expected;
  } cases[] = {
      {{0, 0, 1280, 1024}, {192, 108}},      {{0, 0, 784, 639}, {192, 108}},  // just fits
      {{0, 0, 700, 600}, {108, 69}},          // moved up and left to fit
      {{0, 0, 640, 512}, {48, 0}},            // a 1280 × 1024 screen at scale 2: too low
      {{200, 30, 1000, 800}, {200, 108}},     // a panel on the left
      {{-1280, 0, 1280, 1024}, {-592, 108}},  // a screen left of the primary one
  };
  for (const auto& c : cases) {
    // Each axis is settled alone: pulled back to the far edge if need be, but never before the
    // near one. For 700 × 600 that gives 700 - 592 = 108 and 600 - 531 = 69. For 640 × 512 the
    // height gives 512 - 531 = -19, so the top stays at 0 and the bottom hangs over. With the
    // panel, 192 is raised to 200.
    EXPECT_EQ(placementInside({192, 108}, window, c.available), c.expected)
        << c.available.x() << "," << c.available.y() << " " << c.available.width() << "x"
        << c.available.height();
  }
}

}  // namespace
}  // namespace tallyrix::ui
