/*
 * Drives the temperature edit frame in a shown window: text is typed, the unit buttons and the
 * default box are clicked, and the outcome is read back through the frame's getters. Two units are
 * kept apart throughout: the one on display, switched by the radio buttons, and the one the caller
 * exchanges values in, which follows the value passed to SetDoubleValue. Both are coded 0 for
 * Celsius and 1 for kelvins. Each test gets a new window, frame and spare button from the fixture,
 * so a unit or default left by one test cannot reach the next.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "core/kv_errorlist.h"
#include "core/kv_property.h"
#include "ui/kv_fr_temperature.h"

namespace temperature_test {

// Logs a text before storing it, so a test can tell a real write from a value that merely looks
// right. Changed() runs last, when Value already holds the text a listener would read back.
class TextProperty : public TkvProperty {
public:
  QString Value;
  QStringList Writes;
  QString GetValueText() const override { return Value; }
  void SetValueText(const QString& text) override {
    Writes << text;
    Value = text;
    Changed();
  }
};

// The frame and the button are children of the window: the raw pointers are valid as long as
// window is, and must not be deleted separately.
class TemperatureEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    frame = new TFr_kv_TemperatureEdit(window.get());
    frame->SetTitle(QStringLiteral("Температура:"));
    layout->addWidget(frame);
    other = new QPushButton(window.get());
    layout->addWidget(other);
    window->resize(600, 120);
    window->show();
    // Focus and key handling depend on an active window. The result of the wait below is dropped,
    // so a platform that does not activate windows gives no failure at this point.
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
  }
  // Selecting first makes the first key replace the old text. The keys arrive as real key events,
  // one change per character, so they also meet the frame's key filter.
  void Type(const QString& keys) {
    frame->Edit()->selectAll();
    QTest::keyClicks(frame->Edit(), keys);
  }
  // As the user would: a click on the radio button of the unit.
  void ShowKelvin() { QTest::mouseClick(frame->RBK(), Qt::LeftButton); }
  void ShowCelsius() { QTest::mouseClick(frame->RBC(), Qt::LeftButton); }
  // Returns the first entry Validate adds, or an empty string when it adds none, so an empty
  // result means the text was accepted.
  QString LimitsMessage() {
    TkvErrorList list;
    frame->Validate(&list, false);
    return list.Count() ? list.GetItem(0)->Text() : QString();
  }

  std::unique_ptr<QWidget> window;
  TFr_kv_TemperatureEdit* frame = nullptr;
  QPushButton* other = nullptr;
};

// The bounds are in kelvins and both inclusive. The true given to GetLimits is what the frame
// later reports as Required().
kvTemperatureK KelvinWithRange(double value, double lower, double upper) {
  kvTemperatureK t(value);
  t.GetLimits(true)->SetRange(lower, true, upper, true);
  return t;
}

TEST_F(TemperatureEditTest, CreatedShowingCelsiusWithoutDefault) {
  EXPECT_TRUE(frame->RBC()->isChecked());
  EXPECT_EQ(frame->RBC()->text(), QStringLiteral("°C"));
  EXPECT_EQ(frame->RBK()->text(), QStringLiteral("°K"));
  EXPECT_EQ(frame->DisplayUnit(), 0);
  EXPECT_EQ(frame->ValueUnit(), 0);
  EXPECT_TRUE(frame->CheckBox()->isHidden());
  // The caption is already built although the box is hidden: without a default it shows a
  // placeholder for the number.
  EXPECT_EQ(frame->CheckBox()->text(), QStringLiteral("По умолчанию (000.00 °C)"));
  // a number edit before any value was set
  Type(QStringLiteral("a1,5"));
  // The letter is dropped and the comma becomes a point, so a1,5 ends as 1.5.
  EXPECT_EQ(frame->GetText(), QStringLiteral("1.5"));
}

TEST_F(TemperatureEditTest, KelvinValuesShownInCelsius) {
  frame->SetDoubleValue(KelvinWithRange(300, 273.15, 373.15));
  EXPECT_EQ(frame->ValueUnit(), 1);
  EXPECT_TRUE(frame->Required());
  // 300 - 273.15 = 26.85: the value is in kelvins, the display stays in Celsius.
  EXPECT_EQ(frame->GetText(), QStringLiteral("26.85"));
  EXPECT_FALSE(frame->ErrorHintVisible());
  // the value comes back as it went in
  EXPECT_EQ(frame->GetValue(), kvDouble(300));

  Type(QStringLiteral("20"));
  // 20 °C typed is 293.15 K for the caller; typing does not change the caller's unit.
  EXPECT_DOUBLE_EQ(frame->GetValue().Value(), 293.15);
  const kvTemperature c = frame->GetCelsius();
  const kvTemperature k = frame->GetKelvin();
  EXPECT_EQ(c.Unit(), 0);
  EXPECT_DOUBLE_EQ(c.Value(), 20);
  EXPECT_EQ(k.Unit(), 1);
  EXPECT_DOUBLE_EQ(k.Value(), 293.15);

  Type(QStringLiteral("150"));
  EXPECT_TRUE(frame->ErrorHintVisible());
  // The limits are reported in the unit shown: 273.15 to 373.15 K reads as 0 to 100.
  EXPECT_EQ(frame->ErrorHintText(), QStringLiteral("Значение должно быть в интервале от 0 до 100"));
  EXPECT_EQ(LimitsMessage(), QStringLiteral("Значение должно быть в интервале от 0 до 100"));
  // 100 °C is 373.15 K, exactly the upper bound, which is inclusive and so accepted.
  Type(QStringLiteral("100"));
  EXPECT_FALSE(frame->ErrorHintVisible());
  EXPECT_TRUE(frame->Validate(nullptr, false));
}

// Four pairs of caller's unit and shown unit. In the second row the caller uses Celsius while
// kelvins are shown: 20 appears as 293.15, and a typed 0 comes back as -273.15.
TEST_F(TemperatureEditTest, ValueConversionsInEveryPairOfUnits) {
  const struct {
    int ValueUnit;
    bool KelvinShown;
    double Set;          // plain value in the caller's unit
    QString Shown;
    QString Typed;
    double Got;          // GetValue of the typed text
    double Celsius, Kelvin;
  } cases[] = {
      {0, false, 20, QStringLiteral("20"), QStringLiteral("-40"), -40, -40, 233.15},
      {0, true, 20, QStringLiteral("293.15"), QStringLiteral("0"), -273.15, -273.15, 0},
      {1, false, 300, QStringLiteral("26.85"), QStringLiteral("0"), 273.15, 0, 273.15},
      {1, true, 300, QStringLiteral("300"), QStringLiteral("273.15"), 273.15, 0, 273.15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ValueUnit << " " << c.KelvinShown);
    // The type of the value selects the caller's unit: a kelvin temperature gives 1, a plain
    // kvDouble gives 0. Both are null here, so only the unit is being set up.
    if (c.ValueUnit)
      frame->SetDoubleValue(kvTemperatureK());
    else
      frame->SetDoubleValue(kvDouble());
    // The frame is reused between cases and keeps its display unit, so each case sets it
    // explicitly.
    if (c.KelvinShown) ShowKelvin(); else ShowCelsius();
    frame->SetValueText(kvDouble(c.Set));
    EXPECT_EQ(frame->GetText(), c.Shown);
    // a temperature converts by its own unit, whatever the caller's unit
    frame->SetValueText(kvTemperatureC(20));
    EXPECT_EQ(frame->GetText(), c.KelvinShown ? QStringLiteral("293.15") : QStringLiteral("20"));
    Type(c.Typed);
    EXPECT_DOUBLE_EQ(frame->GetValue().Value(), c.Got);
    EXPECT_DOUBLE_EQ(frame->GetCelsius().Value(), c.Celsius);
    EXPECT_DOUBLE_EQ(frame->GetKelvin().Value(), c.Kelvin);
    frame->SetText(QString());
    // An empty text must be null in both units. Converting it as 0 would make it -273.15 or 273.15
    // for one of the getters.
    EXPECT_TRUE(frame->GetValue().IsNull());
    EXPECT_TRUE(frame->GetCelsius().IsNull());
    EXPECT_TRUE(frame->GetKelvin().IsNull());
  }
}

TEST_F(TemperatureEditTest, SwitchingUnitsMovesTextAndLimits) {
  kvDouble v(20);
  // 0.1 is allowed and 100 is not; this difference has to survive the switches as well.
  v.GetLimits(false)->SetRange(0.1, true, 100, false);
  frame->SetDoubleValue(v);
  ShowKelvin();
  EXPECT_EQ(frame->DisplayUnit(), 1);
  EXPECT_EQ(frame->GetText(), QStringLiteral("293.15"));
  // 0.1 + 273.15 = 273.25 and 100 + 273.15 = 373.15.
  EXPECT_DOUBLE_EQ(frame->DoubleLimits().Lower(), 273.25);
  EXPECT_DOUBLE_EQ(frame->DoubleLimits().Upper(), 373.15);
  EXPECT_EQ(frame->GetValue(), kvDouble(20));  // the caller's unit is still Celsius
  EXPECT_FALSE(frame->ErrorHintVisible());

  ShowCelsius();
  EXPECT_EQ(frame->GetText(), QStringLiteral("20"));
  // back exactly where they were: no drift from the round trip
  EXPECT_EQ(frame->DoubleLimits().Lower(), 0.1);
  EXPECT_EQ(frame->DoubleLimits().Upper(), 100.0);
  EXPECT_EQ(frame->DoubleLimitsText(), QStringLiteral("Значение должно быть от 0.1 и меньше 100"));
  // In doubles 273.25 - 273.15 comes out slightly above 0.1, so a limit converted back by
  // subtraction would refuse this text.
  Type(QStringLiteral("0,1"));
  EXPECT_FALSE(frame->ErrorHintVisible());

  // a text that is no number is dropped on a switch; an empty one stays empty
  frame->Edit()->selectAll();
  // insert() sends no key events, so the letters get past the key filter that Type would meet.
  frame->Edit()->insert(QStringLiteral("abc"));
  ShowKelvin();
  EXPECT_TRUE(frame->GetText().isEmpty());
  ShowCelsius();
  EXPECT_TRUE(frame->GetText().isEmpty());
}

TEST_F(TemperatureEditTest, SwitchesAndProgramValuesNeverReachTheProperty) {
  TextProperty prop;
  prop.Value = QStringLiteral("20");
  other->setFocus();  // the edit is not left by the clicks below
  frame->SetDynamicEdit(true);
  frame->BindProperty(&prop);
  ShowKelvin();
  ShowCelsius();
  frame->SetValueText(kvTemperatureK(300));
  frame->SetDefaultTemperature(QString(), kvTemperatureC(25));
  // Checking the box puts the default 25 into the edit, yet even this click writes nothing to the
  // property.
  QTest::mouseClick(frame->CheckBox(), Qt::LeftButton);
  EXPECT_EQ(frame->GetText(), QStringLiteral("25"));
  EXPECT_TRUE(prop.Writes.isEmpty());
  // Enter is what commits: one write with the final text, in spite of all the changes before it.
  QTest::keyClick(frame->Edit(), Qt::Key_Return);
  EXPECT_EQ(prop.Writes, QStringList{QStringLiteral("25")});
  // prop is local and dies before the fixture's frame, so it has to be unbound here.
  frame->BindProperty(nullptr);
}

TEST_F(TemperatureEditTest, DefaultOfferedInTheUnitShown) {
  ShowKelvin();
  frame->SetDefaultTemperature(QString(), kvTemperatureC(20));
  EXPECT_FALSE(frame->CheckBox()->isHidden());
  EXPECT_TRUE(frame->AutoCaption());
  EXPECT_EQ(frame->CheckBox()->text(), QStringLiteral("По умолчанию (293.15 °K)"));
  // Offering a default does not apply it: the edit is still empty, so the box is clear.
  EXPECT_FALSE(frame->CheckBox()->isChecked());

  // The match is by number and not by text: 293.150 equals 293.15.
  Type(QStringLiteral("293,150"));
  EXPECT_TRUE(frame->CheckBox()->isChecked());
  EXPECT_EQ(frame->GetText(), QStringLiteral("293.150"));  // the box followed, the text stayed
  Type(QStringLiteral("293"));
  EXPECT_FALSE(frame->CheckBox()->isChecked());
  QTest::mouseClick(frame->CheckBox(), Qt::LeftButton);
  EXPECT_TRUE(frame->CheckBox()->isChecked());
  EXPECT_EQ(frame->GetText(), QStringLiteral("293.15"));

  ShowCelsius();
  // The switch converts the caption and the text together, so the box still matches and stays
  // checked.
  EXPECT_EQ(frame->CheckBox()->text(), QStringLiteral("По умолчанию (20 °C)"));
  EXPECT_EQ(frame->GetText(), QStringLiteral("20"));
  EXPECT_TRUE(frame->CheckBox()->isChecked());
}

TEST_F(TemperatureEditTest, DefaultWithFractionMatchesItsShownText) {
  ShowKelvin();
  frame->SetDefaultTemperature(QString(), kvTemperatureC(20.1));
  EXPECT_EQ(frame->CheckBox()->text(), QStringLiteral("По умолчанию (293.25 °K)"));
  // The sum of 20.1 and 273.15 in doubles need not equal 293.25 to the last bit. Typing the number
  // that the caption shows must still check the box.
  Type(QStringLiteral("293.25"));
  EXPECT_TRUE(frame->CheckBox()->isChecked());
}

// A caption given by the caller turns AutoCaption() off and is kept as it is; an automatic one is
// rebuilt in the unit shown.
TEST_F(TemperatureEditTest, ExplicitCaptionStaysAcrossSwitches) {
  frame->SetDefaultTemperature(QStringLiteral("Нормальная"), kvTemperatureC(20));
  EXPECT_FALSE(frame->AutoCaption());
  ShowKelvin();
  ShowCelsius();
  EXPECT_EQ(frame->CheckBox()->text(), QStringLiteral("Нормальная"));
}

TEST_F(TemperatureEditTest, DefaultComparedInTheSameUnitAsTheValue) {
  // the caller exchanges kelvins, the default is given in Celsius
  frame->SetDoubleValue(kvTemperatureK(293.15));
  EXPECT_EQ(frame->GetText(), QStringLiteral("20"));
  frame->SetDefaultTemperature(QString(), kvTemperatureC(20));
  // 20 °C is compared as 293.15 K, so the box gets checked without a click and the text stays as
  // it was.
  EXPECT_TRUE(frame->CheckBox()->isChecked());
  EXPECT_EQ(frame->GetText(), QStringLiteral("20"));
}

TEST_F(TemperatureEditTest, NullDefaultHidesTheBoxAndIgnoresIt) {
  frame->SetDefaultTemperature(QString(), kvTemperatureC(20));
  EXPECT_FALSE(frame->CheckBox()->isHidden());
  frame->SetText(QStringLiteral("5"));
  frame->SetDefaultTemperature(QString(), kvTemperatureC());
  EXPECT_TRUE(frame->CheckBox()->isHidden());
  frame->CheckBox()->setChecked(true);  // by program: changes nothing
  EXPECT_EQ(frame->GetText(), QStringLiteral("5"));
  // true or false matters only with a default present: even the replacing mode leaves 5 alone
  // here.
  frame->ApplyDefaultTemperature(true);
  EXPECT_EQ(frame->GetText(), QStringLiteral("5"));
}

TEST_F(TemperatureEditTest, ApplyDefault) {
  // Given in kelvins and applied in the unit shown, so 300 K enters the edit as 26.85.
  frame->SetDefaultTemperature(QString(), kvTemperatureK(300));
  const struct {
    QString Before;
    bool OnlyIfEmpty;
    QString After;
  } cases[] = {
      {QString(), true, QStringLiteral("26.85")},
      {QStringLiteral("5"), true, QStringLiteral("5")},
      {QStringLiteral("5"), false, QStringLiteral("26.85")},
  };
  for (const auto& c : cases) {
    frame->SetText(c.Before);
    // With true only an empty edit is filled; with false the text 5 is replaced as well.
    frame->ApplyDefaultTemperature(c.OnlyIfEmpty);
    EXPECT_EQ(frame->GetText(), c.After);
    EXPECT_EQ(frame->CheckBox()->isChecked(), c.After == QStringLiteral("26.85"));
  }
}

TEST_F(TemperatureEditTest, ReadOnlyLeavesTheUnitsUsable) {
  frame->SetDefaultTemperature(QString(), kvTemperatureC(20));
  frame->SetReadOnly(true);
  EXPECT_TRUE(frame->Edit()->isReadOnly());
  EXPECT_FALSE(frame->CheckBox()->isEnabled());
  // The unit changes only how the value is shown, so its buttons stay live in a read-only edit.
  EXPECT_TRUE(frame->RBK()->isEnabled());
  frame->SetText(QStringLiteral("20"));
  ShowKelvin();
  EXPECT_EQ(frame->GetText(), QStringLiteral("293.15"));
  frame->SetReadOnly(false);
  EXPECT_TRUE(frame->CheckBox()->isEnabled());
}

TEST_F(TemperatureEditTest, PanelBesideTheEditGrowsWithTheBox) {
  const int narrow = frame->RBPanel()->width();
  EXPECT_LE(frame->Edit()->geometry().right() + 1, frame->RBPanel()->x());
  // QRect::right() is x + width - 1, so width - 3 means a margin of 2 pixels at the right.
  EXPECT_EQ(frame->RBPanel()->geometry().right(), frame->width() - 3);
  frame->SetDefaultTemperature(QString(), kvTemperatureC(20));
  // The panel must gain more than the bare width of the box, because gaps come with it.
  EXPECT_GT(frame->RBPanel()->width(), narrow + frame->CheckBox()->width());
  EXPECT_LE(frame->RBK()->geometry().right() + 1, frame->CheckBox()->x());
  EXPECT_LE(frame->CheckBox()->geometry().right(), frame->RBPanel()->width());
  EXPECT_EQ(frame->RBPanel()->geometry().right(), frame->width() - 3);
}

}  // namespace temperature_test
