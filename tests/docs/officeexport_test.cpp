/*
 * Runs the Excel and Word exporters over small grids and ready-made texts, then reads the written
 * files back through the Python scripts to check their contents, formatting and limits. The
 * fixture routes the export folder, the opener and the probe for an installed program to itself,
 * so a test sees which file would be opened and what the user would be told. Grid tests go from
 * AddColumns and AddRow through Run to Opened or Messages, and from there to ReadBack. Others skip
 * the grid and the chooser: they call SetTexts, then RunExport, then collect the outcome with
 * TakeMessages and TakeDocuments. The hooks are set by free functions and outlast a test, so
 * TearDown has to put the old ones back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

#include "core/kv_log.h"
#include "docs/kv_officeexport.h"
#include "kv_ooxml_readback.h"
#include "docs/kv_officemodel.h"
#include "docs/kv_stringgridexport.h"
#include "platform/sysutils.h"
#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_exportintf.h"
#include "ui/kv_f_load.h"
#include "ui/kv_f_standarddialog.h"
#include "ui/kv_gridview.h"

namespace officeexport_test {

using kvtest_ooxml::ExpectValidPackage;
using kvtest_ooxml::ReadBack;

// Expected as the start of the file name, as the title cell, as the first Word paragraph, as the
// caption of messages and as Subpar in the error log. Its length of 18 characters matters too: the
// cancel test works out from it how many columns the merged title spans.
const QString kTitle = QStringLiteral("Перечень помещений");

// Holds one grid and the records of the replaced hooks. The opener and probe lambdas capture this
// fixture, so they must not stay installed after it is destroyed.
class OfficeExport : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FFolder.isValid());
    // Each of the three setters hands back what was installed before, and that is kept for
    // TearDown.
    FOldFolder = SetKvOfficeExportFolder(FFolder.path());
    // Records the file instead of starting a program. The thread check makes a test fail if the
    // opening ever moves off the main thread.
    FOldOpener = SetKvOfficeOpener([this](const QString& fileName) {
      EXPECT_EQ(QThread::currentThread(), qApp->thread());
      Opened.push_back(fileName);
    });
    // Installed is read at the moment of the call, so a test can change the answer after SetUp has
    // run.
    FOldProbe = SetKvOfficeProbe([this](const QString& mime) {
      Probed.push_back(mime);
      return Installed;
    });
    Grid = std::make_unique<TkvGridView>();
    // With the row numbers hidden, the first data column becomes column A of the sheet. Tests that
    // want the row numbers show the column again themselves.
    Grid->RowNumbersColumn()->SetVisible(false);
  }
  void TearDown() override {
    SetKvOfficeExportFolder(FOldFolder);
    SetKvOfficeOpener(FOldOpener);
    SetKvOfficeProbe(FOldProbe);
  }

  void AddColumns(const QStringList& captions) {
    for (const QString& c : captions) Grid->Columns()->AddCaption(c);
  }
  // The texts go into SubItems in the order of the columns, so a row lists them in the same order
  // as AddColumns got its captions.
  void AddRow(const QStringList& texts) {
    TGridItem* item = Grid->Items()->Add();
    for (const QString& t : texts) item->SubItems()->Add(t);
  }
  // Row i gets a name counted from 1 and a number counted from 0 in tens: i = 2 gives "Строка 3"
  // and "20". CasesOfBothExporters repeats this formula for its expected texts, so the two must
  // change together.
  void AddRows(int count) {
    for (int i = 0; i < count; ++i) AddRow({QStringLiteral("Строка %1").arg(i + 1), QString::number(i * 10)});
  }

  // Runs the export with every grid column chosen (or the given ones).
  void Run(TExport& exporter, std::vector<TGridColumn*> columns = {}) {
    exporter.Title = kTitle;
    // Takes the place of the column dialog, so Run does not wait for a user. It borrows the
    // arguments of this call by reference, so the exporter must not be executed again after Run
    // returns unless it gets a new chooser.
    exporter.ColumnChooser = [&](const QString& title, TkvGridView* grid, std::vector<TGridColumn*>* list) {
      EXPECT_EQ(title, kTitle);
      if (columns.empty())
        for (int i = 0; i < grid->Columns()->Count(); ++i) list->push_back(grid->Columns()->GetItem(i));
      else
        *list = columns;
      // True stands for a confirmed dialog.
      return true;
    };
    exporter.OnMessage = [this](const QString& caption, const QString& message) {
      EXPECT_EQ(caption, kTitle);
      Messages.push_back(message);
    };
    // The tests look at Opened and Messages right after Run, so Execute must have written the file
    // and delivered its messages by the time it returns.
    exporter.Execute(Grid.get());
  }

  // New and empty for each test, and removed with the fixture. Tests that count the files or
  // expect none depend on that.
  QTemporaryDir FFolder;
  QString FOldFolder;
  TkvOfficeOpener FOldOpener;
  TkvOfficeProbe FOldProbe;

  std::unique_ptr<TkvGridView> Grid;
  bool Installed = true;
  // Filled in the order of the calls. A test that exports more than once clears the lists it
  // checks in between.
  std::vector<QString> Opened, Probed, Messages;
};

// A missing cell, an empty one and one whose value is not a JSON string all come out as an empty
// text. A number written as a number would therefore not pass for its text here.
QString Cell(const QJsonObject& book, const QString& ref) {
  return book[QStringLiteral("cells")][ref][QStringLiteral("value")].toString();
}

// The sheet has the title in row 1, the captions in row 2 and the data from row 3 on, so the first
// text of the second grid row is at A4.
TEST_F(OfficeExport, ExcelWritesTheSheetOpenpyxlReadsBack) {
  AddColumns({QStringLiteral("Наименование"), QStringLiteral("Площадь,\r\nм²"), QStringLiteral("Примечание")});
  AddRow({QStringLiteral("Склад №1"), QStringLiteral("120,5"), QStringLiteral("первая строка\r\nвторая строка")});
  AddRow({QStringLiteral("Цех"), QStringLiteral("0012"), QStringLiteral("самая длинная строка примечания")});
  T_kv_ExcelExport exporter;
  Run(exporter);

  EXPECT_TRUE(Messages.empty());
  ASSERT_EQ(Opened.size(), 1u);  // opened once, on the main thread
  EXPECT_EQ(Probed, std::vector<QString>{kvsMimeXlsx});
  const QFileInfo file(Opened[0]);
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(file.absolutePath(), QDir(FFolder.path()).absolutePath());
  EXPECT_TRUE(file.fileName().startsWith(kTitle + QLatin1Char(' '))) << file.fileName().toStdString();
  EXPECT_EQ(file.suffix(), QStringLiteral("xlsx"));

  const QJsonObject book = ReadBack(QStringLiteral("read_xlsx.py"), Opened[0]);
  EXPECT_EQ(book[QStringLiteral("sheets")].toArray(), QJsonArray{QStringLiteral("Vizedav")});
  EXPECT_EQ(book[QStringLiteral("merged")].toArray(), QJsonArray{QStringLiteral("A1:C1")});
  EXPECT_EQ(Cell(book, "A1"), kTitle);
  // The header keeps its caption as given; the rows have CR LF as LF.
  EXPECT_EQ(Cell(book, "B2"), QStringLiteral("Площадь,\r\nм²"));
  EXPECT_EQ(Cell(book, "A3"), QStringLiteral("Склад №1"));
  // The leading zeros survive only if the value is stored as text and not turned into the number
  // 12.
  EXPECT_EQ(Cell(book, "B4"), QStringLiteral("0012"));
  EXPECT_EQ(Cell(book, "C3"), QStringLiteral("первая строка\nвторая строка"));
  // One title row, one header row and two data rows.
  EXPECT_EQ(book[QStringLiteral("max_row")].toInt(), 4);

  const QJsonObject names = book[QStringLiteral("names")].toObject();
  // The names mark corners. Caption0 and Caption1 are the ends of the title row. In the other
  // four, x0 and x1 are the first and last column, y0 is the header row and y1 the last data row:
  // with three columns and two rows, x1y1 is C4.
  const QJsonObject expectedNames{{"Caption0", "Vizedav!$A$1"}, {"Caption1", "Vizedav!$C$1"}, {"x0y0", "Vizedav!$A$2"},
                                  {"x1y0", "Vizedav!$C$2"},     {"x1y1", "Vizedav!$C$4"},    {"x0y1", "Vizedav!$A$4"}};
  EXPECT_EQ(names, expectedNames);

  const QJsonObject cells = book[QStringLiteral("cells")].toObject();
  const QJsonObject title = cells[QStringLiteral("A1")].toObject();
  EXPECT_EQ(title[QStringLiteral("fill")][QStringLiteral("rgb")].toString(), QStringLiteral("FFC5D9F1"));
  EXPECT_EQ(title[QStringLiteral("format")].toString(), QStringLiteral("General"));
  for (const char* ref : {"A2", "B2", "C2"}) {
    const QJsonObject h = cells[QString::fromLatin1(ref)].toObject();
    EXPECT_EQ(h[QStringLiteral("fill")][QStringLiteral("type")].toString(), QStringLiteral("solid")) << ref;
    EXPECT_EQ(h[QStringLiteral("fill")][QStringLiteral("rgb")].toString(), QStringLiteral("FFD8D8D8")) << ref;
    EXPECT_TRUE(h[QStringLiteral("wrap")].toBool()) << ref;
    EXPECT_EQ(h[QStringLiteral("h")].toString(), QStringLiteral("center")) << ref;
    EXPECT_EQ(h[QStringLiteral("v")].toString(), QStringLiteral("center")) << ref;
  }
  // A sample of title, header and data cells, including the outer corners of the table, all with
  // the same thin border on four sides.
  for (const char* ref : {"A1", "A2", "C2", "A3", "B3", "C4"}) {
    const QJsonObject c = cells[QString::fromLatin1(ref)].toObject();
    EXPECT_EQ(c[QStringLiteral("borders")].toArray(),
              (QJsonArray{QStringLiteral("thin"), QStringLiteral("thin"), QStringLiteral("thin"), QStringLiteral("thin")}))
        << ref;
    // The second character of the reference is the row. Row 1 is left out because the title keeps
    // the General format, while header and data cells are formatted as text.
    if (ref[1] != '1') {
      EXPECT_EQ(c[QStringLiteral("format")].toString(), QStringLiteral("@")) << ref;
    }
  }
  EXPECT_FALSE(cells[QStringLiteral("A3")][QStringLiteral("wrap")].toBool());
  EXPECT_TRUE(cells[QStringLiteral("A3")][QStringLiteral("fill")].isNull());

  // Widths follow each column's longest line; the merged title does not count.
  const QJsonObject widths = book[QStringLiteral("widths")].toObject();
  // A width is the longest line plus 2. The title, with 18 characters, would have pushed column A
  // from 14 to 20 had it counted.
  EXPECT_DOUBLE_EQ(widths[QStringLiteral("A")].toDouble(), 12 + 2);  // "Наименование"
  EXPECT_DOUBLE_EQ(widths[QStringLiteral("B")].toDouble(), 8 + 2);   // "Площадь,"
  EXPECT_DOUBLE_EQ(widths[QStringLiteral("C")].toDouble(), 31 + 2);  // the longest remark
  ExpectValidPackage(Opened[0]);
}

// Covers the Word side: the page, the order of title and table, header formatting, the split of
// cell texts into paragraphs and the column grid.
TEST_F(OfficeExport, WordWritesTheDocumentPythonDocxReadsBack) {
  AddColumns({QStringLiteral("Наименование"), QStringLiteral("Площадь,\r\nм²")});
  AddRow({QStringLiteral("Склад №1"), QStringLiteral("a\r\nb\nc\rd")});
  AddRow({QStringLiteral("Цех"), QStringLiteral("15")});
  AddRow({QStringLiteral("Мастерская"), QStringLiteral("7")});
  T_kv_WordExport exporter;
  Run(exporter);

  EXPECT_TRUE(Messages.empty());
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Probed, std::vector<QString>{kvsMimeDocx});
  EXPECT_EQ(QFileInfo(Opened[0]).suffix(), QStringLiteral("docx"));
  const QJsonObject doc = ReadBack(QStringLiteral("read_docx.py"), Opened[0]);
  EXPECT_EQ(doc[QStringLiteral("orientation")].toInt(), 1);  // landscape
  EXPECT_GT(doc[QStringLiteral("width")].toInt(), doc[QStringLiteral("height")].toInt());
  // The width is read in EMU, of which 36000 make a millimetre: 297 mm is 10692000.
  EXPECT_NEAR(doc[QStringLiteral("width")].toDouble() / 36000.0, 297.0, 0.5);  // A4, in millimetres
  // The title paragraph must come before the table in the body.
  EXPECT_EQ(doc[QStringLiteral("body")].toArray().first().toString(), QStringLiteral("p"));
  EXPECT_EQ(doc[QStringLiteral("body")].toArray().at(1).toString(), QStringLiteral("tbl"));
  EXPECT_EQ(doc[QStringLiteral("paragraphs")].toArray().first().toString(), kTitle);

  const QJsonArray tables = doc[QStringLiteral("tables")].toArray();
  ASSERT_EQ(tables.size(), 1);
  const QJsonObject table = tables[0].toObject();
  const QJsonArray rows = table[QStringLiteral("rows")].toArray();
  ASSERT_EQ(rows.size(), 4);  // rows + 1
  ASSERT_EQ(rows[0].toArray().size(), 2);
  for (const QJsonValue& v : rows[0].toArray()) {
    const QJsonObject h = v.toObject();
    EXPECT_EQ(h[QStringLiteral("fill")].toString(), QStringLiteral("D8D8D8"));
    EXPECT_EQ(h[QStringLiteral("valign")].toString(), QStringLiteral("center"));
    for (const QJsonValue& centred : h[QStringLiteral("centred")].toArray()) EXPECT_TRUE(centred.toBool());
  }
  // Each CR LF, LF or CR starts a paragraph of the cell.
  EXPECT_EQ(rows[0][1][QStringLiteral("paragraphs")].toArray(), (QJsonArray{QStringLiteral("Площадь,"), QStringLiteral("м²")}));
  // CR LF has to count as one break. Taken as two, it would put an empty paragraph between "a" and
  // "b" and give five instead of four.
  EXPECT_EQ(rows[1][1][QStringLiteral("paragraphs")].toArray(),
            (QJsonArray{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
  EXPECT_EQ(rows[3][0][QStringLiteral("text")].toString(), QStringLiteral("Мастерская"));
  // Data cells have neither the header's fill nor its centring, so header formatting that spread
  // to the rows would show here.
  EXPECT_TRUE(rows[1][0][QStringLiteral("fill")].isNull());
  EXPECT_FALSE(rows[1][0][QStringLiteral("centred")][0].toBool());
  const QJsonObject borders = table[QStringLiteral("borders")].toObject();
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
    EXPECT_EQ(borders[QString::fromLatin1(side)].toString(), QStringLiteral("single")) << side;
  EXPECT_EQ(table[QStringLiteral("layout")].toString(), QStringLiteral("autofit"));
  const QJsonArray grid = table[QStringLiteral("grid")].toArray();
  ASSERT_EQ(grid.size(), 2);
  EXPECT_GT(grid[0].toInt(), grid[1].toInt());  // from content: the first column is wider
  ExpectValidPackage(Opened[0]);
}

// Runs of either exporter over small grids: rows in the file, how often the file is opened
// and what the user is told.
TEST_F(OfficeExport, CasesOfBothExporters) {
  // Each case runs once through Word and once through Excel. The expected texts, progress steps
  // and column counts are all worked out from these fields.
  struct Case {
    const char* name;
    int rows;
    bool rowNumbersOnly;
    int cancelAfter;  // rows written before Cancel, -1 never
    bool installed;
    int columns;  // grid columns chosen (all when 0)
  } cases[] = {
      {"empty grid", 0, false, -1, true, 0},
      {"one column", 4, false, -1, true, 1},
      {"row numbers alone", 5, true, -1, true, 0},
      {"cancel after three rows", 10, false, 3, true, 0},
      {"no registered program", 3, false, -1, false, 0},
  };
  for (const Case& c : cases) {
    for (bool excel : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (excel ? " / Excel" : " / Word"));
      // A new grid drops the columns and rows of the previous round. The folder and the records
      // are emptied below for the same reason: the file is later found by its extension alone.
      Grid = std::make_unique<TkvGridView>();
      Grid->RowNumbersColumn()->SetVisible(c.rowNumbersOnly);
      AddColumns({QStringLiteral("Имя"), QStringLiteral("Число")});
      AddRows(c.rows);
      Opened.clear();
      Messages.clear();
      for (const QString& f : QDir(FFolder.path()).entryList(QDir::Files)) QFile::remove(QDir(FFolder.path()).filePath(f));
      Installed = c.installed;
      std::unique_ptr<TExport> exporter;
      if (excel)
        exporter = std::make_unique<T_kv_ExcelExport>();
      else
        exporter = std::make_unique<T_kv_WordExport>();
      std::vector<int> progress;
      exporter->OnProgress = [&](QObject*, const QString& title, int maximum, int position) {
        EXPECT_EQ(title, kTitle);
        EXPECT_EQ(maximum, c.rows);
        progress.push_back(position);
        // Position counts from 0, and the row after the one that sets Cancelled is still written.
        // With cancelAfter 3 the flag is set at position 1, after which the file holds three rows.
        if (c.cancelAfter > 0 && position + 2 == c.cancelAfter) exporter->Cancelled = true;
      };
      // An empty list makes Run choose all the data columns. The row number column is not among
      // Columns(), so it has to be passed explicitly.
      std::vector<TGridColumn*> chosen;
      if (c.rowNumbersOnly) chosen.push_back(Grid->RowNumbersColumn());
      // Column 1 is the number column, so the first cell of row i is then i * 10 and not the name.
      if (c.columns == 1) chosen.push_back(Grid->Columns()->GetItem(1));
      Run(*exporter, chosen);

      // Mend: without a program for the type the file is still written and the user is
      // told where it lies, instead of a refusal.
      const QStringList files = QDir(FFolder.path()).entryList({excel ? "*.xlsx" : "*.docx"}, QDir::Files);
      // Stops here if nothing was written, since the next line takes the first entry.
      ASSERT_FALSE(files.isEmpty());
      const QString file = QDir(FFolder.path()).absoluteFilePath(files.first());
      if (c.installed) {
        EXPECT_TRUE(Messages.empty()) << (Messages.empty() ? "" : Messages[0].toStdString());
        ASSERT_EQ(Opened.size(), 1u);
        EXPECT_EQ(Opened[0], file);
      } else {
        EXPECT_TRUE(Opened.empty());
        EXPECT_EQ(Messages, std::vector<QString>{kvsExportNotOpened.arg(QDir::toNativeSeparators(file))});
        // Puts the unopened file where an opened one would be, so the checks below serve both
        // cases.
        Opened = {file};
      }
      const int written = c.cancelAfter >= 0 ? c.cancelAfter : c.rows;
      // A full run reports once per row. A cancelled one reports one step less than the rows it
      // wrote: three rows, but only steps 0 and 1.
      EXPECT_EQ(static_cast<int>(progress.size()), c.cancelAfter >= 0 ? written - 1 : c.rows);
      // One step per row, in order, from 0: the last row reports r - 1 of r.
      std::vector<int> steps(progress.size());
      // Builds 0, 1, 2 and so on, as long as the recorded list, so a skipped, repeated or swapped
      // step shows up in the comparison.
      std::iota(steps.begin(), steps.end(), 0);
      EXPECT_EQ(progress, steps);
      ExpectValidPackage(Opened[0]);
      const int columns = c.rowNumbersOnly || c.columns == 1 ? 1 : 2;
      if (excel) {
        const QJsonObject book = ReadBack(QStringLiteral("read_xlsx.py"), Opened[0]);
        // The title may run on over more columns than the table has: count the header's.
        int headerColumns = 0;
        // Picks the cells of row 2 in columns A to Z. The length check keeps out references such
        // as A12, which end in the same digit.
        for (const QString& ref : book[QStringLiteral("cells")].toObject().keys())
          if (ref.endsWith(QLatin1Char('2')) && ref.size() == 2 && !Cell(book, ref).isEmpty()) ++headerColumns;
        EXPECT_EQ(headerColumns, columns);
        EXPECT_EQ(Cell(book, "A1"), kTitle);
        // The last corner follows the size of the grid and not the rows written. The cancelled
        // case wrote three of ten rows and is still expected to end at $B$12.
        EXPECT_EQ(book[QStringLiteral("names")][QStringLiteral("x1y1")].toString(),
                  QStringLiteral("Vizedav!$%1$%2").arg(columns == 1 ? "A" : "B").arg(c.rows + 2));
        // Written rows have their texts; rows after a cancel stay empty.
        for (int i = 0; i < c.rows; ++i) {
          const QString first = Cell(book, QStringLiteral("A%1").arg(i + 3));
          // For i = 2 this is "3" with the row numbers alone, "20" with the number column alone
          // and "Строка 3" otherwise.
          const QString expected = i >= written          ? QString()
                                   : c.rowNumbersOnly    ? QString::number(i + 1)
                                   : c.columns == 1      ? QString::number(i * 10)
                                                         : QStringLiteral("Строка %1").arg(i + 1);
          EXPECT_EQ(first, expected) << "row " << i;
        }
        if (c.rows == 0) {
          // Of the cases above only the empty grid gets here. It has two columns, so its title
          // must form one merged range even though no data rows lie below.
          EXPECT_TRUE(book[QStringLiteral("merged")].toArray().size() == (columns > 1 ? 1 : 0));
        }
      } else {
        const QJsonObject doc = ReadBack(QStringLiteral("read_docx.py"), Opened[0]);
        const QJsonArray rows = doc[QStringLiteral("tables")][0][QStringLiteral("rows")].toArray();
        // The Word table has a row for every grid row plus the header, also after a cancel: the
        // rows not reached are present but empty.
        ASSERT_EQ(rows.size(), c.rows + 1);
        ASSERT_EQ(rows[0].toArray().size(), columns);
        EXPECT_EQ(rows[0][0][QStringLiteral("fill")].toString(), QStringLiteral("D8D8D8"));
        for (int i = 0; i < c.rows; ++i) {
          const QString expected = i >= written          ? QString()
                                   : c.rowNumbersOnly    ? QString::number(i + 1)
                                   : c.columns == 1      ? QString::number(i * 10)
                                                         : QStringLiteral("Строка %1").arg(i + 1);
          EXPECT_EQ(rows[i + 1][0][QStringLiteral("text")].toString(), expected) << "row " << i;
        }
      }
    }
  }
}

// A desktop that names no program for the types, asked as the program asks it: the table
// is still written, and the user learns where it is.
TEST_F(OfficeExport, WritesTheFileOnADesktopWithoutAnOfficeProgram) {
  // An empty folder for the desktop's settings and data, so that no program is registered for the
  // file types.
  QTemporaryDir bare;
  ASSERT_TRUE(bare.isValid());
  const char* variables[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"};
  std::vector<std::pair<QByteArray, QByteArray>> saved;
  for (const char* v : variables) {
    // For a variable that is not set, qgetenv gives a null array. The restoring loop needs this to
    // tell an unset variable from an empty one.
    saved.emplace_back(v, qgetenv(v));
    qputenv(v, bare.path().toLocal8Bit());
  }
  // Takes away the fixture's probe, which would answer true, so the exporter falls back on its own
  // lookup. TearDown still restores the probe that was there before SetUp.
  SetKvOfficeProbe({});
  AddColumns({QStringLiteral("Наименование"), QStringLiteral("Площадь")});
  AddRows(2);
  for (bool excel : {true, false}) {
    SCOPED_TRACE(excel ? "Excel" : "Word");
    Messages.clear();
    std::unique_ptr<TExport> exporter;
    if (excel)
      exporter = std::make_unique<T_kv_ExcelExport>();
    else
      exporter = std::make_unique<T_kv_WordExport>();
    Run(*exporter);
    const QStringList files = QDir(FFolder.path()).entryList({excel ? "*.xlsx" : "*.docx"}, QDir::Files);
    // One file per type: the folder starts empty and the two rounds write different extensions.
    ASSERT_EQ(files.size(), 1);
    const QString file = QDir(FFolder.path()).absoluteFilePath(files.first());
    EXPECT_EQ(Messages, std::vector<QString>{kvsExportNotOpened.arg(QDir::toNativeSeparators(file))});
    ExpectValidPackage(file);
  }
  EXPECT_TRUE(Opened.empty());
  for (const auto& [name, value] : saved) {
    // A variable that was not set is removed again. Setting it to an empty text would leave it
    // defined.
    if (value.isNull())
      qunsetenv(name.constData());
    else
      qputenv(name.constData(), value);
  }
}

// The table frames find both exporters through their export interface.
TEST_F(OfficeExport, RegistersWithTheTableFrames) {
  // Both factories are emptied first, so that the checks below can succeed only through
  // InstallKvOfficeExport.
  SetKvGridExporterFactory(kvekWord, {});
  SetKvGridExporterFactory(kvekExcel, {});
  InstallKvOfficeExport();
  EXPECT_TRUE(HasKvGridExporter(kvekWord));
  EXPECT_TRUE(HasKvGridExporter(kvekExcel));
  EXPECT_NE(CreateKvGridExporter(kvekExcel), nullptr);
  // Leaves no factories behind for tests that run later in the same process.
  SetKvGridExporterFactory(kvekWord, {});
  SetKvGridExporterFactory(kvekExcel, {});
}

// The chooser offers the row numbers first and captions on one line; what stays ticked
// is taken in order.
TEST_F(OfficeExport, ChooserOffersTheColumnsTicked) {
  Grid->RowNumbersColumn()->SetVisible(true);
  AddColumns({QStringLiteral("Площадь,\r\nм²"), QStringLiteral("Имя\n\rфайла"), QStringLiteral("Код")});
  QStringList offered;
  QString button;
  // ChooseColumns waits for its dialog to be answered, so the timer has to be started beforehand.
  // It fires once the dialog's event loop runs and plays the user from there.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<TkvStandartDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      auto* list = dialog->findChild<TkvCheckListBox*>();
      for (int i = 0; list && i < list->count(); ++i) {
        offered << list->item(i)->text();
        EXPECT_TRUE(list->IsChecked(i));
      }
      // Entry 0 is the row number column, so entry 2 is grid column 1, "Имя файла". That is the
      // one absent from the expected choice below.
      if (list) list->SetChecked(2, false);
      EXPECT_EQ(dialog->SettingsKey, kvsExportColumnsKey);
      button = dialog->GetYesButton()->text();
      // a fixed size: a placement remembered by an earlier run must not count here
      dialog->resize(360, 300);
      EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(dialog), QStringLiteral("officeexport_columns")));
      dialog->GetYesButton()->click();
    }
  });
  std::vector<TGridColumn*> chosen;
  EXPECT_TRUE(ChooseColumns(kTitle, Grid.get(), &chosen));
  // A line break inside a caption becomes a single space, whether it is CR LF or LF CR.
  EXPECT_EQ(offered, (QStringList{QStringLiteral("№"), QStringLiteral("Площадь, м²"), QStringLiteral("Имя файла"),
                                  QStringLiteral("Код")}));
  EXPECT_EQ(button, kvsExportContinue);
  EXPECT_EQ(chosen, (std::vector<TGridColumn*>{Grid->RowNumbersColumn(), Grid->Columns()->GetItem(0),
                                               Grid->Columns()->GetItem(2)}));
  // Without a grid there is nothing to offer. No timer is waiting to answer a dialog here, so the
  // call has to return on its own.
  EXPECT_FALSE(ChooseColumns(kTitle, nullptr, &chosen));
}

// Texts XML cannot carry, and the limits of a sheet.
TEST(OfficeText, ExcelAndWordTexts) {
  // Characters that XML or its line-end handling would lose are written as _xHHHH_, while tab and
  // LF stay. A text that already looks like such an escape gets its underscore escaped: "_x0041_"
  // becomes "_x005F_x0041_", or a reader would show it as "A". "_y" is no escape and stays.
  struct Case {
    QString text, excel;
  } cases[] = {
      {QStringLiteral("простой текст"), QStringLiteral("простой текст")},
      {QStringLiteral("a\u0001b\u001Fc\td\ne"), QStringLiteral("a_x0001_b_x001F_c\td\ne")},
      {QStringLiteral("a\rb"), QStringLiteral("a_x000D_b")},
      {QStringLiteral("_x0041_ and _y"), QStringLiteral("_x005F_x0041_ and _y")},
      {QString(QChar(0xFFFF)), QStringLiteral("_xFFFF_")},
      {QString::fromUtf16(u"\U0001F525"), QString::fromUtf16(u"\U0001F525")},
  };
  for (const Case& c : cases) EXPECT_EQ(KvExcelCellText(c.text), c.excel) << c.text.toStdString();
  EXPECT_EQ(KvExcelCellText(QString(40000, QChar(u'я'))).size(), kvExcelMaxText);
  // A cut never splits a surrogate pair.
  const QString pairs = QString(kvExcelMaxText - 1, QLatin1Char('a')) + QString::fromUtf16(u"\U0001F525");
  // The pair needs two units and only one is left below the limit. It is dropped whole, so the
  // result is one unit shorter than the limit.
  EXPECT_EQ(KvExcelCellText(pairs), QString(kvExcelMaxText - 1, QLatin1Char('a')));

  // Word texts lose the control character instead of having it escaped. LF followed by CR counts
  // as two breaks, hence the empty paragraph between "c" and "d".
  EXPECT_EQ(KvWordParagraphs(QStringLiteral("a\u0001b\r\nc\n\rd")),
            (std::vector<QString>{QStringLiteral("ab"), QStringLiteral("c"), QString(), QStringLiteral("d")}));
  // An empty text still gives one empty paragraph, which a Word table cell must have.
  EXPECT_EQ(KvWordParagraphs(QString()), std::vector<QString>{QString()});

  TkvExcelSheet sheet;
  // The last row itself is still valid; the error begins one row beyond it.
  EXPECT_NO_THROW(sheet.Cells(kvExcelMaxRows, 1));
  try {
    sheet.Cells(kvExcelMaxRows + 1, 2);
    ADD_FAILURE() << "no error past the last row";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("1048576"))) << e.Message().toStdString();
  }
}

// Deliberate change: a document that cannot be written is reported, not dropped as other
// automation errors are, and nothing is opened.
TEST_F(OfficeExport, AFileThatCannotBeWrittenIsReported) {
  // An ordinary file stands where a folder is needed, so "blocker/Export" cannot be created,
  // whatever rights the tests run with.
  QFile blocker(FFolder.path() + QStringLiteral("/blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  SetKvOfficeExportFolder(blocker.fileName() + QStringLiteral("/Export"));
  AddColumns({QStringLiteral("Имя")});
  AddRows(2);
  T_kv_WordExport word;
  Run(word);
  EXPECT_TRUE(Opened.empty());
  ASSERT_EQ(Messages.size(), 1u);
  // The message must name the path, so that the user can tell which place could not be written.
  EXPECT_TRUE(Messages[0].contains(blocker.fileName())) << Messages[0].toStdString();
}

// A table longer than a sheet is refused with a clear message and no file; one row less fits.
TEST_F(OfficeExport, ExcelRefusesMoreRowsThanASheetHolds) {
  T_kv_ExcelExport excel;
  excel.Title = kTitle;
  // The title and the captions take two rows of the sheet, so the most data rows that fit is
  // kvExcelMaxRows - 2. This is one too many: with 1048576 rows to a sheet, 1048575 are refused
  // and 1048574 fit.
  excel.SetTexts({QStringLiteral("Имя")}, std::vector<std::vector<QString>>(kvExcelMaxRows - 1));
  // DoExport throws to its caller, while RunExport below turns the same error into a message. Both
  // paths are checked with the same texts.
  EXPECT_THROW(excel.DoExport(), EkvOfficeExportError);
  excel.RunExport();
  EXPECT_EQ(excel.TakeMessages(), std::vector<QString>{kvsExcelTooManyRows.arg(kvExcelMaxRows - 1).arg(kvExcelMaxRows - 2)});
  EXPECT_TRUE(excel.TakeDocuments().empty());
  EXPECT_TRUE(QDir(FFolder.path()).entryList(QDir::Files).isEmpty());

  excel.SetTexts({QStringLiteral("Имя")}, std::vector<std::vector<QString>>(kvExcelMaxRows - 2, {QStringLiteral("x")}));
  excel.RunExport();
  EXPECT_TRUE(excel.TakeMessages().empty());
  EXPECT_EQ(excel.TakeDocuments().size(), 1u);
}

// A table wider than a sheet is told to the user as a longer one is, by both Excel
// exports; the widest sheet still fits.
TEST_F(OfficeExport, ExcelRefusesMoreColumnsThanASheetHolds) {
  // A generic lambda, because the two exporters are passed as their own types. Captions and the
  // single row get the same number of columns.
  const auto run = [](auto& excel, int columns) {
    excel.Title = kTitle;
    excel.SetTexts(std::vector<QString>(columns, QStringLiteral("К")),
                   {std::vector<QString>(columns, QStringLiteral("x"))});
    excel.RunExport();
  };
  const auto refused = [&](auto& excel) {
    run(excel, kvExcelMaxColumns + 1);
    EXPECT_EQ(excel.TakeMessages(),
              std::vector<QString>{kvsExcelTooManyColumns.arg(kvExcelMaxColumns + 1).arg(kvExcelMaxColumns)});
    EXPECT_TRUE(excel.TakeDocuments().empty());
    // Checked while no export has succeeded yet. The run at the widest size, which does leave a
    // file in this folder, must therefore come after both refusals.
    EXPECT_TRUE(QDir(FFolder.path()).entryList(QDir::Files).isEmpty());
  };
  Texcel stringGrid;
  refused(stringGrid);
  T_kv_ExcelExport table;
  refused(table);
  run(table, kvExcelMaxColumns);
  EXPECT_TRUE(table.TakeMessages().empty());
  EXPECT_EQ(table.TakeDocuments().size(), 1u);
}

// The grid widths of the Word table written for one row under its captions; none when
// the export told the user anything or wrote no document.
QJsonArray WordGrid(const std::vector<QString>& captions, const std::vector<QString>& row) {
  // Goes around the grid and the column chooser, so a case can give any texts it likes.
  T_kv_WordExport word;
  word.Title = kTitle;
  word.SetTexts(captions, {row});
  word.RunExport();
  EXPECT_TRUE(word.TakeMessages().empty());
  const std::vector<QString> written = word.TakeDocuments();
  // An ASSERT macro cannot be used in a function that returns a value, so the failure is added by
  // hand and an empty array returned. The caller's check of the size then ends its test.
  if (written.size() != 1) {
    ADD_FAILURE() << written.size() << " documents written";
    return {};
  }
  return kvtest_ooxml::ReadDocx(written[0])[QStringLiteral("tables")][0][QStringLiteral("grid")].toArray();
}

// Word's grid shares the landscape page: one long text takes what the others leave, and
// no column gets narrower than six characters while the page can hold them so.
TEST_F(OfficeExport, WordColumnsShareThePageWithALongText) {
  // 16838 - 2268 leaves 14570 twips to share among the columns.
  const int page = 16838 - 2 * 1134;        // A4 landscape less its margins, in twips
  // 720 + 230 = 950 twips. Four columns at this width need 3800 and fit the page, while twenty
  // would need 19000 and do not, so that case expects 14570 / 20 = 728 each.
  const int sixCharacters = 6 * 120 + 230;  // 120 twips a character, and the cell margins
  const QString longText(40000, QChar(u'ж'));
  const QString thirty(30, QChar(u'ш'));
  // The long text is always in the first column. Its upper limit and the lower limit of the others
  // together show that it does not squeeze its neighbours.
  struct Case {
    const char* name;
    std::vector<QString> row;
    int atLeast;        // every column
    int firstAtMost;    // the first column
    int othersAtLeast;  // the columns after the first
  } cases[] = {
      {"one long cell", {longText, QStringLiteral("12"), QStringLiteral("3"), QString()}, sixCharacters, page,
       sixCharacters},
      // The long column is held to half the page before scaling, so the others keep most of theirs.
      {"long cell beside texts of thirty characters", {longText, thirty, thirty, thirty}, sixCharacters, page / 2,
       page / 6},
      {"fits the page", {QStringLiteral("Наименование"), QStringLiteral("1")}, sixCharacters, page, sixCharacters},
      // More columns than the page holds at six characters: an equal share each.
      {"twenty columns", std::vector<QString>(20, QStringLiteral("1")), page / 20, page, page / 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QString> captions;
    for (size_t i = 0; i < c.row.size(); ++i) captions.push_back(QStringLiteral("К%1").arg(i + 1));
    const QJsonArray grid = WordGrid(captions, c.row);
    ASSERT_EQ(grid.size(), static_cast<qsizetype>(c.row.size()));
    int total = 0;
    for (qsizetype i = 0; i < grid.size(); ++i) {
      const int width = grid[i].toInt();
      total += width;
      EXPECT_GE(width, c.atLeast) << "column " << i;
      // The first column is left out because the stricter limit is meant for the neighbours of the
      // long text.
      if (i > 0) {
        EXPECT_GE(width, c.othersAtLeast) << "column " << i;
      }
    }
    EXPECT_LE(grid[0].toInt(), c.firstAtMost);
    // The limits on single columns do not rule out a table wider than the page; the sum does.
    EXPECT_LE(total, page);
  }
}

// Printed over many pages: the header row heads every page in both programs, a Word row
// is never split between pages, and Word and LibreOffice take the document's own font.
TEST_F(OfficeExport, PrintedPagesRepeatTheHeaderAndWordRowsStayWhole) {
  // The same 120 rows go through both exporters. The second text has two lines, which gives a Word
  // row something that could be split between pages.
  std::vector<std::vector<QString>> rows;
  for (int i = 0; i < 120; ++i) rows.push_back({QStringLiteral("Помещение %1").arg(i), QStringLiteral("строка\nдве")});
  const std::vector<QString> captions = {QStringLiteral("Наименование"), QStringLiteral("Примечание")};

  T_kv_ExcelExport excel;
  excel.Title = kTitle;
  excel.SetTexts(captions, rows);
  excel.RunExport();
  std::vector<QString> written = excel.TakeDocuments();
  ASSERT_EQ(written.size(), 1u);
  const QJsonObject book = kvtest_ooxml::ReadXlsx(written[0]);
  // the title row is printed once, the header row on every page
  EXPECT_EQ(book[QStringLiteral("page")][QStringLiteral("title_rows")].toString(), QStringLiteral("$2:$2"));
  ExpectValidPackage(written[0]);

  T_kv_WordExport word;
  word.Title = kTitle;
  word.SetTexts(captions, rows);
  word.RunExport();
  written = word.TakeDocuments();
  ASSERT_EQ(written.size(), 1u);
  const QJsonObject doc = kvtest_ooxml::ReadDocx(written[0]);
  EXPECT_EQ(doc[QStringLiteral("font")].toString(), QString::fromLatin1(kvWordFontName));
  EXPECT_EQ(doc[QStringLiteral("font_size")].toInt(), kvWordFontHalfPoints);
  const QJsonArray flags = doc[QStringLiteral("tables")][0][QStringLiteral("row_flags")].toArray();
  // The header and 120 rows.
  ASSERT_EQ(flags.size(), 121);
  // Every row is kept whole, but only the header may carry tblHeader: with that flag a data row
  // would be repeated on the pages as well.
  EXPECT_EQ(flags[0].toArray(), (QJsonArray{QStringLiteral("cantSplit"), QStringLiteral("tblHeader")}));
  for (qsizetype r = 1; r < flags.size(); ++r)
    ASSERT_EQ(flags[r].toArray(), QJsonArray{QStringLiteral("cantSplit")}) << "row " << r;
  ExpectValidPackage(written[0]);
}

// Control characters and an over-long text reach the reader as the grid had them (cut).
TEST_F(OfficeExport, ExcelCarriesControlCharactersAndCutsLongTexts) {
  AddColumns({QStringLiteral("Текст")});
  AddRow({QStringLiteral("a\u0001b _x0041_")});
  AddRow({QString(40000, QChar(u'ж'))});
  T_kv_ExcelExport excel;
  Run(excel);
  ASSERT_EQ(Opened.size(), 1u);
  const QJsonObject book = ReadBack(QStringLiteral("read_xlsx.py"), Opened[0]);
  // The reader resolves the escapes, so the original text must come back: both the control
  // character and the literal "_x0041_", which would have turned into "A" without its own escape.
  EXPECT_EQ(Cell(book, "A3"), QStringLiteral("a\u0001b _x0041_"));
  const QString cut = Cell(book, "A4");
  EXPECT_EQ(cut.size(), kvExcelMaxText);
  // Compared inside EXPECT_TRUE, so a failure does not print two texts of this length.
  EXPECT_TRUE(cut == QString(kvExcelMaxText, QChar(u'ж')));
  // The width stops at its upper limit instead of following the length of the text.
  EXPECT_DOUBLE_EQ(book[QStringLiteral("widths")][QStringLiteral("A")].toDouble(), kvExcelMaxFitWidth);

  Opened.clear();
  T_kv_WordExport word;
  Run(word);
  ASSERT_EQ(Opened.size(), 1u);
  const QJsonObject doc = ReadBack(QStringLiteral("read_docx.py"), Opened[0]);
  // The escapes belong to Excel: in Word the control character is gone and "_x0041_" stays as
  // typed.
  EXPECT_EQ(doc[QStringLiteral("tables")][0][QStringLiteral("rows")][1][0][QStringLiteral("text")].toString(),
            QStringLiteral("ab _x0041_"));
}

// Not confirmed, or confirmed with nothing ticked: no columns and false.
TEST_F(OfficeExport, ChooserGivesFalseWhenNotConfirmedOrNothingTicked) {
  AddColumns({QStringLiteral("Имя"), QStringLiteral("Код")});
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "nothing ticked" : "not confirmed");
    // Shows that the dialog really appeared and was answered. Without it, a false returned for
    // another reason would pass as well.
    bool seen = false;
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<TkvStandartDialog*>(w);
        if (!dialog || !dialog->isVisible()) continue;
        seen = true;
        auto* list = dialog->findChild<TkvCheckListBox*>();
        if (confirm) {
          for (int i = 0; list && i < list->count(); ++i) list->SetChecked(i, false);
          dialog->GetYesButton()->click();
        } else {
          dialog->GetNoButton()->click();
        }
      }
    });
    std::vector<TGridColumn*> chosen;
    EXPECT_FALSE(ChooseColumns(kTitle, Grid.get(), &chosen));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(chosen.empty());
    // With nowhere to put the result the answer is false at once. The timer above has already
    // fired, so a dialog opened here would wait for good.
    EXPECT_FALSE(ChooseColumns(kTitle, Grid.get(), nullptr));
  }
}

// Formatting and writing that take longer than the wait form's usual grace after a cancel.
class TSlowFinishExcel : public T_kv_ExcelExport {
public:
  // Written by DoExport while the timer handler of the main thread reads Finishing, hence atomic.
  std::atomic<bool> Finishing{false}, Finished{false};
  void DoExport() override {
    T_kv_ExcelExport::DoExport();
    // The delay applies to a cancelled run only. The base class has written the sheet by then, so
    // what is prolonged is the end of the job.
    if (!Cancelled) return;
    Finishing = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(Tj_f_load::DefaultCancelWaitMs + 1500));
    Finishing = false;
    Finished = true;
  }
};

// The wait form's own Cancel button stops the rows; the form (a window of the application,
// not of the active one) stays up and the program keeps answering while the job formats
// and writes, and the sheet is still formatted.
TEST_F(OfficeExport, CancelOnTheWaitFormKeepsTheProgramAnsweringUntilTheJobEnds) {
  AddColumns({QStringLiteral("Имя"), QStringLiteral("Число")});
  // With the pause of a millisecond per reported row the rows take at least about three seconds,
  // which leaves the ticker time to find the form and press Cancel midway.
  const int rows = 3000;
  AddRows(rows);
  QWidget main;
  main.show();
  QApplication::setActiveWindow(&main);

  TSlowFinishExcel exporter;
  // Carries the row position from the export to the ticker. It starts at -1, as 0 already means
  // that the first row was reported.
  std::atomic<int> reached{-1};
  exporter.OnProgress = [&](QObject*, const QString&, int, int position) {
    reached = position;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  bool clicked = false, hiddenWhileRunning = false;
  // Starts as a window that is not null, so the later check for null holds only if the form was
  // found and has no parent.
  QWidget* formParent = &main;
  qint64 longestGap = 0;
  QElapsedTimer sinceTick;
  QTimer ticker;
  ticker.setInterval(20);
  // Runs on the main thread about every 20 ms. The time between two ticks therefore shows how long
  // the program went without handling events.
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, sinceTick.restart());
    QWidget* active = QApplication::activeModalWidget();
    if (!active) active = QApplication::activeWindow();
    auto* form = qobject_cast<Tj_f_load*>(active);
    // While the job is finishing, the wait form must be both the active window and visible; one
    // tick without it is enough to fail the test.
    if (exporter.Finishing && !(form && form->isVisible())) hiddenWhileRunning = true;
    // Waits for position 5, so at least the rows 0 to 5 are done before the click. The lower limit
    // of six written rows below comes from this.
    if (clicked || reached < 5 || !form) return;
    formParent = form->parentWidget();
    for (QPushButton* button : form->findChildren<QPushButton*>())
      if (button->text() == QStringLiteral("Отмена")) {
        button->click();
        clicked = true;
      }
  });
  sinceTick.start();
  ticker.start();
  Run(exporter);
  // If the main thread was blocked until Run returned, no tick has recorded that gap, so the time
  // since the last one is added here.
  longestGap = std::max(longestGap, sinceTick.elapsed());  // a wait at the end counts too
  ticker.stop();

  ASSERT_TRUE(clicked);
  EXPECT_TRUE(exporter.Finished);
  EXPECT_EQ(formParent, nullptr);
  EXPECT_FALSE(hiddenWhileRunning) << "the wait form went while the job still ran";
  EXPECT_LT(longestGap, 1000) << "the program did not answer for " << longestGap << " ms";

  EXPECT_TRUE(Messages.empty());
  ASSERT_EQ(Opened.size(), 1u);
  const QJsonObject book = ReadBack(QStringLiteral("read_xlsx.py"), Opened[0]);
  // The rows done before the cancel, then nothing.
  int written = 0;
  while (written < rows && !Cell(book, QStringLiteral("A%1").arg(written + 3)).isEmpty()) ++written;
  EXPECT_GE(written, 6);
  EXPECT_LT(written, rows);
  // Data starts in row 3, so the last written row is at written + 2: after six rows, A8 holds
  // "Строка 6".
  EXPECT_EQ(Cell(book, QStringLiteral("A%1").arg(written + 2)), QStringLiteral("Строка %1").arg(written));
  for (int i = written; i < std::min(rows, written + 20); ++i)
    EXPECT_TRUE(Cell(book, QStringLiteral("A%1").arg(i + 3)).isEmpty()) << "row " << i;
  // Formatting covers the whole table as named, rows done or not; the title is merged
  // over a third column when the two are narrower than it.
  const double tableWidth = QStringLiteral("Строка %1").arg(written).size() + 2 + 7;
  // The title needs 18 + 2 = 20. Column A takes the longest name plus 2 and column B 5 + 2 = 7.
  // After 999 rows that is 12 + 7 = 19 and a third column is needed; from row 1000 on it is 13 + 7
  // = 20 and two are enough.
  EXPECT_EQ(book[QStringLiteral("merged")].toArray(),
            QJsonArray{tableWidth >= kTitle.size() + 2 ? QStringLiteral("A1:B1") : QStringLiteral("A1:C1")});
  const QJsonObject names = book[QStringLiteral("names")].toObject();
  EXPECT_EQ(names[QStringLiteral("x1y1")].toString(), QStringLiteral("Vizedav!$B$%1").arg(rows + 2));
  EXPECT_EQ(names[QStringLiteral("x0y1")].toString(), QStringLiteral("Vizedav!$A$%1").arg(rows + 2));
  EXPECT_EQ(names.size(), 6);
  const QJsonObject cells = book[QStringLiteral("cells")].toObject();
  EXPECT_EQ(cells[QStringLiteral("A1")][QStringLiteral("fill")][QStringLiteral("rgb")].toString(), QStringLiteral("FFC5D9F1"));
  EXPECT_EQ(cells[QStringLiteral("B2")][QStringLiteral("fill")][QStringLiteral("rgb")].toString(), QStringLiteral("FFD8D8D8"));
  EXPECT_TRUE(cells[QStringLiteral("B2")][QStringLiteral("wrap")].toBool());
  const QJsonArray thin{QStringLiteral("thin"), QStringLiteral("thin"), QStringLiteral("thin"), QStringLiteral("thin")};
  for (const QString& ref : {QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("A3"),
                             QStringLiteral("B%1").arg(rows + 2)})
    EXPECT_EQ(cells[ref][QStringLiteral("borders")].toArray(), thin) << ref.toStdString();
  const QJsonObject widths = book[QStringLiteral("widths")].toObject();
  // The names get no shorter as the numbers grow, so the last row written sets the width. Rows
  // that were cancelled add nothing.
  EXPECT_DOUBLE_EQ(widths[QStringLiteral("A")].toDouble(), QStringLiteral("Строка %1").arg(written).size() + 2);
  // The caption decides: even the largest number in the grid, 29990, has no more than its five
  // characters.
  EXPECT_DOUBLE_EQ(widths[QStringLiteral("B")].toDouble(), 5 + 2);  // "Число"
  ExpectValidPackage(Opened[0]);
}

// Deliberate change, narrowed: only a failure the user can act on is shown; any other
// automation error is dropped as before, but kept in the error log.
TEST_F(OfficeExport, OtherErrorsGoToTheErrorLogNotToTheUser) {
  // The time in the text tells this record from those that earlier runs may have left in the log.
  const QString text = QStringLiteral("Сбой автоматизации %1").arg(QDateTime::currentMSecsSinceEpoch());
  class TFailing : public T_kv_WordExport {
  public:
    QString Text;
    // A plain Exception and not EkvOfficeExportError, the type thrown for a sheet that is too
    // long, which does reach the user.
    void DoExport() override { throw Exception(Text); }
  } failing;
  failing.Text = text;
  AddColumns({QStringLiteral("Имя")});
  AddRows(1);
  Run(failing);
  // Messages[0] is evaluated only when the check fails, and then the list is not empty.
  EXPECT_TRUE(Messages.empty()) << Messages[0].toStdString();
  EXPECT_TRUE(Opened.empty());
  int logged = 0;
  for (TkvLogRecord& record : KvLog()->CollectFiles({}, 100000)) {
    // The message can be compared only after the record has been loaded. Records that do not load
    // or belong to something else are passed over and left in place.
    if (!record.LoadFile() || record.Message != text) continue;
    ++logged;
    EXPECT_EQ(record.Subpar, kTitle);
    // Removes the record this test caused, so that repeated runs do not fill the log.
    record.DeleteFile();
  }
  // Exactly one: none would mean the error was lost, two that it was logged at more than one
  // level.
  EXPECT_EQ(logged, 1);
}

}  // namespace officeexport_test
