// How the exported .xlsx and .docx lay out in an office program, read back with openpyxl and
// python-docx: rows tall enough for their wrapped texts, a title not cut, columns of a
// printable width, a page fitted to the table, and Word columns that do not break a word.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "docs/kv_officeexport.h"
#include "docs/kv_officemodel.h"
#include "kv_ooxml_readback.h"

namespace officelayout_test {

const QString kTitle = QStringLiteral("Перечень помещений");

class OfficeLayout : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FFolder.isValid());
    FOldFolder = SetKvOfficeExportFolder(FFolder.path());
    FOldProbe = SetKvOfficeProbe([](const QString&) { return true; });
  }
  void TearDown() override {
    SetKvOfficeExportFolder(FOldFolder);
    SetKvOfficeProbe(FOldProbe);
  }

  // Writes the table through the exporter as the export job does; the file written.
  QString Write(TExport& exporter, std::vector<QString> captions, std::vector<std::vector<QString>> rows) {
    exporter.Title = kTitle;
    exporter.SetTexts(std::move(captions), std::move(rows));
    exporter.RunExport();
    EXPECT_TRUE(exporter.TakeMessages().empty());
    const std::vector<QString> written = exporter.TakeDocuments();
    return written.size() == 1 ? written[0] : QString();
  }

  QTemporaryDir FFolder;
  QString FOldFolder;
  TkvOfficeProbe FOldProbe;
};

// Column letters and row of a reference such as "AB12".
std::pair<int, int> CellAt(const QString& ref) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^([A-Z]+)(\\d+)$")).match(ref);
  int column = 0;
  for (QChar c : m.captured(1)) column = column * 26 + (c.unicode() - u'A' + 1);
  return {column, m.captured(2).toInt()};
}

QString ColumnLetters(int column) {
  QString name;
  for (int c = column; c > 0; c = (c - 1) / 26) name.prepend(QChar(u'A' + (c - 1) % 26));
  return name;
}

// A column's width in characters; one without its own has the standard width.
double Width(const QJsonObject& book, int column) {
  const QJsonValue w = book[QStringLiteral("widths")][ColumnLetters(column)];
  return w.isUndefined() ? kvExcelStandardWidth : w.toDouble();
}

