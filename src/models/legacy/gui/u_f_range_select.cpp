#include "models/legacy/gui/u_f_range_select.h"

Tf_range_select::Tf_range_select(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Tf_range_select"));
}
