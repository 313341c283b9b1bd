#pragma once
// Activation of a new account with the code the server e-mailed at sign-up. The login
// form fills LoginEdit after a sign-up, or opens it empty.

#include <QString>

#include "ui/kv_form.h"

class TFr_kv_ButtonsYesNo;
class TFr_kv_Edit;

class TF_kv_ActivateForm : public T_kv_Form {
  Q_OBJECT
public:
  explicit TF_kv_ActivateForm(QWidget* parent = nullptr);
  ~TF_kv_ActivateForm() override;

  // Modal; true when the account was activated.
  bool Execute();

  TFr_kv_Edit* LoginEdit = nullptr;
  TFr_kv_Edit* CodeEdit = nullptr;
  TFr_kv_ButtonsYesNo* Buttons = nullptr;

  void ActivateUser();
  // The required fields; their errors are shown together. False when there was any.
  bool Validate();
  // The activated user's id; empty when the server activated nothing. Server errors raise.
  QString ActivateOnServer();
};
