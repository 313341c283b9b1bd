/*
 * Collects and checks the input values of one evacuation segment in a fixed-size modal dialog. The
 * caller writes the texts, fills the type list and shows or hides the start time, then calls
 * execute_edit or execute_view. Both go through run, which sets the mode before exec; the show
 * event then applies that mode to the controls. Yes closes with 1 after the checks have passed,
 * and leaving any other way goes through reject and gives 2. No value is copied out on closing:
 * the caller reads the fields and selected_type itself.
 */
#include "models/network/gui/u_f_net_model_plot.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "calc/kv_cat_mobilitygroups.h"
#include "calc/kv_cat_plottypes.h"
#include "core/kv_convert.h"
#include "models/common/gui/kv_editfields.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_status_bar.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/u_j_functions.h"
#include "ui/kv_uiscale.h"

Tf_net_model_plot* f_net_model_plot = nullptr;

namespace {

// Turns a conversion exception into the legacy null number, so a click handler that calls this
// does not throw on bad text.
double text_number(const QString& text) {
  try {
    return str_to_float(text.trimmed());
  } catch (const std::exception&) {
    return legacy_null_double;  // the field check has refused it already
  }
}

}  // namespace

Tf_net_model_plot::Tf_net_model_plot(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("f_net_model_plot"));
  setWindowTitle(QStringLiteral("Участок эвакуации"));
  setFixedSize(KvScaled(300, this), KvScaled(334, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Rows are appended to the layout in the order of the calls, so the calls below fix the order on
  // screen.
  const auto add_edit = [&](const char* name, const QString& caption, int kind, const QString& text) {
    Tj_fr_gb_edit* e = kv_make_plain_edit(this, name, caption, kind, 0);
    e->owner_form = this;
    e->e_text->setText(text);
    layout->addWidget(e);
    return e;
  };
  e_number = add_edit("e_number", QStringLiteral("Номер (наименование) участка"), 14, QStringLiteral("1"));
  e_length = add_edit("e_length", QStringLiteral("Длина участка, м"), 102, float_to_str(20));
  e_width = add_edit("e_width", QStringLiteral("Ширина участка, м"), 102, float_to_str(0.5));
  e_people_count = add_edit("e_people_count", QStringLiteral("Количество людей"), 14, QStringLiteral("0"));
  e_emb_width = add_edit("e_emb_width", QStringLiteral("Ширина проёма, м"), 105, float_to_str(0));
  PlotTypeItems = new Tj_fr_gb_cb_(this);
  PlotTypeItems->setObjectName(QStringLiteral("PlotTypeItems"));
  PlotTypeItems->gb_caption->setTitle(QStringLiteral("Тип участка"));
  layout->addWidget(PlotTypeItems);
  e_time_start = add_edit("e_time_start", QStringLiteral("Время начала эвакуации, с"), 14, QStringLiteral("0"));
  const Tj_dialog_strips strips = add_dialog_strips(this, layout, QStringLiteral("j_fr_bb_yes_no1"));
  j_fr_bb_yes_no1 = strips.yes_no;
  fr_status_bar_1 = strips.status;
  connect(j_fr_bb_yes_no1->bb_yes, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_yesClick(); });
  connect(j_fr_bb_yes_no1->bb_no, &QPushButton::clicked, this, [this] { reject(); });
  // The first instance registers itself; a later one leaves the pointer alone, and the destructor
  // clears it only when it is its own.
  if (!f_net_model_plot) f_net_model_plot = this;
}

Tf_net_model_plot::~Tf_net_model_plot() {
  if (f_net_model_plot == this) f_net_model_plot = nullptr;
}

// The mode has to be set before exec, because FormShow reads it while the dialog is being shown.
int Tf_net_model_plot::run(int32_t run_mode, const QString& caption) {
  mode = run_mode;
  setWindowTitle(caption);
  return exec();
}

int Tf_net_model_plot::execute_edit() { return run(1, QStringLiteral("Редактирование участка")); }

int Tf_net_model_plot::execute_view() { return run(3, QStringLiteral("Просмотр участка")); }

void Tf_net_model_plot::fill_types(int32_t group_id, int32_t type) {
  QComboBox* cb = PlotTypeItems->cb;
  // Clearing, adding and selecting would each emit index changes; blocking them keeps listeners
  // from seeing a half-filled list.
  const QSignalBlocker block(cb);
  cb->clear();
  const TkvMobilityGroupTable* groups = GetMobilityGroups(true);
  const TkvMobilityGroup* group = groups ? groups->FindByID(group_id) : nullptr;
  int at = -1;
  for (const PlotTypeRec& row : PlotTypeList()) {
    if (row.Code == kvPlotTypeDoorway) continue;
    // The position is taken before the row is added. With types A, B, C of which A and C are
    // allowed, asking for B notes position 1, B is skipped and C lands there. If B came last,
    // position 1 would be past the end and the first entry is chosen.
    if (type != -1 && type == row.Code) at = cb->count();
    if (TkvMobilityGroup::CanUsePlotType(row, group)) cb->addItem(row.Caption, row.Code);
  }
  // a forbidden type's place is the next allowed one
  if (at < 0 || at >= cb->count()) at = 0;
  if (cb->count() > 0) cb->setCurrentIndex(at);
}

