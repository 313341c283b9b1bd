#pragma once
// Values that are no number (NaN, ±inf) in the older models' inputs: a field with the
// message its validation must give, the checks each model makes of such fields, and the
// refusal of a save that would send one as NULL.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cmath>
#include <limits>
#include <variant>
#include <vector>

#include "models/common/kv_modelfields.h"
#include "models/kv_test_legacy_save.h"
#include "models/kv_test_model_errors.h"

namespace kvtest {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// One input set to a value, and the message its validation gives (empty: none).
template <class Calc>
struct TNonFiniteCase {
  const char* field;
  void (*set)(Calc&, double);
  QString message;
};

inline QString NotANumberRefusal(const QString& where) {
  return QStringLiteral("В действие отказано! В параметрах ") + where +
         QStringLiteral(" задано значение, которое не является числом. Исправьте ошибку и повторите попытку.");
}

// NaN gives exactly the field's message; the infinities give it among what their sign
// breaks. validated(set, value): the messages of a valid calculation so changed.
template <class Calc, class Validated>
void ExpectEachFieldNamed(const std::vector<TNonFiniteCase<Calc>>& cases, Validated validated) {
  for (const TNonFiniteCase<Calc>& t : cases) {
    SCOPED_TRACE(t.field);
    EXPECT_EQ(validated(t.set, kNaN), QStringList{t.message});
    for (const double v : {kInf, -kInf}) {
      const QStringList texts = validated(t.set, v);
      EXPECT_TRUE(texts.contains(t.message)) << v << "\n" << texts.join('\n').toStdString();
    }
  }
}

// Each case at `value` gives its message alone.
template <class Calc, class Validated>
void ExpectOnlyMessage(const std::vector<TNonFiniteCase<Calc>>& cases, double value, Validated validated) {
  for (const TNonFiniteCase<Calc>& t : cases) {
    SCOPED_TRACE(t.field);
    EXPECT_EQ(validated(t.set, value), t.message.isEmpty() ? QStringList{} : QStringList{t.message});
  }
}

// spoil(member) for every real of the record the save sends; how many.
template <class R, class Spoil>
int ForEachSentReal(const TkvFieldTable<R>& table, Spoil spoil) {
  int count = 0;
  for (const auto& f : table.fields()) {
    if (f.kind != TkvFieldKind::Real || f.save == TkvSaveForm::None) continue;
    SCOPED_TRACE(f.column);
    ++count;
    spoil(std::get<double R::*>(f.member));
  }
  return count;
}

class NonFiniteSaveTest : public LegacySaveTest {
protected:
  using LegacySaveTest::LegacySaveTest;

  // A validated calculation with a value that is no number in `where`: the save is refused
  // before it sends anything (there is no connection: a send would show the connection's
  // text instead).
  template <class Calc>
  void ExpectSaveRefused(Calc& calc, const QString& where) {
    EXPECT_FALSE(calc.errors.empty());
    Boxes.clear();
    EXPECT_TRUE(calc.save_sql().isEmpty());
    EXPECT_FALSE(calc.save());
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_EQ(Boxes[0], NotANumberRefusal(where));
  }
};

}  // namespace kvtest
