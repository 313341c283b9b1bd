/*
 * Checks a validator that keeps named values, each with an optional control, and turns failed
 * checks on them into entries of a separate error list. A test adds a value under a name, runs
 * checks that find it by that name, and then reads the list for the level, text and control of
 * what was added. The fixture connects validator and list before each test, because the checks
 * raise when no list is set. Messages raised for misuse, such as an unknown name, are obtained
 * through ErrorOf and compared as text.
 */
#include "core/kv_datavalidator.h"

#include <gtest/gtest.h>

#include "support/kv_test_errors.h"

#include <cmath>
#include <functional>
#include <limits>

namespace kv_datavalidator_test {

using kvtest::ErrorOf;

class KvDataValidator : public ::testing::Test {
protected:
  KvDataValidator() {
    // This name is quoted in the expected error messages, so changing it breaks the tests that
    // compare them.
    Validator.setObjectName(QStringLiteral("Проверка"));
    Validator.SetErrorList(&Errors);
    WidthEdit.setObjectName(QStringLiteral("Width"));
  }
  QObject Owner;
  // Created with new and handed to Owner, so the fixture has no delete for it. Owner has to be
  // declared first, because this initialiser already passes its address to the constructor.
  T_kv_DataValidator& Validator = *new T_kv_DataValidator(&Owner);
  TkvErrorList Errors;
  QObject WidthEdit;
};

// A value added with just a control takes the control's object name. For an unknown name,
// FindValue with false returns nullptr, while ValueByName raises a message naming both the
// validator and the value.
TEST_F(KvDataValidator, FindValueIgnoresCase) {
  TValidatorValue* width = Validator.AddValue(&WidthEdit, kvDouble(2.5));
  EXPECT_EQ(width->Name(), QStringLiteral("Width"));
  EXPECT_EQ(width->Validator(), &Validator);
  EXPECT_EQ(Validator.FindValue(QStringLiteral("WIDTH"), false), width);
  EXPECT_EQ(Validator.FindValue(QStringLiteral("Height"), false), nullptr);
  EXPECT_EQ(ErrorOf([&] { Validator.ValueByName(QStringLiteral("Height")); }),
            QStringLiteral("Объект проверки значений 'Проверка' не содержит значения 'Height'"));
}

TEST_F(KvDataValidator, AddValueReusesNamesAndNeedsOne) {
  TValidatorValue* first = Validator.AddValue(QStringLiteral("width"), QStringLiteral("10"));
  // The empty name is replaced by the control's object name, and Width matches the existing width.
  // The entry is reused: it takes over the new control and the int 3 in place of its text.
  TValidatorValue* again = Validator.AddValue(QString(), &WidthEdit, kvInt(3));
  EXPECT_EQ(again, first);
  EXPECT_EQ(Validator.Count(), 1);
  EXPECT_EQ(first->Control(), &WidthEdit);
  EXPECT_EQ(first->Kind(), vvkInt);
  EXPECT_EQ(first->IntValue().Value(), 3);
  EXPECT_EQ(first->Name(), QStringLiteral("width"));  // the first spelling stays

  QObject unnamed;
  // Has no object name, so its class name appears in the message instead.
  T_kv_DataValidator anonymous(nullptr);
  EXPECT_EQ(ErrorOf([&] { Validator.AddValue(&unnamed, kvBool(true)); }),
            QStringLiteral("Попытка добавить в объект проверки значений 'Проверка' значение без имени."));
  EXPECT_EQ(ErrorOf([&] { anonymous.AddValue(QString(), nullptr); }),
            QStringLiteral("Попытка добавить в объект проверки значений 'T_kv_DataValidator' значение без имени."));
  // A refused addition must leave no half-made entry behind, so both counts are unchanged.
  EXPECT_EQ(Validator.Count(), 1);
  EXPECT_EQ(anonymous.Count(), 0);
  Validator.Clear();
  EXPECT_EQ(Validator.Count(), 0);
}

// What counts as empty depends on the kind. A single space is text and not empty; a double or int
// is empty when null, so 0 is a real value. A null bool is still not empty, which leaves three
// errors from seven rows.
TEST_F(KvDataValidator, EmptinessByKind) {
  kvDouble nullDouble;
  kvInt nullInt;
  kvBool nullBool;
  const struct {
    // Each row needs a different AddValue overload, so the call is wrapped in a function and made
    // in the loop, in table order.
    std::function<TValidatorValue*()> Add;
    bool Empty;
  } cases[] = {
      {[&] { return Validator.AddValue(QStringLiteral("t0"), QString()); }, true},
      {[&] { return Validator.AddValue(QStringLiteral("t1"), QStringLiteral(" ")); }, false},
      {[&] { return Validator.AddValue(QStringLiteral("d0"), nullDouble); }, true},
      {[&] { return Validator.AddValue(QStringLiteral("d1"), kvDouble(0.0)); }, false},
      {[&] { return Validator.AddValue(QStringLiteral("i0"), nullInt); }, true},
      {[&] { return Validator.AddValue(QStringLiteral("i1"), kvInt(0)); }, false},
      {[&] { return Validator.AddValue(QStringLiteral("b0"), nullBool); }, false},
  };
  for (const auto& c : cases) {
    TValidatorValue* value = c.Add();
    EXPECT_EQ(value->IsEmpty(), c.Empty) << value->Name().toStdString();
    // The name is also passed as the message text, so the list shows which rows were reported.
    Validator.ErrorIfEmpty(value->Name(), value->Name());
  }
  ASSERT_EQ(Errors.Count(), 3);
  EXPECT_EQ(Errors[0]->Text(), QStringLiteral("t0"));
  EXPECT_EQ(Errors[1]->Text(), QStringLiteral("d0"));
  EXPECT_EQ(Errors[2]->Text(), QStringLiteral("i0"));
  // No level was passed to ErrorIfEmpty, so 4 is its default.
  EXPECT_EQ(Errors[2]->Level(), 4);
}

// ErrorIfNotAbove reports value <= limit and ErrorIfBelow reports value < limit. Null counts as 0
// on either side: null against 0 is not above but also not below, and -0.5 against a null limit is
// both. With NaN on either side both comparisons are false and nothing is reported.
TEST_F(KvDataValidator, LimitChecks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const kvDouble null;
  const struct {
    kvDouble Value, Limit;
    bool NotAbove, Below;
  } cases[] = {
      {0.0, 0.0, true, false},  {1.0, 0.0, false, false}, {-1.0, 0.0, true, true},
      {null, 0.0, true, false}, {-0.5, null, true, true}, {nan, 0.0, false, false},
      {0.0, nan, false, false}, {2.0, 2.5, true, true},
  };
  for (const auto& c : cases) {
    // The same name is used in each round, so one entry is refilled; clearing the errors keeps the
    // count per row.
    Errors.Clear();
    Validator.AddValue(QStringLiteral("v"), &WidthEdit, c.Value);
    Validator.ErrorIfNotAbove(QStringLiteral("v"), c.Limit, 3, QStringLiteral("не больше"));
    Validator.ErrorIfBelow(QStringLiteral("v"), c.Limit, QStringLiteral("меньше"));
    const QString label = c.Value.ToText() + QStringLiteral(" / ") + c.Limit.ToText();
    ASSERT_EQ(Errors.Count(), int(c.NotAbove) + int(c.Below)) << label.toStdString();
    if (c.NotAbove) {
      EXPECT_EQ(Errors[0]->Level(), 3);
      EXPECT_EQ(Errors[0]->Control(), &WidthEdit);
    }
    // The second check adds its entry after the first. For -1.0 against 0.0 the list holds two:
    // index 0 with the level 3 passed in, and index 1 with the default 4.
    if (c.Below) {
      EXPECT_EQ(Errors[Errors.Count() - 1]->Level(), 4);
    }
  }
}

TEST_F(KvDataValidator, MessagesCarryTheValuesControlAndListFields) {
  int owner = 0;
  Errors.SetOwnerObject(&owner);
  Errors.SetSectionText(QStringLiteral("Размеры"));
  Validator.AddValue(QStringLiteral("Depth"), &WidthEdit, QStringLiteral("x"));
  Validator.AddMessage(QStringLiteral("depth"), 1, QStringLiteral("сообщение"));
  Validator.AddError(QStringLiteral("Depth"), QStringLiteral("ошибка"));
  Validator.ErrorIf(QStringLiteral("Depth"), false, QStringLiteral("нет"));
  Validator.ErrorIf(QStringLiteral("Depth"), true, QStringLiteral("да"));
  // Four calls give three entries, because ErrorIf adds nothing when its condition is false.
  ASSERT_EQ(Errors.Count(), 3);
  EXPECT_EQ(Errors[0]->Level(), 1);
  EXPECT_EQ(Errors[1]->Level(), 4);
  EXPECT_EQ(Errors[2]->Text(), QStringLiteral("да"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Errors[i]->Control(), &WidthEdit);
    EXPECT_EQ(Errors[i]->SectionText(), QStringLiteral("Размеры"));
    EXPECT_EQ(Errors[i]->OwnerObject(), &owner);
  }
}

// A missing list is an error even when the check has nothing to report, as with ErrorIf given
// false.
TEST_F(KvDataValidator, ChecksNeedAnErrorList) {
  TValidatorValue* value = Validator.AddValue(QStringLiteral("v"), QString());
  Validator.SetErrorList(nullptr);
  const QString expected = QStringLiteral("Для объекта проверки значений 'Проверка' не установлен список ошибок.");
  const std::function<void()> actions[] = {
      [&] { Validator.ErrorIfEmpty(QStringLiteral("v"), QStringLiteral("t")); },
      [&] { Validator.ErrorIf(QStringLiteral("v"), false, QStringLiteral("t")); },
      [&] { Validator.ErrorIfBelow(QStringLiteral("v"), kvDouble(1.0), QStringLiteral("t")); },
      [&] { value->AddError(QStringLiteral("t")); },
  };
  for (const auto& action : actions) EXPECT_EQ(ErrorOf(action), expected);
  // The name is looked up before the list is needed, so an unknown name gets its own message
  // although the list is missing too.
  EXPECT_EQ(ErrorOf([&] { Validator.ErrorIfEmpty(QStringLiteral("w"), QStringLiteral("t")); }),
            QStringLiteral("Объект проверки значений 'Проверка' не содержит значения 'w'"));
}

TEST_F(KvDataValidator, SettersSwitchTheKindAndCopyNullFlags) {
  TValidatorValue* value = Validator.AddValue(QStringLiteral("v"), QStringLiteral("text"));
  EXPECT_EQ(value->Kind(), vvkText);
  kvDouble limited;
  // Gives the source limits of its own, so that the nullptr check below shows they were left
  // behind.
  limited.GetLimits(true);
  limited = 4.0;
  value->SetDouble(limited);
  EXPECT_EQ(value->Kind(), vvkDouble);
  EXPECT_EQ(value->DoubleValue().Value(), 4.0);
  EXPECT_EQ(value->DoubleValue().Limits(), nullptr);  // value and null flag only
  value->SetBool(kvBool(false));
  EXPECT_EQ(value->Kind(), vvkBool);
  EXPECT_FALSE(value->BoolValue().IsNull());
}

}  // namespace kv_datavalidator_test
