#pragma once
// The older editors' titled edits with a default box, made from a table of caption, unit,
// default, check kind and help context, as every model frame lists them.

#include <QString>

#include "ui/kv_helpcontext.h"

class QWidget;
class Tfr_gb_edit_cb_;
class Tj_fr_gb_edit;

struct TkvDefaultEditField {
  const char* name;       // object name ("e_adiabat_value")
  QString caption;
  QString unit;           // after the default in the box's caption; may be empty
  double default_value;
  int check_kind;         // check_field kind; -1: none
  int help_context;
  // Not empty: a second box of that caption ("по эмпирическим зависимостям"), and the
  // edit starts empty instead of at its default.
  QString second_caption;
};

void kv_set_help_context(QWidget* widget, int context);

// Writes enabled only when it changes (the older frames' buttons repaint on every write).
void kv_set_enabled(QWidget* widget, bool enabled);

// A titled edit under parent; the help context goes on its text.
Tj_fr_gb_edit* kv_make_plain_edit(QWidget* parent, const char* name, const QString& caption, int check_kind,
                                  int help_context);

// A Tfr_gb_edit_cb_ (a Tfr_gb_edit_2cb_ with a second caption) under parent, its default
// set and, without a second caption, its text the default.
Tfr_gb_edit_cb_* kv_make_default_edit(QWidget* parent, const TkvDefaultEditField& field);
