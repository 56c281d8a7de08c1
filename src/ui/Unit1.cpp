// SPDX-License-Identifier: MIT
#include "ui/Unit1.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>

#include "platform/qt/chart/chart.h"
#include "platform/qt/errors/standard_error_box.h"
#include "platform/qt/filelist/file_list_box.h"
#include "platform/qt/text/qt_text.h"
#include "platform/qt/text/strip_colour.h"
#include "platform/qt/tree/shell_tree_view.h"
#include "platform/text/utf8_lower_casing.h"
#include "stats/extension_tally.h"
#include "stats/folder_statistics.h"
#include "stats/tally_table.h"
#include "ui/about_text.h"
#include "ui/program_version.h"
#include "ui/window_colours.h"
#include "ui/window_placement.h"

namespace tallyrix::ui {

TForm1* Form1 = nullptr;

namespace {

QFont windowFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  return font;
}

// A screen reader meets the window as a frame, as it meets any application's main
// window, not as a filler of some other window.
QAccessibleInterface* mainWindowAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(TForm1::staticMetaObject.className())) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

// Where the window opens: where it was designed to, unless part of it would then lie
// off the screen (a small screen, or a large scale factor).
QPoint openingPlace(QSize size) {
  const QPoint designed(192, 108);
  const QScreen* screen = QGuiApplication::screenAt(designed);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return designed;
  return placementInside(designed, size, screen->availableGeometry());
}

// The tally on the clipboard, as a table that pastes into a spreadsheet.
void copyTally() {
  const std::string table =
      stats::tallyAsTsv(stats::programTally(), Form1->FileListBox1->itemCount());
  QGuiApplication::clipboard()->setText(platform::qStringFromUtf8(table));
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  Form1 = this;
  static const bool frameFactoryInstalled = [] {
    QAccessible::installFactory(mainWindowAccessible);
    return true;
  }();
  (void)frameFactoryInstalled;
  buildLayout();
  connectEvents();
  ShellTreeView1->createRoot();  // raises the first change: the first refresh
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::buildLayout() {
  setWindowTitle(platform::qStringFromUtf8(programTitle));
  setFixedSize(592, 531);  // a single fixed border: no resizing, no maximising
  move(openingPlace(size()));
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
  // The view without the keyboard shows its selection in a paler colour.
  for (QWidget* view :
       {static_cast<QWidget*>(FileListBox1), static_cast<QWidget*>(ShellTreeView1)}) {
    view->setPalette(withInactiveSelection(view->palette()));
  }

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
  // Each label names its view, for a screen reader as on screen.
  Label1->setBuddy(ShellTreeView1);
  ShellTreeView1->setAccessibleName(Label1->text());
  Label2->setBuddy(FileListBox1);
  FileListBox1->setAccessibleName(Label2->text());

  auto* strip = new SummaryStrip(Chart1);
  Labeldir = strip;
  Labeldir->setGeometry(1, 1, 590, 21);
  Labeldir->setTextFormat(Qt::PlainText);  // a folder name is never markup
  Labeldir->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Labeldir->setWordWrap(true);
  // Black on the light yellow whatever the palette: a dark theme's light text would not
  // show on it.
  QPalette stripColours = Labeldir->palette();
  stripColours.setColor(QPalette::Window, platform::summaryStripYellow);
  stripColours.setColor(QPalette::WindowText, Qt::black);
  Labeldir->setPalette(stripColours);
  Labeldir->setAutoFillBackground(true);
  summaryStrip_ = std::make_unique<LabelText>(*strip);

  btnAbout = new QToolButton(Chart1);
  btnAbout->setGeometry(512, 312, 79, 25);
  btnAbout->setAutoRaise(true);  // flat
  btnAbout->setText(QStringLiteral("О программе"));
  btnAbout->setFont(windowFont());
  // Blue where blue can be read on the chart's background; on a dark one, the palette's
  // link colour or a lighter blue.
  QPalette blueText = btnAbout->palette();
  blueText.setColor(QPalette::ButtonText, readableOn(Chart1->palette().color(QPalette::Button),
                                                     Qt::blue, blueText.color(QPalette::Link)));
  btnAbout->setPalette(blueText);
  btnAbout->setFocusPolicy(Qt::NoFocus);  // a speed button never takes the focus
  // The button takes no focus, so the keyboard reaches it by F1, as help on most desktops.
  auto* aboutKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
  aboutKey->setContext(Qt::WindowShortcut);
  connect(aboutKey, &QShortcut::activated, btnAbout, &QToolButton::click);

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
  // Ctrl+C in either view, unless the tree is editing a name (the editor has the keyboard
  // then, and copies its own text).
  for (QWidget* view :
       {static_cast<QWidget*>(FileListBox1), static_cast<QWidget*>(ShellTreeView1)}) {
    auto* copy = new QShortcut(QKeySequence::Copy, view, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this,
            [this] { platform::runShowingErrors(this, copyTally); });
  }
  // The tree prepares each folder it selects for the list, off the window's thread.
  ShellTreeView1->setFileList(&FileListBox1->fileList());
}

namespace {

// The refresh's steps as the window's own: its list takes the tree's path, then Form1
// counts and draws.
class WindowRefreshSteps final : public stats::RefreshSteps {
 public:
  explicit WindowRefreshSteps(TForm1& window) : window_(window) {}
  void applyPath() override {
    window_.FileListBox1->applyPath(window_.ShellTreeView1->selectedFolderPath());
  }
  void getfileext() override { Form1->getfileext(); }
  void drawgraph() override { Form1->drawgraph(); }

 private:
  TForm1& window_;
};

}  // namespace

void TForm1::ShellTreeView1Change() {
  WindowRefreshSteps steps(*this);
  stats::refreshFolder(steps);
}

void TForm1::getfileext() {
  stats::getfileext(*FileListBox1, stats::programTally(), platform::utf8LowerCasing());
}

void TForm1::drawgraph() {
  stats::drawgraph(stats::programTally(), *FileListBox1, *summaryStrip_, *Series1);
}

void TForm1::btnAboutClick() {
  QMessageBox box(QMessageBox::Information, platform::qStringFromUtf8(aboutCaption),
                  platform::qStringFromUtf8(aboutText()), QMessageBox::Ok, this);
  {
    // Qt appends " — " and the application's title to the caption of every native window
    // whose caption does not already end with it; the About box's caption stands alone.
    // The title is put back as soon as the box's native window has its caption, before
    // any other window can be made.
    const QString applicationTitle = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QString());
    box.winId();
    QGuiApplication::setApplicationDisplayName(applicationTitle);
  }
  box.exec();
}

}  // namespace tallyrix::ui
