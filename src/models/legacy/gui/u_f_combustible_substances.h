#pragma once
// Picks one load of the older combustible-load catalogue for a model: set the
// catalogue's `current` to the model's load, show the dialog modally, read `selected`
// (−1: nothing chosen). Made once at start-up (f_combustible_substances).

#include <QDialog>

#include <cstdint>

class Tfr_combustible_substances_;

class Tf_combustible_substances : public QDialog {
  Q_OBJECT
public:
  explicit Tf_combustible_substances(QWidget* parent = nullptr);
  ~Tf_combustible_substances() override;

  Tfr_combustible_substances_* fr_combustible_substances_1 = nullptr;
  // The catalogue index chosen with the choose button, −1 otherwise.
  int32_t selected = -1;

  void FormShow();
  void j_fr_sb_control_1sb_okClick();
  void done(int result) override;  // FormClose: saves the placement
  void reject() override;

protected:
  void showEvent(QShowEvent* e) override;
};

extern Tf_combustible_substances* f_combustible_substances;
