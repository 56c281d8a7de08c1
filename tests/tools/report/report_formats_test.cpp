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
  FolderFigures figures{"/t/a,\"b\"\tc\nd\\е\xff",
                        3,
                        2,
                        {{"doc", 2, "66.67", "doc - 2 шт. - 66.67 %", 32768},
                         {"x\xc3", 1, "33.33", "x\xc3 - 1 шт. - 33.33 %", 32818}}};
  figures.path = "a\\b\xfe";
  return figures;
}

const FolderFigures emptyFolder{"/t/empty", 0, 0, {}};

// The schema's TSV and CSV are UTF-8 whatever the names hold: an ill-formed byte is
// "\xhh" and a backslash "\\", so that the escape can be read back; the chain's keep the
// bytes of the report before the schema.
TEST(ReportFormats, EachFormatOfAFolderWithOddNames) {
  struct Case {
    ReportFormat format;
    RecordLayout layout;
    std::string header;
    std::string odd;
    std::string empty;
  };
  const std::string tsvColumns =
      "schema_version\tpath\tfolder\tfiles\textensions\tfolders_not_read\ttotal_bytes\t"
      "total_allocated_bytes\textension\tcount\tshare\tlabel\tcolour\tbytes\tallocated_bytes\n";
  const std::string text =
      " Выбрана папка: /t/a,\"b\"\\tc\\nd\\\\е\xff; всего файлов: 3; различных расширений: 2\n"
      "doc - 2 шт. - 66.67 %\t2\t32768\n"
      "x\xc3 - 1 шт. - 33.33 %\t1\t32818\n\n";
  const std::string emptyText =
      " Выбрана папка: /t/empty; всего файлов: 0; различных расширений: 0\n\n";
  const Case cases[] = {
      {ReportFormat::text, RecordLayout::schema, "", text, emptyText},
      {ReportFormat::text, RecordLayout::chain, "", text, emptyText},
      {ReportFormat::tsv, RecordLayout::schema, tsvColumns,
       "1\ta\\\\b\\xfe\t/t/a,\"b\"\\tc\\nd\\\\е\\xff\t3\t2\t\t\t\tdoc\t2\t66.67\t"
       "doc - 2 шт. - 66.67 %\t32768\t\t\n"
       "1\ta\\\\b\\xfe\t/t/a,\"b\"\\tc\\nd\\\\е\\xff\t3\t2\t\t\t\tx\\xc3\t1\t33.33\t"
       "x\\xc3 - 1 шт. - 33.33 %\t32818\t\t\n",
       "1\t\t/t/empty\t0\t0\t\t\t\t\t\t\t\t\t\t\n"},
      {ReportFormat::tsv, RecordLayout::chain,
       "folder\tfiles\textensions\textension\tcount\tshare\tlabel\tcolour\n",
       "/t/a,\"b\"\\tc\\nd\\\\е\xff\t3\t2\tdoc\t2\t66.67\tdoc - 2 шт. - 66.67 %\t32768\n"
       "/t/a,\"b\"\\tc\\nd\\\\е\xff\t3\t2\tx\xc3\t1\t33.33\tx\xc3 - 1 шт. - 33.33 %\t32818\n",
       "/t/empty\t0\t0\t\t\t\t\t\n"},
      {ReportFormat::csv, RecordLayout::schema,
       "schema_version,path,folder,files,extensions,folders_not_read,total_bytes,"
       "total_allocated_bytes,extension,count,share,label,colour,bytes,allocated_bytes\r\n",
       "1,a\\\\b\\xfe,\"/t/a,\"\"b\"\"\tc\nd\\\\е\\xff\",3,2,,,,doc,2,66.67,"
       "doc - 2 шт. - 66.67 %,32768,,\r\n"
       "1,a\\\\b\\xfe,\"/t/a,\"\"b\"\"\tc\nd\\\\е\\xff\",3,2,,,,x\\xc3,1,33.33,"
       "x\\xc3 - 1 шт. - 33.33 %,32818,,\r\n",
       "1,,/t/empty,0,0,,,,,,,,,,\r\n"},
      {ReportFormat::csv, RecordLayout::chain,
       "folder,files,extensions,extension,count,share,label,colour\r\n",
       "\"/t/a,\"\"b\"\"\tc\nd\\е\xff\",3,2,doc,2,66.67,doc - 2 шт. - 66.67 %,32768\r\n"
       "\"/t/a,\"\"b\"\"\tc\nd\\е\xff\",3,2,x\xc3,1,33.33,x\xc3 - 1 шт. - 33.33 %,32818\r\n",
       "/t/empty,0,0,,,,,\r\n"},
      {ReportFormat::json, RecordLayout::schema, "",
       "{\"schema_version\":1,\"path\":\"a\\\\b\xef\xbf\xbd\",\"path_bytes\":\"YVxi/g==\","
       "\"folder\":\"/t/a,\\\"b\\\"\\u0009c\\u000ad\\\\е\xef\xbf\xbd\","
       "\"folder_bytes\":\"L3QvYSwiYiIJYwpkXNC1/w==\",\"files\":3,\"extensions\":2,"
       "\"folders_not_read\":null,\"total_bytes\":null,\"total_allocated_bytes\":null,"
       "\"slices\":["
       "{\"extension\":\"doc\",\"count\":2,\"share\":\"66.67\",\"label\":\"doc - 2 шт. - 66.67 %\","
       "\"colour\":32768,\"bytes\":null,\"allocated_bytes\":null},"
       "{\"extension\":\"x\xef\xbf\xbd\",\"extension_bytes\":\"eMM=\",\"count\":1,"
       "\"share\":\"33.33\",\"label\":\"x\xef\xbf\xbd - 1 шт. - 33.33 %\","
       "\"label_bytes\":\"eMMgLSAxINGI0YIuIC0gMzMuMzMgJQ==\",\"colour\":32818,\"bytes\":null,"
       "\"allocated_bytes\":null}]}\n",
       "{\"schema_version\":1,\"path\":\"\",\"folder\":\"/t/empty\",\"files\":0,\"extensions\":0,"
       "\"folders_not_read\":null,\"total_bytes\":null,\"total_allocated_bytes\":null,"
       "\"slices\":[]}\n"},
      {ReportFormat::json, RecordLayout::chain, "",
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
    SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + " " +
                 std::to_string(static_cast<int>(c.layout)));
    EXPECT_EQ(reportHeader(c.format, c.layout), c.header);
    EXPECT_EQ(reportRecord(c.format, oddFolder(), c.layout), c.odd);
    EXPECT_EQ(reportRecord(c.format, emptyFolder, c.layout), c.empty);
  }
}

