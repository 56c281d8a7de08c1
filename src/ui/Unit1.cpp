#include "ui/Unit1.h"

#include <QLabel>
#include <QMessageBox>
#include <QToolButton>

#include "platform/qt/chart/chart.h"
#include "platform/qt/common/qt_text.h"
#include "platform/qt/common/standard_error_box.h"
#include "platform/qt/common/strip_colour.h"
#include "platform/qt/filelist/file_list_box.h"
#include "platform/qt/tree/shell_tree_view.h"
#include "stats/extension_tally.h"
#include "stats/folder_statistics.h"
#include "ui/about_text.h"
#include "ui/program_version.h"

namespace tallyrix::ui {

TForm1* Form1 = nullptr;

namespace {

QFont windowFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  return font;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  Form1 = this;
  buildLayout();
  connectEvents();
  ShellTreeView1->createRoot();  // raises the first change: the first refresh
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::buildLayout() {
  setWindowTitle(platform::qStringFromUtf8(programTitle));
  move(192, 108);
  setFixedSize(592, 531);  // a single fixed border: no resizing, no maximising
  QPalette background = palette();
  background.setColor(QPalette::Window, background.color(QPalette::Button));
  setPalette(background);
  setAutoFillBackground(true);
  setFont(windowFont());

  Panel1 = new QWidget(this);
  Panel1->setGeometry(0, 20, 592, 169);
  FileListBox1 = new TFileListBox(Panel1);
  FileListBox1->setGeometry(340, 0, 252, 169);
  ShellTreeView1 = new TShellTreeView(Panel1);
  ShellTreeView1->setGeometry(0, 0, 337, 169);

  Panel2 = new QWidget(this);
  Panel2->setGeometry(0, 190, 592, 341);
  Chart1 = new TChart(Panel2);
  Chart1->setGeometry(0, 0, 592, 341);
  Series1 = &Chart1->series();

  Label1 = new QLabel(QStringLiteral("Выберите необходимую папку из списка:"), this);
  Label1->move(3, 4);
  Label1->adjustSize();
  Label2 = new QLabel(QStringLiteral("Список файлов:"), this);
  Label2->move(342, 4);
  Label2->adjustSize();

  Labeldir = new QLabel(Chart1);
  Labeldir->setGeometry(1, 1, 590, 21);
  Labeldir->setTextFormat(Qt::PlainText);  // a folder name is never markup
  Labeldir->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Labeldir->setWordWrap(true);
  QPalette strip = Labeldir->palette();
  strip.setColor(QPalette::Window, platform::summaryStripYellow);
  Labeldir->setPalette(strip);
  Labeldir->setAutoFillBackground(true);
  summaryStrip_ = std::make_unique<LabelText>(*Labeldir);

  btnAbout = new QToolButton(Chart1);
  btnAbout->setGeometry(512, 312, 79, 25);
  btnAbout->setAutoRaise(true);  // flat
  btnAbout->setText(QStringLiteral("О программе"));
  btnAbout->setFont(windowFont());
  QPalette blueText = btnAbout->palette();
  blueText.setColor(QPalette::ButtonText, Qt::blue);
  btnAbout->setPalette(blueText);
  btnAbout->setFocusPolicy(Qt::NoFocus);  // a speed button never takes the focus

  // The file list first, then the tree; the chart takes no focus.
  Chart1->setFocusPolicy(Qt::NoFocus);
  setTabOrder(FileListBox1, ShellTreeView1);
  FileListBox1->setFocus();
}

void TForm1::connectEvents() {
  connect(ShellTreeView1, &TShellTreeView::change, this,
          [this] { platform::runShowingErrors(this, [this] { ShellTreeView1Change(); }); });
  connect(btnAbout, &QToolButton::clicked, this,
          [this] { platform::runShowingErrors(this, [this] { btnAboutClick(); }); });
  // A refresh raised by a change on disk reads the folder again.
  ShellTreeView1->setContentsChangedHandler(
      [this] { FileListBox1->fileList().markContentsStale(); });
}

void TForm1::ShellTreeView1Change() {
  FileListBox1->applyPath(ShellTreeView1->selectedFolderPath());
  Form1->getfileext();
  Form1->drawgraph();
}

void TForm1::getfileext() { stats::getfileext(*FileListBox1, stats::programTally()); }

void TForm1::drawgraph() {
  stats::drawgraph(stats::programTally(), *FileListBox1, *summaryStrip_, *Series1);
}

void TForm1::btnAboutClick() {
  QMessageBox box(QMessageBox::Information, platform::qStringFromUtf8(aboutCaption),
                  platform::qStringFromUtf8(aboutText()), QMessageBox::Ok, this);
  box.exec();
}

}  // namespace tallyrix::ui
