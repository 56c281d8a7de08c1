// SPDX-License-Identifier: MIT
// The list view that places its rows by arithmetic, side by side with Qt's own list view
// on the same model: the same scroll bars, row places, hits, key moves, scrolling and
// pixels, for models that fit, scroll or are empty, a step per row and per pixel.
#include "platform/qt/filelist/uniform_row_list_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <memory>
#include <string>

namespace tallyrix::platform {
namespace {

// Rows of a fixed height and no width of their own, as the file list's model gives them.
class FixedHeightModel : public QStringListModel {
 public:
  using QStringListModel::QStringListModel;
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::SizeHintRole) return QSize(0, 16);
    return QStringListModel::data(index, role);
  }
};

struct ViewCase {
  const char* name;
  int rows;
  bool fixedHeight;  // else the rows are as tall and wide as their text
  QAbstractItemView::ScrollMode scrollMode;
};

QStringList names(int rows, bool wide) {
  QStringList list;
  for (int i = 0; i < rows; ++i) {
    list << (wide && i == rows - 1 ? QStringLiteral("the last name, longer than the view is wide")
                                   : QStringLiteral("file%1.txt").arg(i));
  }
  return list;
}

template <typename View>
void setUp(View& view, QAbstractItemModel& model, QAbstractItemView::ScrollMode mode, int left) {
  view.setModel(&model);
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setUniformItemSizes(true);
  view.setIconSize(QSize(15, 15));
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.setTextElideMode(Qt::ElideNone);
  view.setVerticalScrollMode(mode);
  view.setGeometry(left, 0, 252, 169);
  view.setFocusPolicy(Qt::NoFocus);  // unless a step gives it the focus
}

std::string describe(const QScrollBar* bar) {
  return std::to_string(bar->minimum()) + ".." + std::to_string(bar->maximum()) + " page " +
         std::to_string(bar->pageStep()) + " step " + std::to_string(bar->singleStep()) + " at " +
         std::to_string(bar->value()) + (bar->isVisible() ? " shown" : " hidden");
}

class SideBySide : public ::testing::TestWithParam<ViewCase> {
 protected:
  void SetUp() override {
    const ViewCase& c = GetParam();
    const QStringList list = names(c.rows, !c.fixedHeight);
    if (c.fixedHeight) {
      model = std::make_unique<FixedHeightModel>(list);
    } else {
      model = std::make_unique<QStringListModel>(list);
    }
    setUp(ours, *model, c.scrollMode, 0);
    setUp(qts, *model, c.scrollMode, 260);
    // In one window, which has the keyboard itself: neither view draws a focus of its own
    // unless a step gives it the focus.
    window.setFocusPolicy(Qt::StrongFocus);
    window.resize(520, 169);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setFocus();
    settle();
  }

  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  void expectAlike(const std::string& when) {
    SCOPED_TRACE(when);
    settle();
    EXPECT_EQ(describe(ours.verticalScrollBar()), describe(qts.verticalScrollBar()));
    EXPECT_EQ(describe(ours.horizontalScrollBar()), describe(qts.horizontalScrollBar()));
    EXPECT_EQ(ours.viewport()->size(), qts.viewport()->size());
    EXPECT_EQ(ours.currentIndex(), qts.currentIndex());
    for (int row : {0, 1, 5, GetParam().rows / 2, GetParam().rows - 1, GetParam().rows}) {
      EXPECT_EQ(ours.visualRect(model->index(row, 0)), qts.visualRect(model->index(row, 0)))
          << "row " << row;
    }
    for (const QPoint point : {QPoint(0, 0), QPoint(5, 15), QPoint(5, 16), QPoint(100, 47),
                               QPoint(-1, 10), QPoint(300, 10), QPoint(5, 160), QPoint(5, 300)}) {
      EXPECT_EQ(ours.indexAt(point), qts.indexAt(point)) << "at " << point.x() << "," << point.y();
    }
    // The frame, the scroll bars and every row drawn: the very same pixels.
    EXPECT_EQ(ours.grab().toImage(), qts.grab().toImage());
  }

