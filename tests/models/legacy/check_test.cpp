// The field check of the older edit frames: every kind and bound, with the reasons it
// collects, on the text alone.

#include "models/legacy/u_j_check.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_symbols.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace check_test {

const QString kFilled = QStringLiteral(" должно быть заполненно! ");
const QString kInt = QStringLiteral(" должно быть целым числом! ");
const QString kReal = QStringLiteral(" должно быть действительным числом! ");
const QString kInterval =
    QStringLiteral(" должно принадлежать интервалу [-1.E300;-1.E-300] или [1.E-300;1.E-300] или равняться 0! ");
const QString kAbove = QStringLiteral(" Должно быть не больше 1E300! ");
const QString kPosReal = QStringLiteral(" должно быть положительным действительным числом! ");

QString Density(const char* low, const char* high) {
  return QStringLiteral(" должно принадлежать интервалу от ") + QString::fromLatin1(low) + QStringLiteral(" кг/м") +
         sup_3 + QStringLiteral(" до ") + QString::fromLatin1(high) + QStringLiteral(" кг/м") + sup_3 +
         QStringLiteral("! ");
}

struct Case {
  int kind;
  QString text;
  QStringList reasons;  // empty: valid
};

class CheckField : public ::testing::Test {
protected:
  void SetUp() override { FOld = decimal_separator();
    set_decimal_separator(QLatin1Char(',')); }
  void TearDown() override { set_decimal_separator(FOld); }
  QChar FOld;
};

TEST_F(CheckField, EveryKindAndBoundCollectsItsReasons) {
  const QList<Case> cases = {
      {-1, QStringLiteral("что угодно"), {}},
      {0, QString(), {kFilled}},
      {0, QStringLiteral(" "), {}},  // blanks count as filled
      {10, QString(), {kInt}},
      {10, QStringLiteral("1,5"), {kInt}},
      {10, QStringLiteral("-5"), {}},
      {11, QStringLiteral("0"), {QStringLiteral(" должно быть положительным целым числом! ")}},
      {11, QStringLiteral("1"), {}},
      {12, QStringLiteral("1"), {QStringLiteral(" должно быть не положительным целым числом! ")}},
      {12, QStringLiteral("0"), {}},
      {13, QStringLiteral("0"), {QStringLiteral(" должно быть отрицательным целым числом! ")}},
      {13, QStringLiteral("-1"), {}},
      {14, QStringLiteral("-1"), {QStringLiteral(" должно быть не отрицательным целым числом! ")}},
      {14, QStringLiteral("0"), {}},
      {14, QStringLiteral("abc"), {kInt}},
      {101, QString(), {kReal}},
      {101, QStringLiteral("abc"), {kReal}},
      {101, QStringLiteral("1,5"), {}},
      {101, QStringLiteral("0"), {}},
      {101, QStringLiteral("1E-301"), {kInterval}},
      {101, QStringLiteral("-1E-301"), {kInterval}},
      {101, QStringLiteral("1E-300"), {}},
      {101, QStringLiteral("1E300"), {}},
      {101, QStringLiteral("-1E301"), {kInterval}},
      {101, QStringLiteral("1E301"), {kInterval, kAbove}},
      {102, QStringLiteral("0"), {kPosReal}},
      {102, QStringLiteral("1E301"), {kInterval, kAbove}},
      {102, QStringLiteral("0,001"), {}},
      {103, QStringLiteral("0,5"), {QStringLiteral(" должно быть не положительным действительным числом! ")}},
      {103, QStringLiteral("0"), {}},
      {104, QStringLiteral("0"), {QStringLiteral(" должно быть отрицательным действительным числом! ")}},
      {104, QStringLiteral("-1"), {}},
      {105, QStringLiteral("-0,1"), {QStringLiteral(" должно быть не отрицательным действительным числом! ")}},
      {105, QStringLiteral("0"), {}},
      {106, QStringLiteral("-273,15"), {}},
      {106, QStringLiteral("-273,16"), {QStringLiteral(" должно быть больше или равно абсолютному нулю(-273.15°C).! ")}},
      {107, QString(), {}},
      {107, QStringLiteral("0"), {kPosReal}},
      {107, QStringLiteral("abc"), {kReal}},
      {201, QStringLiteral("-270,45"), {QStringLiteral(" должно принадлежать интервалу от -270.45°C до 4826.85°C! ")}},
      {201, QStringLiteral("4826,85"), {QStringLiteral(" должно принадлежать интервалу от -270.45°C до 4826.85°C! ")}},
      {201, QStringLiteral("-270,44"), {}},
      {202, QStringLiteral("2,7"), {QStringLiteral(" должно принадлежать интервалу от 2.7°K до 5100°K! ")}},
      {202, QStringLiteral("5099"), {}},
      {203, QStringLiteral("59,85"), {QStringLiteral(" должно принадлежать интервалу от -90.15°C до 59.85°C! ")}},
      {203, QStringLiteral("-90,14"), {}},
      {203, QStringLiteral("1E301"),
       {kInterval, QStringLiteral(" должно принадлежать интервалу от -90.15°C до 59.85°C! "), kAbove}},
      {204, QStringLiteral("183"), {QStringLiteral(" должно принадлежать интервалу от 183°K до 333°K! ")}},
      {204, QStringLiteral("332,9"), {}},
      {301, QStringLiteral("22600"), {Density("1.0E-10", "22600")}},
      {301, QStringLiteral("1E-10"), {Density("1.0E-10", "22600")}},
      {301, QStringLiteral("1000"), {}},
      {302, QStringLiteral("10"), {Density("1.0E-10", "10")}},
      {302, QStringLiteral("9,99"), {}},
      {303, QStringLiteral("60"), {Density("60", "13500")}},
      {303, QStringLiteral("13499"), {}},
      {304, QStringLiteral("1"), {Density("1", "22600")}},
      {304, QStringLiteral("2"), {}},
      {150, QStringLiteral("abc"), {kReal}},  // every kind up to 99998 is a real number
      {150, QStringLiteral("-5"), {}},
      {5, QStringLiteral("abc"), {}},  // a kind outside the table accepts anything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("kind %1, text '%2'").arg(c.kind).arg(c.text).toStdString());
    QString message = QStringLiteral("untouched");
    const bool wrong = check_field_text(QStringLiteral("Высота"), c.text, c.kind, &message);
    EXPECT_EQ(wrong, !c.reasons.isEmpty());
    if (c.reasons.isEmpty()) {
      EXPECT_EQ(message, QStringLiteral("untouched"));
    } else {
      EXPECT_EQ(message, QStringLiteral("В действие отказано! Поле 'Высота'") + c.reasons.join(QString()) +
                             QStringLiteral("Исправьте ошибку и повторите попытку. "));
    }
  }
}

TEST_F(CheckField, InfinityAndNotANumberAreNoNumbers) {
  for (const QString& text : {QStringLiteral("inf"), QStringLiteral("nan"), QStringLiteral("1E999")}) {
    QString message;
    EXPECT_TRUE(check_field_text(QStringLiteral("q"), text, 101, &message)) << text.toStdString();
    EXPECT_TRUE(message.contains(kReal) || message.contains(kInterval)) << message.toStdString();
  }
}

TEST_F(CheckField, APointIsNoSeparatorWhereTheUserWritesCommas) {
  QString message;
  EXPECT_TRUE(check_field_text(QStringLiteral("q"), QStringLiteral("1.5"), 101, &message));
  set_decimal_separator(QLatin1Char('.'));
  EXPECT_FALSE(check_field_text(QStringLiteral("q"), QStringLiteral("1.5"), 101, &message));
}

}  // namespace check_test
