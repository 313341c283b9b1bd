/*
 * Copies the chosen grid columns into a Word or Excel document without letting the writing thread
 * read the grid. Execute picks the columns and copies their texts, RunExport then works on the
 * wait form's operation thread from those copies, and Deliver shows afterwards what the job
 * posted. The two threads meet in the mailbox, guarded by its lock, and in the atomic Cancelled
 * flag. The table-building steps are free functions, and their order matters: the sheet's named
 * corners come first, then the values, then the formatting.
 */
#include "docs/kv_officeexport.h"

#include "core/kv_log.h"
#include "docs/kv_officemodel.h"
#include "platform/sysutils.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_dialogchecklistbox.h"
#include "ui/kv_exportintf.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_load.h"
#include "ui/kv_f_standarddialog.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>

#include <algorithm>
#include <limits>
#include <utility>

namespace kv_officeexport_impl {

// The table frame's view of an export object.
template <class T>
class TGridExporter : public IkvGridExporter {
public:
  // Has to come before ExportGrid, since Execute uses the title for the column dialog, the wait
  // form and the document.
  void SetTitle(const QString& title) override { FExport.Title = title; }
  void ExportGrid(TkvGridView* grid) override { FExport.Execute(grid); }

private:
  T FExport;
};

}  // namespace kv_officeexport_impl

QString KvExportCaptionLine(const QString& caption) {
  QString line = caption;
  // The two-character breaks go first so that each gives one space: "a\r\nb" becomes "a b", while
  // replacing single characters first would leave two spaces.
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  line.replace(QStringLiteral("\n\r"), QStringLiteral(" "));
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  line.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return line;
}

bool ChooseColumns(const QString& title, TkvGridView* grid, std::vector<TGridColumn*>* list) {
  if (!grid || !list) return false;
  TkvDialogCheckListBox dialog(qApp);
  dialog.SetCaption(title);
  dialog.SetTitle(title);
  dialog.Form()->SettingsKey = kvsExportColumnsKey;
  if (QPushButton* yes = dialog.Form()->GetYesButton()) yes->setText(kvsExportContinue);
  // Runs parallel to the check list: entry i here is line i there, which is how the ticks are
  // mapped back to columns below.
  std::vector<TGridColumn*> offered;
  if (grid->RowNumbersColumn() && grid->RowNumbersColumn()->Visible()) offered.push_back(grid->RowNumbersColumn());
  for (int i = 0; i < grid->Columns()->Count(); ++i) offered.push_back(grid->Columns()->GetItem(i));
  for (size_t i = 0; i < offered.size(); ++i) {
    dialog.CheckListBox->addItem(KvExportCaptionLine(offered[i]->Caption()));
    dialog.CheckListBox->SetChecked(static_cast<int>(i), true);
  }
  if (!dialog.Execute()) return false;
  bool any = false;
  for (size_t i = 0; i < offered.size(); ++i)
    if (dialog.CheckListBox->IsChecked(static_cast<int>(i))) {
      // Only appends, so a caller that wants just this choice must pass an empty list.
      list->push_back(offered[i]);
      any = true;
    }
  // Confirming with nothing ticked answers false like a cancel, and Execute then ends before any
  // text is read.
  return any;
}

// --- TExport ---

TExport::TExport(QObject* owner) : T_kv_Component(owner) {}
TExport::~TExport() = default;

void TExport::Execute(TkvGridView* grid) {
  // Both may be left over from an earlier run of this object; stale columns would be exported
  // again, because the chooser adds to the list.
  Columns.clear();
  Cancelled = false;
  const TColumnChooser choose = ColumnChooser ? ColumnChooser : TColumnChooser(ChooseColumns);
  if (!choose(Title, grid, &Columns)) return;
  Grid = grid;
  // Needs Grid and Columns set, and must finish before the operation thread starts, as DoExport
  // takes its texts from these copies.
  ReadTexts();
  // The application's own window, not a child of whatever window is active.
  auto form = std::make_unique<Tj_f_load>(nullptr);
  form->setWindowTitle(Title);
  // Only raises the flag; the export loops look at it after each row.
  form->OnCancel = [this](QObject*) { Cancelled = true; };
  // A cancel stops the rows only: formatting and writing still run, so the form stays
  // (and the windows keep answering) until the job ends instead of closing after a grace.
  form->CancelWaitMs = std::numeric_limits<int>::max();
  // Progress reaches the form through this plain pointer from the operation thread, so
  // ExecuteOperation must not return before the job has ended: the form is destroyed right after
  // it.
  FWaitForm = form.get();
  try {
    form->ExecuteOperation([this](void*, TOperationThread*) { RunExport(); }, nullptr);
  } catch (...) {
  }
  // The form goes before Deliver so that no message box has to share the screen with it, and the
  // pointer is cleared because it would dangle.
  form.reset();
  FWaitForm = nullptr;
  // Turns a stock dialog into a TShow. When OnMessage is set it receives errors and notices alike,
  // and the dialog stays unused.
  const auto show = [this](void (*fallback)(const QString&, const QString&)) {
    return [this, fallback](const QString& m) { OnMessage ? OnMessage(Title, m) : fallback(Title, m); };
  };
  Deliver(show(ShowErrorListCaption), show(InformationMessageBox));
}

