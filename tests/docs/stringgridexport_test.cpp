// Export of an older table's string grid to Excel and Word: the column choice handed in by
// the registered chooser, the wait form above a number of cells, the layout read back with
// openpyxl and python-docx, the refusal without an office program, and a cancel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "docs/kv_officemodel.h"
#include "docs/kv_stringgridexport.h"
#include "kv_ooxml_readback.h"
#include "ui/kv_f_load.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

namespace stringgridexport_test {

using kvtest_ooxml::ExpectValidPackage;
using kvtest_ooxml::ReadDocx;
using kvtest_ooxml::ReadXlsx;
using kvtest_ooxml::XlsxCell;

const QString kTitle = QStringLiteral("Список ошибок");

bool OnMainThread() { return QThread::currentThread() == qApp->thread(); }

// Watches for the wait form on the main thread: its caption, and a click on its Cancel
// button once asked for.
class WaitFormWatch {
public:
  WaitFormWatch() {
    FTimer.setInterval(1);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* form = qobject_cast<Tj_f_load*>(w);
        if (!form || !form->isVisible()) continue;
        {
          std::lock_guard<std::mutex> lock(FLock);
          Caption = form->windowTitle();
          CancelEnabled = form->bb_no->isEnabled();
        }
        if (OnSeen) std::exchange(OnSeen, {})();
        if (WantCancel && !Clicked) {
          form->bb_no->click();
          Clicked = true;
        }
        Seen = true;
      }
    });
    FTimer.start();
  }
  QString SeenCaption() {
    std::lock_guard<std::mutex> lock(FLock);
    return Caption;
  }

  std::atomic<bool> Seen{false}, WantCancel{false}, Clicked{false};
  bool CancelEnabled = false;
  // Run once on the main thread when the form is first seen.
  std::function<void()> OnSeen;

private:
  QTimer FTimer;
  std::mutex FLock;
  QString Caption;
};

// Blocks the writing thread until `done` holds (at most a few seconds).
void WaitFor(const std::atomic<bool>& done) {
  for (int i = 0; i < 5000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(done.load());
}

class StringGridExport : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FFolder.isValid());
    FOldFolder = SetKvOfficeExportFolder(FFolder.path());
    FOldOpener = SetKvOfficeOpener([this](const QString& fileName) {
      EXPECT_TRUE(OnMainThread());
      Opened.push_back(fileName);
    });
    FOldProbe = SetKvOfficeProbe([this](const QString& mime) {
      ++Probes;
      ProbedOnMain = OnMainThread();
      Probed = mime;
      return Installed.load();
    });
    FOldAnswerer = SetKvMessageAnswerer(
        [this](TkvMessageKind kind, const QString& text, const QString&, QMessageBox::StandardButtons buttons) {
          EXPECT_TRUE(OnMainThread()) << "a box from the writing thread";
          EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
          if (kind == TkvMessageKind::Information) {
            Notices.push_back(text);
          } else {
            EXPECT_EQ(kind, TkvMessageKind::Error);
            Boxes.push_back(text);
          }
          return int(QMessageBox::Ok);
        });
    RegisterChooser();
  }
  void RegisterChooser() {
    SetKvStringGridColumnChooser([this](TStringGrid* grid, const QString& title, Tcols* cols,
                                        std::vector<TkvChosenColumn>* chosen) {
      EXPECT_TRUE(OnMainThread());
      EXPECT_EQ(grid, &Grid);
      EXPECT_EQ(title, kTitle);
      SeenCols = cols;
      ++ChooserCalls;
      if (!Confirm) return false;
      *chosen = Choice;
      return true;
    });
  }
  void TearDown() override {
    SetKvStringGridColumnChooser({});
    SetKvMessageAnswerer(FOldAnswerer);
    SetKvOfficeExportFolder(FOldFolder);
    SetKvOfficeOpener(FOldOpener);
    SetKvOfficeProbe(FOldProbe);
  }

  // A grid of `cols` × `rows` (row 0 the header): "Кол j" in the header, "r.j" below;
  // every column chosen under its header text unless a choice is set.
  void Fill(int cols, int rows) {
    Grid.SetColCount(cols);
    Grid.SetRowCount(rows);
    Choice.clear();
    for (int j = 0; j < cols; ++j) {
      Grid.SetCells(j, 0, QStringLiteral("Кол %1").arg(j));
      Choice.push_back({j, QStringLiteral("Кол %1").arg(j)});
      for (int r = 1; r < rows; ++r) Grid.SetCells(j, r, QStringLiteral("%1.%2").arg(r).arg(j));
    }
  }

  static std::unique_ptr<TkvStringGridExport> Exporter(bool excel) {
    if (excel) return std::make_unique<Texcel>();
    return std::make_unique<Tword>();
  }
  // One export of the grid with every progress step handed to `progress`.
  void Export(bool excel, TkvStringGridExport::TProgressEvent progress) {
    std::unique_ptr<TkvStringGridExport> exporter = Exporter(excel);
    exporter->OnProgress = std::move(progress);
    exporter->export_grid(&Grid, kTitle);
  }

  QTemporaryDir FFolder;
  QString FOldFolder;
  TkvOfficeOpener FOldOpener;
  TkvOfficeProbe FOldProbe;
  TkvMessageAnswerer FOldAnswerer;

  TStringGrid Grid;
  std::vector<TkvChosenColumn> Choice;
  bool Confirm = true;
  int ChooserCalls = 0;
  Tcols* SeenCols = nullptr;
  std::atomic<bool> Installed{true};
  std::atomic<int> Probes{0};
  std::atomic<bool> ProbedOnMain{false};
  QString Probed;
  std::vector<QString> Notices;
  std::vector<QString> Opened, Boxes;
};

