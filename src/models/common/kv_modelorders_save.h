#pragma once
// Save statements of the older fire models: "SELECT schema.function(" + arguments + ");"
// with the arguments drawn from the record's field table in the function's order, each a
// field in its own save form, a field under a condition, or a value the model computes
// (a slot). Columns are looked up once, when the call is made.

#include <QHash>
#include <QString>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "models/common/kv_modelfields.h"
#include "models/common/kv_modelrecords.h"

enum class TkvArgRule : uint8_t {
  Plain,             // the field in its own save form
  Positive,          // the field when the test field > 0, else NULL
  NonNegative,       // the field when the test field >= 0, else NULL
  NonNegativeElseMinusOne,  // the field when >= 0, else -1.0
  AbsoluteZero,      // the field when the test field >= -273.15, else NULL
  NullWhenPositive,  // NULL when the test field > 0, else the field
  OneWhenPositive,   // 1 when the test field > 0, else the field
  NullWhenEmpty,     // a text field; NULL when empty
  Slot,              // the model's value at the slot index
};

struct TkvSaveArg {
  const char* column = nullptr;
  TkvArgRule rule = TkvArgRule::Plain;
  const char* test = nullptr;  // the field the rule tests; null: the field itself
  int slot = -1;
};
inline TkvSaveArg kv_arg(const char* column, TkvArgRule rule = TkvArgRule::Plain, const char* test = nullptr) {
  return {column, rule, test, -1};
}
inline TkvSaveArg kv_slot(int slot) { return {nullptr, TkvArgRule::Slot, nullptr, slot}; }

namespace kv_save_sql {
inline const QString null_text = QStringLiteral("NULL");

// float_to_sql of each value once per save text: a calculation repeats its values
// (defaults, heights, levels) thousands of times, and the number text is the costly part.
class TNumberTexts {
public:
  const QString& text(double value) {
    quint64 bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    auto it = FTexts.find(bits);
    if (it == FTexts.end()) it = FTexts.insert(bits, float_to_sql(value));
    return it.value();
  }

private:
  QHash<quint64, QString> FTexts;
};
}  // namespace kv_save_sql

template <class R>
class TkvSaveCall {
public:
  TkvSaveCall(const char* function, const TkvFieldTable<R>& table, std::initializer_list<TkvSaveArg> args)
      : FHead(QStringLiteral("SELECT ") + QLatin1String(function) + QLatin1Char('(')) {
    for (const TkvSaveArg& given : args) {
      TArg arg;
      arg.rule = given.rule;
      arg.slot = given.slot;
      if (given.rule != TkvArgRule::Slot) {
        arg.field = table.find(QString::fromLatin1(given.column));
        arg.test = given.test ? table.find(QString::fromLatin1(given.test)) : arg.field;
        if (!arg.field || !arg.test)
          throw std::logic_error(std::string("no save column ") + (arg.field ? given.test : given.column));
      }
      FArgs.push_back(arg);
    }
  }

  int count() const { return static_cast<int>(FArgs.size()); }

  void append(QString& out, const R& record, const QString* slots, kv_save_sql::TNumberTexts& numbers) const {
    out += FHead;
    bool first = true;
    for (const TArg& arg : FArgs) {
      if (!first) out += QLatin1Char(',');
      first = false;
      switch (arg.rule) {
        case TkvArgRule::Slot: out += slots[arg.slot]; break;
        case TkvArgRule::Plain:
          if (arg.field->kind == TkvFieldKind::Text) append_text(out, record, *arg.field);
          else if (arg.field->kind == TkvFieldKind::Real && arg.field->save == TkvSaveForm::Number)
            out += numbers.text(record.*std::get<double R::*>(arg.field->member));
          else out += TkvFieldTable<R>::sql(record, *arg.field);
          break;
        case TkvArgRule::NullWhenEmpty: {
          const QString& text = record.*std::get<QString R::*>(arg.field->member);
          if (text.isEmpty()) out += kv_save_sql::null_text;
          else append_text(out, record, *arg.field);
          break;
        }
        default: {
          const double test = record.*std::get<double R::*>(arg.test->member);
          bool write = true;
          switch (arg.rule) {
            case TkvArgRule::Positive: write = test > 0; break;
            case TkvArgRule::NonNegative:
            case TkvArgRule::NonNegativeElseMinusOne: write = test >= 0; break;
            case TkvArgRule::AbsoluteZero: write = test >= -273.15; break;
            case TkvArgRule::NullWhenPositive:
            case TkvArgRule::OneWhenPositive: write = !(test > 0); break;
            default: break;
          }
          if (write && arg.field->kind == TkvFieldKind::Real && arg.field->save == TkvSaveForm::Number)
            out += numbers.text(record.*std::get<double R::*>(arg.field->member));
          else if (write) out += TkvFieldTable<R>::sql(record, *arg.field);
          else if (arg.rule == TkvArgRule::NonNegativeElseMinusOne) out += QLatin1String("-1.0");
          else if (arg.rule == TkvArgRule::OneWhenPositive) out += QLatin1Char('1');
          else out += kv_save_sql::null_text;
        }
      }
    }
    out += QLatin1String(");");
  }

private:
  // A text with nothing to double is the plain literal both literal writers give; the
  // others go through them (the save texts hold thousands of ids and names).
  static void append_text(QString& out, const R& record, const TkvField<R>& field) {
    const QString& text = record.*std::get<QString R::*>(field.member);
    if (field.save == TkvSaveForm::None) return;
    for (const QChar c : text)
      if (c == QLatin1Char('\'') || c == QLatin1Char('\\')) {
        out += TkvFieldTable<R>::sql(record, field);
        return;
      }
    out += QLatin1Char('\'');
    out += text;
    out += QLatin1Char('\'');
  }

