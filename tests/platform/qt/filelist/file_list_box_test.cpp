// The file list control on the offscreen platform: what its rows show, and how its
// selection follows the list's.
#include "platform/qt/filelist/file_list_box.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include "platform/qt/filelist/file_list_model.h"
#include "tests/support/temp_folder.h"

namespace tallyrix::platform {
namespace {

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
  EXPECT_EQ(last.data().toString(), QStringLiteral("zz.EXE"));
  EXPECT_FALSE(last.data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_EQ(box.visualRect(box.model()->index(0, 0)).height(), 16);
  EXPECT_EQ(box.selectionMode(), QAbstractItemView::SingleSelection);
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
  EXPECT_EQ(shown, (QStringList{u"bad\ufffd.txt"_qs, "del?.txt", "new?line.txt", "tab?here.txt"}));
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

}  // namespace
}  // namespace tallyrix::platform
