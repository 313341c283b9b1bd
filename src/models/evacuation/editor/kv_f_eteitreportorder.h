#pragma once
// The individual-flow model's report settings (one frame on the editor's notification page,
// one inside the order dialog) and its report-order dialog, shared by every editor and
// held by the program's model dialogs.

#include <QWidget>

#include "models/common/gui/kv_reportorderdialog.h"
#include "models/evacuation/eteit/kv_eteitreport.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;
class TkvEteItModel;

class Tfr_ete_it_model_report_ : public QWidget {
  Q_OBJECT
public:
  explicit Tfr_ete_it_model_report_(QWidget* parent = nullptr);

  Tj_fr_gb_edit* e_sectionNumber = nullptr;
  Tj_fr_gb_edit* e_subSectionNumber = nullptr;
  Tj_fr_gb_edit* e_mark = nullptr;
  Tj_fr_gb_edit* e_tabNumber = nullptr;
  QWidget* p_fileFormat = nullptr;
  QGroupBox* gb_fileFormat = nullptr;
  // The only format: always checked, never enabled.
  QRadioButton* rb_fileFormat_docx = nullptr;
  QWidget* p_timeInMinutes = nullptr;
  QCheckBox* cb_timeInMinutes = nullptr;
  QWidget* p_isPrintSchema = nullptr;
  QCheckBox* cb_isPrintSchema = nullptr;
  QCheckBox* cb_printBlankPages = nullptr;
  QCheckBox* cb_isPrintPeopleTable = nullptr;
  QWidget* p_methodicSection = nullptr;
  QCheckBox* cb_methodicSection = nullptr;
  QWidget* p_AddCertificate = nullptr;
  QCheckBox* AddCertificate = nullptr;

  bool ReadOnly() const { return FReadOnly; }
  // Edits read-only and the check-box panels disabled; nothing when unchanged.
  void SetReadOnly(bool value);
  void LoadSettings(const TkvEteItReportFormat& format);
  // The two numbers are converted from their texts: one that is no whole number raises
  // before anything is written (callers check first).
  void SaveSettings(TkvEteItReportFormat& format) const;
  // The four edits show their check messages on form.
  void SetOwnerForm(QWidget* form);
  // "Печатать пустые страницы" only while the scheme is printed.
  void cb_isPrintSchemaClick();

private:
  bool FReadOnly = false;
};

class Tf_ete_it_model_report : public TkvReportOrderDialog {
  Q_OBJECT
public:
  explicit Tf_ete_it_model_report(QWidget* parent = nullptr);

  TkvEteItModel* calc = nullptr;  // set by the caller before a show; not owned
  TkvEteItReportOrder order;      // the working record, kept until the next show
  Tfr_ete_it_model_report_* fr_ete_it_model_report_1 = nullptr;

  // The last show placed an order.
  bool accepted() const { return order_placed; }
  void CreateOrder() { show_create(); }
  void CopyOrder() { show_copy(); }
  int ViewOrder() { return show_view(); }

protected:
  bool new_order() const override;
  QString calc_name() const override;
  void take_default_options() override;
  void take_chosen_order(QString& filename, bool& send_email) override;
  void show_options(bool read_only) override;
  TkvReportRangeControls range_controls() const override { return {}; }
  // The name, then the subsection's and the table's number checks.
  void add_order_checks(TkvSaveChecks& checks) override;
  void store_order(const QString& filename, bool send_email) override;
  bool insert_order() override;
};

// The holder's dialog, made on first need (without a holder: a child of owner).
Tf_ete_it_model_report* ete_it_model_report_dialog(QWidget* owner);
