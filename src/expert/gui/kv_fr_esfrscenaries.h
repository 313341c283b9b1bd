#pragma once
// The table of non-evacuation scenarios of the public-building fire-risk calculator and
// the modal editor of one scenario. The table owns its scenarios; a count below the
// number held hides the rest without losing their data.

#include "expert/kv_esfrsocial.h"
#include "ui/kv_fr_objectedit.h"
#include "ui/kv_fr_table.h"

#include <functional>

class TFr_kv_Edit;
class TGridItem;

class TFr_kv_EsFRScenaries : public TFr_kv_TableControl {
  Q_OBJECT
public:
  explicit TFr_kv_EsFRScenaries(QWidget* parent = nullptr);
  ~TFr_kv_EsFRScenaries() override;

  kvfr::TkvFRCScenarios& Scenarios() { return FScenarios; }
  int Count() const { return FCount; }
  // Shows n scenarios, appending new ones as needed.
  void SetCount(int n);

  // Recalculates the shown rows for the percentage x, the rescue probability and Qп.
  void Calculate(double percent, double rescue, double frequency);
  double MaxRisk() const { return FMaxRisk; }
  double MaxEvacuationProbability() const { return FMaxEvacuationProbability; }

  QString ToText() const;
  void FromText(const QString& text);

  // The height the grid needs for the shown rows.
  void UpdateHeight();
  void ActEditUpdate(TkvAction* sender);
  void ActEditExecute(TkvAction* sender);
  // Shows the modal editor; refills the row (or adds one) and tells OnChange when confirmed.
  void EditScenario(const QString& caption, kvfr::TkvFRCScenario* scenario, bool readOnly, TGridItem* row);

  // After a scenario was edited.
  std::function<void(QObject* sender)> OnChange;

  TkvToolButton* BtnEdit = nullptr;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void RebuildRows();
  void RecalculateRows();
  void FillRow(TGridItem* row, const kvfr::TkvFRCScenario* scenario);

  kvfr::TkvFRCScenarios FScenarios;
  int FCount = 0;
  double FPercent = 0.0;
  double FRescue = 0.0;
  double FFrequency = 0.0;
  double FMaxRisk = 0.0;
  double FMaxEvacuationProbability = 0.0;
  bool FSizing = false;
};

class TFr_kv_EsFRCSScenarioEdit : public TFr_kv_ObjectEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_EsFRCSScenarioEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* NameEdit = nullptr;
  TFr_kv_Edit* PeopleCount = nullptr;
  TFr_kv_Edit* PeopleCountNotEvacuated = nullptr;

  void LoadFromObject() override;
  bool SaveToObject() override;
  bool CheckErrors(TkvErrorList* errorList) override;
  void ReadOnlyChanged() override;
};
