#pragma once
// The base frame of the newer models' calculation editors. It shows one calculation (bound
// through IkvCalculationControl), covers itself with a status panel while the calculation
// loads, saves, enters or leaves edit mode, keeps the calculation's error list and its
// errors table current, and carries the common commands: save, save as (server folder or
// local file), save the source data to a file, cancel editing, check, start and export.
// Model frames fill in the hooks and put their views into the frame's layout below
// EditPanel, and the errors table on their errors page.
// A model frame's destructor calls SetCalculation(nullptr) itself: by the time the base
// destructor unbinds, the model's own unbind hooks (CalculationChanged, ClearView,
// ReadOnlyChanged) no longer run.

#include <QString>
#include <QWidget>

#include "calc/kv_calculation.h"

class QPushButton;
class TFr_kv_BackgraundStatusPanel;
class TFr_kv_ErrorsTable;
class TkvAction;
class TkvErrorList;

class TFr_kv_CalculationEdit : public QWidget, public IkvCalculationControl {
  Q_OBJECT
public:
  explicit TFr_kv_CalculationEdit(QWidget* parent = nullptr);
  ~TFr_kv_CalculationEdit() override;

  // Stored-form sizes, before scaling.
  static constexpr int FormWidth = 616;
  static constexpr int FormHeight = 386;
  static constexpr int EditPanelHeight = 25;
  static constexpr int ButtonWidth = 130;
  static constexpr int ButtonHeight = 21;

  QWidget* EditPanel = nullptr;
  QPushButton* BtnSave = nullptr;
  QPushButton* BtnSaveAs = nullptr;  // hidden; a model frame that offers copies shows it
  QPushButton* BtnCancel = nullptr;
  TkvAction* ActSaveToFile = nullptr;

  TFr_kv_ErrorsTable* GetErrorsTable() const { return ErrorsTable; }
  TFr_kv_BackgraundStatusPanel* GetStatusPanel() const { return StatusPanel; }
  bool IsReadOnly() const { return ReadOnly; }
  bool IsLoading() const { return Loading; }
  bool IsBinding() const { return Binding; }

  // ---- IkvCalculationControl ----------------------------------------------------------
  QObject* GetControl() override;
  void EditModeChanged(bool editing) override;
  void StateChanged(int state) override;
  void ShowProgress(const QString& caption, const QString& text) override;
  void DataLoaded() override;
  TkvCalculation* GetCalculation() override;
  void SetCalculation(TkvCalculation* calculation) override;
  void ClearView() override {}
  void Notify(int code) override {}
  void SharedFilesChanged() override {}
  void EditorShown() override {}

  // ---- commands -----------------------------------------------------------------------
  void SaveCalcalation();
  void SaveCalculationAs();
  void ExecuteCancelEdit();
  void ExecuteCheckErrors();
  void ActSaveToFileExecute();
  // Places the status panel and the buttons of EditPanel.
  void Resize();

  // Titles of the status panel by operation state (1..4); empty for the others.
  static QString StateTitle(int state);

protected:
  // ---- hooks for model frames ---------------------------------------------------------
  virtual void CheckData(TkvErrorList* errors);
  virtual void CalculationChanged() {}
  virtual void ReadOnlyChanged() {}
  virtual void SaveToCalculation() {}
  virtual void LoadFromCalculation() {}
  virtual void ShowErrors(bool visible, bool activate) {}
  virtual void UpdateControls();

  // Refreshes the error list and, when asked and there are entries, shows the error
  // dialog; true when the operation may go on (entries allowed only up to allowedLevel,
  // and only when the user chose "Продолжить").
  bool CheckCalculation(bool showDialog, int allowedLevel);
  void StartCalculation();
  bool ExportCalculation(const QString& fileTypeKey, const QString& newName);
  bool ChooseSaveFile(QString& fileName);
  void SaveLocal(bool endEdit);
  void OverwriteLocalFile(bool endEdit);
  // Puts `from` in place of `to` in one step (the old file stays whole on failure);
  // 0 or the system's error code.
  virtual int ReplaceLocalFile(const QString& from, const QString& to);

  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  TkvCalculation* Calculation = nullptr;
  bool Starting = false;  // the one member of StateFlags
  TFr_kv_BackgraundStatusPanel* StatusPanel = nullptr;
  bool ReadOnly = true;
  TFr_kv_ErrorsTable* ErrorsTable = nullptr;
  bool Loading = false;
  bool Binding = false;
  bool CheckingBeforeSave = false;
  bool SaveAllowed = false;
  bool Destroying = false;

private:
  QString FileExtension() const;
};