// The chosen columns in the chooser's order under its captions; rows with CR LF as LF;
// the table export's names, colours, borders and text format.
TEST_F(StringGridExport, ExcelWritesChosenColumnsInTheirOrder) {
  Fill(4, 3);
  Grid.SetCells(2, 1, QStringLiteral("первая\r\nвторая"));
  Grid.SetCells(0, 2, QStringLiteral("0012"));
  Choice = {{2, QStringLiteral("Примечание")}, {0, QStringLiteral("Номер\r\nп/п")}};
  int layout = 0;
  Tcols* cols = reinterpret_cast<Tcols*>(&layout);  // only handed on
  Texcel excel;
  excel.export_grid(&Grid, kTitle, cols);
  EXPECT_EQ(SeenCols, cols);
  EXPECT_TRUE(Boxes.empty());
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Probed, kvsMimeXlsx);
  EXPECT_EQ(QFileInfo(Opened[0]).absolutePath(), QDir(FFolder.path()).absolutePath());

  const QJsonObject book = ReadXlsx(Opened[0]);
  EXPECT_EQ(book[QStringLiteral("sheets")].toArray(), QJsonArray{QStringLiteral("Vizedav")});
  EXPECT_EQ(XlsxCell(book, "A1"), kTitle);
  EXPECT_EQ(XlsxCell(book, "A2"), QStringLiteral("Примечание"));
  EXPECT_EQ(XlsxCell(book, "B2"), QStringLiteral("Номер\r\nп/п"));  // captions as given
  EXPECT_EQ(XlsxCell(book, "A3"), QStringLiteral("первая\nвторая"));
  EXPECT_EQ(XlsxCell(book, "B3"), QStringLiteral("1.0"));
  EXPECT_EQ(XlsxCell(book, "A4"), QStringLiteral("2.2"));
  EXPECT_EQ(XlsxCell(book, "B4"), QStringLiteral("0012"));
  EXPECT_EQ(book[QStringLiteral("max_row")].toInt(), 4);
  EXPECT_EQ(book[QStringLiteral("max_column")].toInt(), 2);
  const QJsonObject names{{"Caption0", "Vizedav!$A$1"}, {"Caption1", "Vizedav!$B$1"}, {"x0y0", "Vizedav!$A$2"},
                          {"x1y0", "Vizedav!$B$2"},     {"x1y1", "Vizedav!$B$4"},    {"x0y1", "Vizedav!$A$4"}};
  EXPECT_EQ(book[QStringLiteral("names")].toObject(), names);
  EXPECT_EQ(book[QStringLiteral("merged")].toArray(), QJsonArray{QStringLiteral("A1:B1")});
  const QJsonObject cells = book[QStringLiteral("cells")].toObject();
  EXPECT_EQ(cells[QStringLiteral("A1")][QStringLiteral("fill")][QStringLiteral("rgb")].toString(), QStringLiteral("FFC5D9F1"));
  EXPECT_EQ(cells[QStringLiteral("B2")][QStringLiteral("fill")][QStringLiteral("rgb")].toString(), QStringLiteral("FFD8D8D8"));
  EXPECT_TRUE(cells[QStringLiteral("B2")][QStringLiteral("wrap")].toBool());
  EXPECT_EQ(cells[QStringLiteral("B2")][QStringLiteral("h")].toString(), QStringLiteral("center"));
  EXPECT_EQ(cells[QStringLiteral("B4")][QStringLiteral("format")].toString(), QStringLiteral("@"));
  EXPECT_EQ(cells[QStringLiteral("B4")][QStringLiteral("borders")].toArray(),
            (QJsonArray{QStringLiteral("thin"), QStringLiteral("thin"), QStringLiteral("thin"), QStringLiteral("thin")}));
  ExpectValidPackage(Opened[0]);
}

