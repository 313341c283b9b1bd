#pragma once
// Asks for a value and a flag. One instance is made at start-up (f_input_query_cb).

#include <QDialog>

class QCheckBox;
class QWidget;
class Tfr_status_bar_;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_edit;

class Tf_input_query_cb : public QDialog {
  Q_OBJECT
public:
  explicit Tf_input_query_cb(QWidget* parent = nullptr);
  ~Tf_input_query_cb() override;

  Tj_fr_gb_edit* e_value = nullptr;
  QWidget* p_cb = nullptr;
  QCheckBox* cb = nullptr;
  Tj_fr_bb_yes_no* fr_YesNo = nullptr;
  Tfr_status_bar_* fr_status_bar_1 = nullptr;

  bool read_only = false;
  // The caller's places for the confirmed text and flag; not owned.
  QString* value_place = nullptr;
  bool* flag_place = nullptr;

  void FormShow();
  void bb_yesClick();
  void reject() override;

protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QString FCaption;
};

extern Tf_input_query_cb* f_input_query_cb;