void KvRunOfficeExport(const std::function<void()>& doExport, const std::function<void(const QString&)>& postMessage,
                       const QString& className, const QString& title) {
  QString dropped;
  try {
    // Handlers are tried in order, so the error meant for the user has to stand before the general
    // ones.
    doExport();
    return;
  } catch (const EkvOfficeExportError& e) {
    postMessage(e.Message());
    return;
  } catch (const std::exception& e) {
    dropped = ExceptionMessage(e);
  } catch (...) {
    dropped = ExceptionMessage(std::current_exception());
  }
  // Other automation errors are dropped; the error log keeps them.
  try {
    // Has its own try because a failure while logging must not escape into the operation thread
    // either.
    if (TkvLog* log = KvLog()) log->Write(QString(), className, QString(), dropped, title);
  } catch (...) {
  }
}

void TExport::RunExport() {
  // metaObject is virtual, so the log names the derived class, such as T_kv_WordExport, and not
  // TExport.
  KvRunOfficeExport([this] { DoExport(); }, [this](const QString& m) { PostMessage(m); },
                    QString::fromLatin1(metaObject()->className()), Title);
}

std::vector<QString> TkvExportMailbox::TakeMessages() {
  std::lock_guard<std::mutex> lock(FLock);
  // The swap leaves an empty list behind, and the lock is held for no longer than that.
  return std::exchange(FMessages, {});
}

std::vector<QString> TkvExportMailbox::TakeNotices() {
  std::lock_guard<std::mutex> lock(FLock);
  return std::exchange(FNotices, {});
}

std::vector<QString> TkvExportMailbox::TakeDocuments() {
  std::lock_guard<std::mutex> lock(FLock);
  return std::exchange(FDocuments, {});
}

void TkvExportMailbox::Deliver(const TShow& showError, const TShow& showNotice) {
  // The list is taken whole before the first box opens, so FLock is free while the user reads; an
  // error posted meanwhile waits for the next call.
  for (const QString& m : TakeMessages()) showError(m);
  for (const QString& m : TakeNotices()) showNotice(m);
  for (const QString& d : TakeDocuments()) KvOpenOfficeFile(d);
}

void TExport::ReadTexts() {
  std::vector<QString> captions;
  for (TGridColumn* c : Columns) captions.push_back(c->Caption());
  // Without a grid or items the count is zero, and the document gets just its title and header
  // row.
  const int count = Grid && Grid->Items() ? Grid->Items()->Count() : 0;
  std::vector<std::vector<QString>> rows(count);
  for (int i = 0; i < count; ++i) {
    rows[i].reserve(Columns.size());
    for (TGridColumn* c : Columns) rows[i].push_back(c->GetCellText(i));
  }
  SetTexts(std::move(captions), std::move(rows));
}

// Each row needs at least as many texts as there are captions, in the same order, since the Word
// export indexes both by column.
void TExport::SetTexts(std::vector<QString> captions, std::vector<std::vector<QString>> rows) {
  FCaptions = std::move(captions);
  FTexts = std::move(rows);
}

void TExport::Progress(int maximum, int position) {
  // The form is null when DoExport runs alone after SetTexts.
  if (FWaitForm) FWaitForm->SetProgress(maximum, position);
  if (OnProgress) OnProgress(this, Title, maximum, position);
}

