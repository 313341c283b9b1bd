/*
 * Lets the user order, copy, view, delete and download the reports of one room calculation. The
 * grid page's handlers hand the shared dialog a calc pointer, set that calculation's report_index
 * and then run the dialog modally. Showing it triggers FormShow, which turns report_index and mode
 * into a filled or blank order. The Yes button reads the widgets back into that order and passes
 * it to the calculation for saving. Because the dialog object is reused, calc, report_index and
 * mode have to be in place before each run.
 */
#include "models/room/gui/u_fr_6m_model_report.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "calc/gui/kv_fr_reportstableview.h"
#include "core/kv_application.h"
#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_editorpanels.h"
#include "models/common/gui/kv_gridheaders.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_functions.h"
#include "models/room/gui/u_fr_6m_model.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

Tf_6m_model_report* f_6m_model_report = nullptr;

Tf_6m_model_report* kv_6m_model_report_dialog(QWidget* owner) {
  // The result of new is dropped because the constructor stores the object in f_6m_model_report
  // itself. Once a dialog exists, owner is ignored and the existing one is returned.
  if (!f_6m_model_report) new Tf_6m_model_report(owner);
  return f_6m_model_report;
}

Tfr_6m_model_report_::Tfr_6m_model_report_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fr_6m_model_report_"));
  kv_set_help_context(this, 1079);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 0, 5, 0);
  p_methodicSection = new QWidget(this);
  p_methodicSection->setObjectName(QStringLiteral("p_methodicSection"));
  kv_set_help_context(p_methodicSection, 1248);
  auto* methodic = new QVBoxLayout(p_methodicSection);
  methodic->setContentsMargins(0, 0, 0, 0);
  cb_methodicSection = new QCheckBox(QStringLiteral("Включить методическую часть"), p_methodicSection);
  cb_methodicSection->setObjectName(QStringLiteral("cb_methodicSection"));
  cb_methodicSection->setChecked(true);
  methodic->addWidget(cb_methodicSection);
  layout->addWidget(p_methodicSection);
  // The format group and its DOC and DOCX radios come from shared builders. show_options and
  // read_options use those pointers without a null check, so this has to finish before either is
  // called.
  kv_take_widgets(*this, kv_build_report_format(this, layout, 1249));
}

void Tfr_6m_model_report_::show_options(const _RARADURU_6M_MODEL_REPORT_FORMAT_& options) {
  cb_methodicSection->setChecked(options.methodicSection);
  kv_show_report_format(rb_fileFormat_doc, rb_fileFormat_docx, options.fileFormat);
  // read_only takes effect only here, so a caller has to set it before calling show_options;
  // changing the flag alone leaves the controls as they were.
  p_fileFormat->setEnabled(!read_only);
  p_methodicSection->setEnabled(!read_only);
}

// Overwrites just the fields this pane edits, so the caller should pass the record it showed
// earlier rather than a blank one.
void Tfr_6m_model_report_::read_options(_RARADURU_6M_MODEL_REPORT_FORMAT_& options) const {
  options.methodicSection = cb_methodicSection->isChecked();
  if (rb_fileFormat_doc->isChecked()) options.fileFormat = QStringLiteral("DOC");
  else if (rb_fileFormat_docx->isChecked()) options.fileFormat = QStringLiteral("DOCX");
}

Tf_6m_model_report::Tf_6m_model_report(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("f_6m_model_report"));
  setWindowTitle(QStringLiteral("Отчёт"));
  kv_set_help_context(this, 1079);
  resize(KvScaled(468, this), KvScaled(179, this));
  auto* layout = new QVBoxLayout(this);
  e_filename = new Tj_fr_gb_edit(this);
  e_filename->setObjectName(QStringLiteral("e_filename"));
  e_filename->gb_caption->setTitle(QStringLiteral("Название отчёта"));
  layout->addWidget(e_filename);
  p_send_email = new QWidget(this);
  p_send_email->setObjectName(QStringLiteral("p_send_email"));
  auto* send = new QVBoxLayout(p_send_email);
  send->setContentsMargins(5, 0, 0, 0);
  cb_send_email = new QCheckBox(QStringLiteral("Выслать отчёт на мой E-mail"), p_send_email);
  cb_send_email->setObjectName(QStringLiteral("cb_send_email"));
  send->addWidget(cb_send_email);
  layout->addWidget(p_send_email);
  fr_6m_model_report_1 = new Tfr_6m_model_report_(this);
  fr_6m_model_report_1->setObjectName(QStringLiteral("fr_6m_model_report_1"));
  layout->addWidget(fr_6m_model_report_1);
  // The strips supply the Yes and No buttons, so they have to exist before the two connect calls
  // below dereference them.
  const Tj_dialog_strips strips = add_dialog_strips(this, layout, QStringLiteral("j_fr_bb_yes_no1"));
  j_fr_bb_yes_no1 = strips.yes_no;
  fr_status_bar_1 = strips.status;
  connect(j_fr_bb_yes_no1->bb_yes, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_yesClick(); });
  connect(j_fr_bb_yes_no1->bb_no, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_noClick(); });
  // The first dialog built becomes the shared one; a later instance does not replace it.
  if (!f_6m_model_report) f_6m_model_report = this;
}

