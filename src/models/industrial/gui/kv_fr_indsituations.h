#pragma once
// The accident situations of one piece of equipment: the grid of all of them with their
// inputs and safe radii (eight header check marks are the object's damage-factor
// switches), a hidden panel of the selected situation's damage probabilities, and the
// editor of one situation opened from the grid.

#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedititem.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QFrame;
class QLabel;
class TFr_kv_CheckBox;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_Edit;
class TkvGridView;

// Empty for a negative value or the stored mark of a missing one (1e10), else FloatToText.
QString FormatDamageProbability(float value);

class TFr_kv_SituationsTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_SituationsTableView(QWidget* parent = nullptr);
  ~TFr_kv_SituationsTableView() override;

  // Names of the eight safe-radius columns whose header marks are the object's switches,
  // in the order flame, heat wave, flash, fireball, horizontal jet, vertical jet, pressure,
  // splinters.
  static const QStringList& SwitchColumnNames();

  QFrame* FormulaPanel = nullptr;
  QLabel* Image = nullptr;
  QCheckBox* CustomJetFormula = nullptr;
  QFrame* ProbabilityPanel = nullptr;
  QLabel* LabelProb = nullptr;
  TkvGridView* ProbabilityGrid = nullptr;

  // The check mark of a named column; false for an unknown name.
  bool ColumnChecked(const QString& name) const;
  void SetColumnChecked(const QString& name, bool checked);

  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  void SetReadOnly(bool value) override;
  void CurrentSituationChanged();
  void ActSituationsRefresh() {}
};

class TFr_kv_SituationEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_SituationEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* Type = nullptr;
  TFr_kv_Edit* Code = nullptr;
  TFr_kv_CheckBox* IsOn = nullptr;
  TFr_kv_Edit* OpeningDiameter = nullptr;
  TFr_kv_CheckBoxedEdit* Outflow = nullptr;
  TFr_kv_Edit* Multiplier = nullptr;
  TFr_kv_Edit* Frequency = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
};