void TkvExportMailbox::PostMessage(const QString& message) {
  std::lock_guard<std::mutex> lock(FLock);
  FMessages.push_back(message);
}

void TkvExportMailbox::PostDocument(const QString& fileName) {
  // Asked before locking, so that a slow answer does not keep the main thread waiting for FLock.
  const bool opens = KvOfficeProgramInstalled(KvOfficeMimeType(fileName));
  std::lock_guard<std::mutex> lock(FLock);
  if (opens)
    FDocuments.push_back(fileName);
  else
    FNotices.push_back(kvsExportNotOpened.arg(QDir::toNativeSeparators(fileName)));
}

// --- the shared steps ---

TkvExcelSheet* KvExcelTableSheet(TkvExcelApplication* excel, const QString& title, int columns, int rows) {
  // Title and header take two rows of the sheet.
  if (rows > kvExcelMaxRows - 2) throw EkvOfficeExportError(kvsExcelTooManyRows.arg(rows).arg(kvExcelMaxRows - 2));
  if (columns > kvExcelMaxColumns)
    throw EkvOfficeExportError(kvsExcelTooManyColumns.arg(columns).arg(kvExcelMaxColumns));
  // Both limits are checked by now, so a refused table leaves no workbook behind.
  TkvExcelSheet* sheet = excel->AddWorkbook()->Worksheet(1);
  sheet->Name = kvsExcelSheetName;
  sheet->Cells(1, 1).SetValue(title);
  // The names mark the corners for later steps. With 3 columns and 10 rows, Caption0 is A1,
  // Caption1 C1, x0y0 A2, x1y0 C2, x1y1 C12 and x0y1 A12.
  sheet->Cells(1, 1).SetName(QStringLiteral("Caption0"));
  sheet->Cells(1, columns).SetName(QStringLiteral("Caption1"));
  sheet->Cells(2, 1).SetName(QStringLiteral("x0y0"));
  sheet->Cells(2, columns).SetName(QStringLiteral("x1y0"));
  sheet->Cells(rows + 2, columns).SetName(QStringLiteral("x1y1"));
  sheet->Cells(rows + 2, 1).SetName(QStringLiteral("x0y1"));
  // "@" is Excel's text format. It is set before the values arrive so that a text like 007 keeps
  // its zeros.
  sheet->Range(QStringLiteral("x0y0:x1y1")).SetNumberFormat(QStringLiteral("@"));
  return sheet;
}

