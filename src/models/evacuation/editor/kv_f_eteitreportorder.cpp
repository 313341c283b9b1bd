/*
 * Builds the form that edits how an evacuation report is made, and the order dialog that wraps the
 * same form around one order record. In the dialog, data runs through the member order: the take_
 * hooks fill it from defaults or from the calculation's chosen order, show_options loads its
 * options into the form, store_order reads the controls back and insert_order hands the record to
 * the calculation. The form keeps no copy of the settings; between LoadSettings and SaveSettings
 * they live in its controls. SaveSettings converts two number texts and raises on a bad one, so
 * add_order_checks has to pass before store_order runs.
 */
#include "models/evacuation/editor/kv_f_eteitreportorder.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/kv_convert.h"
#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_editorpanels.h"
#include "models/common/gui/kv_helddialog.h"
#include "models/common/gui/kv_modeldialogs.h"
#include "models/common/gui/kv_savechecks.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "ui/kv_uiscale.h"

namespace kv_f_eteitreportorder_impl {

// Passed as the check argument for the two number edits; the free-text edits pass -1 in the same
// place.
constexpr int kNonNegativeInt = 14;

// A panel of check-box rows; each box on a row of its own.
QWidget* NewPanel(QWidget* parent, QVBoxLayout* layout, const char* name) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QLatin1String(name));
  // NewRow reaches this layout through panel->layout() without testing it, so the panel needs it
  // before its first row is made.
  auto* rows = new QVBoxLayout(panel);
  rows->setContentsMargins(KvScaled(4, panel), 0, 0, 0);
  rows->setSpacing(KvScaled(2, panel));
  layout->addWidget(panel);
  return panel;
}

// Returns the box and not its row. The row stays reachable as box->parentWidget(), which is how
// the constructor puts a second box beside the first.
QCheckBox* NewRow(QWidget* panel, const char* name, const QString& caption) {
  auto* row = new QWidget(panel);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* box = new QCheckBox(caption, row);
  box->setObjectName(QLatin1String(name));
  line->addWidget(box);
  // The stretch takes the spare width, so the box stays at the left; a widget inserted at index 1
  // lands between the two.
  line->addStretch(1);
  panel->layout()->addWidget(row);
  return box;
}

}  // namespace kv_f_eteitreportorder_impl

// ---------------------------------------------------------------- the settings frame

