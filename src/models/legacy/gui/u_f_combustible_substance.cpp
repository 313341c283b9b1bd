/*
 * Runs the modal dialog that creates, edits or shows one combustible load. The three entry methods
 * set the mode and the title and wait in exec(); showing the window leads through showEvent to
 * FormShow, which fills the fields from the catalogue's current record. The yes button checks the
 * fields, builds a record and writes it through the catalogue, closing the dialog only if that
 * succeeds. The catalogue's current has to be set before opening, since it decides both what is
 * shown and whether the write is an update or an insert.
 */
#include "models/legacy/gui/u_f_combustible_substance.h"

#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_combustible_substances.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/gui/u_j_formsize.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "platform/sysutils.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

#include <algorithm>

#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QVBoxLayout>

Tf_combustible_substance* f_combustible_substance = nullptr;

namespace u_f_combustible_substance_impl {

// The catalogue keeps the heat of combustion in J/kg; the dialog's field is in MJ/kg.
constexpr double kJoulesPerMJ = 1e6;

// Text that cannot be read as a number becomes legacy_null_double, the mark for a missing value,
// instead of an exception in the middle of a save.
double EditValue(const Tj_fr_gb_edit* edit) {
  try {
    return str_to_float(edit->e_text->text());
  } catch (const EConvertError&) {
    return legacy_null_double;
  }
}

}  // namespace u_f_combustible_substance_impl

Tf_combustible_substance::Tf_combustible_substance(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("f_combustible_substance"));
  setWindowTitle(QStringLiteral("Горючая нагрузка"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Each call appends to the layout, so the order of the calls is the order of the fields on the
  // screen.
  const auto addEdit = [&](const char* name, const QString& title) {
    auto* e = new Tj_fr_gb_edit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->gb_caption->setTitle(title);
    layout->addWidget(e);
    return e;
  };
  e_name = addEdit("e_name", QStringLiteral("Название"));

  re_description = new Tj_fr_gb_richedit_(this);
  re_description->setObjectName(QStringLiteral("re_description"));
  re_description->gb_caption->setTitle(QStringLiteral("Описание (рекомендуем в данном поле указывать источник)"));
  re_description->setMinimumHeight(KvScaled(60, this));
  // Sends the frame's resize events to eventFilter(), which lays out the caption and the text box
  // by this dialog's own rule.
  re_description->installEventFilter(this);
  layout->addWidget(re_description, 1);

  p_type = new QWidget(this);
  p_type->setObjectName(QStringLiteral("p_type"));
  p_type->resize(KvScaled(529, this), KvScaled(45, this));
  p_type->setFixedHeight(KvScaled(45, this));
  gb_type = new QGroupBox(QStringLiteral("Тип"), p_type);
  gb_type->setObjectName(QStringLiteral("gb_type"));
  gb_type->setGeometry(KvScaled(5, this), 0, KvScaled(519, this), KvScaled(41, this));
  rb_tgm = new QRadioButton(QStringLiteral("Твёрдая"), gb_type);
  rb_tgm->setObjectName(QStringLiteral("rb_tgm"));
  rb_gj = new QRadioButton(QStringLiteral("Жидкая"), gb_type);
  rb_gj->setObjectName(QStringLiteral("rb_gj"));
  const int top = KvScaled(15, this);
  rb_tgm->setGeometry(KvScaled(8, this), top, rb_tgm->sizeHint().width(), rb_tgm->sizeHint().height());
  // QRect::right() is the last pixel inside, hence the 1. Unscaled, a first button at 8 and 70
  // wide has right() 77, so the second starts at 78 + 24 = 102.
  rb_gj->setGeometry(rb_tgm->geometry().right() + 1 + KvScaled(24, this), top, rb_gj->sizeHint().width(),
                     rb_gj->sizeHint().height());
  // Done before the toggled signals are connected, so rb_Click() does not run while the dialog is
  // still being built.
  rb_tgm->setChecked(true);
  fit_under_caption(p_type, gb_type, {rb_tgm, rb_gj});
  p_type->installEventFilter(this);
  layout->addWidget(p_type);

  e_lin_speed = addEdit("e_lin_speed", QStringLiteral("Линейная скорость распространения пламени (V),  м/с"));
  e_q = addEdit("e_q", QStringLiteral("Низшая теплота сгорания материала (Q),  МДж/кг"));
  e_psi_ud = addEdit("e_psi_ud", QStringLiteral("Удельная массовая скорость выгорания (Ψ), кг/(м²*с)"));
  e_dm = addEdit("e_dm", QStringLiteral("Дымообразующая способность (Dm), Нп*м²/кг"));
  e_l_o2 = addEdit("e_l_o2", QStringLiteral("Количество поглощающегося O2 при сгорании 1 кг вещества (O2), кг/кг"));
  e_l_co2 = addEdit("e_l_co2", QStringLiteral("Количество выделяющегося CO2 при сгорании 1 кг вещества (CO2), кг/кг"));
  e_l_co = addEdit("e_l_co", QStringLiteral("Количество выделяющегося CO при сгорании 1 кг вещества (CO), кг/кг"));
  e_l_hcl = addEdit("e_l_hcl", QStringLiteral("Количество выделяющегося HCl при сгорании 1 кг вещества (HCl), кг/кг"));

  j_fr_bb_yes_no1 = new Tj_fr_bb_yes_no(this);
  j_fr_bb_yes_no1->setObjectName(QStringLiteral("j_fr_bb_yes_no1"));
  layout->addWidget(j_fr_bb_yes_no1);
  connect(j_fr_bb_yes_no1->bb_yes, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_yesClick(); });
  connect(j_fr_bb_yes_no1->bb_no, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_noClick(); });
  for (QRadioButton* rb : {rb_tgm, rb_gj}) connect(rb, &QRadioButton::toggled, this, [this] { rb_Click(); });

  // FormCreate: the edits' checks show their boxes on this dialog
  const int kinds[9] = {0, 102, 102, 102, 105, 105, 105, 105, 105};
  // Runs parallel to kinds: entry k of one belongs to entry k of the other. A new field needs a
  // place in both, and FEdits has to grow with them.
  Tj_fr_gb_edit* const edits[9] = {e_name, e_lin_speed, e_q, e_psi_ud, e_dm, e_l_o2, e_l_co2, e_l_co, e_l_hcl};
  for (int k = 0; k < 9; ++k) {
    FEdits[k] = edits[k];
    edits[k]->owner_form = this;
    edits[k]->check_kind = kinds[k];
  }
  // The layout's minimum wins when the scaled fields need more than the default height.
  resize(KvScaled(529, this), std::max(KvScaled(556, this), layout->minimumSize().height()));
  // The first dialog made becomes the shared one; the destructor clears the pointer only if it
  // still points to that dialog.
  if (!f_combustible_substance) f_combustible_substance = this;
}

