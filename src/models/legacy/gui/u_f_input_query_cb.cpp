#include "models/legacy/gui/u_f_input_query_cb.h"

Tf_input_query_cb::Tf_input_query_cb(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Tf_input_query_cb"));
}
