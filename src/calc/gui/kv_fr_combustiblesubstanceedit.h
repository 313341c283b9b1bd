#pragma once
// The editor of one entry of the combustible-load catalogue, in the catalogue view's item
// dialog. The heat of combustion is kept in J/kg and shown here in MJ/kg; a liquid load
// keeps no flame speed of its own (it is stored as -1) but a stabilisation time.

#include <QString>

#include "core/kv_nullable.h"
#include "ui/kv_fr_objectedititem.h"

class QFrame;
class QLabel;
class TFr_kv_CheckBox2;
class TFr_kv_DBComboBox;
class TFr_kv_Edit;
class TFr_kv_MemoEdit;
class TkvCombustibleSubstance;

class TFr_kv_CombustibleSubstanceEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CombustibleSubstanceEdit(QWidget* parent = nullptr);

  // The stored form's size at the program's scale, and its title column.
  static constexpr int FrameWidth = 828;
  static constexpr int FrameHeight = 568;
  static constexpr int TitleWidth = 420;
  static constexpr int EditorLeft = 440;

  TFr_kv_Edit* NameEdit = nullptr;
  TFr_kv_MemoEdit* Description = nullptr;
  // CheckBox1 solid, CheckBox2 liquid; exactly one stays checked.
  TFr_kv_CheckBox2* CombustibleType = nullptr;
  TFr_kv_Edit* LinSpeed = nullptr;
  TFr_kv_Edit* StabilisationTime = nullptr;
  TFr_kv_Edit* Q = nullptr;  // MJ/kg
  TFr_kv_Edit* PsiUd = nullptr;
  TFr_kv_Edit* Dm = nullptr;
  TFr_kv_Edit* LO2 = nullptr;
  TFr_kv_Edit* LCo2 = nullptr;
  TFr_kv_Edit* LCo = nullptr;
  TFr_kv_Edit* LHcl = nullptr;
  TFr_kv_DBComboBox* Material = nullptr;
  QFrame* PanelMaterial = nullptr;
  QLabel* MaterialCaption = nullptr;
  TFr_kv_Edit* MaterialA = nullptr;
  TFr_kv_Edit* MaterialMf = nullptr;

  // The edited entry; none when the item is no catalogue entry.
  TkvCombustibleSubstance* GetSubstance() const;

  void ReadOnlyChanged() override;
  void LoadFromItem() override;
  bool SaveToItem() override;

  // Shows the flame speed for a solid load and the stabilisation time for a liquid one.
  void CombustibleTypeCheckBox1Click();
  // Fills and shows the material panel for a chosen material, hides it for none.
  void MaterialComboBoxChange();

  // The title of the number row of that object name ("Q", "LinSpeed", "PsiUd", "Dm", "LO2",
  // "LCo", "LCo2", "LHcl"): the load editors title them alike. Empty for another name.
  static QString NumberTitle(const QString& name);

  // The rows of the numbers both load editors keep alike.
  struct NumberRows {
    TFr_kv_Edit *Q, *PsiUd, *Dm, *LO2, *LCo, *LCo2, *LHcl;
  };
  // Each row takes its value with the value's range and required flag; Q in MJ/kg.
  static void LoadNumbers(const NumberRows& rows, const TkvCombustibleSubstance* s);
  // Raises EConvertError for a text that is no number.
  static void SaveNumbers(const NumberRows& rows, TkvCombustibleSubstance* s);

  // The heat of combustion between the catalogue (J/kg) and the editors (MJ/kg). The
  // scaling moves the decimal point of the shortest text of the number, so 2.01 MJ/kg is
  // stored as exactly 2010000 J/kg (a product with 1e6 may stray in the last digit).
  static QString MegajoulesText(const kvDouble& joules);
  static kvDouble JoulesOf(const kvDouble& megajoules);
  static kvDouble MegajoulesOf(const kvDouble& joules);
};
