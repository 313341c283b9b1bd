/*
 * Asks for the first and last number of a range. Both edits must pass their own check before the
 * numbers are compared, and only an ordered range ends the dialog with 1; cancelling or closing
 * gives 2. The numbers are not returned separately: the caller reads them from the edits after
 * execute gives 1. The edits are filled only in the constructor, so a kept instance shows the
 * earlier entries again.
 */
#include "models/legacy/gui/u_f_range_select.h"

#include "core/kv_convert.h"

#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_status_bar.h"
#include "models/legacy/gui/u_j_edit.h"
#include "ui/kv_uiscale.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tf_range_select* f_range_select = nullptr;

Tf_range_select::Tf_range_select(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("f_range_select"));
  setWindowTitle(QStringLiteral("Выбор диапазона"));
  setFixedSize(KvScaled(297, this), KvScaled(135, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const auto addEdit = [&](const char* name, const QString& title) {
    auto* e = new Tj_fr_gb_edit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->gb_caption->setTitle(title);
    // Both ends start at 1, which is already a valid range of one number.
    e->e_text->setText(QStringLiteral("1"));
    e->check_kind = 14;
    e->owner_form = this;
    layout->addWidget(e);
    return e;
  };
  e_range_b = addEdit("e_range_b", QStringLiteral("Начальный номер диапазона"));
  e_range_e = addEdit("e_range_e", QStringLiteral("Конечный номер диапазона"));
  const Tj_dialog_strips strips = add_dialog_strips(this, layout, QStringLiteral("j_fr_bb_yes_no1"));
  j_fr_bb_yes_no1 = strips.yes_no;
  fr_status_bar_1 = strips.status;
  connect(j_fr_bb_yes_no1->bb_yes, &QPushButton::clicked, this, [this] { bb_yesClick(); });
  connect(j_fr_bb_yes_no1->bb_no, &QPushButton::clicked, this, [this] { reject(); });
  if (!f_range_select) f_range_select = this;
}

Tf_range_select::~Tf_range_select() {
  if (f_range_select == this) f_range_select = nullptr;
}

int Tf_range_select::execute() {
  setWindowTitle(QStringLiteral("Копировать/размножить"));
  return exec();
}

void Tf_range_select::bb_yesClick() {
  // True from check_value means a refused entry; the second edit is not checked while the first
  // one is wrong.
  if (e_range_b->check_value() || e_range_e->check_value()) return;
  int first = 0, last = 0;
  TryTextToInt(e_range_b->e_text->text(), first);
  TryTextToInt(e_range_e->e_text->text(), last);
  // Equal ends pass: 5 to 5 is one number, while 5 to 4 shows the message and leaves the dialog
  // open for correction.
  if (last < first) {
    legacy_error_box(
        QStringLiteral("Конечный номер диапазона должен быть больше либо равен начальному номеру диапазона."));
    return;
  }
  done(1);
}

// Gives 2 for Escape and the window's close button as well, since QDialog routes both through
// reject.
void Tf_range_select::reject() { done(2); }
