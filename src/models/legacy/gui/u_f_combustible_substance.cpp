#include "models/legacy/gui/u_f_combustible_substance.h"

Tf_combustible_substance::Tf_combustible_substance(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Tf_combustible_substance"));
}
