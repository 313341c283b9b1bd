#pragma once
// A Yes/No dialog around one control; its size is remembered per hosted control class.

#include "ui/kv_form.h"

#include <QString>

class QPushButton;
class TFr_kv_ButtonsYesNo;

class TkvStandartDialog : public T_kv_Form {
  Q_OBJECT
public:
  explicit TkvStandartDialog(QWidget* parent = nullptr);
  ~TkvStandartDialog() override;

  QPushButton* GetYesButton() const;
  QPushButton* GetNoButton() const;
  QWidget* Control() const { return FControl; }
  // Hosts the control (client-aligned) and sizes the dialog around it; the placement
  // key follows the control's class.
  void SetControl(QWidget* control);
  void Prepare();
  bool Execute();
  void ShowNonModal();

  bool RememberSize = true;
  QString SettingsKey;
  // Set by the buttons; callers read the modal result only when it is set.
  bool ClosedByButton = false;
  TFr_kv_ButtonsYesNo* Buttons = nullptr;

  void ButtonsBtnYesClick();
  void ButtonsBtnNoClick();
  // The placement is saved whichever way the dialog closes.
  void done(int result) override;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void SavePlacement();
  QWidget* FControl = nullptr;
  bool FPlacementSaved = false;
};
