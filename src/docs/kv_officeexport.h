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
inline const QString kvsNoMSWord = QStringLiteral("На Вашем компьютере не установлен MS Word.");
inline const QString kvsNoMSExcel = QStringLiteral("На Вашем компьютере не установлен MS Excel.");
inline const QString kvsExcelSheetName = QStringLiteral("Vizedav");
inline const QString kvsExcelTooManyRows =
    QStringLiteral("Таблица из %1 строк не помещается на лист Excel: на нём не более %2 строк данных.");

// The check-list dialog over the grid's row-number column (when visible) and its columns,
// all ticked; confirmed with at least one ticked: those columns are added to list, true.
bool ChooseColumns(const QString& title, TkvGridView* grid, std::vector<TGridColumn*>* list);
// A column caption as one line: CR LF, LF CR, LF and CR each become a space.
QString KvExportCaptionLine(const QString& caption);

class TExport : public T_kv_Component {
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
  // The error dialog unless set; always on the main thread.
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

  // What DoExport left for the main thread (taken): messages and written documents.
  std::vector<QString> TakeMessages();
  std::vector<QString> TakeDocuments();

protected:
  // From the operation thread: a message for the main thread, shown after the wait form.
  void PostMessage(const QString& message);
  // From the operation thread: the written document, opened after the wait form.
  void PostDocument(const QString& fileName);

private:
  void ReadTexts();
  void LogError(const QString& message);

  std::vector<QString> FCaptions;
  std::vector<std::vector<QString>> FTexts;
  Tj_f_load* FWaitForm = nullptr;
  std::mutex FLock;
  std::vector<QString> FMessages;
  std::vector<QString> FDocuments;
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

// Registers both exporters with the table frames' export interface.
void InstallKvOfficeExport();
