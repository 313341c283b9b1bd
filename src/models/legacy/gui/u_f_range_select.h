#pragma once
// The number-range dialog used to copy or multiply elements over a range of numbers.
// One instance is made at start-up and kept for the run (f_range_select).

#include <QDialog>

class Tfr_status_bar_;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_edit;

class Tf_range_select : public QDialog {
  Q_OBJECT
public:
  explicit Tf_range_select(QWidget* parent = nullptr);
  ~Tf_range_select() override;

  Tj_fr_gb_edit* e_range_b = nullptr;
  Tj_fr_gb_edit* e_range_e = nullptr;
  Tj_fr_bb_yes_no* j_fr_bb_yes_no1 = nullptr;
  Tfr_status_bar_* fr_status_bar_1 = nullptr;

  // Captions the dialog "Копировать/размножить" and shows it; 1 when confirmed, then
  // both edits hold whole numbers, the end not below the start.
  int execute();
  void bb_yesClick();
  void reject() override;
};

// The start-up instance; none before it is made.
extern Tf_range_select* f_range_select;
