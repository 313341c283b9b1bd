/*
 * Keeps an edit and its default box in step. A text change runs e_textChange, which colours the
 * edit and sets the box; a click on the box runs cbClick, which writes the default into the edit.
 * The reacting flag silences only the box's handler, so a text written by the frame itself is
 * still checked and coloured. Both paths use the value stored by set_default.
 */
#include "models/legacy/gui/u_fr_gb_edit_cb.h"

#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/u_j_functions.h"
#include "ui/kv_textlimit.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

#include <exception>

Tfr_gb_edit_cb_::Tfr_gb_edit_cb_(QWidget* parent) : Tfr_gb_edit_cb_(parent, 320, 210) {}

Tfr_gb_edit_cb_::Tfr_gb_edit_cb_(QWidget* parent, int stored_width, int box_width) : QWidget(parent) {
  setObjectName(QStringLiteral("fr_gb_edit_cb"));
  resize(KvScaled(stored_width, this), KvScaled(45, this));
  setFixedHeight(KvScaled(45, this));
  gb_caption = new QGroupBox(this);
  gb_caption->setObjectName(QStringLiteral("gb_caption"));
  gb_caption->setGeometry(KvScaled(5, this), 0, width() - KvScaled(10, this), KvScaled(41, this));
  e_text = new QLineEdit(gb_caption);
  e_text->setObjectName(QStringLiteral("e_text"));
  e_text->setGeometry(KvScaled(7, this), KvScaled(13, this), KvScaled(130, this), KvScaled(21, this));
  KvLimitTextLength(e_text);
  set_legacy_edit_font(e_text);
  cb = new QCheckBox(gb_caption);
  cb->setObjectName(QStringLiteral("cb"));
  cb->setGeometry(KvScaled(143, this), KvScaled(15, this), KvScaled(box_width, this), KvScaled(17, this));
  fit_under_caption(this, gb_caption, {e_text, cb});
  // code that sets the text or the box fires these as a user's edit would
  connect(e_text, &QLineEdit::textChanged, this, [this] { e_textChange(); });
  connect(cb, &QCheckBox::toggled, this, [this] { cbClick(); });
  // Fires on Enter or when the edit loses focus, the moment a typed "20,0" may be rewritten as
  // "20".
  connect(e_text, &QLineEdit::editingFinished, this, [this] { show_default_form(); });
  filter_edit_keys(e_text, [this] { return check_kind; });
}

// Exact comparison is enough, since the two markers are assigned and never calculated.
bool Tfr_gb_edit_cb_::has_default() const { return default_value != 1e300 && default_value != -1e300; }

QString Tfr_gb_edit_cb_::default_text() const { return has_default() ? float_to_str(default_value) : QString(); }

QString Tfr_gb_edit_cb_::box_caption() const {
  return QStringLiteral("по умолчанию (") + default_text() + unit_text + QLatin1Char(')');
}

// The unit and value are stored first because box_caption reads both: 20 with the unit " мм" gives
// "по умолчанию (20 мм)". The text is not compared again here; the box follows at the next text
// change.
void Tfr_gb_edit_cb_::set_default(const QString& unit, double value) {
  unit_text = unit;
  default_value = value;
  cb->setText(box_caption());
  FrameResize();
}

bool Tfr_gb_edit_cb_::check_value() {
  QString message;
  return check_field(gb_caption->title(), e_text, check_kind, owner_form, message);
}

// A conversion that throws ends in the same marker as an empty text, so callers can compare the
// result with the default without handling errors.
double Tfr_gb_edit_cb_::text_number() const {
  const QString t = e_text->text();
  try {
    if (!t.isEmpty() && is_float(t, false)) return str_to_float(t);
  } catch (const std::exception&) {
  }
  return 1e-77;
}

bool Tfr_gb_edit_cb_::colour_by_check() {
  return !check_and_mark_edit(gb_caption->title(), e_text, check_kind, toolTip());
}

// Puts back the earlier flag rather than true, so a call made inside another quiet change does not
// end the silence early.
void Tfr_gb_edit_cb_::set_quietly(QCheckBox* box, bool checked) {
  const bool old = reacting;
  reacting = false;
  box->setChecked(checked);
  reacting = old;
}

// textChanged still runs e_textChange, which does not look at reacting; only the click handler is
// held off.
void Tfr_gb_edit_cb_::set_text_quietly(const QString& text) {
  const bool old = reacting;
  reacting = false;
  e_text->setText(text);
  reacting = old;
}

void Tfr_gb_edit_cb_::e_textChange() {
  // Without a default the checked box stands for an empty field, so the empty text is marked as
  // valid and skips the field check.
  if (!has_default() && e_text->text().isEmpty()) {
    mark_edit(e_text, false, toolTip());
    set_quietly(cb, true);
    return;
  }
  // The check comes first, so a text that fails it cannot count as the default even if its number
  // matches.
  const bool at_default = colour_by_check() && text_number() == default_value;
  set_quietly(cb, at_default);
  // The checked box shows the default in its own form ("20,0" becomes "20"), once the
  // user has finished typing: rewritten at each key, "20,05" could never be typed.
  if (at_default && !e_text->isModified()) show_default_form();
}

void Tfr_gb_edit_cb_::show_default_form() {
  if (cb->isChecked() && has_default() && e_text->text() != default_text()) set_text_quietly(default_text());
}

// Unchecking the box while the text is still the default checks it again, because e_textChange
// decides from the text. The user leaves the default by typing another value.
void Tfr_gb_edit_cb_::cbClick() {
  if (!reacting) return;
  if (cb->isChecked() && !e_text->isReadOnly())
    set_text_quietly(default_text());
  else
    e_textChange();
}

void Tfr_gb_edit_cb_::FrameResize() {
  // The minimum width comes first, since it may widen the frame from which the group box and then
  // the check box are sized.
  keep_box_inside(cb);
  size_group_box(this, gb_caption);
  cb->resize(gb_caption->width() - cb->x() - KvScaled(5, this), cb->height());
}

void Tfr_gb_edit_cb_::keep_box_inside(const QCheckBox* box) {
  // The captions are the models' texts at the desktop's font: the frame grows rather
  // than cut one off or push its box out of the group box.
  const int needed = gb_caption->x() + box->x() + box->sizeHint().width() + KvScaled(5, this) + KvScaled(5, this);
  // At scale 1, with the group box at 5, the box at 143 and a hint 200 wide, the frame needs 5 +
  // 143 + 200 + 5 + 5 = 358.
  if (minimumWidth() != needed) setMinimumWidth(needed);
}

void Tfr_gb_edit_cb_::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FrameResize();
}
