/*
 * Implements a titled one-line edit that is checked and coloured at each change of its text. The
 * silent check runs from e_textChange; check_value and check_not_empty are the explicit checks for
 * the owner to call, and they return opposite senses. All the checks name the field by the group
 * box's title.
 */
#include "models/legacy/gui/u_fr_gb_edit.h"

#include "models/legacy/gui/u_j_edit.h"
#include "ui/kv_textlimit.h"
#include "ui/kv_uiscale.h"

#include <QGroupBox>
#include <QLineEdit>

// Changes copies of the widget's font and palette, so its other font and colour settings stay. It
// takes any widget: the drop-down list and the multi-line text use it too.
void set_legacy_edit_font(QWidget* edit) {
  QFont f = edit->font();
  f.setBold(true);
  edit->setFont(f);
  QPalette p = edit->palette();
  p.setColor(QPalette::Text, QColor(0, 0, 128));
  edit->setPalette(p);
}

Tj_fr_gb_edit::Tj_fr_gb_edit(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("j_fr_gb_edit"));
  resize(KvScaled(451, this), KvScaled(45, this));
  setFixedHeight(KvScaled(45, this));
  gb_caption = new QGroupBox(this);
  gb_caption->setObjectName(QStringLiteral("gb_caption"));
  gb_caption->setGeometry(KvScaled(5, this), 0, KvScaled(369, this), KvScaled(41, this));
  e_text = new QLineEdit(gb_caption);
  e_text->setObjectName(QStringLiteral("e_text"));
  e_text->setGeometry(KvScaled(7, this), KvScaled(13, this), KvScaled(121, this), KvScaled(21, this));
  KvLimitTextLength(e_text);
  set_legacy_edit_font(e_text);
  fit_under_caption(this, gb_caption, {e_text});
  // textChanged also fires for setText, so a value loaded by code is checked like a typed one.
  connect(e_text, &QLineEdit::textChanged, this, [this] { e_textChange(); });
  // The kind is read through the lambda each time it is asked for, because owners set check_kind
  // after construction.
  filter_edit_keys(e_text, [this] { return check_kind; });
  FrameResize();
}

bool Tj_fr_gb_edit::check_value() {
  QString message;
  return check_field(gb_caption->title(), e_text, check_kind, owner_form, message);
}

bool Tj_fr_gb_edit::check_not_empty() {
  if (!e_text->text().isEmpty()) return true;
  legacy_error_box(QStringLiteral("В действие отказано! Поле '") + gb_caption->title() +
                   QStringLiteral("' не может быть пустым. Исправьте ошибку и повторите попытку."));
  // Only the focus depends on owner_form here; the error box is shown without one too.
  if (owner_form) e_text->setFocus(Qt::OtherFocusReason);
  return false;
}

void Tj_fr_gb_edit::FrameResize() {
  size_group_box(this, gb_caption);
  size_edit_in_group_box(gb_caption, e_text);
}

void Tj_fr_gb_edit::e_textChange() { check_and_mark_edit(gb_caption->title(), e_text, check_kind, toolTip()); }

void Tj_fr_gb_edit::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FrameResize();
}
