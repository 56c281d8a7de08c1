// SPDX-License-Identifier: MIT
// The file list control on the offscreen platform: what its rows show, and how its
// selection follows the list's.
#include "platform/qt/filelist/file_list_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QListView>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include "platform/qt/filelist/file_list_model.h"
#include "tests/support/temp_folder.h"

namespace tallyrix::platform {
namespace {

// A name as a row shows it: isolated, U+2068 ... U+2069.
QString isolated(const QString& name) { return QChar(0x2068) + name + QChar(0x2069); }

TEST(FileListModel, KnowsProgramsByTheirEnding) {
  for (const char* name : {"setup.exe", "RUN.EXE", "command.com", "go.Bat", "old.PIF", ".exe"}) {
    EXPECT_TRUE(FileListModel::isProgramName(name)) << name;
  }
  for (const char* name : {"exe", "a.exe.txt", "a.ex", "a.batch", "readme", "a.exe "}) {
    EXPECT_FALSE(FileListModel::isProgramName(name)) << name;
  }
}

class FileListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 200; ++i) folder.makeFile("many/file" + std::to_string(1000 + i) + ".txt");
    folder.makeFile("many/zz.EXE");
    box.resize(252, 169);
    box.show();
  }

  testing::TempFolder folder;
  testing::CurrentDirectoryGuard back;
  TFileListBox box{Collation::forLocale("root"), nullptr};
};

TEST_F(FileListBoxTest, ShowsTheFolderWithOnePictureAndNamePerRow) {
  box.applyPath(folder / "many");
  ASSERT_EQ(box.model()->rowCount(), 201);
  const QModelIndex last = box.model()->index(200, 0);
  EXPECT_EQ(last.data().toString(), isolated(QStringLiteral("zz.EXE")));
  EXPECT_FALSE(last.data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_EQ(box.visualRect(box.model()->index(0, 0)).height(), 16);
  EXPECT_EQ(box.selectionMode(), QAbstractItemView::SingleSelection);
  box.keyboardSearch(QStringLiteral("zz"));  // typed as the name reads, without its isolation
  EXPECT_EQ(box.currentIndex().row(), 200);
}

TEST_F(FileListBoxTest, EveryRowIsOneLineAndSelectsByTheExactBytes) {
  for (const char* name : {"new\nline.txt", "tab\there.txt", "bad\xff.txt", "del\x7f.txt"}) {
    folder.makeFile(std::string("odd/") + name);
  }
  box.applyPath(folder / "odd");
  QStringList shown;
  for (int row = 0; row < box.model()->rowCount(); ++row) {
    shown << box.model()->index(row, 0).data().toString();
  }
  EXPECT_EQ(shown, (QStringList{isolated(u"bad\\xff.txt"_qs), isolated("del?.txt"),
                                isolated("new?line.txt"), isolated("tab?here.txt")}));
  box.selectItem(2);
  EXPECT_EQ(box.selectedFullPath(), folder / "odd/new\nline.txt");
}

TEST_F(FileListBoxTest, TheLastSelectedItemIsShownOnceTheWalkIsOver) {
  box.applyPath(folder / "many");
  for (int i = 0; i < box.itemCount(); ++i) box.selectItem(i);
  QSignalSpy moved(box.selectionModel(), &QItemSelectionModel::currentChanged);
  QCoreApplication::processEvents();
  EXPECT_EQ(moved.count(), 1);  // once for the whole walk
  EXPECT_EQ(box.currentIndex().row(), 200);
  EXPECT_TRUE(box.viewport()->rect().intersects(box.visualRect(box.currentIndex())));
}

TEST_F(FileListBoxTest, AClickSelectsTheItemForTheList) {
  box.applyPath(folder / "many");
  QCoreApplication::processEvents();
  const QRect second = box.visualRect(box.model()->index(1, 0));
  QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(box.fileList().selectedIndex(), 1);
  EXPECT_EQ(box.selectedFullPath(), folder / "many/file1001.txt");
}

// The picture of a program comes from the icon theme; where the theme has none, it is
// still a picture of its own, neither the computer's nor a plain file's.
TEST(FileListPictures, ProgramsShowTheThemesExecutablePictureOrTheirOwn) {
  testing::TempFolder t;
  for (const char* name : {"files/setup.EXE", "files/run.bat", "files/notes.txt"}) t.makeFile(name);
  t.makeFolder("theme/test/16x16/mimetypes");
  {
    QFile index(QString::fromStdString(t / "theme/test/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=test\nDirectories=16x16/mimetypes\n\n"
        "[16x16/mimetypes]\nSize=16\nType=Fixed\n");
  }
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(
      QString::fromStdString(t / "theme/test/16x16/mimetypes/application-x-executable.png")));

  const auto pictureOf = [&](const std::string& name) {
    TFileListBox box(Collation::forLocale("root"), nullptr);
    box.applyPath(t / "files");
    box.itemCount();  // reads the folder, as the tally does
    const QModelIndexList rows =
        box.model()->match(box.model()->index(0, 0), Qt::DisplayRole, QString::fromStdString(name));
    if (rows.size() != 1) ADD_FAILURE() << name << " is not listed once";
    const QIcon icon = rows.value(0).data(Qt::DecorationRole).value<QIcon>();
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  };
  const QStringList searchPaths = QIcon::themeSearchPaths();
  const QString themeName = QIcon::themeName();

  QIcon::setThemeSearchPaths({QString::fromStdString(t / "theme")});
  QIcon::setThemeName(QStringLiteral("test"));
  EXPECT_EQ(pictureOf("setup.EXE").pixelColor(8, 8), QColor(Qt::red));
  EXPECT_EQ(pictureOf("run.bat").pixelColor(8, 8), QColor(Qt::red));
  EXPECT_NE(pictureOf("notes.txt").pixelColor(8, 8), QColor(Qt::red));

  QIcon::setThemeName(QStringLiteral("none-such"));
  const QImage program = pictureOf("setup.EXE");
  const auto standard = [](QStyle::StandardPixmap which) {
    return QApplication::style()->standardIcon(which).pixmap(16, 16).toImage().convertToFormat(
        QImage::Format_ARGB32);
  };
  EXPECT_FALSE(program.isNull());
  EXPECT_NE(program, standard(QStyle::SP_ComputerIcon));
  EXPECT_NE(program, standard(QStyle::SP_FileIcon));
  EXPECT_NE(program, pictureOf("notes.txt"));

  QIcon::setThemeSearchPaths(searchPaths);
  QIcon::setThemeName(themeName);
}

}  // namespace
}  // namespace tallyrix::platform