Tf_combustible_substance::~Tf_combustible_substance() {
  if (f_combustible_substance == this) f_combustible_substance = nullptr;
}

// The caller must leave the catalogue without a current record: the mode sets only the title and
// the name check here, while filling and writing go by current. FormShow resets saved, so
// cancelling returns false even after an earlier successful run.
bool Tf_combustible_substance::create_item() {
  mode = 0;
  setWindowTitle(QStringLiteral("Создание горючей нагрузки"));
  exec();
  return saved;
}

bool Tf_combustible_substance::edit_item() {
  mode = 1;
  setWindowTitle(QStringLiteral("Редактирование горючей нагрузки"));
  exec();
  return saved;
}

// Returns nothing, because the yes button, the only way to write, is disabled in this mode.
void Tf_combustible_substance::view_item() {
  mode = 3;
  setWindowTitle(QStringLiteral("Просмотр горючей нагрузки"));
  exec();
}

void Tf_combustible_substance::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored. Filling the fields again then would lose what the user has typed.
  if (!e->spontaneous()) FormShow();
}

void Tf_combustible_substance::FormShow() {
  using namespace u_f_combustible_substance_impl;
  load_form_size(this);
  saved = false;
  re_description->re_text->clear();
  const Raraduru_combustible_substances* list = combustible_substances;
  const int current = list ? list->current : -1;
  // Without a catalogue current counts as -1. With 3 records the valid positions are 0 to 2;
  // anything else means a new load.
  if (current < 0 || current >= list->item_count) {
    // a new load starts from the numbers and the type shown last
    e_name->e_text->clear();
  } else {
    const _RARADURU_COMBUSTIBLE_SUBSTANCE_& r = list->items[current];
    e_name->e_text->setText(r.name);
    if (!r.description.isEmpty()) re_description->re_text->setPlainText(r.description);
    // A negative speed marks a liquid, the counterpart of the -1 written on saving.
    if (r.lin_speed < 0) {
      rb_gj->setChecked(true);
      e_lin_speed->e_text->setText(QStringLiteral("-"));
    } else {
      rb_tgm->setChecked(true);
      e_lin_speed->e_text->setText(combustible_number_text(r.lin_speed));
    }
    // The mark for a missing value must not be divided, or it would no longer be recognised. A
    // stored 13 800 000 J/kg becomes 13.8.
    e_q->e_text->setText(combustible_number_text(r.q == legacy_null_double ? r.q : r.q / kJoulesPerMJ));
    e_psi_ud->e_text->setText(combustible_number_text(r.psi_ud));
    e_dm->e_text->setText(combustible_number_text(r.dm));
    e_l_o2->e_text->setText(combustible_number_text(r.l_o2));
    e_l_co2->e_text->setText(combustible_number_text(r.l_co2));
    e_l_co->e_text->setText(combustible_number_text(r.l_co));
    e_l_hcl->e_text->setText(combustible_number_text(r.l_hcl));
  }
  // toggled is sent only on a change. If the right button was already checked, the speed field
  // would otherwise keep its old visibility.
  rb_Click();
  const bool view = mode == 3;
  for (Tj_fr_gb_edit* e : FEdits) e->e_text->setReadOnly(view);
  re_description->re_text->setReadOnly(view);
  j_fr_bb_yes_no1->bb_yes->setEnabled(!view);
  p_type->setEnabled(!view);
  if (view)
    j_fr_bb_yes_no1->bb_no->setFocus(Qt::OtherFocusReason);
  else
    e_name->e_text->setFocus(Qt::OtherFocusReason);
}

