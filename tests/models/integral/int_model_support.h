#pragma once
// A calculation of the integral model that validates without a message, and the message
// texts built as the validation writes them.

#include <QString>

#include "db/kv_useraccess.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_combustible_substances.h"

namespace int_model_support {

inline QString room_msg(const QString& name, const QString& suffix) {
  return QStringLiteral("Ошибка в параметрах помещения '") + name + suffix;
}
inline QString opening_msg(const QString& name, const QString& suffix) {
  return QStringLiteral("Ошибка в параметрах проёма '") + name + suffix;
}
inline QString calc_msg(const QString& rest) { return QStringLiteral("Ошибка в параметрах расчёта. ") + rest; }
inline QString warning_msg(const QString& name) {
  return QStringLiteral("Внимание! В помещении '") + name + QStringLiteral("' нет дверных проёмов.");
}

// The user's access flags, installed for the life of the object.
class TestAccess {
public:
  TestAccess();
  ~TestAccess();
  void set(bool step, bool max_time) {
    Access.RetIModelCalcStep = step;
    Access.RetIModelCalcMaxTime = max_time;
  }
  TkvUserAccess Access;

private:
  TkvUserAccess* FSaved = nullptr;
};

// One room "Зал" (4 × 5 × 3 m, floor 0), the fire room, a catalogue with one load.
void fill_valid(Raraduru_int_model_calc& calc, Raraduru_combustible_substances& catalogue);
// A second room "Холл" joined to the first by the door "Д1" (1 × 2 m at level 0).
void add_door(Raraduru_int_model_calc& calc);

}  // namespace int_model_support
