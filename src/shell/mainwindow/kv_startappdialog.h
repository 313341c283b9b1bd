#pragma once
// The borderless splash shown while the program logs in and builds its workspace.

#include <QDialog>

class QLabel;
class Tfr_about_;

class TKvStartAppDialog : public QDialog {
public:
  explicit TKvStartAppDialog(QWidget* owner = nullptr);

  QLabel* Label1 = nullptr;
  Tfr_about_* About = nullptr;
};

// The splash of this start, or null; the main window makes and frees it.
TKvStartAppDialog*& KvStartAppDialog();