void KvExcelLineBreaks(QString& text) {
  if (text.contains(QLatin1Char('\r'))) text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Expects the names from KvExcelTableSheet and the values already written, because the fitted
// widths depend on the texts.
void KvExcelFormatTable(TkvExcelSheet* sheet) {
  TkvExcelRange title = sheet->Range(QStringLiteral("Caption0:Caption1"));
  title.Merge();
  TkvExcelRange header = sheet->Range(QStringLiteral("x0y0:x1y0"));
  header.SetWrapText(true);
  header.SetInteriorColor(14211288);
  header.SetHorizontalAlignment(kvxlCenter);
  header.SetVerticalAlignment(kvxlCenter);
  TkvExcelRange all = sheet->Range(QStringLiteral("Caption0:x1y1"));
  all.SetBordersLineStyle(kvxlContinuous);
  all.AutoFitEntireColumn();
  // A merge cuts its text at its edge, so a title wider than a narrow table is merged over
  // as many columns as it needs.
  TkvExcelRect band = title.Rect();
  // Measured after the fit, when the widths are final. If the title ends in column 4, a two-column
  // table gets a band of four columns, while a five-column table keeps its five.
  band.Right = std::max(band.Right, sheet->TextEndColumn(band.Top, band.Left));
  title = TkvExcelRange(sheet, band);
  title.Merge();
  title.SetInteriorColor(15849925);
  title.SetBordersLineStyle(kvxlContinuous);
  // Printed as wide as one page, however long; a table a portrait page holds only at a
  // small scale turns the page (A4 portrait holds about 90 characters, landscape 135).
  double width = 0;
  // Sums the title band, which may reach past the table. Three columns of 30 make 90 and stay
  // portrait; four of 25 make 100 and turn the page.
  for (int column = band.Left; column <= band.Right; ++column) width += sheet->ColumnWidth(column);
  sheet->PageSetup.Orientation = width > 90 ? kvxlLandscape : kvxlPortrait;
  sheet->PageSetup.FitToPagesWide = 1;
  sheet->PageSetup.FitToPagesTall = 0;
  // the header row heads every printed page
  const TkvExcelRect head = sheet->Range(QStringLiteral("x0y0")).Rect();
  sheet->PageSetup.TitleRowsFirst = sheet->PageSetup.TitleRowsLast = head.Top;
}

TkvWordTable* KvWordTitledTable(TkvWordApplication* word, const QString& title, int rows, int columns) {
  TkvWordDocument* doc = word->AddDocument();
  doc->Orientation = kvwdOrientLandscape;
  doc->InsertBefore(0, title);
  // The title was inserted at position 0, so its length is the position just behind it: a title of
  // 12 characters puts the table at 12.
  return doc->AddTable(static_cast<int>(title.size()), rows, columns);
}

void KvWordFormatTable(TkvWordTable* table) {
  for (int k = -6; k <= -1; ++k) table->SetBorderLineStyle(k, kvwdLineStyleSingle);
  for (int j = 1; j <= table->ColumnCount(); ++j) {
    TkvWordTable::TCell& cell = table->Cell(1, j);
    cell.Shading = 14211288;
    cell.VerticalAlignment = kvwdCellAlignVerticalCenter;
    cell.Alignment = kvwdAlignParagraphCenter;
  }
  table->AutoFitColumns();
  table->SetHeadingRows(1);
}

// --- Word ---

void T_kv_WordExport::DoExport() {
  std::unique_ptr<TkvWordApplication> word = TkvWordApplication::Create();
  word->DocumentTitle = Title;
  // The file name is only posted here; opening it waits for Deliver.
  word->OnShow = [this](const QString& fileName) { PostDocument(fileName); };
  const int n = static_cast<int>(Captions().size()), r = RowCount();
  TkvWordTable* table = KvWordTitledTable(word.get(), Title, r + 1, n);
  for (int j = 1; j <= n; ++j) table->Cell(1, j).Text = Captions()[j - 1];
  for (int i = 0; i < r; ++i) {
    std::vector<QString> row = TakeRow(i);
    // Cells count from 1 and row 1 holds the captions, so data row 0 goes to table row 2.
    for (int j = 1; j <= n; ++j) table->Cell(i + 2, j).Text = std::move(row[j - 1]);
    // Checked after the row is stored. A cancel seen at i = 2 of 10 rows keeps three filled rows,
    // and the table, already sized for ten, has seven blank ones.
    if (Cancelled) break;
    Progress(r, i);
  }
  KvWordFormatTable(table);
  word->SetVisible(true);
}

// --- Excel ---

void T_kv_ExcelExport::DoExport() {
  std::unique_ptr<TkvExcelApplication> excel = TkvExcelApplication::Create();
  const int n = static_cast<int>(Captions().size()), r = RowCount();
  excel->DocumentTitle = Title;
  excel->OnShow = [this](const QString& fileName) { PostDocument(fileName); };
  // Raises for an oversized table before any row is taken; RunExport turns that into a message for
  // the user.
  TkvExcelSheet* sheet = KvExcelTableSheet(excel.get(), Title, n, r);
  std::vector<std::vector<QString>> values;
  values.reserve(static_cast<size_t>(r) + 1);
  values.push_back(Captions());
  for (int i = 0; i < r; ++i) {
    values.push_back(TakeRow(i));
    for (QString& text : values.back()) KvExcelLineBreaks(text);
    if (Cancelled) break;
    Progress(r, i);
  }
  // Written in one go: the captions, values[0], land in sheet row 2 where x0y0 lies, and the first
  // data row in row 3.
  sheet->Range(QStringLiteral("x0y0:x1y1")).SetValues(std::move(values));
  KvExcelFormatTable(sheet);
  excel->SetVisible(true);
}

void InstallKvOfficeExport() {
  // Each request gets a new exporter, so title, columns and the cancel flag are not shared between
  // exports.
  SetKvGridExporterFactory(kvekWord, [] { return std::unique_ptr<IkvGridExporter>(new kv_officeexport_impl::TGridExporter<T_kv_WordExport>); });
  SetKvGridExporterFactory(kvekExcel, [] { return std::unique_ptr<IkvGridExporter>(new kv_officeexport_impl::TGridExporter<T_kv_ExcelExport>); });
}
