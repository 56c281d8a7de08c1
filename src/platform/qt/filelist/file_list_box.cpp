// SPDX-License-Identifier: MIT
#include "platform/qt/filelist/file_list_box.h"

#include <QItemSelectionModel>

namespace tallyrix::platform {

TFileListBox::TFileListBox(QWidget* parent) : TFileListBox(Collation::forUserLocale(), parent) {}

TFileListBox::TFileListBox(Collation collation, QWidget* parent)
    : UniformRowListView(parent), list_(std::move(collation)), model_(list_) {
  setModel(&model_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(FileListModel::itemHeight - 1, FileListModel::itemHeight - 1));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTextElideMode(Qt::ElideNone);
  connect(&model_, &FileListModel::listSelectionMoved, this, &TFileListBox::showListSelection);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { takeViewSelection(current); });
}

// The model is a member: the view lets go of it before it goes.
TFileListBox::~TFileListBox() { setModel(nullptr); }

void TFileListBox::showListSelection() {
  // Reset on every way out: left set, it would make the list deaf to the user's clicks.
  struct Showing {
    bool& flag;
    explicit Showing(bool& f) : flag(f) { flag = true; }
    ~Showing() { flag = false; }
  } showing(showingListSelection_);
  const int selected = list_.selectedIndex();
  if (selected < 0) {
    selectionModel()->clear();
  } else {
    const QModelIndex index = model_.index(selected);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
  }
}

void TFileListBox::takeViewSelection(const QModelIndex& current) {
  if (showingListSelection_ || !current.isValid()) return;
  list_.selectItem(current.row());
}

}  // namespace tallyrix::platform
