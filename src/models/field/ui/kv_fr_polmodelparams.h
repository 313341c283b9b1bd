#pragma once
// The "Расчёт" tab of the field-model editor: name and notes, fire load and fire
// conditions, initial air state, smoke-ventilation timing, hazard limit values, what the
// server e-mails at the end, the report options and the saved versions. The host calls
// its operations directly; the parameters' flame-height callback keeps the flame height in
// step with the fire-plane editor.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;
class TFr_kv_CalcDataSnapShotTableView;
class TFr_kv_CheckBox;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_CombustibleInstanceEdit;
class TFr_kv_Edit;
class TFr_kv_MemoEdit;
class TFr_kv_PolReportEdit;
class TFr_kv_TemperatureEdit;
class TkvPolModel;
class TkvPolModelParams;

class TFr_kv_PolModelCustomParamsEdit : public QWidget {
  Q_OBJECT
public:
  // Width of the edits' titles at the program's scale.
  static constexpr int TitleWidth = 330;

  explicit TFr_kv_PolModelCustomParamsEdit(QWidget* parent = nullptr);
  ~TFr_kv_PolModelCustomParamsEdit() override;

  QTabWidget* Tabs = nullptr;
  QWidget* TabMain = nullptr;
  QWidget* TabParamsEx = nullptr;
  QWidget* TabOfp = nullptr;
  QWidget* TabReports = nullptr;
  QWidget* TabDataSnapShots = nullptr;

  QLabel* Label1 = nullptr;
  TFr_kv_Edit* CalcName = nullptr;
  TFr_kv_MemoEdit* Description = nullptr;
  QLabel* Label2 = nullptr;
  TFr_kv_Edit* FireRoom = nullptr;
  TFr_kv_CheckBox* FireRoomContainsAUP = nullptr;
  QWidget* CombustiblePanel = nullptr;
  TFr_kv_CheckBoxedEdit* MassCombustSubstM2 = nullptr;
  TFr_kv_CheckBoxedEdit* FlameHeight = nullptr;
  TFr_kv_CheckBoxedEdit* MaxCalcTimeSecond = nullptr;
  TFr_kv_TemperatureEdit* BeginTemperatureExternal = nullptr;

  TFr_kv_TemperatureEdit* BeginTemperatureInternal = nullptr;
  TFr_kv_CheckBoxedEdit* BeginPressureInternal = nullptr;
  TFr_kv_CheckBoxedEdit* BeginPressureExternal = nullptr;
  TFr_kv_CheckBoxedEdit* MinOxygenConcentration = nullptr;
  TFr_kv_CheckBoxedEdit* ExtractionVentilationTime = nullptr;
  TFr_kv_CheckBoxedEdit* ExtractionVentDelay = nullptr;
  TFr_kv_CheckBoxedEdit* ForcedVentilationTime = nullptr;
  TFr_kv_CheckBoxedEdit* ForcedVentDelay = nullptr;
  TFr_kv_CheckBoxedEdit* NaturalVentilationTime = nullptr;
  TFr_kv_CheckBoxedEdit* NaturalVentDelay = nullptr;
  TFr_kv_CheckBoxedEdit* Dx = nullptr;
  TFr_kv_CheckBoxedEdit* Dy = nullptr;
  TFr_kv_CheckBoxedEdit* Dz = nullptr;

  TFr_kv_TemperatureEdit* CriticalTemperature = nullptr;
  TFr_kv_CheckBoxedEdit* ReflectionCoeff = nullptr;
  TFr_kv_CheckBoxedEdit* VisibilityThreshold = nullptr;
  TFr_kv_CheckBoxedEdit* MaxSmokeVisibilityDistance = nullptr;
  TFr_kv_CheckBoxedEdit* CriticalO2 = nullptr;
  TFr_kv_CheckBoxedEdit* CriticalCo = nullptr;
  TFr_kv_CheckBoxedEdit* CriticalCo2 = nullptr;
  TFr_kv_CheckBoxedEdit* CriticalHcl = nullptr;

  QLabel* Label4 = nullptr;
  QWidget* Panel1 = nullptr;
  QRadioButton* AfterCalcNotify = nullptr;
  QRadioButton* AfterCalcFull = nullptr;
  QRadioButton* AfterCalcNothing = nullptr;
  QLabel* Label5 = nullptr;
  TFr_kv_PolReportEdit* ReportParams = nullptr;

  TFr_kv_CombustibleInstanceEdit* CombustibleEdit = nullptr;
  TFr_kv_CalcDataSnapShotTableView* VersionsView = nullptr;

  TkvPolModel* Model() const { return FModel; }
  bool ReadOnly() const { return FReadOnly; }
  bool Loading() const { return FLoading; }
  int SaveDepth() const { return FSaveDepth; }

  void SetModel(TkvPolModel* model);
  void SetReadOnly(bool flag);
  void Reload();

  // ---- in the order of the virtual table ----
  virtual void LoadFromModel();
  // Called by the constructor, which gets this class's editor; a subclass that offers
  // another calls RecreateCombustibleEdit from its own constructor.
  virtual TFr_kv_CombustibleInstanceEdit* CreateCombustibleEdit();
  // Every edit is converted before anything is written: a text that is no number raises
  // and leaves the model as it was.
  virtual void SaveToModel();
  virtual void UpdateControls(bool unused = false);

  // The parameters' callback.
  void FlameHeightChanged();
  void ApplyFlameHeight();
  void MaxCalcTimeSecondEditChange();
  void FireRoomContainsAUPChecked();
  void CombustibleTypeButtonClick() {}

protected:
  // A subclass adds its rows to a tab: a new number row placed before `before` (at the
  // end without it).
  TFr_kv_CheckBoxedEdit* NewNumberEdit(QWidget* tab, const QString& name, const QString& title,
                                       QWidget* before = nullptr);
  // SaveToModel reads every edit first (ReadValues raises before anything is written),
  // then writes (WriteValues); a subclass extends both, each after the base.
  virtual void ReadValues();
  virtual void WriteValues();
  virtual void ShowDefaults();
  // The shown default boxes of the parameter rows as wide as the widest.
  void FitDefaultBoxes();
  // Replaces the load editor by a new CreateCombustibleEdit, placed and set up alike.
  void RecreateCombustibleEdit();
  bool eventFilter(QObject* watched, QEvent* event) override;
  TkvPolModelParams* Params() const;

private:
  struct TValues;
  QWidget* NewTab(const QString& name, const QString& caption);
  QVBoxLayout* TabRows(QWidget* tab) const;
  void AddRow(QWidget* tab, QWidget* row, QWidget* before = nullptr);
  TFr_kv_TemperatureEdit* NewTemperatureEdit(QWidget* tab, const QString& name, const QString& title);
  QLabel* NewCaption(QWidget* tab, const QString& name, const QString& text);
  // The panel as tall as every row of the load editor, so that it never scrolls on its own.
  void FitCombustibleHeight();
  bool FFitQueued = false;
  void UpdateFireRoom();

  TkvPolModel* FModel = nullptr;
  bool FReadOnly = false;
  bool FLoading = false;
  int FSaveDepth = 0;
  std::unique_ptr<TValues> FValues;  // between ReadValues and WriteValues
  QList<QPointer<QObject>> FHooks;
};
