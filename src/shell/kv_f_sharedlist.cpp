/*
 * Gives the dialog its object name and adds no controls.
 */
#include "shell/kv_f_sharedlist.h"

Tf_shared_list::Tf_shared_list(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Tf_shared_list"));
}