  struct TArg {
    const TkvField<R>* field = nullptr;
    const TkvField<R>* test = nullptr;
    TkvArgRule rule = TkvArgRule::Plain;
    int slot = -1;
  };
  QString FHead;
  std::vector<TArg> FArgs;
};

namespace kv_save_sql {
// A real as float_to_sql writes it, NULL when any operand of its product was the NULL
// marker (a room without a height has no volume to send).
QString product_sql(std::initializer_list<double> operands, double divisor, TNumberTexts& numbers);
// Load geometry (arguments 12-15 of both models' calculation call): exactly one way of
// placing the load reaches the server.
void load_geometry(double w, double l, double radius, double spill, QString* out4);
// NULL when the opening opens at a temperature; else the close time when >= 0.
QString close_time(double opening_temperature, double close_time, TNumberTexts& numbers);
// The refusals before a save is sent.
QString no_fire_room_text();
QString no_load_text();
QString no_first_room_text(const QString& opening_name);
}  // namespace kv_save_sql

namespace kv_save_sql {

// A new id: a GUID without braces.
QString new_id();

// The refusal text for a save that cannot be sent, or empty: no fire room (index -1), no
// load from the catalogue (-1), an opening without its first room.
template <class Room, class Opening>
QString refusal(const TkvRecordArray<Room>& rooms, const TkvRecordArray<Opening>& openings, int32_t fire_room,
                int32_t load) {
  if (fire_room < 0) return no_fire_room_text();
  if (load < 0) return no_load_text();
  for (const Opening& opening : openings)
    if (!rooms.valid(opening.placement1)) return no_first_room_text(opening.name);
  return QString();
}

// Ids for new rooms and openings, and each opening's room ids from its rooms.
template <class Room, class Opening>
void prepare_ids(TkvRecordArray<Room>& rooms, TkvRecordArray<Opening>& openings) {
  for (Room& room : rooms)
    if (room.id.isEmpty()) room.id = new_id();
  for (Opening& opening : openings) {
    if (opening.id.isEmpty()) opening.id = new_id();
    opening.id_placement1 = rooms[opening.placement1].id;
    opening.id_placement2 = rooms.valid(opening.placement2) ? rooms[opening.placement2].id : QString();
  }
}

// The whole text: BEGIN, the clear of a calculation saved before (a new one gets its id
// here), the calculation, its rooms and openings, the groups, the error finder, COMMIT.
// Slots of the calls: calculation 0 user, 1 address, 2-5 load geometry; room 0, 1, 2 the
// calculation's id, 3 free volume, 4 initial temperature; opening 0, 1, 2, 3 close time.
template <class P, class Room, class Opening>
QString text(const QString& schema, P& p, const TkvRecordArray<Room>& rooms, const TkvRecordArray<Opening>& openings,
             const TkvSaveCall<P>& calc_call, const TkvSaveCall<Room>& room_call,
             const TkvSaveCall<Opening>& opening_call) {
  QString sql;
  sql.reserve(1024 + rooms.count() * 400 + openings.count() * 300);
  sql += QLatin1String("BEGIN;");
  const QString user = sql_id(id_user);
  const QString address = sql_id(ip);
  const QString select = QStringLiteral("SELECT ") + schema + QLatin1Char('.');
  if (!p.id.isEmpty())
    sql += select + QStringLiteral("fnw_calc_clear_d(") + user + QLatin1Char(',') + address + QLatin1Char(',') +
           sql_id(p.id) + QStringLiteral(");");
  else
    p.id = new_id();
  const QString calc_id = sql_id(p.id);

  TNumberTexts numbers;
  QString slots[6] = {user, address};
  load_geometry(p.geom_comb_subst_w, p.geom_comb_subst_l, p.geom_comb_subst_radius, p.spill_square, slots + 2);
  calc_call.append(sql, p, slots, numbers);
  slots[2] = calc_id;
  slots[4] = numbers.text(p.begin_temperature);
  for (const Room& room : rooms) {
    slots[3] = room.area > 0 ? product_sql({room.area, room.height, room.free_volume_percent}, 100.0, numbers)
                             : product_sql({room.width, room.length, room.height, room.free_volume_percent}, 100.0, numbers);
    room_call.append(sql, room, slots, numbers);
  }
  for (const Opening& opening : openings) {
    slots[3] = close_time(opening.opening_temperature, opening.close_time, numbers);
    opening_call.append(sql, opening, slots, numbers);
  }
  sql += select + QStringLiteral("fnw_placement_subgroup_iu(") + user + QLatin1Char(',') + address + QLatin1Char(',') +
         calc_id + QStringLiteral(");") + select + QStringLiteral("fn_calcs_find_error(") + calc_id +
         QStringLiteral(");COMMIT;");
  return sql;
}

}  // namespace kv_save_sql
