#pragma once
// The room model's report options (file format, methodic part): the pane on the editor's
// report page and in the order dialog, and the order dialog itself, made once.

#include <QDialog>
#include <QString>
#include <QWidget>

#include "models/room/u_rudoded_6m_model.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;
class Tfr_status_bar_;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_edit;

class Tfr_6m_model_report_ : public QWidget {
  Q_OBJECT
public:
  explicit Tfr_6m_model_report_(QWidget* parent = nullptr);

  // True disables the pane's controls (show_options applies it).
  bool read_only = false;
  QWidget* p_methodicSection = nullptr;
  QCheckBox* cb_methodicSection = nullptr;
  QWidget* p_fileFormat = nullptr;
  QGroupBox* gb_fileFormat = nullptr;
  QRadioButton *rb_fileFormat_doc = nullptr, *rb_fileFormat_docx = nullptr;

  void show_options(const _RARADURU_6M_MODEL_REPORT_FORMAT_& options);
  // Neither radio checked keeps the record's format.
  void read_options(_RARADURU_6M_MODEL_REPORT_FORMAT_& options) const;
};

class Tf_6m_model_report : public QDialog {
  Q_OBJECT
public:
  explicit Tf_6m_model_report(QWidget* parent = nullptr);
  ~Tf_6m_model_report() override;

  // 0 create, 2 copy, 3 view
  int mode = 0;
  // The calculation the orders belong to (set by the frame before each show; not owned);
  // its report_index names the order shown, -1 for a new one.
  Raraduru_6m_model_calc* calc = nullptr;
  _RARADURU_6M_MODEL_FILES_REPORT_OPTIONS order;

  Tj_fr_gb_edit* e_filename = nullptr;
  QWidget* p_send_email = nullptr;
  QCheckBox* cb_send_email = nullptr;
  Tfr_6m_model_report_* fr_6m_model_report_1 = nullptr;
  Tj_fr_bb_yes_no* j_fr_bb_yes_no1 = nullptr;
  Tfr_status_bar_* fr_status_bar_1 = nullptr;

  int execute_create();
  int execute_copy();
  int execute_view();

  void FormShow();
  void j_fr_bb_yes_no1bb_yesClick();
  void j_fr_bb_yes_no1bb_noClick();

protected:
  void showEvent(QShowEvent* e) override;

private:
  int execute(int new_mode, const QString& caption);
};

// The program's one order dialog (main.cpp makes it at start-up).
extern Tf_6m_model_report* f_6m_model_report;
// The dialog, made under `owner` when the program has not made one (it goes with owner).
Tf_6m_model_report* kv_6m_model_report_dialog(QWidget* owner);
