// SPDX-License-Identifier: MIT
// tallyrix-report on listings it did not walk: NUL-separated paths as find -print0 writes
// them, tallied as the census of the same tree, and an S3 Inventory made here after the
// format's public description (a manifest.json and gzip-compressed CSV data files).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace tallyrix {
namespace {

const std::string program = TALLYRIX_REPORT_PROGRAM;

testing::ProcessResult report(const std::string& folder, const std::vector<std::string>& args) {
  return testing::runProgram(program, args, folder, false, {{"LC_ALL", "C.UTF-8"}});
}

// The shell command run in `folder`, with the report as "$0".
testing::ProcessResult shell(const std::string& folder, const std::string& command) {
  return testing::runProgram("/bin/sh", {"-c", command, program}, folder, false,
                             {{"LC_ALL", "C.UTF-8"}});
}

using testing::writeFile;

// A record's figures, without the path and folder a listing names differently.
std::string figuresOf(const std::string& json) { return json.substr(json.find(",\"files\":")); }

TEST(FilesFromTool, TalliesFindsListingAsTheCensusCountsTheTree) {
  testing::TempFolder t;
  writeFile(t / "tree/a.TXT", "aaaa");
  writeFile(t / "tree/docs/b.txt", "bb");
  writeFile(t / "tree/docs/deep/c.Doc", std::string(5000, 'c'));
  writeFile(t / "tree/.hidden", "h");
  writeFile(t / "tree/nl.x\ny", "nl");
  writeFile(t / "tree/odd.\xff\\", "odd");
  writeFile(t / "tree/noext", "");
  // One file by three names in two folders: sized once, under the least key.
  ASSERT_EQ(link((t / "tree/docs/deep/c.Doc").c_str(), (t / "tree/c.zip").c_str()), 0);
  ASSERT_EQ(link((t / "tree/docs/deep/c.Doc").c_str(), (t / "tree/docs/c.bin").c_str()), 0);
  t.makeLink("tree/to-docs.lnk", "docs");
  t.makeLink("tree/nowhere", "missing");
  t.makeFifo("tree/pipe.fifo");

  for (const std::string sizes : {"", " --sizes"}) {
    SCOPED_TRACE(sizes);
    const auto census = shell(t.path(), "\"$0\" -r --format=json" + sizes + " tree");
    const auto listed = shell(t.path(),
                              "find tree ! -type d -print0 | \"$0\" --files0-from=-"
                              " --format=json" +
                                  sizes);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    ASSERT_EQ(census.exitCode, 0);
    EXPECT_EQ(figuresOf(listed.out), figuresOf(census.out));
    EXPECT_TRUE(listed.out.starts_with("{\"schema_version\":1,\"path\":\"-\",\"folder\":\"-\","))
        << listed.out;
  }
}

// A listing of many batches, looked up on several threads, files linked across batches
// under other keys: each is sized once, under its least key, as the census sizes it.
TEST(FilesFromTool, ALongListingLookedUpOnManyThreadsSizesEachFileOnce) {
  testing::TempFolder t;
  static const char* const extensions[] = {"txt", "JPG", "tar.gz", "", "md", "c", "zip"};
  for (int folder = 0; folder < 40; ++folder) {
    const std::string name = "tree/folder-with-a-long-name-" + std::to_string(folder);
    for (int i = 0; i < 150; ++i) {
      writeFile(t / (name + "/file-" + std::to_string(i) + "." + extensions[(i + folder) % 7]),
                std::string(static_cast<std::size_t>(i % 13), 'x'));
    }
  }
  for (int folder = 0; folder < 40; ++folder) {
    for (int i = 0; i < 150; i += 10) {
      const std::string from =
          t / ("tree/folder-with-a-long-name-" + std::to_string(folder) + "/file-" +
               std::to_string(i) + "." + extensions[(i + folder) % 7]);
      const std::string to =
          t / ("tree/folder-with-a-long-name-" + std::to_string(39 - folder) + "/linked-" +
               std::to_string(folder) + "-" + std::to_string(i) + ".AAA");
      ASSERT_EQ(link(from.c_str(), to.c_str()), 0) << to;
    }
  }
  const auto census = report(t.path(), {"-r", "--sizes", "--format=json", "tree"});
  const auto listed = shell(t.path(),
                            "find tree ! -type d -print0 | \"$0\" --files0-from=- "
                            "--sizes --format=json");
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  ASSERT_EQ(census.exitCode, 0);
  EXPECT_EQ(figuresOf(listed.out), figuresOf(census.out));
  EXPECT_NE(listed.out.find("\"files\":6600,"), std::string::npos) << listed.out;
}

TEST(FilesFromTool, ReadsAFileNamesPathsItCannotLookUpAndCountsTheLastWithoutItsNul) {
  testing::TempFolder t;
  writeFile(t / "a/x.txt", "xyz");
  writeFile(t / "b.TXT", "b");
  writeFile(t / "list", std::string("a/x.txt\0\0missing.doc\0b.TXT", 27));
  const auto counted = report(t.path(), {"--files0-from=list"});
  EXPECT_EQ(counted.exitCode, 0);
  EXPECT_EQ(counted.err, "");
  EXPECT_EQ(counted.out,
            " Выбрана папка: list; всего файлов: 3; различных расширений: 2\n"
            "txt - 2 шт. - 66.67 %\t2\t32768\n"
            "doc - 1 шт. - 33.33 %\t1\t32818\n"
            "folders not read: 0\n\n");
  const auto sized = report(t.path(), {"--files0-from", "list", "--sizes", "--format=tsv"});
  EXPECT_EQ(sized.exitCode, 1);
  EXPECT_EQ(sized.err, "tallyrix-report: cannot read missing.doc: No such file or directory\n");
  EXPECT_NE(sized.out.find("\n1\tlist\tlist\t3\t2\t0\t4\t"), std::string::npos) << sized.out;
  EXPECT_NE(sized.out.find("\tdoc\t1\t33.33\tdoc - 1 шт. - 33.33 %\t32818\t0\t0\n"),
            std::string::npos)
      << sized.out;

  const auto unread = report(t.path(), {"--files0-from=nothing-here"});
  EXPECT_EQ(unread.exitCode, 1);
  EXPECT_EQ(unread.out, "");
  EXPECT_EQ(unread.err, "tallyrix-report: cannot read nothing-here: No such file or directory\n");
  const auto folder = report(t.path(), {"--files0-from=a"});
  EXPECT_EQ(folder.exitCode, 1);
  EXPECT_EQ(folder.out, "");
  EXPECT_EQ(folder.err, "tallyrix-report: cannot read a: Is a directory\n");
}

void writeGzip(const std::string& path, const std::string& content) {
  writeFile(path, "");
  gzFile file = gzopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(gzwrite(file, content.data(), static_cast<unsigned>(content.size())),
            static_cast<int>(content.size()));
  ASSERT_EQ(gzclose(file), Z_OK);
}

std::string manifest(const std::string& format, const std::vector<std::string>& files) {
  std::string json =
      "{\n  \"sourceBucket\" : \"example-bucket\",\n"
      "  \"destinationBucket\" : \"arn:aws:s3:::example-inventory\",\n"
      "  \"version\" : \"2016-11-30\",\n"
      "  \"creationTimestamp\" : \"1798675200000\",\n"
      "  \"fileFormat\" : \"" +
      format +
      "\",\n"
      "  \"fileSchema\" : \"Bucket, Key, VersionId, IsLatest, IsDeleteMarker, "
      "Size, LastModifiedDate, ETag, StorageClass\",\n  \"files\" : [";
  for (std::size_t i = 0; i < files.size(); ++i) {
    json += std::string(i == 0 ? "" : ",") + " {\n    \"key\" : \"example-bucket/config/data/" +
            files[i] + "\",\n    \"size\" : 512,\n    \"MD5checksum\" : \"00\"\n  }";
  }
  return json + " ]\n}\n";
}

std::string row(const std::string& key, const std::string& version, const std::string& latest,
                const std::string& deleteMarker, const std::string& size) {
  return "\"example-bucket\",\"" + key + "\",\"" + version + "\",\"" + latest + "\",\"" +
         deleteMarker + "\",\"" + size +
         "\",\"2026-12-30T10:00:00.000Z\",\"\"\"e,t\"\"\",\"STANDARD\"\n";
}

TEST(S3InventoryTool, TalliesTheLatestObjectsByTheirDecodedKeys) {
  testing::TempFolder t;
  const std::string manifestPath = "inv/2026-12-31T00-00Z/manifest.json";
  writeFile(t / manifestPath, manifest("CSV", {"one.csv.gz", "two.csv.gz"}));
  writeGzip(t / "inv/data/one.csv.gz",
            row("photos%2F2024%2FIMG_1.JPG", "v1", "true", "false", "1000") +
                row("photos%2F2024%2FIMG_1.JPG", "v0", "false", "false", "900") +
                row("docs%2FMy+Report.final.PDF", "", "true", "false", "250") +
                row("music%2F%D0%9F%D0%B5%D1%81%D0%BD%D1%8F.MP3", "", "true", "false", "4000"));
  // A folder marker, a delete marker, a key without a size, and no line end at the end.
  std::string two = row("photos%2F", "", "true", "false", "0") +
                    row("old.txt", "v3", "true", "true", "") +
                    row("notes%2Fa%2Ctxt.%D0%A2%D0%A5%D0%A2", "", "true", "false", "") +
                    row("photos%2F2024%2Fimg_2.jpg", "", "true", "false", "24");
  two.pop_back();
  writeGzip(t / "inv/data/two.csv.gz", two);

  const auto text = report(t.path(), {"--from=s3-inventory:" + manifestPath});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_EQ(text.err,
            "tallyrix-report: inv/2026-12-31T00-00Z/../data/two.csv.gz: row 3: no size "
            "for notes/a,txt.ТХТ\n");
  EXPECT_EQ(text.out,
            " Выбрана папка: s3://example-bucket; всего файлов: 5; различных расширений: 4\n"
            "jpg - 2 шт. - 40.00 %\t2\t32768\t1024\n"
            "mp3 - 1 шт. - 20.00 %\t1\t32818\t4000\n"
            "pdf - 1 шт. - 20.00 %\t1\t32868\t250\n"
            "тхт - 1 шт. - 20.00 %\t1\t32918\t0\n"
            "bytes: 5274\n"
            "folders not read: 0\n\n");
  // An object store allocates no blocks that the inventory tells of.
  const auto json = report(t.path(), {"--from=s3-inventory:" + manifestPath, "--format=json"});
  EXPECT_NE(json.out.find("{\"schema_version\":1,\"path\":\"s3-inventory:" + manifestPath +
                          "\",\"folder\":\"s3://example-bucket\",\"files\":5,\"extensions\":4,"
                          "\"folders_not_read\":0,\"total_bytes\":5274,"
                          "\"total_allocated_bytes\":null,\"slices\":[{\"extension\":\"jpg\","
                          "\"count\":2,\"share\":\"40.00\",\"label\":\"jpg - 2 шт. - 40.00 %\","
                          "\"colour\":32768,\"bytes\":1024,\"allocated_bytes\":null}"),
            std::string::npos)
      << json.out;

  // The data files beside the manifest are found too.
  writeFile(t / "flat/manifest.json", manifest("CSV", {"one.csv.gz"}));
  writeGzip(t / "flat/one.csv.gz", row("a%2Fb.c", "", "true", "false", "3"));
  const auto flat = report(t.path(), {"--from=s3-inventory:flat/manifest.json", "--format=csv"});
  EXPECT_EQ(flat.exitCode, 0) << flat.err;
  EXPECT_NE(flat.out.find("\r\n1,s3-inventory:flat/manifest.json,s3://example-bucket,1,1,0,3,,c,"
                          "1,100.00,c - 1 шт. - 100.00 %,32768,3,\r\n"),
            std::string::npos)
      << flat.out;
}

TEST(S3InventoryTool, SaysWhyAnInventoryCannotBeRead) {
  testing::TempFolder t;
  writeFile(t / "orc/manifest.json", manifest("ORC", {"x.orc"}));
  writeFile(t / "lost/manifest.json", manifest("CSV", {"gone.csv.gz"}));
  writeFile(t / "short/manifest.json", manifest("CSV", {"one.csv.gz"}));
  writeGzip(t / "short/one.csv.gz", "\"example-bucket\",\"a.txt\"\n");
  writeFile(t / "notgz/manifest.json", manifest("CSV", {"one.csv.gz"}));
  writeFile(t / "notgz/one.csv.gz", std::string("\x1f\x8b\x08\x00garbage", 12));
  writeFile(t / "text/manifest.json", "{\"fileFormat\":\"CSV\"}");
  const struct {
    std::string manifest;
    std::string err;
  } cases[] = {
      {"none/manifest.json", "cannot read none/manifest.json: No such file or directory"},
      {"orc/manifest.json", "orc/manifest.json: an inventory in ORC, not CSV: only CSV is read"},
      {"lost/manifest.json", "cannot read lost/gone.csv.gz: No such file or directory"},
      {"short/manifest.json", "short/one.csv.gz: row 1 has 2 fields where the schema has 9"},
      {"text/manifest.json", "text/manifest.json: not an inventory manifest: no \"fileSchema\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest);
    const auto result = report(t.path(), {"--from=s3-inventory:" + c.manifest});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tallyrix-report: " + c.err + "\n");
  }
  const auto garbled = report(t.path(), {"--from=s3-inventory:notgz/manifest.json"});
  EXPECT_EQ(garbled.exitCode, 1);
  EXPECT_EQ(garbled.out, "");
  EXPECT_TRUE(garbled.err.starts_with("tallyrix-report: cannot read notgz/one.csv.gz: "))
      << garbled.err;
}

}  // namespace
}  // namespace tallyrix