Tfr_ete_it_model_report_::Tfr_ete_it_model_report_(QWidget* parent) : QWidget(parent) {
  using namespace kv_f_eteitreportorder_impl;
  setObjectName(QStringLiteral("fr_ete_it_model_report_"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  e_sectionNumber = kv_make_plain_edit(this, "e_sectionNumber", QStringLiteral("Номер раздела"), -1, 0);
  e_subSectionNumber =
      kv_make_plain_edit(this, "e_subSectionNumber", QStringLiteral("Номер подраздела"), kNonNegativeInt, 0);
  e_mark = kv_make_plain_edit(this, "e_mark", QStringLiteral("Отметка этажа"), -1, 0);
  for (Tj_fr_gb_edit* e : {e_sectionNumber, e_subSectionNumber, e_mark}) layout->addWidget(e);

  const TkvReportFormatBox format = kv_build_report_format(this, layout, 0);
  p_fileFormat = format.p_fileFormat;
  gb_fileFormat = format.gb_fileFormat;
  rb_fileFormat_docx = format.rb_fileFormat_docx;
  // the report server builds only the newer format
  delete format.rb_fileFormat_doc;
  // With one button left the choice is fixed: LoadSettings checks it again whatever the record
  // says, and SaveSettings writes DOCX without reading it.
  rb_fileFormat_docx->setChecked(true);
  rb_fileFormat_docx->setEnabled(false);

  e_tabNumber =
      kv_make_plain_edit(this, "e_tabNumber", QStringLiteral("Порядковый номер таблицы"), kNonNegativeInt, 0);
  layout->addWidget(e_tabNumber);
  p_timeInMinutes = NewPanel(this, layout, "p_timeInMinutes");
  cb_timeInMinutes = NewRow(p_timeInMinutes, "cb_timeInMinutes", QStringLiteral("Время в минутах"));
  p_isPrintSchema = NewPanel(this, layout, "p_isPrintSchema");
  cb_isPrintSchema = NewRow(p_isPrintSchema, "cb_isPrintSchema", QStringLiteral("Включить схему в отчет"));
  cb_printBlankPages = new QCheckBox(QStringLiteral("Печатать пустые страницы"), cb_isPrintSchema->parentWidget());
  cb_printBlankPages->setObjectName(QStringLiteral("cb_printBlankPages"));
  // The cast holds because NewRow gives its row a QHBoxLayout. Index 0 is the scheme box and index
  // 1 was the stretch, so the blank-pages box goes between them.
  static_cast<QHBoxLayout*>(cb_isPrintSchema->parentWidget()->layout())->insertWidget(1, cb_printBlankPages);
  cb_isPrintPeopleTable =
      NewRow(p_isPrintSchema, "cb_isPrintPeopleTable", QStringLiteral("Включить в отчёт данные по людям"));
  // the scheme and its blank pages are the server's choice for now: shown, not changed
  cb_isPrintSchema->setEnabled(false);
  cb_printBlankPages->setEnabled(false);
  p_methodicSection = NewPanel(this, layout, "p_methodicSection");
  cb_methodicSection =
      NewRow(p_methodicSection, "cb_methodicSection", QStringLiteral("Включить методическую часть"));
  p_AddCertificate = NewPanel(this, layout, "p_AddCertificate");
  AddCertificate = NewRow(p_AddCertificate, "AddCertificate", QStringLiteral("Включить сертификат в отчёт"));
  layout->addStretch(1);

  connect(cb_isPrintSchema, &QCheckBox::clicked, this, [this] { cb_isPrintSchemaClick(); });
  connect(cb_isPrintPeopleTable, &QCheckBox::clicked, this, [this] { cb_isPrintSchemaClick(); });
  // Starts the controls from a default-made record; this also sets the blank-pages box's
  // visibility for the first time.
  LoadSettings(TkvEteItReportFormat());
}

void Tfr_ete_it_model_report_::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  FReadOnly = value;
  // Read-only edits still let their text be selected and copied, which disabled ones would not.
  // The panels can be disabled as a whole because Qt keeps a child's own disabled state: after a
  // return to editing, the scheme and blank-pages boxes stay off as the constructor left them.
  for (Tj_fr_gb_edit* e : {e_sectionNumber, e_subSectionNumber, e_tabNumber, e_mark}) e->e_text->setReadOnly(value);
  for (QWidget* p : {p_fileFormat, p_timeInMinutes, p_isPrintSchema, p_methodicSection, p_AddCertificate})
    p->setEnabled(!value);
}

void Tfr_ete_it_model_report_::LoadSettings(const TkvEteItReportFormat& format) {
  e_sectionNumber->e_text->setText(format.sectionNumber);
  e_subSectionNumber->e_text->setText(QString::number(format.subSectionNumber));
  e_tabNumber->e_text->setText(QString::number(format.tabNumber));
  e_mark->e_text->setText(format.mark);
  rb_fileFormat_docx->setChecked(true);
  cb_timeInMinutes->setChecked(format.timeInMinutes);
  cb_printBlankPages->setChecked(format.printBlankPages);
  cb_methodicSection->setChecked(format.showMethodicSection);
  cb_isPrintSchema->setChecked(format.isPrintSchema);
  AddCertificate->setChecked(format.certificate);
  cb_isPrintPeopleTable->setChecked(format.isPrintPeopleTable);
  // setChecked does not emit clicked, so the handler is called by hand, after the scheme box has
  // its new state.
  cb_isPrintSchemaClick();
}

void Tfr_ete_it_model_report_::SaveSettings(TkvEteItReportFormat& format) const {
  // both numbers first: a refused one leaves the record as it was
  const int32_t subSection = StrToIntStrict(e_subSectionNumber->e_text->text().trimmed());
  // Trimmed before conversion, so " 12 " is read as 12, while an empty text raises. The section
  // and mark texts are stored as typed.
  const int32_t tab = StrToIntStrict(e_tabNumber->e_text->text().trimmed());
  format.sectionNumber = e_sectionNumber->e_text->text();
  format.subSectionNumber = subSection;
  format.mark = e_mark->e_text->text();
  format.fileFormat = QStringLiteral("DOCX");
  format.tabNumber = tab;
  format.timeInMinutes = cb_timeInMinutes->isChecked();
  // Read even while the box is hidden, so a blank-pages setting survives a load and save with the
  // scheme turned off.
  format.printBlankPages = cb_printBlankPages->isChecked();
  format.showMethodicSection = cb_methodicSection->isChecked();
  format.isPrintSchema = cb_isPrintSchema->isChecked();
  format.certificate = AddCertificate->isChecked();
  format.isPrintPeopleTable = cb_isPrintPeopleTable->isChecked();
}

void Tfr_ete_it_model_report_::SetOwnerForm(QWidget* form) {
  for (Tj_fr_gb_edit* e : {e_sectionNumber, e_subSectionNumber, e_tabNumber, e_mark}) e->owner_form = form;
}

void Tfr_ete_it_model_report_::cb_isPrintSchemaClick() {
  cb_printBlankPages->setVisible(cb_isPrintSchema->isChecked());
}

// ---------------------------------------------------------------- the order dialog

Tf_ete_it_model_report::Tf_ete_it_model_report(QWidget* parent)
    : TkvReportOrderDialog(QStringLiteral("f_ete_it_model_report"), 0, parent) {
  // Made in the constructor because show_options, add_order_checks and store_order use the frame
  // without testing it.
  fr_ete_it_model_report_1 = new Tfr_ete_it_model_report_(this);
  fr_ete_it_model_report_1->setObjectName(QStringLiteral("fr_ete_it_model_report_1"));
  set_options_frame(fr_ete_it_model_report_1);
  resize(KvScaled(493, this), KvScaled(520, this));
}

bool Tf_ete_it_model_report::new_order() const {
  // True when there is no existing order to take: no calculation, index -1, or an index the list
  // does not hold. take_chosen_order reads the list unchecked and so may be used only when this is
  // false.
  return !calc || calc->CurrentReportOrder == -1 || !calc->ReportOrders.valid(calc->CurrentReportOrder);
}

QString Tf_ete_it_model_report::calc_name() const { return calc ? calc->Name() : QString(); }

void Tf_ete_it_model_report::take_default_options() {
  // The record outlives a show, so it is replaced whole; otherwise the name and mail choice of the
  // last order would stay in it.
  order = TkvEteItReportOrder();
  ResetReportFormat(order.options);
}

void Tf_ete_it_model_report::take_chosen_order(QString& filename, bool& send_email) {
  const TkvEteItReportOrder& chosen = calc->ReportOrders[calc->CurrentReportOrder];
  // Starts from a fresh record and takes over the name, the mail choice and the options. Anything
  // else in the chosen order is left behind, so a copy is inserted as a new order with the same
  // settings.
  order = TkvEteItReportOrder();
  order.filename = chosen.filename;
  order.send_email = chosen.send_email;
  order.options = chosen.options;
  filename = order.filename;
  send_email = order.send_email;
}

void Tf_ete_it_model_report::show_options(bool read_only) {
  fr_ete_it_model_report_1->SetReadOnly(read_only);
  fr_ete_it_model_report_1->SetOwnerForm(this);
  fr_ete_it_model_report_1->LoadSettings(order.options);
}

void Tf_ete_it_model_report::add_order_checks(TkvSaveChecks& checks) {
  QLineEdit* name = e_filename->e_text;
  // The lambda runs when the checks do, so it tests the name as it stands then and not as it was
  // when the check was added.
  checks.refuse_if([name] { return name->text().isEmpty(); }, QStringLiteral("Имя отчёта не может быть пустым."), name)
      .check(fr_ete_it_model_report_1->e_subSectionNumber)
      .check(fr_ete_it_model_report_1->e_tabNumber);
}

void Tf_ete_it_model_report::store_order(const QString& filename, bool send_email) {
  order.filename = filename;
  order.send_email = send_email;
  // Comes last because it can raise on a number text; the options are then unchanged, though the
  // name and mail choice are already set.
  fr_ete_it_model_report_1->SaveSettings(order.options);
}

bool Tf_ete_it_model_report::insert_order() { return calc && calc->SaveReportOrder(order); }

Tf_ete_it_model_report* ete_it_model_report_dialog(QWidget* owner) {
  // With a holder, one dialog serves whichever editor asks, so calc has to be set before a show or
  // the order goes to an earlier caller's calculation.
  return kv_held_dialog<Tf_ete_it_model_report>(&TkvModelDialogs::f_ete_it_model_report, owner);
}
