#include "models/legacy/gui/u_f_export_sg.h"

Tf_export_sg::Tf_export_sg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Tf_export_sg"));
}
