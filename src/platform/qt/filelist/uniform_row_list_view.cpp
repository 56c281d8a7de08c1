// SPDX-License-Identifier: MIT
#include "platform/qt/filelist/uniform_row_list_view.h"

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QHoverEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QStylePainter>
#include <algorithm>

namespace tallyrix::platform {

UniformRowListView::UniformRowListView(QWidget* parent) : QListView(parent) {
  setUniformItemSizes(true);
}

void UniformRowListView::layOutIfPending() const {
  const_cast<UniformRowListView*>(this)->executeDelayedItemsLayout();
}

QModelIndex UniformRowListView::indexOfRow(int row) const {
  return model() == nullptr ? QModelIndex() : model()->index(row, modelColumn(), rootIndex());
}

// Where QListView lays out every row, this measures one: the last, which QListView also
// takes as the size of all where they are uniform.
void UniformRowListView::doItemsLayout() {
  const State before = state();
  setState(ExpandingState);  // the scroll bars' coming and going must not lay out again
  laidOutRows_ = 0;
  rowHeight_ = 0;
  itemWidth_ = 0;
  if (model() != nullptr && model()->columnCount(rootIndex()) > 0) {
    const int rows = model()->rowCount(rootIndex());
    if (rows > 0) {
      QStyleOptionViewItem option;
      initViewItemOption(&option);
      const QModelIndex sample = indexOfRow(rows - 1);
      if (const QAbstractItemDelegate* delegate = itemDelegateForIndex(sample)) {
        const QSize hint = delegate->sizeHint(option, sample);
        rowHeight_ = hint.height();
        itemWidth_ = hint.width();
      }
      laidOutRows_ = rows;
    }
  }
  QAbstractItemView::doItemsLayout();
  setState(before);
}

void UniformRowListView::reset() {
  laidOutRows_ = 0;
  QListView::reset();
}

void UniformRowListView::setRootIndex(const QModelIndex& index) {
  laidOutRows_ = 0;
  QListView::setRootIndex(index);
}

void UniformRowListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  laidOutRows_ = 0;
  QListView::rowsInserted(parent, start, end);
}

void UniformRowListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  laidOutRows_ = 0;
  QListView::rowsAboutToBeRemoved(parent, start, end);
}

QRect UniformRowListView::rowRect(int row) const {
  return {0, row * rowHeight_, std::max(contentsWidth(), viewport()->width()), rowHeight_};
}

UniformRowListView::RowSpan UniformRowListView::rowsMeeting(const QRect& area) const {
  const int rows = rowCount();
  // The one column starts at x 0 and has no end; its rows end at the contents' height.
  if (rows <= 0 || area.right() < 0 || contentsHeight() < area.top()) return {};
  RowSpan span;
  if (rowHeight_ <= 0) {
    span.first = area.top() < 0 ? 0 : rows - 1;
  } else {
    span.first = area.top() < 0 ? 0 : std::min(rows - 1, area.top() / rowHeight_);
  }
  if (span.first * rowHeight_ > area.bottom()) return {};
  span.last = rowHeight_ <= 0 ? rows - 1 : std::min(rows - 1, area.bottom() / rowHeight_);
  return span;
}

int UniformRowListView::nearestRow(const RowSpan& span, int row) {
  return std::clamp(row, span.first, span.last);
}

QRect UniformRowListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
      index.column() != modelColumn())
    return {};
  layOutIfPending();
  if (index.row() >= rowCount()) return {};
  const QRect rect = rowRect(index.row());
  if (!rect.isValid()) return rect;
  return rect.translated(-horizontalOffset(), -verticalOffset());
}

QModelIndex UniformRowListView::indexAt(const QPoint& point) const {
  layOutIfPending();
  const RowSpan span =
      rowsMeeting(QRect(point.x() + horizontalOffset(), point.y() + verticalOffset(), 1, 1));
  if (span.first > span.last) return {};
  const QModelIndex index = indexOfRow(span.last);
  return index.isValid() && visualRect(index).contains(point) ? index : QModelIndex();
}

int UniformRowListView::horizontalOffset() const {
  const QScrollBar* bar = horizontalScrollBar();
  return isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
}

