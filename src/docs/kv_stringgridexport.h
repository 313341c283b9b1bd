#pragma once
// Export of an older table's string grid to Excel and Word. The column choice comes from
// the column form that the older toolkit registers at start-up; the texts are read from
// the grid's cells on the main thread, then written into the office stand-in
// (docs/kv_officemodel.h) in the layout of the table export (docs/kv_officeexport.h),
// under the wait form when the grid is large. Messages and the opening of the written
// document happen on the main thread, after the wait form.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "docs/kv_officeexport.h"

class TStringGrid;
class Tcols;  // the older toolkit's header layout, only handed on to the column form
class Tj_f_load;
class TkvExcelApplication;
class TkvWordApplication;

struct TkvChosenColumn {
  int column = 0;  // grid column
  QString caption;
  bool operator==(const TkvChosenColumn&) const = default;
};

// Asks for the columns of `grid`; true with a confirmed, non-empty choice in `chosen`.
using TkvStringGridColumnChooser =
    std::function<bool(TStringGrid* grid, const QString& title, Tcols* cols, std::vector<TkvChosenColumn>* chosen)>;
// An empty function unregisters it (an export then asks nothing and does nothing).
void SetKvStringGridColumnChooser(TkvStringGridColumnChooser chooser);
bool HasKvStringGridColumnChooser();

inline const QString kvsSgExcelWait = QStringLiteral("Выгрузка данных в Excel, подождите ...");
inline const QString kvsSgWordWait = QStringLiteral("Выгрузка данных в Word, подождите ...");
// Grids of more cells (ColCount × RowCount) are written under the wait form.
inline constexpr int kvSgExcelDirectCells = 999;
inline constexpr int kvSgWordDirectCells = 49;

// What both exporters share: the choice, the texts, the wait form and the hand-over of
// messages and documents to the main thread (Deliver).
class TkvStringGridExport : public TkvExportMailbox {
public:
  using TProgressEvent = std::function<void(int maximum, int position)>;

  virtual ~TkvStringGridExport();
  TkvStringGridExport(const TkvStringGridExport&) = delete;
  TkvStringGridExport& operator=(const TkvStringGridExport&) = delete;

  // Asks the registered chooser, reads the texts, runs DoExport directly or under the wait
  // form, then shows the messages and opens the documents.
  void export_grid(TStringGrid* grid, const QString& title);
  void export_grid(TStringGrid* grid, const QString& title, Tcols* cols);

  QString Title;
  // True while DoExport runs on the wait form's thread: it then reports progress and
  // stops at a cancel.
  bool InWaitForm = false;
  // Set by the wait form's Cancel button; read after every cell.
  std::atomic<bool> Cancelled{false};
  // Fired with every progress step, on the writing thread.
  TProgressEvent OnProgress;

  // The chosen columns' captions and the data rows' texts of those columns (grid rows 1
  // and on), as read from the grid before DoExport.
  const std::vector<QString>& Captions() const { return FCaptions; }
  const std::vector<std::vector<QString>>& Rows() const { return FRows; }
  // Sets what DoExport writes, as an export does from the grid (DoExport may then run alone).
  void SetTexts(std::vector<QString> captions, std::vector<std::vector<QString>> rows);

  // Creates the office application. The program writes the documents itself, so this
  // succeeds without an office program; whether the file is opened is decided once written.
  virtual bool Connect() = 0;
  virtual void DoExport() = 0;
  // DoExport with its errors handled as the table export handles them.
  void RunExport();

protected:
  TkvStringGridExport(int directCells, QString waitCaption, QString className);
  // Connect's body for an application type: its Create, the document named after the
  // title and handed to the main thread when shown.
  template <class TApplication>
  bool ConnectApplication(std::unique_ptr<TApplication>& application);
  // Progress over the cells of the table, from 0; only on the wait form's thread.
  void StartProgress();
  // After a cell is written: true at a cancel (only on the wait form's thread), else
  // one step on.
  bool CellDone();
  void Progress(int maximum, int position);

private:
  void ReportProgress();

  int FDirectCells;
  QString FWaitCaption, FClassName;
  std::vector<QString> FCaptions;
  std::vector<std::vector<QString>> FRows;
  Tj_f_load* FWaitForm = nullptr;
  qint64 FProgressMax = 0, FProgressPosition = 0;
};

class Texcel : public TkvStringGridExport {
public:
  Texcel();
  ~Texcel() override;
  bool Connect() override;
  void DoExport() override;

private:
  std::unique_ptr<TkvExcelApplication> FApplication;
};

class Tword : public TkvStringGridExport {
public:
  Tword();
  ~Tword() override;
  bool Connect() override;
  void DoExport() override;

private:
  std::unique_ptr<TkvWordApplication> FApplication;
};