// The fewest lines a text takes wrapped in a column of that width (a character a unit,
// two units of margin): its line breaks, and each line cut at the width.
int FewestLines(const QString& text, double width) {
  const int room = std::max(1, static_cast<int>(width) - 2);
  int lines = 0;
  for (const QString& line : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n')))
    lines += std::max(1, static_cast<int>((line.size() + room - 1) / room));
  return lines;
}

// Rows of several lines: captions with line breaks, a long remark, one word longer than a
// column may be, and a table wider than a portrait page.
TEST_F(OfficeLayout, ExcelRowsColumnsTitleAndPageReadWellInPrint) {
  QString remark;
  for (int i = 0; remark.size() < 300; ++i) remark += QStringLiteral("проверка %1 ").arg(i);
  const QString forty(40, QChar(u'ю'));
  struct Case {
    const char* name;
    std::vector<QString> captions;
    std::vector<std::vector<QString>> rows;
    QString orientation;
    int tallRow;  // a row that must have several lines' height, 0 none
  } cases[] = {
      {"wrapped captions and a three-line cell",
       {QStringLiteral("Номер\r\nп/п"), QStringLiteral("Наименование\r\nпомещения"), QStringLiteral("Площадь,\r\nм²")},
       {{QStringLiteral("1"), QStringLiteral("Склад"), QStringLiteral("12,5")},
        {QStringLiteral("2"), QStringLiteral("первая\nвторая\nтретья"), QStringLiteral("7")}},
       QStringLiteral("portrait"),
       4},
      {"one narrow column under a long title", {QStringLiteral("№")}, {{QStringLiteral("1")}, {QStringLiteral("2")}},
       QStringLiteral("portrait"), 0},
      {"two narrow columns under a long title", {QStringLiteral("№"), QStringLiteral("Код")},
       {{QStringLiteral("1"), QStringLiteral("А")}}, QStringLiteral("portrait"), 0},
      {"long remark", {QStringLiteral("Наименование"), QStringLiteral("Примечание")}, {{QStringLiteral("Склад"), remark}},
       QStringLiteral("portrait"), 3},
      {"one word longer than a column may be", {QStringLiteral("Код")}, {{QString(120, QChar(u'ж'))}},
       QStringLiteral("portrait"), 3},
      {"a row taller than a sheet allows", {QStringLiteral("Текст")}, {{QString(20000, QChar(u'ж'))}},
       QStringLiteral("portrait"), 3},
      {"wider than a portrait page", std::vector<QString>(4, QStringLiteral("Столбец")),
       {std::vector<QString>(4, forty)}, QStringLiteral("landscape"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T_kv_ExcelExport excel;
    const QString file = Write(excel, c.captions, c.rows);
    ASSERT_FALSE(file.isEmpty());
    kvtest_ooxml::ExpectValidPackage(file);
    const QJsonObject book = kvtest_ooxml::ReadXlsx(file);
    const QJsonObject cells = book[QStringLiteral("cells")].toObject();
    const QJsonObject heights = book[QStringLiteral("heights")].toObject();
    const int columns = static_cast<int>(c.captions.size());

    // The title's merge starts at A1, spans the table and is as wide as the title.
    const QJsonArray merged = book[QStringLiteral("merged")].toArray();
    int titleEnd = 1;
    if (!merged.isEmpty()) {
      ASSERT_EQ(merged.size(), 1);
      const QStringList ends = merged[0].toString().split(QLatin1Char(':'));
      ASSERT_EQ(ends.size(), 2);
      EXPECT_EQ(ends[0], QStringLiteral("A1"));
      EXPECT_EQ(CellAt(ends[1]).second, 1);
      titleEnd = CellAt(ends[1]).first;
    }
    EXPECT_GE(titleEnd, columns);
    double titleWidth = 0;
    for (int column = 1; column <= titleEnd; ++column) titleWidth += Width(book, column);
    EXPECT_GE(titleWidth, kTitle.size()) << "the title is cut at column " << titleEnd;

    // Every text shows whole: one of several lines, or wider than its column, wraps, and its
    // row is tall enough for the lines (up to the tallest row a sheet allows).
    for (auto it = cells.begin(); it != cells.end(); ++it) {
      const auto [column, row] = CellAt(it.key());
      const QString text = it.value()[QStringLiteral("value")].toString();
      if (row == 1 || text.isEmpty()) continue;
      const double width = Width(book, column);
      EXPECT_LE(width, kvExcelMaxFitWidth) << it.key().toStdString();
      const int lines = FewestLines(text, width);
      if (lines == 1) continue;
      EXPECT_TRUE(it.value()[QStringLiteral("wrap")].toBool()) << it.key().toStdString();
      const double height = heights[QString::number(row)].toDouble();
      EXPECT_GE(height, std::min(409.5, 15.0 * lines)) << it.key().toStdString();
      EXPECT_LE(height, 409.5) << it.key().toStdString();
    }
    if (c.tallRow) {
      EXPECT_GE(heights[QString::number(c.tallRow)].toDouble(), 45) << "row " << c.tallRow;
    }

    // Printed as wide as one A4 page.
    const QJsonObject page = book[QStringLiteral("page")].toObject();
    EXPECT_TRUE(page[QStringLiteral("fit")].toBool());
    EXPECT_EQ(page[QStringLiteral("wide")].toInt(), 1);
    EXPECT_EQ(page[QStringLiteral("tall")].toInt(), 0);
    EXPECT_EQ(page[QStringLiteral("paper")].toInt(), 9);
    EXPECT_EQ(page[QStringLiteral("orientation")].toString(), c.orientation);
  }
}

// Twips of the widest word of a text in the font the document names, and Word's own cell
// margins (two times 108 twips).
int WordNeeds(const QString& text) {
  double widest = 0;
  for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
    widest = std::max(widest, KvWordTextTwips(word));
  return static_cast<int>(std::ceil(widest)) + 2 * 108;
}

// No Word column breaks a word or a date while the page can give every column its longest
// word; when it cannot, a column gets its word or an equal share of the page.
TEST_F(OfficeLayout, WordColumnsHoldTheirLongestWord) {
  QString remark;
  for (int i = 0; remark.size() < 2000; ++i) remark += QStringLiteral("примечание %1 ").arg(i);
  struct Case {
    const char* name;
    std::vector<QString> captions;
    std::vector<QString> row;
  } cases[] = {
      {"words beside a long remark",
       {QStringLiteral("Наименование"), QStringLiteral("Площадь"), QStringLiteral("Дата"), QStringLiteral("Примечание")},
       {QStringLiteral("Склад"), QStringLiteral("120,5"), QStringLiteral("01.02.2026"), remark}},
      {"a date beside two long remarks",
       {QStringLiteral("№"), QStringLiteral("Дата"), QStringLiteral("Текст"), QStringLiteral("Текст")},
       {QStringLiteral("1"), QStringLiteral("01.02.2026"), remark, remark}},
      {"more long words than the page holds", std::vector<QString>(9, QStringLiteral("Наименование")),
       std::vector<QString>(9, QStringLiteral("Склад"))},
      {"short columns", {QStringLiteral("№"), QStringLiteral("Площадь")}, {QStringLiteral("1"), QStringLiteral("7")}},
      // measured in the named font the page holds them all, in a generous estimate it did not
      {"a results table",
       {QStringLiteral("Система"), QStringLiteral("Продолжительность"), QStringLiteral("Температура"),
        QStringLiteral("Концентрация"), QStringLiteral("Задымленность"), QStringLiteral("Токсичность"),
        QStringLiteral("Видимость"), QStringLiteral("Заключение")},
       {QStringLiteral("Вентиляция (противодымная защита)"), QStringLiteral("—"), QStringLiteral("—"),
        QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"),
        QStringLiteral("обеспечивается")}},
      {"capitals and digits",
       {QStringLiteral("Код"), QStringLiteral("Дата")},
       {QStringLiteral("ПОЖАРОБЕЗОПАСНОСТЬ"), QStringLiteral("31.12.2026 23:59:59")}},
  };
  const int page = 16838 - 2 * 1134;  // A4 landscape less its margins
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T_kv_WordExport word;
    const QString file = Write(word, c.captions, {c.row});
    ASSERT_FALSE(file.isEmpty());
    kvtest_ooxml::ExpectValidPackage(file);
    const QJsonArray grid = kvtest_ooxml::ReadDocx(file)[QStringLiteral("tables")][0][QStringLiteral("grid")].toArray();
    const size_t n = c.captions.size();
    ASSERT_EQ(grid.size(), static_cast<qsizetype>(n));
    std::vector<int> needs(n);
    int allNeed = 0, total = 0;
    for (size_t i = 0; i < n; ++i) {
      needs[i] = std::max(WordNeeds(c.captions[i]), WordNeeds(c.row[i]));
      allNeed += needs[i];
      total += grid[static_cast<qsizetype>(i)].toInt();
    }
    EXPECT_LE(total, page);
    if (std::string_view(c.name) == "a results table") {
      EXPECT_LE(allNeed, page) << "the case no longer tells a measured font from an estimate";
    }
    for (size_t i = 0; i < n; ++i) {
      const int least = allNeed <= page ? needs[i] : std::min(needs[i], page / static_cast<int>(n));
      EXPECT_GE(grid[static_cast<qsizetype>(i)].toInt(), least) << "column " << i;
    }
  }
}

}  // namespace officelayout_test