int UniformRowListView::verticalOffset() const {
  const int value = verticalScrollBar()->value();
  if (!scrollsPerItem() || rowCount() <= 0) return value;
  return value > rowCount() ? 0 : value * rowHeight_;
}

void UniformRowListView::scrollContentsBy(int dx, int dy) {
  // QListView's own finds nothing laid out and scrolls nothing, but it also stops the
  // scroll to a clicked row that the user's own scrolling overrides.
  QListView::scrollContentsBy(0, 0);
  if (rowCount() <= 0) return;
  if (scrollsPerItem() && dy != 0) {
    const int value = std::clamp(verticalScrollBar()->value(), 0, rowCount());
    dy = (std::clamp(value + dy, 0, rowCount()) - value) * rowHeight_;
  }
  scrollDirtyRegion(isRightToLeft() ? -dx : dx, dy);
  viewport()->scroll(isRightToLeft() ? -dx : dx, dy);
}

void UniformRowListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (index.parent() != rootIndex() || index.column() != modelColumn()) return;
  const QRect rect = visualRect(index);
  if (!rect.isValid()) return;
  const QRect area = viewport()->rect();
  if (hint == EnsureVisible && area.contains(rect)) {
    viewport()->update(rect);
    return;
  }
  const bool above = hint == EnsureVisible && rect.top() < area.top();
  const bool below = hint == EnsureVisible && rect.bottom() > area.bottom();
  if (above) hint = PositionAtTop;
  if (below && !above) hint = PositionAtBottom;
  QScrollBar* bar = verticalScrollBar();
  if (!scrollsPerItem()) {
    int value = bar->value();
    if (hint == PositionAtTop) {
      value += rect.top();
    } else if (hint == PositionAtBottom) {
      value += std::min(rect.top(), rect.bottom() - area.height() + 1);
    } else if (hint == PositionAtCenter) {
      value += rect.top() - (area.height() - rect.height()) / 2;
    }
    bar->setValue(value);
    return;
  }
  const int value = rowCount() <= 0 ? 0 : std::clamp(bar->value(), 0, rowCount());
  if (hint == EnsureVisible) {
    bar->setValue(value);
    return;
  }
  // How many rows up to this one fit in the viewport.
  const int row = index.row();
  int top = row;
  while (top > 0 && (row - top + 1) * rowHeight_ + rect.height() <= area.height()) --top;
  const int fitting = row - top + 1;
  switch (hint) {
    case PositionAtTop:
      bar->setValue(row);
      break;
    case PositionAtBottom:
      bar->setValue(row - fitting + 1);
      break;
    case PositionAtCenter:
      bar->setValue(row - fitting / 2);
      break;
    default:
      bar->setValue(value);
      break;
  }
}

QModelIndex UniformRowListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (model() == nullptr) return {};
  const int modelRows = model()->rowCount(rootIndex());
  auto enabled = [this](int row) {
    return (model()->flags(indexOfRow(row)) & Qt::ItemIsEnabled) != 0;
  };
  const QModelIndex current = currentIndex();
  if (!current.isValid()) {
    for (int row = 0; row < modelRows; ++row)
      if (enabled(row)) return indexOfRow(row);
    return {};
  }
  if (action == MoveUp || action == MovePrevious) {
    for (int row = current.row() - 1; row >= 0; --row)
      if (enabled(row)) return indexOfRow(row);
    return current;
  }
  if (action == MoveDown || action == MoveNext) {
    for (int row = current.row() + 1; row < modelRows; ++row)
      if (enabled(row)) return indexOfRow(row);
    return current;
  }

  layOutIfPending();
  if (current.row() >= rowCount()) return indexOfRow(0);
  const QRect initial = rowRect(current.row());
  if (initial.isEmpty()) return indexOfRow(0);
  QRect rect = initial;
  const int height = viewport()->height();
  switch (action) {
    case MoveLeft:
    case MoveRight:
      // Every row is as wide as the view: there is nothing beside it.
      return current;
    case MoveHome:
      return indexOfRow(0);
    case MoveEnd:
      return indexOfRow(rowCount() - 1);
    case MovePageUp: {
      if (rect.height() >= height) return moveCursor(MoveUp, modifiers);
      // From a viewport's height above, down to the first row that keeps the current row's
      // bottom within a viewport's height of its top.
      rect.moveTop(rect.top() - height + 1);
      if (rect.top() < rect.height()) {
        rect.setTop(0);
        rect.setBottom(1);
      }
      RowSpan span;
      int found = current.row();
      while (span.first > span.last ||
             rowRect(found).top() <= initial.bottom() - viewport()->rect().height() ||
             rect.top() <= 0) {
        rect.translate(0, 1);
        if (rect.bottom() <= 0) return current;
        span = rowsMeeting(rect);
        if (span.first <= span.last) found = nearestRow(span, current.row());
      }
      return indexOfRow(found);
    }
    case MovePageDown: {
      if (rect.height() >= height) return moveCursor(MoveDown, modifiers);
      const int contents = contentsHeight();
      rect.moveTop(rect.top() + height - 1);
      if (rect.bottom() > contents - rect.height()) {
        rect.setTop(contents - 1);
        rect.setBottom(contents);
      }
      RowSpan span;
      int found = current.row();
      while (span.first > span.last ||
             rowRect(found).bottom() >= viewport()->rect().height() + initial.top() ||
             rect.bottom() > contents) {
        rect.translate(0, -1);
        if (rect.top() >= contents) return current;
        span = rowsMeeting(rect);
        if (span.first <= span.last) found = nearestRow(span, current.row());
      }
      return indexOfRow(found);
    }
    default:
      return current;
  }
}