  void expectAlikeWithFocus(const std::string& when) {
    SCOPED_TRACE(when);
    for (QListView* view : {static_cast<QListView*>(&ours), &qts})
      view->setFocusPolicy(Qt::StrongFocus);
    ours.setFocus();
    settle();
    const QImage ourImage = ours.grab().toImage();
    qts.setFocus();
    settle();
    EXPECT_EQ(ourImage, qts.grab().toImage());
    EXPECT_EQ(ours.currentIndex(), qts.currentIndex());
    window.setFocus();
    for (QListView* view : {static_cast<QListView*>(&ours), &qts})
      view->setFocusPolicy(Qt::NoFocus);
  }

  std::unique_ptr<QStringListModel> model;
  QWidget window;
  UniformRowListView ours{&window};
  QListView qts{&window};
};

TEST_P(SideBySide, ShowAndMoveAlike) {
  expectAlike("shown");
  const int rows = GetParam().rows;

  // Keys from the first row to the last and back, with scrolling to follow.
  const Qt::Key keys[] = {Qt::Key_Down,     Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageDown,
                          Qt::Key_Down,     Qt::Key_End,  Qt::Key_PageUp,   Qt::Key_Up,
                          Qt::Key_PageUp,   Qt::Key_Left, Qt::Key_Right,    Qt::Key_Home,
                          Qt::Key_PageDown, Qt::Key_Up};
  for (const Qt::Key key : keys) {
    QTest::keyClick(&ours, key);
    QTest::keyClick(&qts, key);
    expectAlike("after key " + QKeySequence(key).toString().toStdString());
  }
  expectAlikeWithFocus("after the keys");
  if (rows == 0) return;

  // The scroll bar moved by hand, then each kind of scroll to a row.
  for (QListView* view : {static_cast<QListView*>(&ours), &qts})
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2 + 1);
  expectAlike("scrolled half way");
  for (const auto hint :
       {QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop,
        QAbstractItemView::PositionAtBottom, QAbstractItemView::PositionAtCenter}) {
    for (int row : {0, rows / 3, rows - 1}) {
      ours.scrollTo(model->index(row, 0), hint);
      qts.scrollTo(model->index(row, 0), hint);
      expectAlike("scrolled to row " + std::to_string(row) + " with hint " + std::to_string(hint));
    }
  }

  // A click on a row, and one below the last.
  for (const QPoint point : {QPoint(20, 40), QPoint(20, 8), QPoint(20, 165)}) {
    QTest::mouseClick(ours.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseClick(qts.viewport(), Qt::LeftButton, {}, point);
    expectAlike("clicked at " + std::to_string(point.y()));
  }
  expectAlikeWithFocus("after the clicks");

  // The rows change: fewer, then none, then more again.
  for (const int count : {2, 0, rows}) {
    model->setStringList(names(count, !GetParam().fixedHeight));
    expectAlike("the model now with " + std::to_string(count) + " rows");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, SideBySide,
    ::testing::Values(ViewCase{"Empty", 0, true, QAbstractItemView::ScrollPerItem},
                      ViewCase{"Fits", 3, true, QAbstractItemView::ScrollPerItem},
                      ViewCase{"Scrolls", 40, true, QAbstractItemView::ScrollPerItem},
                      ViewCase{"Thousand", 1000, true, QAbstractItemView::ScrollPerItem},
                      ViewCase{"ScrollsPerPixel", 40, true, QAbstractItemView::ScrollPerPixel},
                      ViewCase{"WideText", 40, false, QAbstractItemView::ScrollPerItem},
                      ViewCase{"WideTextPerPixel", 40, false, QAbstractItemView::ScrollPerPixel}),
    [](const ::testing::TestParamInfo<ViewCase>& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace tallyrix::platform
