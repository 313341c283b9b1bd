#include "models/legacy/gui/u_fr_gb_edit_2cb.h"

#include "models/legacy/gui/u_j_edit.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

#include <algorithm>

Tfr_gb_edit_2cb_::Tfr_gb_edit_2cb_(QWidget* parent) : Tfr_gb_edit_cb_(parent, 444, 150) {
  setObjectName(QStringLiteral("fr_gb_edit_2cb"));
  cb2 = new QCheckBox(gb_caption);
  cb2->setObjectName(QStringLiteral("cb2"));
  cb2->setGeometry(KvScaled(296, this), cb->y(), KvScaled(200, this), KvScaled(17, this));  // level with cb
  connect(cb2, &QCheckBox::toggled, this, [this] { cb2Click(); });
}

void Tfr_gb_edit_2cb_::set_default(const QString& unit, const QString& second_caption, double value) {
  cb2_caption = second_caption;
  cb2->setText(second_caption);
  Tfr_gb_edit_cb_::set_default(unit, value);
  FrameResize();
}

void Tfr_gb_edit_2cb_::e_textChange() {
  const bool empty = e_text->text().isEmpty();
  const bool isDefault = text_number() == default_value;
  set_quietly(cb, isDefault);
  set_quietly(cb2, empty && !isDefault);
  if (cb2->isChecked())
    mark_edit(e_text, false, toolTip());
  else
    colour_by_check();
}

void Tfr_gb_edit_2cb_::cbClick() {
  if (!reacting) return;
  if (cb->isChecked() && !e_text->isReadOnly()) {
    set_quietly(cb2, false);
    set_text_quietly(default_text());
  } else {
    e_textChange();
  }
}

void Tfr_gb_edit_2cb_::cb2Click() {
  if (!reacting) return;
  if (cb2->isChecked() && !e_text->isReadOnly()) {
    set_quietly(cb, false);
    set_text_quietly(QString());
  } else {
    e_textChange();
  }
}

void Tfr_gb_edit_2cb_::FrameResize() {
  // Both captions are the models' own texts: each box takes its caption's width, the
  // second stands right of the first (at its stored place when there is room), and the
  // frame is never narrower than the second needs.
  cb->resize(cb->sizeHint().width(), cb->height());
  cb2->setGeometry(std::max(KvScaled(296, this), cb->geometry().right() + KvScaled(6, this)), cb2->y(),
                   cb2->sizeHint().width(), cb2->height());
  keep_box_inside(cb2);
  size_group_box(this, gb_caption);
}
