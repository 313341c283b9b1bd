#pragma once
// The titled edit with a check box beside it that stands for a default value:
//   mode 1 (SetDefault and friends): the box shows whether the edit holds the default
//          (same number for the number kinds); checking it puts the default back;
//   mode 2: a checked box means "no own value" - the edit is disabled and GetValue null;
//   mode 3: a checked box means an empty value - checking it empties the edit.
// The box reacts to every change of its state, by the user or by program, except while
// the frame sets it itself (CheckGuard).

#include "ui/kv_fr_textedit.h"

class QCheckBox;

class TFr_kv_CheckBoxedEdit : public TFr_kv_Edit {
  Q_OBJECT

public:
  enum { dmNone = 0, dmDefaultValue = 1, dmDisable = 2, dmEmpty = 3 };

  explicit TFr_kv_CheckBoxedEdit(QWidget* parent = nullptr);

  QCheckBox* CheckBox() const { return FCheckBox; }
  int DefaultMode() const { return FDefaultMode; }
  void SetDefaultMode(int mode) { FDefaultMode = mode; }
  const QString& DefaultText() const { return FDefaultText; }
  void SetDefaultText(const QString& text) { FDefaultText = text; }
  bool CheckGuard() const { return FCheckGuard; }

  bool IsChecked() const;
  // Nothing when unchanged; otherwise the box's own click handling follows.
  void SetChecked(bool value);
  // Check-box caption = format filled with a and b.
  void SetCaptionFormat(const QString& format, const QString& a, const QString& b);

  // Mode 1: a non-empty caption becomes the box's caption; the default is shown when
  // apply is set; the box follows the edit.
  void SetDefault(const QString& caption, const QString& text, bool apply);
  void SetDefaultValue(const QString& text);
  void SetDefaultValueApply(const QString& text, bool apply);
  // rule 1: apply always; 2: when the edit is empty; 3: when empty or still showing the
  // previous default; other: never.
  void SetDefaultValueMode(const QString& text, int rule);
  void SetDefaultValueUnit(const QString& text, const QString& unit, bool apply);
  void SetDefaultValueFormat(const QString& format, const QString& text, bool apply, const QString& second);
  void ApplyDefaultValue();
  // Sets the box (without its click handling) to whether the edit holds the default.
  bool UpdateCheckState();
  kvDouble GetDefaultDouble() const;
  kvDouble GetValueUnlessChecked() const;

  // TFr_kv_Edit.
  kvDouble GetValue() const override;
  void SetValueText(const kvDouble& value) override;
  void SetReadOnly(bool value) override;
  void ArrangeControls(TkvEditorArea& area) override;
  int ControlsMinWidth() const override;

protected:
  virtual void CheckBoxClick();
  void EditChange() override;
  // Sets the box without its click handling.
  void SetCheckedGuarded(bool value);

private:
  QCheckBox* FCheckBox = nullptr;
  int FDefaultMode = dmNone;
  QString FDefaultText;
  bool FCheckGuard = false;
};