Tf_6m_model_report::~Tf_6m_model_report() {
  // Only the registered instance clears the pointer. After its owner destroys it, the next
  // kv_6m_model_report_dialog call builds a new one instead of returning a dangling pointer.
  if (f_6m_model_report == this) f_6m_model_report = nullptr;
}

int Tf_6m_model_report::execute(int new_mode, const QString& caption) {
  // Has to be set before exec, which shows the dialog and so runs FormShow, where mode decides
  // whether the fields are locked.
  mode = new_mode;
  setWindowTitle(caption);
  return exec();
}

int Tf_6m_model_report::execute_create() { return execute(0, QStringLiteral("Создание заказа на отчёт")); }
// Loads the order at report_index as view does, but leaves it editable, and Yes then submits it
// through the same insert call as a new order.
int Tf_6m_model_report::execute_copy() { return execute(2, QStringLiteral("Копирование заказа на отчёт")); }
int Tf_6m_model_report::execute_view() { return execute(3, QStringLiteral("Просмотр заказа на отчёт")); }

void Tf_6m_model_report::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Refills the widgets on showing, so what was typed in an earlier, cancelled run does not
  // reappear.
  FormShow();
}

void Tf_6m_model_report::FormShow() {
  if (!calc) return;
  const int32_t index = calc->report_index;
  // An index outside the list means a new order. With two reports, 0 and 1 load an existing order,
  // while -1 or 2 gives a blank one named after the calculation, with default format.
  if (index < 0 || index >= calc->reports.count()) {
    order = {};
    e_filename->e_text->setText(calc->params.name);
    cb_send_email->setChecked(false);
    calc->report_format_default(order.format);
    fr_6m_model_report_1->read_only = false;
  } else {
    const auto& chosen = calc->reports[index];
    // Only name, e-mail flag and format are taken over. The chosen record's id, status and other
    // fields stay behind, so a copy starts as a fresh order.
    order = {};
    order.filename = chosen.filename;
    order.send_email = chosen.send_email;
    order.format = chosen.format;
    e_filename->e_text->setText(order.filename);
    cb_send_email->setChecked(order.send_email);
    fr_6m_model_report_1->read_only = mode == 3;
    // In view mode Yes is disabled below, so focus goes to the button that closes the dialog.
    if (mode == 3) j_fr_bb_yes_no1->bb_no->setFocus();
    else e_filename->e_text->setFocus();
  }
  // Read after both branches have set read_only; this one value then locks or unlocks the pane,
  // the name, the e-mail box and Yes together.
  const bool editable = !fr_6m_model_report_1->read_only;
  fr_6m_model_report_1->show_options(order.format);
  j_fr_bb_yes_no1->bb_yes->setEnabled(editable);
  e_filename->e_text->setReadOnly(!editable);
  p_send_email->setEnabled(editable);
}

void Tf_6m_model_report::j_fr_bb_yes_no1bb_yesClick() {
  if (!calc || mode == 3) return;
  order.filename = e_filename->e_text->text();
  order.send_email = cb_send_email->isChecked();
  // order.format still holds what FormShow loaded, so a format matching neither radio survives the
  // save.
  fr_6m_model_report_1->read_options(order.format);
  // a refused order keeps the dialog open with what the user typed
  if (!calc->insert_report_options(order)) return;
  room_information(QStringLiteral("Заказ на отчёт успешно сохранён в БД Vizedavа."));
  accept();
}

void Tf_6m_model_report::j_fr_bb_yes_no1bb_noClick() { reject(); }

// The frame's report-order page.

int32_t Tfr_6m_model_::current_order() { return kv_selected_record(sg_files_report_options, calc->reports.count()); }

