// SPDX-License-Identifier: MIT
#include "platform/qt/filelist/file_list_model.h"

#include <QApplication>
#include <QPixmap>
#include <QSize>
#include <QStyle>
#include <QTimer>

#include "platform/qt/text/display_text.h"

namespace tallyrix::platform {

namespace {

bool endsWithIgnoringAsciiCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

// A program's picture where the icon theme has none: a window with its title bar, unlike
// the computer's and the plain file's pictures.
const char* const programPicture[] = {
    "16 16 5 1",        "  c None",         ". c #000000",      "b c #000080",
    "w c #FFFFFF",      "g c #808080",      "                ", "................",
    ".bbbbbbbbbbbbbb.", ".bbbbbbbbbwbwbw.", ".bbbbbbbbbbbbbb.", "................",
    ".wwwwwwwwwwwwww.", ".wggggggggwwwww.", ".wwwwwwwwwwwwww.", ".wgggggggggggww.",
    ".wwwwwwwwwwwwww.", ".wgggggwwwwwwww.", ".wwwwwwwwwwwwww.", ".wwwwwwwwwwwwww.",
    "................", "                ",
};

}  // namespace

FileListModel::FileListModel(FileList& list, QObject* parent)
    : QAbstractListModel(parent),
      list_(list),
      programIcon_(QIcon::fromTheme(QStringLiteral("application-x-executable"),
                                    QIcon(QPixmap(programPicture)))),
      fileIcon_(QIcon::fromTheme(QStringLiteral("text-x-generic"),
                                 QApplication::style()->standardIcon(QStyle::SP_FileIcon))) {
  list_.setObserver(this);
}

FileListModel::~FileListModel() { list_.setObserver(nullptr); }

bool FileListModel::isProgramName(std::string_view name) {
  for (const std::string_view ending : {".exe", ".com", ".bat", ".pif"}) {
    if (endsWithIgnoringAsciiCase(name, ending)) return true;
  }
  return false;
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  switch (role) {
    case Qt::DisplayRole:
      return displayedName(list_.itemName(index.row()));
    case searchedNameRole:
      return searchedName(list_.itemName(index.row()));
    case Qt::DecorationRole:
      return isProgramName(list_.itemName(index.row())) ? programIcon_ : fileIcon_;
    case Qt::SizeHintRole:
      return QSize(0, itemHeight);
    default:
      return {};
  }
}

// A search of the shown names (the keyboard's type-ahead) compares them as typed, not
// with the isolation drawn around them.
QModelIndexList FileListModel::match(const QModelIndex& start, int role, const QVariant& value,
                                     int hits, Qt::MatchFlags flags) const {
  return QAbstractListModel::match(start, role == Qt::DisplayRole ? searchedNameRole : role, value,
                                   hits, flags);
}

void FileListModel::itemsAboutToChange() { beginResetModel(); }

void FileListModel::itemsChanged() {
  rows_ = list_.heldItemCount();
  endResetModel();
  selectionChanged();
}

void FileListModel::selectionChanged() {
  if (selectionNoticePending_) return;
  QTimer::singleShot(0, this, [this] {
    selectionNoticePending_ = false;
    emit listSelectionMoved();
  });
  // Only once the notice is on its way: where memory runs out before, the next
  // selection tries again.
  selectionNoticePending_ = true;
}

}  // namespace tallyrix::platform
