#include "models/legacy/gui/u_f_combustible_substances.h"

Tf_combustible_substances::Tf_combustible_substances(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Tf_combustible_substances"));
}