// Row 0 holds the headers, so reports[i] goes to row i + 1: the first report is in row 1 and is
// numbered 1. With no reports the grid is hidden and its old cells are left untouched.
void Tfr_6m_model_::fill_report_grid() {
  const int n = calc->reports.count();
  TStringGrid* g = sg_files_report_options->sg();
  sg_files_report_options->row_map.clear();
  if (n > 0) {
    g->SetRowCount(n + 1);
    g->SetColCount(7);
    kv_write_header_numbers(g, 7);
    for (int i = 0; i < n; ++i) {
      const auto& o = calc->reports[i];
      const int row = i + 1;
      g->SetCells(0, row, QString::number(row));
      g->SetCells(1, row, o.filename);
      g->SetCells(2, row, o.send_email ? QStringLiteral("Да") : QStringLiteral("Нет"));
      g->SetCells(3, row, o.status_text);
      g->SetCells(4, row, QString::number(o.size));
      g->SetCells(5, row, o.oper_date);
      // A time of -1 shows as a dash, while 0 is printed as a number.
      g->SetCells(6, row, o.generation_time == -1 ? QStringLiteral("-") : QString::number(o.generation_time));
    }
  }
  sg_files_report_options->set_data_visible(n > 0);
  if (n > 0) sg_files_report_options->auto_size_columns();
  Tj_fr_sb_control_* bar = sg_files_report_options->j_fr_sb_control_1;
  bar->sb_ok->setEnabled(n > 0 && write_right);
  bar->sb_delete->setEnabled(n > 0 && write_right);
  // Insert needs only the write right, so a first order can be added to an empty list; View needs
  // only a row, so read-only users can still open orders.
  bar->sb_insert->setEnabled(write_right);
  bar->sb_view->setEnabled(n > 0);
}

void Tfr_6m_model_::sg_files_report_options_insert_Click() {
  // A count equal to the limit is already refused, since one more order would exceed it.
  if (calc->reports.count() >= max_count_files_report_options) {
    room_error_box(QStringLiteral("В действие отказано!  По 1 расчёту можно заказать максимум ") +
              QString::number(max_count_files_report_options) +
              QStringLiteral(" отчёта. Если Вам нужен новый отчёт, то удалите старый и повторите попытку."));
    return;
  }
  Tf_6m_model_report* dialog = kv_6m_model_report_dialog(this);
  dialog->calc = calc.get();
  // Resets the index a previous view may have left behind; otherwise FormShow would load that
  // order instead of a blank one.
  calc->report_index = -1;
  dialog->execute_create();
  // whatever the user chose the owner refreshes the editor
  reload_tree = true;
  close_editor();
}

// Changes nothing in the calculation, so unlike insert and delete it neither sets reload_tree nor
// closes the editor.
void Tfr_6m_model_::sg_files_report_options_view_Click() {
  const int32_t index = current_order();
  if (sg_files_report_options->sg()->isHidden() || index < 0) {
    room_error_box(QStringLiteral("В действие отказано!  Выберите отчёт, который хотите посмотреть."));
    return;
  }
  Tf_6m_model_report* dialog = kv_6m_model_report_dialog(this);
  dialog->calc = calc.get();
  // The selected record's index has to be stored before execute_view, because FormShow reads it
  // while the dialog is opening.
  calc->report_index = index;
  dialog->execute_view();
}

void Tfr_6m_model_::sg_files_report_options_delete_Click() {
  const int32_t index = current_order();
  if (sg_files_report_options->sg()->isHidden() || index < 0) {
    room_error_box(QStringLiteral("В действие отказано!  Выберите отчёт, который хотите удалить."));
    return;
  }
  // The index was checked above, so the name can be read here. Answering no returns early and
  // keeps the editor open.
  if (!QuestionYesNo(QStringLiteral("Вы уверены, что хотите удалить отчёт '") + calc->reports[index].filename +
                     QStringLiteral("'?")))
    return;
  // Only the success message depends on the result; the editor is closed and the reload requested
  // even when the deletion fails.
  if (calc->delete_report_options(index)) room_information(QStringLiteral("Заказ на отчёт успешно удалён из БД Vizedavа."));
  reload_tree = true;
  close_editor();
}

void Tfr_6m_model_::sg_files_report_options_getClick() {
  const int32_t index = current_order();
  if (calc->reports.count() == 0 || index < 0) {
    room_error_box(QStringLiteral("В действие отказано!  Выберите отчёт, который хотите загрузить."));
    return;
  }
  const auto& o = calc->reports[index];
  // Only these two statuses allow a download; an order in any other state gets the "not ready"
  // message.
  if (o.status != QLatin1String("READY") && o.status != QLatin1String("SENT")) {
    room_error_box(QStringLiteral("В действие отказано!  Отчёт который Вы хотите загрузить ещё не готов."));
    return;
  }
  TkvApplication* app = KvApplication();
  // Without an application object the server part is passed as an empty string rather than
  // dereferencing null.
  const QString url = kv_report_file_url(app ? app->ServerURL() : QString(), o.filename, o.format.fileFormat, o.id);
  ShowHttpDownloadDialog(url, o.id);
}
