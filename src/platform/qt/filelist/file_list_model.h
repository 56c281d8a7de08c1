// SPDX-License-Identifier: MIT
// The file list as a Qt item model: one row per file, its name and its picture, made on
// demand for the rows a view shows, so that a million files cost no item objects.
#pragma once

#include <QAbstractListModel>
#include <QIcon>

#include "platform/filelist/file_list.h"

namespace tallyrix::platform {

class FileListModel final : public QAbstractListModel, private FileListObserver {
  Q_OBJECT

 public:
  explicit FileListModel(FileList& list, QObject* parent = nullptr);
  ~FileListModel() override;

  // As Qt's own, without the two virtual calls that Qt's makes for every index.
  QModelIndex index(int row, int column = 0,
                    const QModelIndex& parent = QModelIndex()) const override {
    if (row < 0 || row >= rows_ || column != 0 || parent.isValid()) return {};
    return createIndex(row, column);
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                        Qt::MatchFlags flags) const override;

  // Whether the name ends in ".exe", ".com", ".bat" or ".pif", in any letter case.
  static bool isProgramName(std::string_view name);

  static constexpr int itemHeight = 16;

 signals:
  // Emitted once, after the calls that moved the list's selection, not once per move.
  void listSelectionMoved();

 private:
  void itemsAboutToChange() override;
  void itemsChanged() override;
  void selectionChanged() override;

  FileList& list_;
  int rows_ = 0;
  bool selectionNoticePending_ = false;
  QIcon programIcon_;
  QIcon fileIcon_;
};

}  // namespace tallyrix::platform
