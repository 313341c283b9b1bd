/*
 * Builds the older editors' titled edits and tags widgets with a help context through a dynamic
 * property. kv_make_default_edit picks the control class by second_caption and then finishes both
 * kinds through the common base pointer.
 */
#include "models/common/gui/kv_editfields.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QVariant>

#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_2cb.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"

void kv_set_help_context(QWidget* widget, int context) {
  if (widget) widget->setProperty(kv_help_property, context);
}

Tj_fr_gb_edit* kv_make_plain_edit(QWidget* parent, const char* name, const QString& caption, int check_kind,
                                  int help_context) {
  auto* edit = new Tj_fr_gb_edit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->gb_caption->setTitle(caption);
  edit->check_kind = check_kind;
  kv_set_help_context(edit->e_text, help_context);
  return edit;
}

Tfr_gb_edit_cb_* kv_make_default_edit(QWidget* parent, const TkvDefaultEditField& field) {
  Tfr_gb_edit_cb_* edit = nullptr;
  if (field.second_caption.isEmpty()) {
    edit = new Tfr_gb_edit_cb_(parent);
    // The unit and default go in before default_text() is read, so the starting text comes from
    // the control's own default.
    edit->set_default(field.unit, field.default_value);
    edit->e_text->setText(edit->default_text());
  } else {
    // two keeps the derived type, since the set_default taking a second caption is called on it.
    auto* two = new Tfr_gb_edit_2cb_(parent);
    two->set_default(field.unit, field.second_caption, field.default_value);
    two->e_text->clear();
    edit = two;
  }
  edit->setObjectName(QLatin1String(field.name));
  edit->gb_caption->setTitle(field.caption);
  edit->check_kind = field.check_kind;
  // The control and its text both get the context; kv_make_plain_edit marks the text alone.
  kv_set_help_context(edit, field.help_context);
  kv_set_help_context(edit->e_text, field.help_context);
  return edit;
}

void kv_set_enabled(QWidget* widget, bool enabled) {
  if (widget->isEnabled() != enabled) widget->setEnabled(enabled);
}
