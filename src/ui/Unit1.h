// SPDX-License-Identifier: MIT
// The main window: the folder tree and the file list side by side, and below them the
// chart with its summary strip and the About button. Its one handler of its own runs the
// folder refresh on every change of the tree's selected folder.
#pragma once

#include <QWidget>
#include <memory>

#include "ui/label_text.h"

class QLabel;
class QToolButton;

namespace tallyrix::platform {
class TChart;
class TFileListBox;
class TPieSeries;
class TShellTreeView;
}  // namespace tallyrix::platform

namespace tallyrix::ui {

using platform::TChart;
using platform::TFileListBox;
using platform::TPieSeries;
using platform::TShellTreeView;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  QWidget* Panel1;
  TFileListBox* FileListBox1;
  TShellTreeView* ShellTreeView1;
  QWidget* Panel2;
  TChart* Chart1;
  TPieSeries* Series1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Labeldir;
  QToolButton* btnAbout;

  void ShellTreeView1Change();
  void getfileext();
  void drawgraph();
  void btnAboutClick();

  // Builds the window from its layout; the tree's first selection already runs one
  // refresh, on the working directory. Sets `Form1` first, since that refresh uses it.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

 private:
  void buildLayout();
  void connectEvents();

  std::unique_ptr<LabelText> summaryStrip_;
};

// The program's one window.
extern TForm1* Form1;

}  // namespace tallyrix::ui