// Landscape, the title, a table of R rows with the chosen captions; texts unchanged.
TEST_F(StringGridExport, WordWritesTitleAndTableOfTheGridRows) {
  Fill(3, 4);
  Grid.SetCells(1, 2, QStringLiteral("a\r\nb"));
  Choice = {{1, QStringLiteral("Второй")}, {2, QStringLiteral("Третий")}};
  Tword word;
  word.export_grid(&Grid, kTitle);
  EXPECT_EQ(SeenCols, nullptr);
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Probed, kvsMimeDocx);
  const QJsonObject doc = ReadDocx(Opened[0]);
  EXPECT_EQ(doc[QStringLiteral("orientation")].toInt(), 1);
  EXPECT_EQ(doc[QStringLiteral("paragraphs")].toArray().first().toString(), kTitle);
  const QJsonObject table = doc[QStringLiteral("tables")][0].toObject();
  const QJsonArray rows = table[QStringLiteral("rows")].toArray();
  ASSERT_EQ(rows.size(), 4);
  ASSERT_EQ(rows[0].toArray().size(), 2);
  EXPECT_EQ(rows[0][0][QStringLiteral("text")].toString(), QStringLiteral("Второй"));
  EXPECT_EQ(rows[0][1][QStringLiteral("fill")].toString(), QStringLiteral("D8D8D8"));
  EXPECT_EQ(rows[1][1][QStringLiteral("text")].toString(), QStringLiteral("1.2"));
  EXPECT_EQ(rows[2][0][QStringLiteral("paragraphs")].toArray(), (QJsonArray{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(rows[3][1][QStringLiteral("text")].toString(), QStringLiteral("3.2"));
  EXPECT_EQ(table[QStringLiteral("borders")][QStringLiteral("insideV")].toString(), QStringLiteral("single"));
  EXPECT_EQ(table[QStringLiteral("layout")].toString(), QStringLiteral("autofit"));
  ExpectValidPackage(Opened[0]);
}

// Above 999 cells (Excel) or 49 (Word) the writing runs on the wait form's thread under its
// caption, with Cancel enabled; at or below, at once on the calling thread.
TEST_F(StringGridExport, LargeGridsRunUnderTheWaitForm) {
  const struct {
    bool excel;
    int cols, rows;
    bool waitForm;
  } cases[] = {
      {true, 10, 100, true}, {true, 10, 99, false}, {true, 1, 999, false},
      {false, 10, 5, true},  {false, 7, 7, false},  {false, 1, 50, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.excel ? "Excel " : "Word ") << c.cols << " x " << c.rows);
    Fill(c.cols, c.rows);
    Opened.clear();
    WaitFormWatch watch;
    std::unique_ptr<TkvStringGridExport> exporter = Exporter(c.excel);
    std::atomic<int> steps{0};
    exporter->OnProgress = [&](int, int) {
      EXPECT_FALSE(OnMainThread());
      if (steps++ == 0) WaitFor(watch.Seen);  // the form is up while the job writes
    };
    exporter->export_grid(&Grid, kTitle);
    EXPECT_EQ(watch.Seen.load(), c.waitForm);
    EXPECT_EQ(ProbedOnMain.load(), !c.waitForm);
    EXPECT_EQ(steps > 0, c.waitForm);
    if (c.waitForm) {
      EXPECT_EQ(watch.SeenCaption(), c.excel ? kvsSgExcelWait : kvsSgWordWait);
      EXPECT_TRUE(watch.CancelEnabled);
    }
    EXPECT_EQ(Opened.size(), 1u);
    EXPECT_FALSE(exporter->InWaitForm);
  }
}

// Mend: Excel's bar counted every cell twice and ended half full; both now step once per
// cell up to a maximum of chosen columns × data rows. The texts were read before the job:
// a cell changed while it writes does not reach the file.
TEST_F(StringGridExport, MendProgressEndsFullAndTextsAreReadBeforeWriting) {
  for (bool excel : {true, false}) {
    SCOPED_TRACE(excel ? "Excel" : "Word");
    Fill(10, 101);
    Choice.resize(3);
    Opened.clear();
    WaitFormWatch watch;
    std::atomic<bool> changed{false};
    watch.OnSeen = [&] {
      Grid.SetCells(0, 100, QStringLiteral("изменено"));
      changed = true;
    };
    std::vector<std::pair<int, int>> progress;
    auto record = [&](int maximum, int position) {
      if (progress.empty()) WaitFor(changed);
      progress.emplace_back(maximum, position);
    };
    Export(excel, record);
    ASSERT_EQ(progress.size(), 3u * 100 + 1);
    for (size_t i = 0; i < progress.size(); ++i) {
      EXPECT_EQ(progress[i].first, 300);
      EXPECT_EQ(progress[i].second, int(i));
    }
    ASSERT_EQ(Opened.size(), 1u);
    if (excel) {
      EXPECT_EQ(XlsxCell(ReadXlsx(Opened[0]), "A102"), QStringLiteral("100.0"));
    } else {
      const QJsonArray rows = ReadDocx(Opened[0])[QStringLiteral("tables")][0][QStringLiteral("rows")].toArray();
      EXPECT_EQ(rows[100][0][QStringLiteral("text")].toString(), QStringLiteral("100.0"));
    }
    Grid.SetCells(0, 100, QStringLiteral("100.0"));
  }
}

// Only the header row: the title and the header; Word's table has one row.
TEST_F(StringGridExport, HeaderOnlyGrid) {
  Fill(3, 1);
  Texcel excel;
  excel.export_grid(&Grid, kTitle);
  Tword word;
  word.export_grid(&Grid, kTitle);
  ASSERT_EQ(Opened.size(), 2u);
  const QJsonObject book = ReadXlsx(Opened[0]);
  EXPECT_EQ(book[QStringLiteral("max_row")].toInt(), 2);
  EXPECT_EQ(XlsxCell(book, "C2"), QStringLiteral("Кол 2"));
  EXPECT_EQ(book[QStringLiteral("names")][QStringLiteral("x1y1")].toString(), QStringLiteral("Vizedav!$C$2"));
  ExpectValidPackage(Opened[0]);
  const QJsonArray rows = ReadDocx(Opened[1])[QStringLiteral("tables")][0][QStringLiteral("rows")].toArray();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0][2][QStringLiteral("text")].toString(), QStringLiteral("Кол 2"));
  ExpectValidPackage(Opened[1]);
}