void UniformRowListView::setSelection(const QRect& rect,
                                      QItemSelectionModel::SelectionFlags command) {
  if (selectionModel() == nullptr) return;
  layOutIfPending();
  const QPoint offset(horizontalOffset(), verticalOffset());
  auto lastRowAt = [&](QPoint point) {
    const RowSpan span = rowsMeeting(QRect(point + offset, QSize(1, 1)));
    return span.first > span.last ? -1 : span.last;
  };
  auto enabled = [this](int row) {
    return (model()->flags(indexOfRow(row)) & Qt::ItemIsEnabled) != 0;
  };
  QItemSelection selection;
  if (rect.width() == 1 && rect.height() == 1) {
    // A click selects the row under it.
    const int row = lastRowAt(rect.topLeft());
    if (row >= 0 && enabled(row)) selection.select(indexOfRow(row), indexOfRow(row));
  } else if (state() == DragSelectingState) {
    // A rubber band selects every row it meets.
    const RowSpan span = rowsMeeting(rect.translated(offset));
    if (span.first <= span.last) selection.select(indexOfRow(span.first), indexOfRow(span.last));
  } else {
    // Keys and clicks with a modifier select from one corner's row to the other's.
    const int first = lastRowAt(rect.topLeft());
    const int last = lastRowAt(rect.bottomRight());
    if (first >= 0 && last >= 0 && enabled(first) && enabled(last))
      selection.select(indexOfRow(std::min(first, last)), indexOfRow(std::max(first, last)));
  }
  selectionModel()->select(selection, command);
}

QRegion UniformRowListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const QRect area = viewport()->rect();
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid() || range.topLeft().parent() != rootIndex()) continue;
    const QRect rect(visualRect(indexOfRow(range.top())).topLeft(),
                     visualRect(indexOfRow(range.bottom())).bottomRight());
    if (area.intersects(rect)) region += rect;
  }
  return region;
}

void UniformRowListView::updateGeometries() {
  QScrollBar* across = horizontalScrollBar();
  QScrollBar* down = verticalScrollBar();
  if (geometry().isEmpty() || rowCount() <= 0) {
    across->setRange(0, 0);
    down->setRange(0, 0);
  } else {
    const QSize contents(contentsWidth(), contentsHeight());
    const bool bothAsNeeded = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                              horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    const QSize room = contentsRect().marginsRemoved(viewportMargins()).size();
    // The contents' width in pixels; where both bars come and go as needed, a bar that is
    // not needed gets no range, so that the two cannot make room for each other forever.
    across->setSingleStep(itemWidth_);
    across->setPageStep(viewport()->width());
    const bool acrossWanted =
        contents.width() >
        (contents.height() > room.height() ? room.width() - down->width() : room.width());
    if (bothAsNeeded && !acrossWanted) {
      across->setRange(0, 0);
    } else {
      across->setRange(0, contents.width() - viewport()->width());
    }
    if (scrollsPerItem()) {
      // A step per row; a page is as many rows as fit whole.
      const int rows = rowCount();
      int pageSteps = rows + 1;
      if (contents.height() > viewport()->height())
        pageSteps = rowHeight_ > 0 ? viewport()->height() / rowHeight_ : 0;
      down->setSingleStep(1);
      down->setPageStep(pageSteps);
      down->setRange(0, rows - pageSteps);
    } else {
      down->setSingleStep(rowHeight_);
      down->setPageStep(viewport()->height());
      const bool downWanted =
          contents.height() >
          (contents.width() > room.width() ? room.height() - across->height() : room.height());
      if (bothAsNeeded && !downWanted) {
        down->setRange(0, 0);
      } else {
        down->setRange(0, contents.height() - viewport()->height());
      }
    }
  }
  QAbstractItemView::updateGeometries();
  if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) across->setRange(0, 0);
}

