#pragma once
// Titled either/or frames: two radio buttons, and two radio buttons with a check box
// that stands for a default choice. Owners set and read them; they never read or write
// a bound property.
//
// Unlike a plain Qt radio group, a checked button can be cleared by program, so both
// buttons may be unchecked (nothing chosen yet, or a caption that matches neither).

#include "ui/kv_fr_customeditor.h"

class QCheckBox;
class QRadioButton;

class TFr_kv_RadioButton : public TFr_kv_CustomEditor {
  Q_OBJECT

public:
  explicit TFr_kv_RadioButton(QWidget* parent = nullptr);

  QRadioButton* Button1() const { return FButton1; }
  QRadioButton* Button2() const { return FButton2; }

  bool GetFirstChecked() const;
  void SetFirstChecked(bool value);
  bool GetSecondChecked() const;
  void SetSecondChecked(bool value);

  // Caption of the checked button (Button1 first); empty when none is checked.
  QString GetSelectedCaption() const;
  // Each button is checked exactly when its caption equals the text ignoring case,
  // Button1 first; a text matching neither leaves both unchecked.
  void SelectByCaption(const QString& caption);

  void ArrangeControls(TkvEditorArea& area) override;
  void SetReadOnly(bool value) override;

protected:
  // Sets a button; unchecking is allowed even for the checked button of the pair.
  static void SetButtonChecked(QRadioButton* button, bool value);

private:
  QRadioButton* FButton1 = nullptr;
  QRadioButton* FButton2 = nullptr;
};

// The check box shows whether the default button is chosen; the user cannot clear it:
// clicking it chooses the default button.
class TFr_kv_CheckBoxedRadioButton : public TFr_kv_RadioButton {
  Q_OBJECT

public:
  explicit TFr_kv_CheckBoxedRadioButton(QWidget* parent = nullptr);

  QCheckBox* CheckBox() const { return FCheckBox; }
  const QString& DefaultCaption() const { return FDefaultCaption; }
  bool HasDefault() const { return FHasDefault; }
  int DefaultGuard() const { return FDefaultGuard; }

  // The default is the button captioned defaultCaption (none when empty). The box's
  // caption is `caption`, or "По умолчанию (<default>)" when that is empty.
  void SetDefaultChoice(const QString& caption, const QString& defaultCaption);
  void SetDefaultChoiceAuto(const QString& defaultCaption);
  void SetDefaultToButton1();
  void SetDefaultToButton2();
  // Checks Button1 when nothing is chosen; the checked button becomes the default.
  void SetDefaultToChecked();
  // Sets the box (without its click handling) to whether the default is chosen.
  void UpdateDefaultCheck();

  void ArrangeControls(TkvEditorArea& area) override;
  void SetReadOnly(bool value) override;

protected:
  // Either button changed state.
  virtual void ButtonClick();
  virtual void CheckBoxClick();

private:
  QCheckBox* FCheckBox = nullptr;
  QString FDefaultCaption;
  bool FHasDefault = false;
  int FDefaultGuard = 0;
};