// No chooser, a chooser not confirmed, or no grid: nothing is asked of the desktop,
// nothing written, nothing said.
TEST_F(StringGridExport, NothingHappensWithoutAConfirmedChoice) {
  Fill(2, 3);
  const struct {
    const char* name;
    bool registered, confirm;
    TStringGrid* grid;
  } cases[] = {
      {"no chooser", false, true, &Grid},
      {"not confirmed", true, false, &Grid},
      {"no grid", true, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.registered) SetKvStringGridColumnChooser({});
    EXPECT_EQ(HasKvStringGridColumnChooser(), c.registered);
    Confirm = c.confirm;
    Texcel excel;
    excel.export_grid(c.grid, kTitle);
    Tword word;
    word.export_grid(c.grid, kTitle);
    if (!c.registered) RegisterChooser();
  }
  EXPECT_EQ(ChooserCalls, 2);
  EXPECT_EQ(Probes, 0);
  EXPECT_TRUE(Opened.empty());
  EXPECT_TRUE(Boxes.empty());
  EXPECT_TRUE(QDir(FFolder.path()).entryList(QDir::Files).isEmpty());
}

// Mend: without a program for the documents they are still written, and the user is told
// where (no refusal), on the main thread also when the job ran on the wait form's thread.
TEST_F(StringGridExport, MendNotInstalledWritesTheFileAndTellsWhere) {
  Installed = false;
  for (int rows : {3, 100}) {
    SCOPED_TRACE(rows);
    Fill(10, rows);
    Notices.clear();
    const QDir folder(FFolder.path());
    for (const QString& f : folder.entryList(QDir::Files)) QFile::remove(folder.filePath(f));
    Texcel excel;
    excel.export_grid(&Grid, kTitle);
    Tword word;
    word.export_grid(&Grid, kTitle);
    const QStringList xlsx = folder.entryList({"*.xlsx"}, QDir::Files), docx = folder.entryList({"*.docx"}, QDir::Files);
    ASSERT_EQ(xlsx.size(), 1);
    ASSERT_EQ(docx.size(), 1);
    EXPECT_EQ(Notices, (std::vector<QString>{
                           kvsExportNotOpened.arg(QDir::toNativeSeparators(folder.absoluteFilePath(xlsx[0]))),
                           kvsExportNotOpened.arg(QDir::toNativeSeparators(folder.absoluteFilePath(docx[0])))}));
    EXPECT_EQ(ReadXlsx(folder.absoluteFilePath(xlsx[0]))[QStringLiteral("max_row")].toInt(), rows + 1);
  }
  EXPECT_TRUE(Boxes.empty());
  EXPECT_TRUE(Opened.empty());
}

