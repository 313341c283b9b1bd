#pragma once
// Export of a table frame's grid to Word and Excel documents. Execute asks which columns
// to take, reads their texts on the main thread, then runs DoExport on the wait form's
// operation thread, which drives the office stand-in (docs/kv_officemodel.h). Messages and
// the opening of the written document wait for the main thread, after the wait form.

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "core/kv_component.h"

class TGridColumn;
class TkvGridView;
class Tj_f_load;

inline const QString kvsExportColumnsKey = QStringLiteral("Kv.Export.Columns");
inline const QString kvsExportContinue = QStringLiteral("Продолжить");
// Told instead of opening a written document the desktop names no program for.
inline const QString kvsExportNotOpened =
    QStringLiteral("Таблица сохранена в файл\n%1\n\nПрограмма, открывающая файлы этого типа, на компьютере не найдена, "
                   "поэтому файл не открыт.");
inline const QString kvsExcelSheetName = QStringLiteral("Vizedav");
inline const QString kvsExcelTooManyRows =
    QStringLiteral("Таблица из %1 строк не помещается на лист Excel: на нём не более %2 строк данных.");
inline const QString kvsExcelTooManyColumns =
    QStringLiteral("Таблица из %1 столбцов не помещается на лист Excel: на нём не более %2 столбцов.");

// The check-list dialog over the grid's row-number column (when visible) and its columns,
// all ticked; confirmed with at least one ticked: those columns are added to list, true.
bool ChooseColumns(const QString& title, TkvGridView* grid, std::vector<TGridColumn*>* list);
// A column caption as one line: CR LF, LF CR, LF and CR each become a space.
QString KvExportCaptionLine(const QString& caption);

// What an export's writing thread leaves for the main thread: errors and notices for the
// user and written documents to open, all shown after the wait form.
class TkvExportMailbox {
public:
  using TShow = std::function<void(const QString& text)>;
  // Taken: each is handed out once.
  std::vector<QString> TakeMessages();
  std::vector<QString> TakeNotices();
  std::vector<QString> TakeDocuments();
  // On the main thread once the job is over: the errors, then the notices, then the
  // documents opened.
  void Deliver(const TShow& showError, const TShow& showNotice);

protected:
  void PostMessage(const QString& message);
  // A written document: opened after the job when the desktop names a program for its
  // type, else the user is told where it lies. The desktop is asked here, on the writing
  // thread, since the question may take a while.
  void PostDocument(const QString& fileName);

private:
  std::mutex FLock;
  std::vector<QString> FMessages;
  std::vector<QString> FNotices;
  std::vector<QString> FDocuments;
};

class TExport : public T_kv_Component, public TkvExportMailbox {
  Q_OBJECT
public:
  using TProgressEvent = std::function<void(QObject* sender, const QString& title, int maximum, int position)>;
  using TColumnChooser = std::function<bool(const QString& title, TkvGridView* grid, std::vector<TGridColumn*>* list)>;
  using TMessageEvent = std::function<void(const QString& caption, const QString& message)>;

  explicit TExport(QObject* owner = nullptr);
  ~TExport() override;

  QString Title;
  std::atomic<bool> Cancelled{false};
  std::vector<TGridColumn*> Columns;
  TkvGridView* Grid = nullptr;
  // Fired on the operation thread with every progress step.
  TProgressEvent OnProgress;
  // ChooseColumns unless set.
  TColumnChooser ColumnChooser;
  // The error dialog (an information box for a notice) unless set; always on the main thread.
  TMessageEvent OnMessage;

  void Execute(TkvGridView* grid);
  virtual void Progress(int maximum, int position);
  virtual void DoExport() {}
  // DoExport as the operation thread runs it: EkvOfficeExportError becomes a message for
  // the user, any other error goes to the error log.
  void RunExport();

  // The chosen columns' captions and row texts, read on the main thread before DoExport.
  const std::vector<QString>& Captions() const { return FCaptions; }
  int RowCount() const { return static_cast<int>(FTexts.size()); }
  // Sets what DoExport writes, as Execute does from the grid (DoExport may then run alone).
  void SetTexts(std::vector<QString> captions, std::vector<std::vector<QString>> rows);
  // Row i's texts of the chosen columns (taken: each row is handed out once).
  std::vector<QString> TakeRow(int row) { return std::move(FTexts[row]); }

private:
  void ReadTexts();

  std::vector<QString> FCaptions;
  std::vector<std::vector<QString>> FTexts;
  Tj_f_load* FWaitForm = nullptr;
};

class T_kv_WordExport : public TExport {
  Q_OBJECT
public:
  using TExport::TExport;
  void DoExport() override;
};

class T_kv_ExcelExport : public TExport {
  Q_OBJECT
public:
  using TExport::TExport;
  void DoExport() override;
};

// The steps every office export of a table shares (the grid view's and the string grid's).
class TkvExcelApplication;
class TkvExcelSheet;
class TkvWordApplication;
class TkvWordTable;
// A new workbook's sheet "Vizedav": the title in A1 and the names Caption0, Caption1 over
// row 1 and x0y0, x1y0, x1y1, x0y1 at the corners of a header row and `rows` data rows of
// `columns` columns from row 2, all of them text cells. Raises EkvOfficeExportError when
// the rows or the columns do not fit on a sheet.
TkvExcelSheet* KvExcelTableSheet(TkvExcelApplication* excel, const QString& title, int columns, int rows);
// A cell text with every CR LF as LF, Excel's line break.
void KvExcelLineBreaks(QString& text);
// The title merged and blue, the header wrapped, grey and centred, borders round every
// cell, the columns fitted to their texts.
void KvExcelFormatTable(TkvExcelSheet* sheet);
// A new landscape document: the title, then a table of `rows` rows (the header included).
TkvWordTable* KvWordTitledTable(TkvWordApplication* word, const QString& title, int rows, int columns);
// Single borders, the header row grey and centred, the columns fitted to their texts.
void KvWordFormatTable(TkvWordTable* table);

// Runs an export's body: EkvOfficeExportError goes to postMessage for the user, any other
// error to the error log under the class name and title.
void KvRunOfficeExport(const std::function<void()>& doExport, const std::function<void(const QString&)>& postMessage,
                       const QString& className, const QString& title);

// Registers both exporters with the table frames' export interface.
void InstallKvOfficeExport();
