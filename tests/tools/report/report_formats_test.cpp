// SPDX-License-Identifier: MIT
// The report formats on one folder's figures whose names hold every byte that matters to
// some format: a comma and a quote (CSV), a TAB and a line break (TSV, text), a
// backslash, Cyrillic, and bytes that are not UTF-8 (JSON).
#include "tools/report/report_formats.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tallyrix::report {
namespace {

FolderFigures oddFolder() {
  return {"/t/a,\"b\"\tc\nd\\е\xff",
          3,
          2,
          {{"doc", 2, "66.67", "doc - 2 шт. - 66.67 %", 32768},
           {"x\xc3", 1, "33.33", "x\xc3 - 1 шт. - 33.33 %", 32818}}};
}

const FolderFigures emptyFolder{"/t/empty", 0, 0, {}};

TEST(ReportFormats, EachFormatOfAFolderWithOddNames) {
  struct Case {
    ReportFormat format;
    std::string header;
    std::string odd;
    std::string empty;
  };
  const Case cases[] = {
      {ReportFormat::text, "",
       " Выбрана папка: /t/a,\"b\"\\tc\\nd\\\\е\xff; всего файлов: 3; различных расширений: 2\n"
       "doc - 2 шт. - 66.67 %\t2\t32768\n"
       "x\xc3 - 1 шт. - 33.33 %\t1\t32818\n\n",
       " Выбрана папка: /t/empty; всего файлов: 0; различных расширений: 0\n\n"},
      {ReportFormat::tsv, "folder\tfiles\textensions\textension\tcount\tshare\tlabel\tcolour\n",
       "/t/a,\"b\"\\tc\\nd\\\\е\xff\t3\t2\tdoc\t2\t66.67\tdoc - 2 шт. - 66.67 %\t32768\n"
       "/t/a,\"b\"\\tc\\nd\\\\е\xff\t3\t2\tx\xc3\t1\t33.33\tx\xc3 - 1 шт. - 33.33 %\t32818\n",
       "/t/empty\t0\t0\t\t\t\t\t\n"},
      {ReportFormat::csv, "folder,files,extensions,extension,count,share,label,colour\r\n",
       "\"/t/a,\"\"b\"\"\tc\nd\\е\xff\",3,2,doc,2,66.67,doc - 2 шт. - 66.67 %,32768\r\n"
       "\"/t/a,\"\"b\"\"\tc\nd\\е\xff\",3,2,x\xc3,1,33.33,x\xc3 - 1 шт. - 33.33 %,32818\r\n",
       "/t/empty,0,0,,,,,\r\n"},
      {ReportFormat::json, "",
       "{\"folder\":\"/t/a,\\\"b\\\"\\u0009c\\u000ad\\\\е\xef\xbf\xbd\","
       "\"folder_bytes\":\"L3QvYSwiYiIJYwpkXNC1/w==\",\"files\":3,\"extensions\":2,\"slices\":["
       "{\"extension\":\"doc\",\"count\":2,\"share\":\"66.67\",\"label\":\"doc - 2 шт. - 66.67 %\","
       "\"colour\":32768},"
       "{\"extension\":\"x\xef\xbf\xbd\",\"extension_bytes\":\"eMM=\",\"count\":1,"
       "\"share\":\"33.33\",\"label\":\"x\xef\xbf\xbd - 1 шт. - 33.33 %\","
       "\"label_bytes\":\"eMMgLSAxINGI0YIuIC0gMzMuMzMgJQ==\",\"colour\":32818}]}\n",
       "{\"folder\":\"/t/empty\",\"files\":0,\"extensions\":0,\"slices\":[]}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    EXPECT_EQ(reportHeader(c.format), c.header);
    EXPECT_EQ(reportRecord(c.format, oddFolder()), c.odd);
    EXPECT_EQ(reportRecord(c.format, emptyFolder), c.empty);
  }
}

TEST(ReportFormats, FormatNames) {
  EXPECT_EQ(reportFormatNamed("csv"), ReportFormat::csv);
  EXPECT_EQ(reportFormatNamed("json"), ReportFormat::json);
  EXPECT_EQ(reportFormatNamed("JSON"), std::nullopt);
  EXPECT_EQ(reportFormatNamed(""), std::nullopt);
}

// A strict parser reads every record, and the "_bytes" fields give each name back byte
// for byte, whatever it holds.
TEST(ReportFormats, JsonParsesAndGivesEveryNameBack) {
  const std::string names[] = {"plain",
                               "е\xd0",
                               "\xed\xa0\x80 surrogate",
                               "\xc0\xaf overlong",
                               "\xf4\x90\x80\x80 beyond",
                               "\x01\x1f\x7f\"\\",
                               "",
                               "\xe2\x82 cut",
                               "\xf0\x9f\x98\x80 ok"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const FolderFigures figures{name, 1, 1, {{name, 1, "100.00", name + " - 1 шт.", 32768}}};
    const std::string line = jsonRecord(figures);
    ASSERT_EQ(line.back(), '\n');
    ASSERT_EQ(line.find('\n'), line.size() - 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const auto original = [](const QJsonObject& object, const QString& key) {
      const QJsonValue bytes = object.value(key + QStringLiteral("_bytes"));
      if (bytes.isUndefined()) return object.value(key).toString().toStdString();
      return QByteArray::fromBase64(bytes.toString().toLatin1(),
                                    QByteArray::AbortOnBase64DecodingErrors)
          .toStdString();
    };
    const QJsonObject record = document.object();
    EXPECT_EQ(original(record, QStringLiteral("folder")), name);
    const QJsonObject slice = record.value(QStringLiteral("slices")).toArray().at(0).toObject();
    EXPECT_EQ(original(slice, QStringLiteral("extension")), name);
    EXPECT_EQ(original(slice, QStringLiteral("label")), name + " - 1 шт.");
    EXPECT_EQ(slice.value(QStringLiteral("colour")).toInt(), 32768);
  }
}

}  // namespace
}  // namespace tallyrix::report
