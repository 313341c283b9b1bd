/*
 * Runs one export from start to end: export_grid gets the columns from the registered chooser,
 * copies the texts out of the grid, then calls RunExport directly or as the job of a wait form,
 * and Deliver comes last on both ways. RunExport calls the subclass's DoExport, which fills a
 * sheet or table from Captions and Rows and calls CellDone after each data cell. InWaitForm turns
 * progress and cancelling on; Cancelled ends the writing early with the cells done so far.
 */
#include "docs/kv_stringgridexport.h"

#include "docs/kv_officemodel.h"
#include "ui/kv_f_load.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kv_stringgridexport_impl {

// The function-local static is built on the first call, so a chooser can be registered even while
// other static objects are still being constructed.
TkvStringGridColumnChooser& Chooser() {
  static TkvStringGridColumnChooser chooser;
  return chooser;
}

}  // namespace kv_stringgridexport_impl

void SetKvStringGridColumnChooser(TkvStringGridColumnChooser chooser) {
  kv_stringgridexport_impl::Chooser() = std::move(chooser);
}

bool HasKvStringGridColumnChooser() { return static_cast<bool>(kv_stringgridexport_impl::Chooser()); }

// --- TkvStringGridExport ---

TkvStringGridExport::TkvStringGridExport(int directCells, QString waitCaption, QString className)
    : FDirectCells(directCells), FWaitCaption(std::move(waitCaption)), FClassName(std::move(className)) {}

TkvStringGridExport::~TkvStringGridExport() = default;

// Tword::DoExport indexes each row by the caption count, so every row needs at least as many texts
// as there are captions.
void TkvStringGridExport::SetTexts(std::vector<QString> captions, std::vector<std::vector<QString>> rows) {
  FCaptions = std::move(captions);
  FRows = std::move(rows);
}

void TkvStringGridExport::export_grid(TStringGrid* grid, const QString& title) { export_grid(grid, title, nullptr); }

void TkvStringGridExport::export_grid(TStringGrid* grid, const QString& title, Tcols* cols) {
  Title = title;
  Cancelled = false;
  const TkvStringGridColumnChooser chooser = kv_stringgridexport_impl::Chooser();
  if (!grid || !chooser) return;
  std::vector<TkvChosenColumn> chosen;
  if (!chooser(grid, title, cols, &chosen) || chosen.empty()) return;

  // Every text is read here, on the main thread: the writing thread never touches the grid.
  std::vector<QString> captions;
  captions.reserve(chosen.size());
  for (const TkvChosenColumn& c : chosen) captions.push_back(c.caption);
  // Grid row 0 is left out, so rows[0] takes grid row 1. The max keeps a grid without rows at 0
  // instead of turning -1 into a huge size_t.
  std::vector<std::vector<QString>> rows(static_cast<size_t>(std::max(0, grid->RowCount() - 1)));
  for (size_t r = 0; r < rows.size(); ++r) {
    rows[r].reserve(chosen.size());
    for (const TkvChosenColumn& c : chosen) rows[r].push_back(grid->Cells(c.column, static_cast<int>(r) + 1));
  }
  SetTexts(std::move(captions), std::move(rows));

  // Counts the whole grid, with row 0 and the columns not chosen. With the Excel limit of 999, 9 x
  // 111 cells are written directly and 10 x 100 go under the form. The product is taken in 64 bits
  // so that it can't overflow int.
  if (qint64(grid->ColCount()) * grid->RowCount() > FDirectCells) {
    InWaitForm = true;
    // The application's own window, not a child of whatever window is active.
    Tj_f_load form(nullptr);
    form.OnCancel = [this](QObject*) { Cancelled = true; };
    // A cancel still writes and shows what was done: the form stays until the job ends.
    form.CancelWaitMs = std::numeric_limits<int>::max();
    FWaitForm = &form;
    try {
      form.Execute(true, FWaitCaption, [this](void*) { RunExport(); }, nullptr);
    } catch (...) {
    }
    // The form is a local of this block, so the pointer is cleared before the form is destroyed;
    // Progress tests it before use.
    FWaitForm = nullptr;
  } else {
    InWaitForm = false;
    RunExport();
  }
  InWaitForm = false;
  Deliver(ShowErrorMessage, [this](const QString& m) { InformationMessageBox(Title, m); });
}

void TkvStringGridExport::RunExport() {
  KvRunOfficeExport([this] { DoExport(); }, [this](const QString& m) { PostMessage(m); }, FClassName, Title);
}