// Control bytes (0x1f, the last below a space, and 0x7f) are written as each format wants
// them: escaped in the text, TSV and JSON, and kept in CSV, where a field may hold them.
TEST(ReportFormats, ControlBytesAreEscapedWhereTheFormatWantsIt) {
  FolderFigures figures{
      "/t/e\x1f\x7f", 2, 1, {{"d\x1f\x7f", 2, "100.00", "d\x1f\x7f - 2 шт. - 100.00 %", 32768}}};
  figures.path = "p\x1f\x7f";
  const std::string text =
      " Выбрана папка: /t/e\\x1f\\x7f; всего файлов: 2; различных расширений: 1\n"
      "d\\x1f\\x7f - 2 шт. - 100.00 %\t2\t32768\n\n";
  const struct {
    ReportFormat format;
    RecordLayout layout;
    std::string record;
  } cases[] = {
      {ReportFormat::text, RecordLayout::schema, text},
      {ReportFormat::text, RecordLayout::chain, text},
      {ReportFormat::tsv, RecordLayout::schema,
       "1\tp\\x1f\\x7f\t/t/e\\x1f\\x7f\t2\t1\t\t\t\td\\x1f\\x7f\t2\t100.00\t"
       "d\\x1f\\x7f - 2 шт. - 100.00 %\t32768\t\t\n"},
      {ReportFormat::tsv, RecordLayout::chain,
       "/t/e\\x1f\\x7f\t2\t1\td\\x1f\\x7f\t2\t100.00\td\\x1f\\x7f - 2 шт. - 100.00 %\t32768\n"},
      {ReportFormat::csv, RecordLayout::schema,
       "1,p\x1f\x7f,/t/e\x1f\x7f,2,1,,,,d\x1f\x7f,2,100.00,d\x1f\x7f - 2 шт. - 100.00 "
       "%,32768,,\r\n"},
      {ReportFormat::csv, RecordLayout::chain,
       "/t/e\x1f\x7f,2,1,d\x1f\x7f,2,100.00,d\x1f\x7f - 2 шт. - 100.00 %,32768\r\n"},
      {ReportFormat::json, RecordLayout::schema,
       "{\"schema_version\":1,\"path\":\"p\\u001f\\u007f\",\"folder\":\"/t/e\\u001f\\u007f\","
       "\"files\":2,\"extensions\":1,\"folders_not_read\":null,\"total_bytes\":null,"
       "\"total_allocated_bytes\":null,\"slices\":[{\"extension\":\"d\\u001f\\u007f\","
       "\"count\":2,\"share\":\"100.00\",\"label\":\"d\\u001f\\u007f - 2 шт. - 100.00 %\","
       "\"colour\":32768,\"bytes\":null,\"allocated_bytes\":null}]}\n"},
      {ReportFormat::json, RecordLayout::chain,
       "{\"folder\":\"/t/e\\u001f\\u007f\",\"files\":2,\"extensions\":1,\"slices\":["
       "{\"extension\":\"d\\u001f\\u007f\",\"count\":2,\"share\":\"100.00\","
       "\"label\":\"d\\u001f\\u007f - 2 шт. - 100.00 %\",\"colour\":32768}]}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + " " +
                 std::to_string(static_cast<int>(c.layout)));
    EXPECT_EQ(reportRecord(c.format, figures, c.layout), c.record);
  }
}