void Tf_net_model_plot::show_single_type(int32_t type) {
  QComboBox* cb = PlotTypeItems->cb;
  const QSignalBlocker block(cb);
  cb->clear();
  for (const PlotTypeRec& row : PlotTypeList()) {
    if (row.Code != type) continue;
    cb->addItem(row.Caption, row.Code);
    cb->setCurrentIndex(0);
  }
}

void Tf_net_model_plot::show_type_name(int32_t type) {
  QComboBox* cb = PlotTypeItems->cb;
  const QSignalBlocker block(cb);
  cb->clear();
  for (const PlotTypeRec& row : PlotTypeList()) {
    if (row.Code != type) continue;
    // The entry gets no user data, which is how selected_type tells it from a real type.
    cb->addItem(row.Caption);
    cb->setCurrentIndex(0);
  }
}

int32_t Tf_net_model_plot::selected_type() const {
  const QComboBox* cb = PlotTypeItems->cb;
  if (cb->currentIndex() < 0) return -1;
  const QVariant data = cb->currentData();
  // Validity is tested because an invalid QVariant converts to 0, which could pass for a type
  // code.
  return data.isValid() ? data.toInt() : -1;
}

void Tf_net_model_plot::select_type(int32_t type) {
  QComboBox* cb = PlotTypeItems->cb;
  int at = -1;
  for (int i = 0; i < cb->count() && at < 0; ++i) {
    const QVariant data = cb->itemData(i);
    if (data.isValid() && data.toInt() == type) at = i;
  }
  // Without a match this is setCurrentIndex(-1), which clears the selection. Unlike the fill
  // methods, it lets the combo box emit its signals.
  cb->setCurrentIndex(at);
}

// Tests the field's own hidden flag, not isVisible, which stays false until the dialog itself is
// on screen. The answer is therefore right before the show as well.
bool Tf_net_model_plot::time_start_shown() const { return !e_time_start->isHidden(); }

void Tf_net_model_plot::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void Tf_net_model_plot::FormShow() {
  // Mode 3 locks the input; every other value leaves it editable.
  const bool view = mode == 3;
  for (Tj_fr_gb_edit* e : {e_number, e_length, e_width, e_people_count, e_emb_width, e_time_start})
    e->e_text->setReadOnly(view);
  PlotTypeItems->cb->setEnabled(!view);
  j_fr_bb_yes_no1->bb_yes->setEnabled(!view);
  const bool timed = time_start_shown();
  // The start time row needs 42 more units of height. The size is set again on each show because
  // the same dialog serves both layouts.
  setFixedSize(KvScaled(300, this), KvScaled(timed ? 376 : 334, this));
  struct THelp {
    QWidget* control;
    int timed, plain;
  };
  // Each control has one help number for the layout with the start time and one for the layout
  // without it. The 0 for e_time_start applies only while that field is hidden.
  const THelp helps[] = {{this, 1332, 1280},          {j_fr_bb_yes_no1, 1332, 1280}, {e_number, 1340, 1287},
                         {e_length, 1339, 1288},      {e_width, 1338, 1289},         {e_people_count, 1337, 1290},
                         {e_emb_width, 1336, 1291},   {PlotTypeItems, 1335, 1292},   {e_time_start, 1334, 0}};
  for (const THelp& h : helps) kv_set_help_context(h.control, timed ? h.timed : h.plain);
}

// Runs the field checks first, then the ranges, and stops at the first failure with the dialog
// still open. A true result from check_value means the field was refused.
void Tf_net_model_plot::j_fr_bb_yes_no1bb_yesClick() {
  const bool timed = time_start_shown();
  for (Tj_fr_gb_edit* e : {e_number, e_length, e_width, e_people_count, e_emb_width})
    if (e->check_value()) return;
  // A hidden start time is not checked, so a text left over from an earlier use cannot block OK.
  if (timed && e_time_start->check_value()) return;
  const double length = text_number(e_length->e_text->text());
  if (length < 0.3 || length > 1e100)
    return legacy_error_box(QStringLiteral("Длина участка должна быть от 0.3 до 1.0E100 м."));
  const double width = text_number(e_width->e_text->text());
  if (width < 0.3 || width > 1e100)
    return legacy_error_box(QStringLiteral("Ширина участка должна быть от 0.3 до 1.0E100 м."));
  const double people = text_number(e_people_count->e_text->text());
  if (people < 0 || people > 1e100)
    return legacy_error_box(QStringLiteral("Количество людей должно быть от 0 до 1.0E100."));
  // held as a single-precision number, as it is stored; the upper limit is 1000
  const float opening = static_cast<float>(text_number(e_emb_width->e_text->text()));
  // Zero is accepted as a case of its own; 0.5 is refused, being neither 0 nor at least 0.8. The
  // text 0.8 passes although the bound is a double, since 0.8 rounded to single precision is about
  // 0.80000001.
  if (!(opening == 0.0f || (opening >= 0.8 && opening <= 1000.0)))
    return legacy_error_box(QStringLiteral("Ширина проёма должна быть: 0 или от 0,8 до 1.0E100 м."));
  if (timed) {
    int start = -1;
    // The range is looked at only after the text has parsed as a whole number: 3600 passes, 3601
    // does not.
    if (!TryTextToInt(e_time_start->e_text->text().trimmed(), start) || start < 0 || start > 3600)
      return legacy_error_box(QStringLiteral("Время эвакуации должно быть от 0 до 3600."));
  }
  done(1);
}

// QDialog calls this for Esc and for the window's close button too, so these give 2 just like the
// No button.
void Tf_net_model_plot::reject() { done(2); }