void Tf_combustible_substance::rb_Click() { e_lin_speed->setVisible(rb_tgm->isChecked()); }

// Each failed check returns with the dialog open and the typed values kept. The record is built
// only after all checks pass.
void Tf_combustible_substance::j_fr_bb_yes_no1bb_yesClick() {
  using namespace u_f_combustible_substance_impl;
  if (e_name->check_value()) return;
  Raraduru_combustible_substances* list = combustible_substances;
  if (!list) return;
  const QString name = e_name->e_text->text();
  // When editing, the record's own position is passed along, so that keeping its name does not
  // count as a duplicate; a new load has none to leave out.
  if (list->index_of_name(name, mode == 0 ? -1 : list->current) >= 0) {
    KvMessageBox(TkvMessageKind::Information, QStringLiteral("Название горючей нагрузки должно быть уникальным."),
                 KvApplicationTitle(), QMessageBox::Ok);
    return;
  }
  const bool solid = rb_tgm->isChecked();
  // For a liquid the field is hidden and may hold "-", so it is checked only for a solid load.
  if (solid && e_lin_speed->check_value()) return;
  for (Tj_fr_gb_edit* e : {e_q, e_psi_ud, e_dm, e_l_co2, e_l_o2, e_l_co, e_l_hcl})
    if (e->check_value()) return;
  _RARADURU_COMBUSTIBLE_SUBSTANCE_ r;
  r.name = name;
  r.description = re_description->re_text->toPlainText();
  r.lin_speed = solid ? EditValue(e_lin_speed) : -1;
  r.q = EditValue(e_q);
  // Back to the catalogue's unit: 13.8 becomes 13 800 000. A missing value stays as it is, so that
  // it is still found missing on the next showing.
  if (r.q != legacy_null_double) r.q *= kJoulesPerMJ;
  r.psi_ud = EditValue(e_psi_ud);
  r.dm = EditValue(e_dm);
  r.l_o2 = EditValue(e_l_o2);
  r.l_co2 = EditValue(e_l_co2);
  r.l_co = EditValue(e_l_co);
  r.l_hcl = EditValue(e_l_hcl);
  bool written;
  // An update needs the id of the record being replaced. The branch follows current, not mode.
  if (list->current >= 0 && list->current < list->item_count) {
    r.id = list->items[list->current].id;
    written = list->update(r);
  } else {
    written = list->insert(r);
  }
  // A failed write leaves the dialog open, so the user can try again without retyping.
  if (!written) return;
  saved = true;
  done(1);
}

void Tf_combustible_substance::j_fr_bb_yes_no1bb_noClick() { done(2); }

// QDialog sends Escape and the window's close button here, so they end with the same result as the
// no button.
void Tf_combustible_substance::reject() { done(2); }

// The ways of closing meet here, so the size is stored after a save and a cancel alike, while the
// window is still showing.
void Tf_combustible_substance::done(int result) {
  save_form_size(this);
  QDialog::done(result);
}

void Tf_combustible_substance::re_descriptionResize() {
  QGroupBox* gb = re_description->gb_caption;
  size_group_box_in_frame(re_description, gb);
  gb->resize(gb->width(), gb->height() + KvScaled(5, this));
  QTextEdit* re = re_description->re_text;
  size_rich_edit_in_group_box(gb, re);
  // the long caption is taller than the stored top at the desktop's font: keep it whole
  const int top = std::max(re->y(), gb->contentsRect().top());
  // Moves the top down and takes the same amount off the height, so the bottom edge stays put.
  // With y 15, height 40 and a caption down to 22, the box gets top 22 and height 33, still ending
  // at 55.
  re->setGeometry(re->x(), top, re->width(), std::max(0, re->height() - (top - re->y())));
}

void Tf_combustible_substance::p_typeResize() {
  // The box starts 5 from the left, so 10 off the width leaves the same margin on the right: 529
  // gives 519.
  gb_type->resize(p_type->width() - KvScaled(10, this), gb_type->height());
}

// The type panel's event goes on to the base class after the box is fitted, so the panel still
// handles its own resize.
bool Tf_combustible_substance::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == re_description) {
      re_descriptionResize();
      return true;  // the dialog's rule stands in for the frame's own
    }
    if (watched == p_type) p_typeResize();
  }
  return QDialog::eventFilter(watched, event);
}