void TkvStringGridExport::StartProgress() {
  // Captions are not counted: 3 columns and 4 data rows give 12 steps, one for each CellDone call.
  FProgressMax = qint64(FCaptions.size()) * qint64(FRows.size());
  FProgressPosition = 0;
  if (InWaitForm) ReportProgress();
}

bool TkvStringGridExport::CellDone() {
  if (!InWaitForm) return false;
  // The cancel is tested before the step is counted, so the bar stays where it was although the
  // current cell is already written.
  if (Cancelled) return true;
  ++FProgressPosition;
  ReportProgress();
  return false;
}

// The scale is 1 up to one below the int limit, so it is never a zero divisor. For 5,000,000,000
// cells it is 2 + 1 = 3, and the maximum becomes 1,666,666,666, which fits an int.
void TkvStringGridExport::ReportProgress() {
  // Each cell is one step, so the bar ends full; a table past the bar's range is scaled.
  const qint64 scale = FProgressMax / std::numeric_limits<int>::max() + 1;
  Progress(static_cast<int>(FProgressMax / scale), static_cast<int>(FProgressPosition / scale));
}

void TkvStringGridExport::Progress(int maximum, int position) {
  if (FWaitForm) {
    FWaitForm->TimerMax = maximum;
    FWaitForm->TimerPosition = position;
  }
  if (OnProgress) OnProgress(maximum, position);
}

template <class TApplication>
bool TkvStringGridExport::ConnectApplication(std::unique_ptr<TApplication>& application) {
  application = TApplication::Create();
  application->DocumentTitle = Title;
  application->OnShow = [this](const QString& fileName) { PostDocument(fileName); };
  return true;
}

// --- Excel ---

Texcel::Texcel() : TkvStringGridExport(kvSgExcelDirectCells, kvsSgExcelWait, QStringLiteral("Texcel")) {}
Texcel::~Texcel() = default;

bool Texcel::Connect() { return ConnectApplication(FApplication); }

void Texcel::DoExport() {
  const int c = static_cast<int>(Captions().size()), rows = static_cast<int>(Rows().size());
  StartProgress();
  if (!Connect()) return;
  // Taken into a local, so the application is freed on every way out, and the next export starts
  // from a new one made by Connect.
  std::unique_ptr<TkvExcelApplication> excel = std::move(FApplication);
  TkvExcelSheet* sheet = KvExcelTableSheet(excel.get(), Title, c, rows);
  std::vector<std::vector<QString>> values;
  values.reserve(static_cast<size_t>(rows) + 1);
  values.push_back(Captions());
  for (const std::vector<QString>& row : Rows()) {
    std::vector<QString>& line = values.emplace_back();
    line.reserve(row.size());
    for (const QString& text : row) {
      KvExcelLineBreaks(line.emplace_back(text));
      // The text is already in its line here, so a cancel keeps the current cell and the last line
      // may be shorter than the others.
      if (CellDone()) {
        // What was done goes to the sheet as it is, unformatted.
        sheet->Range(QStringLiteral("x0y0:x1y1")).SetValues(std::move(values));
        excel->SetVisible(true);
        return;
      }
    }
  }
  sheet->Range(QStringLiteral("x0y0:x1y1")).SetValues(std::move(values));
  KvExcelFormatTable(sheet);
  excel->SetVisible(true);
}

// --- Word ---

Tword::Tword() : TkvStringGridExport(kvSgWordDirectCells, kvsSgWordWait, QStringLiteral("Tword")) {}
Tword::~Tword() = default;

bool Tword::Connect() { return ConnectApplication(FApplication); }

void Tword::DoExport() {
  const int c = static_cast<int>(Captions().size()), rows = static_cast<int>(Rows().size());
  StartProgress();
  if (!Connect()) return;
  std::unique_ptr<TkvWordApplication> word = std::move(FApplication);
  TkvWordTable* table = KvWordTitledTable(word.get(), Title, rows + 1, c);
  for (int j = 1; j <= c; ++j) table->Cell(1, j).Text = Captions()[j - 1];
  for (int r = 0; r < rows; ++r)
    for (int j = 1; j <= c; ++j) {
      // Table cells count from 1 and row 1 holds the captions, so data row 0 goes to table row 2.
      table->Cell(r + 2, j).Text = Rows()[r][j - 1];
      if (CellDone()) {
        // The table so far, unformatted.
        word->SetVisible(true);
        return;
      }
    }
  KvWordFormatTable(table);
  word->SetVisible(true);
}
