// SPDX-License-Identifier: MIT
// A list view whose rows all have the height of the first: it places them by arithmetic.
// QListView walks every row of the model after each change of it, even with uniform item
// sizes, which for a million files costs the window a tenth of a second per folder shown;
// this view draws, scrolls, hit-tests and moves the cursor exactly as QListView does in its
// list mode (top to bottom, no wrapping, no spacing, no grid) without that walk.
// It hides no rows: setRowHidden is not for it.
#pragma once

#include <QListView>
#include <QPersistentModelIndex>

namespace tallyrix::platform {

class UniformRowListView : public QListView {
  Q_OBJECT

 public:
  explicit UniformRowListView(QWidget* parent = nullptr);

  QRect visualRect(const QModelIndex& index) const override;
  QModelIndex indexAt(const QPoint& point) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  void doItemsLayout() override;
  void reset() override;
  void setRootIndex(const QModelIndex& index) override;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  void scrollContentsBy(int dx, int dy) override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  void paintEvent(QPaintEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

 private:
  // The rows from first to last (inclusive) that a rectangle in contents coordinates
  // meets, as QListView finds them; first > last where it meets none.
  struct RowSpan {
    int first = 0;
    int last = -1;
  };
  RowSpan rowsMeeting(const QRect& area) const;
  // The row of a span nearest to a row, the first of equals: QListView's closest index.
  static int nearestRow(const RowSpan& span, int row);

  // The rows as last laid out: none between a change of the model and the next layout.
  int rowCount() const { return laidOutRows_; }
  // A row's place in contents coordinates: as wide as the view, at its row's height.
  QRect rowRect(int row) const;
  int contentsWidth() const { return itemWidth_; }
  int contentsHeight() const { return rowCount() * rowHeight_; }
  QModelIndex indexOfRow(int row) const;
  void layOutIfPending() const;
  bool scrollsPerItem() const { return verticalScrollMode() == ScrollPerItem; }

  int laidOutRows_ = 0;
  int rowHeight_ = 0;
  int itemWidth_ = 0;  // the first row's width hint: the contents' width
  QPersistentModelIndex hover_;
};

}  // namespace tallyrix::platform
