#include "ui/kv_f_inputquery.h"

Tf_input_query::Tf_input_query(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Tf_input_query"));
}