// Every byte string comes out of TSV and CSV as valid UTF-8 that reads back to it.
TEST(ReportFormats, TsvAndCsvAreUtf8AndReadBack) {
  const std::string names[] = {
      "е\xd0",      "\xed\xa0\x80 surrogate", "\xc0\xaf overlong",   "\xf4\x90\x80\x80 beyond",
      "\\x41 \\\\", "\xe2\x82 cut",           "\xf0\x9f\x98\x80 ok", "\x01\x1f\x7f"};
  // Undoes the escapes: "\\\\" and "\\xhh", and for TSV also "\\n" and "\\t".
  const auto unescaped = [](const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\') {
        out += text[i];
      } else if (text[i + 1] == 'x') {
        out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        out += text[i + 1] == 'n' ? '\n' : text[i + 1] == 't' ? '\t' : text[i + 1];
        ++i;
      }
    }
    return out;
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    FolderFigures figures{"/f", 1, 1, {{"k", 1, "100.00", "l", 32768}}};
    figures.path = name;
    for (const ReportFormat format : {ReportFormat::tsv, ReportFormat::csv}) {
      const std::string row = reportRecord(format, figures);
      EXPECT_TRUE(QString::fromUtf8(row).toUtf8().toStdString() == row) << row;
      const std::size_t start = row.find(format == ReportFormat::tsv ? '\t' : ',') + 1;
      std::string field =
          row.substr(start, row.find(format == ReportFormat::tsv ? '\t' : ',', start) - start);
      if (field.starts_with('"')) field = field.substr(1, field.size() - 2);
      EXPECT_EQ(unescaped(field), name);
    }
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