// The rows in the exposed part, each as QListView draws it.
void UniformRowListView::paintEvent(QPaintEvent* event) {
  if (itemDelegate() == nullptr) return;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  QStylePainter painter(viewport());
  const RowSpan span = rowsMeeting(event->rect().translated(horizontalOffset(), verticalOffset()));
  const QModelIndex current = currentIndex();
  const QItemSelectionModel* selections = selectionModel();
  const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
  const QStyle::State state = option.state;
  const bool enabled = (state & QStyle::State_Enabled) != 0;
  const int widest = std::max(viewport()->width(), contentsWidth());
  for (int row = span.first; row <= span.last; ++row) {
    const QModelIndex index = indexOfRow(row);
    if (!index.isValid()) continue;
    option.rect = visualRect(index);
    option.rect.setWidth(std::min(widest, option.rect.width()));
    option.state = state;
    if (selections != nullptr && selections->isSelected(index))
      option.state |= QStyle::State_Selected;
    if (enabled) {
      QPalette::ColorGroup group = QPalette::Normal;
      if ((model()->flags(index) & Qt::ItemIsEnabled) == 0) {
        option.state &= ~QStyle::State_Enabled;
        group = QPalette::Disabled;
      }
      option.palette.setCurrentColorGroup(group);
    }
    if (focus && current == index) {
      option.state |= QStyle::State_HasFocus;
      if (this->state() == EditingState) option.state |= QStyle::State_Editing;
    }
    option.state.setFlag(QStyle::State_MouseOver, index == hover_);
    if (alternatingRowColors()) {
      option.features.setFlag(QStyleOptionViewItem::Alternate, (row & 1) != 0);
      const QStyle::State full = option.state;
      option.state &= ~QStyle::State_Selected;
      painter.drawPrimitive(QStyle::PE_PanelItemViewRow, option);
      option.state = full;
    }
    if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index))
      delegate->paint(&painter, option, index);
  }
}

// The row under the pointer, followed as the base view follows it for its own drawing.
bool UniformRowListView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
      hover_ = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
      break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
      hover_ = QPersistentModelIndex();
      break;
    default:
      break;
  }
  return QListView::viewportEvent(event);
}

// A screen reader hears of the current and the selected row by its place in the list.
void UniformRowListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (QAccessible::isActive() && current.isValid() && hasFocus()) {
    QAccessibleEvent focused(this, QAccessible::Focus);
    focused.setChild(current.row());
    QAccessible::updateAccessibility(&focused);
  }
  QAbstractItemView::currentChanged(current, previous);
}

void UniformRowListView::selectionChanged(const QItemSelection& selected,
                                          const QItemSelection& deselected) {
  if (QAccessible::isActive()) {
    if (const QModelIndex added = selected.indexes().value(0); added.isValid()) {
      QAccessibleEvent event(this, QAccessible::SelectionAdd);
      event.setChild(added.row());
      QAccessible::updateAccessibility(&event);
    }
    if (const QModelIndex removed = deselected.indexes().value(0); removed.isValid()) {
      QAccessibleEvent event(this, QAccessible::SelectionRemove);
      event.setChild(removed.row());
      QAccessible::updateAccessibility(&event);
    }
  }
  QAbstractItemView::selectionChanged(selected, deselected);
}

}  // namespace tallyrix::platform