// Cancel on the wait form after the 15th cell: the cells up to the next one are shown,
// without the formatting.
TEST_F(StringGridExport, CancelShowsWhatWasWrittenUnformatted) {
  for (bool excel : {true, false}) {
    SCOPED_TRACE(excel ? "Excel" : "Word");
    Fill(10, 100);
    Opened.clear();
    WaitFormWatch watch;
    auto gate = [&](int, int position) {
      if (position != 15) return;
      watch.WantCancel = true;
      WaitFor(watch.Clicked);
    };
    Export(excel, gate);
    EXPECT_TRUE(watch.Clicked);
    EXPECT_TRUE(Boxes.empty());
    ASSERT_EQ(Opened.size(), 1u);
    ExpectValidPackage(Opened[0]);
    // 16 cells: data row 1 whole, row 2 up to its sixth column.
    auto expected = [](int r, int j) { return r == 1 || (r == 2 && j < 6) ? QStringLiteral("%1.%2").arg(r).arg(j) : QString(); };
    if (excel) {
      const QJsonObject book = ReadXlsx(Opened[0]);
      for (int r = 1; r <= 3; ++r)
        for (int j = 0; j < 10; ++j)
          EXPECT_EQ(XlsxCell(book, QStringLiteral("%1%2").arg(QChar('A' + j)).arg(r + 2)), expected(r, j)) << r << "," << j;
      EXPECT_EQ(XlsxCell(book, "J2"), QStringLiteral("Кол 9"));
      EXPECT_TRUE(book[QStringLiteral("merged")].toArray().isEmpty());
      const QJsonObject cells = book[QStringLiteral("cells")].toObject();
      EXPECT_TRUE(cells[QStringLiteral("A2")][QStringLiteral("fill")].isNull());
      EXPECT_EQ(cells[QStringLiteral("A3")][QStringLiteral("borders")].toArray(), (QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()}));
      EXPECT_EQ(cells[QStringLiteral("A3")][QStringLiteral("format")].toString(), QStringLiteral("@"));
    } else {
      const QJsonObject table = ReadDocx(Opened[0])[QStringLiteral("tables")][0].toObject();
      const QJsonArray rows = table[QStringLiteral("rows")].toArray();
      ASSERT_EQ(rows.size(), 100);
      EXPECT_EQ(rows[0][9][QStringLiteral("text")].toString(), QStringLiteral("Кол 9"));
      for (int r = 1; r <= 3; ++r)
        for (int j = 0; j < 10; ++j)
          EXPECT_EQ(rows[r][j][QStringLiteral("text")].toString(), expected(r, j)) << r << "," << j;
      EXPECT_TRUE(rows[0][0][QStringLiteral("fill")].isNull());
      EXPECT_NE(table[QStringLiteral("layout")].toString(), QStringLiteral("autofit"));
      EXPECT_NE(table[QStringLiteral("borders")][QStringLiteral("insideV")].toString(), QStringLiteral("single"));
    }
  }
}

}  // namespace stringgridexport_test
