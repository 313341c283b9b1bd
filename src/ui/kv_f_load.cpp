#include "ui/kv_f_load.h"

Tj_f_load::Tj_f_load(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Tj_f_load"));
}
