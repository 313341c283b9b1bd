// What the object editors show a user: measured areas and volumes as the plan's size
// labels write them, and a dialog in view mode whose fields look as read-only as they are.

#include "kv_polobjedit_testutil.h"

#include "models/field/ui/kv_fr_polobjedit.h"
#include "models/field/ui/kv_fr_polobjembrasure.h"
#include "models/field/ui/kv_fr_polobjvent.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_buttonsyesno.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include <functional>

namespace polobjedit_display_test {

using kvpolobjtest::Rect;

class PolObjDisplay : public kvpolobjtest::PolObjEdit {
 protected:
  static QColor Background(const QLineEdit* line) { return line->palette().color(QPalette::Base); }
  static QColor FieldColour(const QLineEdit* line) { return QApplication::palette(line).color(QPalette::Base); }
  static QColor WindowColour(const QLineEdit* line) { return QApplication::palette(line).color(QPalette::Window); }
  // Every line edit a user sees: the read-only ones in the window's colour, the others
  // in the field colour.
  static void ExpectLooksAsItIs(QWidget* frame, const char* step) {
    int readOnly = 0;
    for (QLineEdit* line : frame->findChildren<QLineEdit*>()) {
      if (!line->isVisibleTo(frame) || qobject_cast<QComboBox*>(line->parentWidget())) continue;
      const QString name = line->parentWidget()->objectName();
      if (line->isReadOnly()) {
        ++readOnly;
        EXPECT_EQ(Background(line), WindowColour(line)) << step << ": " << name.toStdString();
      } else {
        EXPECT_EQ(Background(line), FieldColour(line)) << step << ": " << name.toStdString();
      }
    }
    EXPECT_GT(readOnly, 0) << step;
  }
};

// Mend: an area of 81.61186823168 m² showed all fifteen digits; the editors show what the
// plan's size labels show, four decimals at most.
TEST_F(PolObjDisplay, AreaAndVolumeShowFourDecimalsAtMost) {
  TkvPolRoom* room = AddRoom(QStringLiteral("Склад"), 0, 0, 7.123456, 11.45678, 0, 3);
  auto frame = Open<TFr_kv_PolVolumeEdit>(room);
  EXPECT_EQ(frame->Square->GetText(), QStringLiteral("81.6119"));
  EXPECT_EQ(frame->Volume->GetText(), QStringLiteral("244.8356"));
  // a typed height recomputes the volume the same way
  TypeEnter(frame->VolumeHeight, QStringLiteral("2.5"));
  EXPECT_EQ(frame->Volume->GetText(), QStringLiteral("204.0297"));
  // a whole number stays whole
  TkvPolRoom* plain = AddRoom(QStringLiteral("Коридор"), 0, 20, 4, 25, 0, 3);
  auto second = Open<TFr_kv_PolVolumeEdit>(plain);
  EXPECT_EQ(second->Square->GetText(), QStringLiteral("20"));
  EXPECT_EQ(second->Volume->GetText(), QStringLiteral("60"));
}

TEST_F(PolObjDisplay, AVerticalVentilationsAreaFollowsTheTypedHeightInFourDecimals) {
  AddRoom(QStringLiteral("Цех"), 0, 0, 10, 10, 0);
  auto* vent = AddObject<TkvPolVentilation>("PolVentVert", {TPoint3(1, 1, 1), TPoint3(2.123457, 3.777777, 1)},
                                            QStringLiteral("Вентиляция"));
  vent->SetVerticalHeight(0.5);
  auto frame = Open<TFr_kv_PolVentilationEdit>(vent);
  TypeEnter(frame->VentHeight, QStringLiteral("0.3"));
  const double length = std::hypot(1.123457, 2.777777);
  double shown = 0;
  ASSERT_TRUE(TryTextToFloat(frame->Square->GetText(), shown)) << frame->Square->GetText().toStdString();
  EXPECT_NEAR(shown, length * 0.3, 0.00005);
  const QString text = frame->Square->GetText();
  EXPECT_LE(text.size() - text.indexOf(QLatin1Char('.')) - 1, 4) << text.toStdString();
}

// Mend: in view mode the dialog disabled only "Сохранить"; the name, level and area fields
// stayed white as if they took input. Now every field that takes no input looks so, in
// view mode and, for the computed area and volume, always.
TEST_F(PolObjDisplay, ADialogInViewModeLooksReadOnly) {
  TkvPolRoom* a = AddRoom(QStringLiteral("Коридор"), 0, 0, 5, 5, 0);
  AddRoom(QStringLiteral("Кабинет"), 5, 0, 10, 5, 0);
  TkvPolRoom* room = AddRoom(QStringLiteral("Склад"), 0, 10, 7.123456, 21.45678, 0, 3);
  auto* door = AddObject<TkvPolEmbrasure>("PolEmbrasure", Rect(4.75, 2, 5.25, 3), QStringLiteral("Дверь 1"), 2.1);
  door->SetFirstRoom(a);
  door->SetAlwaysOpen(false);
  door->SetCloseTime(kvDouble(120));
  const QString shots = kvtest::ScreenshotDir();
  struct Case {
    const char* name;
    TkvDBItem* item;
    std::function<TFr_kv_ObjectEdit*(QWidget*)> make;
  } cases[] = {
      {"room", room, [](QWidget* p) { return new TFr_kv_PolVolumeEdit(p); }},
      {"opening", door, [](QWidget* p) { return new TFr_kv_PolEmbrasureEdit(p); }},
  };
  for (const Case& c : cases) {
    for (const bool readOnly : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (readOnly ? " view" : " edit"));
      Tkv_ObjectEditForm dialog;
      TFr_kv_ObjectEdit* frame = c.make(&dialog);
      dialog.SetReadOnly(readOnly);
      dialog.SetFrame(frame);
      frame->SetObject(TkvEditObject(c.item));
      dialog.Buttons->BtnYes->setEnabled(!readOnly);
      dialog.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      auto* edit = dynamic_cast<TFr_kv_PolObjectEdit*>(frame);
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->NameEdit->Edit()->isReadOnly(), readOnly);
      EXPECT_EQ(edit->Z->Edit()->isReadOnly(), readOnly);
      EXPECT_TRUE(edit->Square->Edit()->isReadOnly());
      ExpectLooksAsItIs(frame, c.name);
      if (readOnly)
        kvtest::Snapshot(&dialog).save(shots + QStringLiteral("/objedit_view_") + QLatin1String(c.name) +
                                       QStringLiteral(".png"));
    }
  }
}

}  // namespace polobjedit_display_test
