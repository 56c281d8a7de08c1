// SPDX-License-Identifier: MIT
// The file list control: the files of the folder it shows, one row each with a picture,
// a single selection, and the operations the folder statistics use.
#pragma once

#include "platform/filelist/file_list.h"
#include "platform/qt/filelist/file_list_model.h"
#include "platform/qt/filelist/uniform_row_list_view.h"

namespace tallyrix::platform {

class TFileListBox final : public UniformRowListView, public stats::FileListOperations {
  Q_OBJECT

 public:
  // Shows the process's current directory, sorted in the user's collation.
  explicit TFileListBox(QWidget* parent = nullptr);
  TFileListBox(Collation collation, QWidget* parent);
  ~TFileListBox() override;

  void applyPath(std::string_view path) override { list_.applyPath(path); }
  int itemCount() override { return list_.itemCount(); }
  void selectItem(int index) override { list_.selectItem(index); }
  std::string_view selectedFullPath() override { return list_.selectedFullPath(); }
  const std::string& currentFolder() override { return list_.currentFolder(); }

  FileList& fileList() { return list_; }

 private:
  void showListSelection();
  void takeViewSelection(const QModelIndex& current);

  FileList list_;
  FileListModel model_;
  bool showingListSelection_ = false;
};

}  // namespace tallyrix::platform
