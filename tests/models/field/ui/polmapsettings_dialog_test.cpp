// The drawing-settings dialog driven as a user does: its size, place and kept placement,
// the check-all boxes of the pages, OK and Cancel, the defaults file also when it cannot
// be written; and the settings every field-model drawing gets, read by calculation.

#include "models/field/drawing/kv_polmap_testutil.h"
#include "models/field/ui/kv_fr_polmapsettings.h"
#include "kv_polui_testutil.h"

#include "core/kv_application.h"
#include "core/kv_cache.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/graphic/kv_polmapsettings.h"
#include "models/field/graphic/kv_polmapsettingsmaker.h"
#include "models/field/primitives/kv_polconsts.h"
#include "platform/sysutils.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_uiscale.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace polmapsettings_dialog_test {

using kvpoluitest::WhenModal;

// Runs the drawing-settings dialog and its page editor against a real drawing. A test hands Run a
// step; the step acts in the shown dialog and ends it with a button, and after Execute has
// returned the test looks at the settings, the layers, the cache or the defaults file. The cache
// and the defaults file outlast a dialog, so the fixture clears what it uses of them before each
// test. A probe object in the drawing counts the settings messages. The last test goes without the
// dialog and checks which settings a drawing loads.
const QString kPlacementKey = QStringLiteral("Tf_kv_PolMapSettingsDialog");

// Turns the settings into bytes, so that two sets can be compared as a whole without naming each
// value.
QByteArray Written(TkvPolMapSettings* settings) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  settings->WriteToStream(&buffer);
  return buffer.data();
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray FileBytes(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts the settings messages that reach the drawing's objects.
class TSettingsProbe : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  // Keeps the data pointer of each settings message, so a test can check both how many came and
  // which settings they name. Other messages are ignored, and nothing is passed on to the base
  // class.
  void DoMessage(TkvGraphicMessage& message) override {
    if (message.Msg == KVG_MSG_SETTINGS_CHANGED) Seen.push_back(message.Data);
  }
  std::vector<void*> Seen;
};

// Each test gets a new drawing whose settings have a fixed key, a probe in the user layer, and
// neither a stored placement, cached settings nor a defaults file. What one test saves therefore
// cannot change the sizes or values the next one expects.
class PolMapSettingsDialog : public kvpoltest::PolDrawing {
protected:
  static void SetUpTestSuite() {
    kvpoltest::PolDrawing::SetUpTestSuite();
    // Has to come before SetUp makes a drawing: the cast to TkvPolMapSettings there relies on the
    // installation.
    InstallKvPolMapSettings();
  }
  void SetUp() override {
    Map.reset(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test")));
    Settings = dynamic_cast<TkvPolMapSettings*>(Map->GetSettings());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
    // pointer without checking it.
    ASSERT_NE(Settings, nullptr);
    Settings->SetKey(QStringLiteral("calc-dialog"));
    Probe = KvNewGraphic<TSettingsProbe>(Map->GetUserLayer());
    Map->GetUserLayer()->InsertChild(Probe);
    // Drops whatever the setup itself has sent, so the counts start from zero.
    Probe->Seen.clear();
    KvApplication()->Cache()->RemoveEntry(kPlacementKey);
    KvApplication()->Cache()->RemoveEntry(Settings->GetCacheKey());
    RemoveDefaults();
  }
  void TearDown() override { RemoveDefaults(); }
  // One test puts a folder where the file belongs, so both kinds are removed. The call that does
  // not fit what is there simply fails, and its result is not needed.
  static void RemoveDefaults() {
    const QString name = TkvPolMapSettings::GetDefaultsFileName();
    QFile::remove(name);
    QDir().rmdir(name);
  }

  // Runs the dialog on the settings; step acts in it once it shows.
  bool Run(const std::function<void(Tf_kv_PolMapSettingsDialog&)>& step) {
    // A new dialog for each run, so whatever carries over from one run to the next was stored
    // outside the dialog.
    Tf_kv_PolMapSettingsDialog dialog;
    // Prepared before Execute, which does not return until the step has closed the dialog.
    kvtest::WhenShown(&dialog, [&] { step(dialog); });
    return dialog.Execute(Settings);
  }
  // The box's page first, then the box, as a user clicks them.
  static void Click(TFr_kv_PolMapSettingsEdit* editor, TFr_kv_CheckBox* box) {
    // The page that contains the box is found by ancestry, so callers need not know which page it
    // is on. The tab is clicked at the centre of its own rectangle.
    QTabBar* bar = editor->Pages->tabBar();
    for (int i = 0; i < editor->Pages->count(); ++i)
      if (editor->Pages->widget(i)->isAncestorOf(box)) QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    // A page may be a scroll area; a box outside its visible part would not receive the click.
    if (auto* scroller = qobject_cast<QScrollArea*>(editor->Pages->currentWidget())) scroller->ensureWidgetVisible(box);
    ASSERT_TRUE(box->CheckBox()->isVisible());
    QTest::mouseClick(box->CheckBox(), Qt::LeftButton);
  }
  static void Press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  TkvPolMapSettings* Settings = nullptr;
  TSettingsProbe* Probe = nullptr;
};

TEST_F(PolMapSettingsDialog, ShowsCentredAtItsSizeAndKeepsItsPlacement) {
  QRect shown, framed, moved;
  EXPECT_FALSE(Run([&](Tf_kv_PolMapSettingsDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Отображение элементов чертежа");
    // The size checked below is in unscaled pixels and holds at scale 1 only.
    ASSERT_EQ(KvUiScale(&dialog), 1.0);
    shown = dialog.geometry();
    // Centring is checked with the window frame included, while size and placement are compared
    // without it.
    framed = dialog.frameGeometry();
    for (int i = 0; i < dialog.Editor->Pages->count(); ++i) {
      dialog.Editor->Pages->setCurrentIndex(i);
      EXPECT_EQ(kvtest::ClippedTexts(&dialog), QStringList()) << i;
    }
    // Differs from the first placement in both position and size, so that keeping only one of them
    // would be noticed.
    moved = QRect(shown.topLeft() + QPoint(40, 30), QSize(900, 360));
    dialog.setGeometry(moved);
    // The dialog is cancelled, yet its placement must be kept: that does not depend on OK.
    Press(dialog.Buttons->BtnNo);
  }));
  EXPECT_EQ(shown.size(), QSize(848, 317));
  const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
  // Halving odd sizes rounds, so a distance of up to 2 pixels still counts as centred.
  EXPECT_LE((framed.center() - centre).manhattanLength(), 2) << framed.x() << " " << framed.y() << " " << framed.width() << " " << framed.height() << " c " << centre.x() << " " << centre.y();
  QRect again;
  EXPECT_FALSE(Run([&](Tf_kv_PolMapSettingsDialog& dialog) {
    again = dialog.geometry();
    Press(dialog.Buttons->BtnNo);
  }));
  EXPECT_EQ(again, moved);
  // Without settings Execute returns false. No step is prepared here that could close the dialog
  // if it were shown.
  EXPECT_FALSE(Tf_kv_PolMapSettingsDialog().Execute(nullptr));
}

TEST_F(PolMapSettingsDialog, CheckAllBoxIsClearCheckedOrGreyAndSpreadsItsClick) {
  // The check-all box sums up the five name bits: none set is clear, all set is checked, and
  // anything between is grey, be it one bit or three.
  const struct {
    const char* Name;
    int32_t NameKinds;
    Qt::CheckState State;
  } cases[] = {
      {"none", 0, Qt::Unchecked},
      {"all five", pkfVentilation | pkfPlot | pkfRemVolume | pkfEmbrasure | pkfRoom, Qt::Checked},
      {"three of five", pkfPlot | pkfEmbrasure | pkfRoom, Qt::PartiallyChecked},
      {"one of five", pkfVentilation, Qt::PartiallyChecked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Settings->NameKinds().SetValue(c.NameKinds);
    // The editor works through this target, which is declared before the frame and so outlives it;
    // the frame is also unbound at the end of the round.
    TkvPolMapSettingsTarget target(Settings);
    TFr_kv_PolMapSettingsEdit frame;
    frame.resize(848, 290);
    frame.SetObject(&target);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(frame.ShowNames->GetState(), c.State);
    EXPECT_EQ(frame.CheckAllObjects->GetState(), Qt::Checked);
    TFr_kv_CheckBox* names[] = {frame.ShowNameVent, frame.ShowNamePlot, frame.ShowNameRemVolume,
                                frame.ShowNameEmbrasure, frame.ShowNameRoom};
    // In the same order as the boxes above, since the two arrays are read with one index.
    const int32_t bits[] = {pkfVentilation, pkfPlot, pkfRemVolume, pkfEmbrasure, pkfRoom};
    // greying the check-all box on loading spreads nothing
    for (int i = 0; i < 5; ++i) EXPECT_EQ(names[i]->GetChecked(), (c.NameKinds & bits[i]) != 0) << i;
    // a click on a grey or clear box checks every box of the page, the next clears them
    const bool first = c.State != Qt::Checked;
    for (bool checked : {first, !first}) {
      Click(&frame, frame.ShowNames);
      EXPECT_EQ(frame.ShowNames->GetState(), checked ? Qt::Checked : Qt::Unchecked);
      for (TFr_kv_CheckBox* box : names) EXPECT_EQ(box->GetChecked(), checked) << box->objectName().toStdString();
    }
    // one box of a page that agreed greys its check-all box, the last one settles it
    Click(&frame, frame.ShowNameRoom);
    EXPECT_EQ(frame.ShowNames->GetState(), Qt::PartiallyChecked);
    // Ticks whatever is still clear. After "all five" that is just the room box, which the click
    // above has cleared; in the other cases the room box is the one ticked and four are left.
    for (TFr_kv_CheckBox* box : names)
      if (!box->GetChecked()) Click(&frame, box);
    EXPECT_EQ(frame.ShowNames->GetState(), Qt::Checked);
    // the other pages are not touched
    EXPECT_EQ(frame.ShowSize->GetState(), Qt::Checked);
    EXPECT_TRUE(frame.ShowSizeRoom->GetChecked());
    frame.SetObject(nullptr);
  }
}

// On OK each display bit is set exactly when some box of its page is checked (a grey
// check-all box counts as checked); the whole change reaches the drawing once.
TEST_F(PolMapSettingsDialog, OkSetsTheDisplayBitsFromThePagesAndTellsTheDrawingOnce) {
  const struct {
    const char* Name;
    // Gives the boxes to click, in order. A function is needed because the boxes exist only once
    // the dialog has been made.
    std::function<std::vector<TFr_kv_CheckBox*>(TFr_kv_PolMapSettingsEdit*)> Clear;
    int32_t Display;
  } cases[] = {
      {"nothing cleared", [](TFr_kv_PolMapSettingsEdit*) { return std::vector<TFr_kv_CheckBox*>{}; },
       pmsNames | pmsSizes | pmsHatching},
      {"names all cleared",
       [](TFr_kv_PolMapSettingsEdit* e) { return std::vector<TFr_kv_CheckBox*>{e->ShowNames}; },
       pmsSizes | pmsHatching},
      {"one name left, grey",
       [](TFr_kv_PolMapSettingsEdit* e) {
         // Four of the five names are cleared one by one. The room name stays, the check-all box
         // turns grey, and the names bit must stay set.
         return std::vector<TFr_kv_CheckBox*>{e->ShowNameVent, e->ShowNamePlot, e->ShowNameRemVolume,
                                              e->ShowNameEmbrasure};
       },
       pmsNames | pmsSizes | pmsHatching},
      {"sizes cleared one by one",
       [](TFr_kv_PolMapSettingsEdit* e) {
         // The check-all box is not clicked here: clearing the six boxes singly must clear the
         // sizes bit just as well.
         return std::vector<TFr_kv_CheckBox*>{e->ShowSizeVent,      e->ShowSizePlot, e->ShowSizeRemVolume,
                                              e->ShowSizeEmbrasure, e->ShowSizeRoom, e->ShowSizeFirePlane};
       },
       pmsNames | pmsHatching},
      {"hatching cleared, one put back",
       [](TFr_kv_PolMapSettingsEdit* e) {
         // The first click clears the whole page, the second ticks the plot box again, so one
         // hatching is left and the bit stays set.
         return std::vector<TFr_kv_CheckBox*>{e->ShowHatching, e->ShowHatchingPlot};
       },
       pmsNames | pmsSizes | pmsHatching},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Settings->SetDefaults();
    // Starts with every display bit set, so that a bit found clear afterwards was cleared by the
    // dialog.
    Settings->Display().SetValue(-1);
    // Resetting the settings may itself send messages; only those of the dialog are to be counted.
    Probe->Seen.clear();
    int32_t names = 0, hatching = 0;
    size_t clicked = 0;
    EXPECT_TRUE(Run([&](Tf_kv_PolMapSettingsDialog& dialog) {
      const std::vector<TFr_kv_CheckBox*> boxes = c.Clear(dialog.Editor);
      clicked = boxes.size();
      for (TFr_kv_CheckBox* box : boxes) Click(dialog.Editor, box);
      Press(dialog.Buttons->BtnYes);
    }));
    names = Settings->NameKinds().GetValue();
    hatching = Settings->HatchKinds().GetValue();
    // The mask keeps the three bits that the pages decide; the higher ones, set by the -1 above,
    // are not compared. The two values printed on failure tell which boxes were on.
    EXPECT_EQ(Settings->Display().GetValue() & 7, c.Display) << names << " " << hatching;
    // nothing changed, nothing told
    EXPECT_EQ(Probe->Seen.size(), clicked == 0 ? 0u : 1u);
    // The message carries the settings object itself, so the receiver can tell whose settings
    // changed.
    for (void* data : Probe->Seen) EXPECT_EQ(data, Settings);
  }
  // the last confirmed settings are the calculation's cached ones
  TkvPolMapSettings cached(nullptr);
  // The key selects the cache entry, so it must be set before loading. This second object has no
  // drawing, so its values can come only from the cache.
  cached.SetKey(Settings->GetKey());
  ASSERT_TRUE(cached.LoadFromCache());
  EXPECT_EQ(Written(&cached), Written(Settings));
}

TEST_F(PolMapSettingsDialog, OkWritesBoxesAndScalesCancelWritesNothing) {
  const QByteArray before = Written(Settings);
  EXPECT_FALSE(Run([&](Tf_kv_PolMapSettingsDialog& dialog) {
    Click(dialog.Editor, dialog.Editor->ShowObjectRoom);
    Click(dialog.Editor, dialog.Editor->CheckAllObjects);
    Press(dialog.Buttons->BtnNo);
  }));
  // Compared byte for byte, so a change to any written value would show, and the silent probe
  // proves that the drawing was not told either.
  EXPECT_EQ(Written(Settings), before);
  EXPECT_TRUE(Probe->Seen.empty());

  auto type = [](TFr_kv_CheckBoxedEdit* edit, const QString& text) {
    edit->Edit()->selectAll();
    QTest::keyClicks(edit->Edit(), text);
  };
  EXPECT_TRUE(Run([&](Tf_kv_PolMapSettingsDialog& dialog) {
    TFr_kv_PolMapSettingsEdit* e = dialog.Editor;
    EXPECT_EQ(e->Scale->GetText(), "1");
    Click(e, e->ShowObjectRoom);
    Click(e, e->ShowObjectImage);
    Click(e, e->ShowHatchingVent);
    // The scales are on a page of their own, which must be in front before keys are sent to its
    // fields.
    e->Pages->setCurrentIndex(4);
    type(e->Scale, QStringLiteral("2"));
    type(e->HatchingScale, QStringLiteral("0.001"));
    type(e->ScaleFirePoint, QStringLiteral("3"));
    type(e->ScaleVentilation, QStringLiteral("4"));
    Press(dialog.Buttons->BtnYes);
  }));
  // All bits were set before, so each click cleared one: the result is every bit except room and
  // images.
  EXPECT_EQ(Settings->ObjectKinds().GetValue(), ~int32_t(pkfRoom | pkfImages));
  // The drawing's layers have followed the settings by the time the dialog returns: the two
  // cleared kinds are hidden and the walls still show.
  EXPECT_FALSE(Map->GetRoomsLayer()->GetVisible());
  EXPECT_FALSE(Map->GetImagesLayer()->GetVisible());
  EXPECT_TRUE(Map->GetWallsLayer()->GetVisible());
  EXPECT_EQ(Settings->HatchKinds().GetValue(), ~int32_t(pkfVentilation));
  EXPECT_EQ(Settings->GetScale(), 2.0);
  EXPECT_EQ(Settings->Scales().GetHatching(), 0.001);
  EXPECT_EQ(Settings->Scales().GetFirePoint(), 3.0);
  EXPECT_EQ(Settings->Scales().GetVentilation(), 4.0);
  EXPECT_EQ(Settings->GetPlotHatchStep(), 0.01);
  EXPECT_EQ(Settings->GetTextHeight(), 1.0);

  // a scale below 0 is refused by the validation and the dialog stays
  bool refused = false;
  EXPECT_FALSE(Run([&](Tf_kv_PolMapSettingsDialog& dialog) {
    dialog.Editor->Pages->setCurrentIndex(4);
    type(dialog.Editor->Scale, QStringLiteral("-1"));
    // Prepared before the press, because the error window is modal and the press returns only
    // after it has been closed.
    WhenModal<TKv_ErrorDialog>([&](TKv_ErrorDialog* errors) {
      refused = true;
      errors->done(TKv_ErrorDialog::mrCancel);
    });
    Press(dialog.Buttons->BtnYes);
    // After the refusal the dialog is still open, so the step has to cancel it itself or Execute
    // would not return.
    EXPECT_TRUE(dialog.isVisible());
    Press(dialog.Buttons->BtnNo);
  }));
  EXPECT_TRUE(refused);
  // The refused -1 has left nothing behind: the scale is still the 2 confirmed before.
  EXPECT_EQ(Settings->GetScale(), 2.0);
}

// A defaults file whose write fails midway.
class TFailingSettings : public TkvPolMapSettings {
public:
  using TkvPolMapSettings::TkvPolMapSettings;
  // Writes a few bytes before it throws, so the failure comes when output has already begun and
  // not at the opening.
  void SaveToStream(QIODevice* stream) override {
    stream->write("KPMS");
    throw Exception(QStringLiteral("Нет места на диске"));
  }
};

TEST_F(PolMapSettingsDialog, SaveAsDefaultWritesTheFileAndAFailedWriteKeepsTheOldOne) {
  EXPECT_TRUE(Run([&](Tf_kv_PolMapSettingsDialog& dialog) {
    Click(dialog.Editor, dialog.Editor->ShowNamePlot);
    // This second confirming button closes the dialog like OK and also writes the settings to the
    // defaults file.
    Press(dialog.Buttons->BtnYes2);
  }));
  EXPECT_EQ(Settings->NameKinds().GetValue(), ~int32_t(pkfPlot));
  const QByteArray defaults = FileBytes(TkvPolMapSettings::GetDefaultsFileName());
  EXPECT_EQ(defaults, Written(Settings));

  const struct {
    const char* Name;
    // False makes the writing itself throw, with the failing settings; true uses the ordinary
    // settings and lets the file system refuse.
    bool Directory;
  } failures[] = {{"the write fails midway", false}, {"a folder in the file's place", true}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.Name);
    if (f.Directory) {
      // The file from the step before must go first, since a folder cannot be made under a name
      // that is taken.
      RemoveDefaults();
      ASSERT_TRUE(QDir().mkdir(TkvPolMapSettings::GetDefaultsFileName()));
    }
    TFailingSettings failing(nullptr);
    QString shown;
    // Built here and not through Run, which passes the fixture's settings and could not take the
    // failing ones.
    Tf_kv_PolMapSettingsDialog dialog;
    kvtest::WhenShown(&dialog, [&] {
      Click(dialog.Editor, dialog.Editor->ShowObjectVent);
      WhenModal<TKv_ErrorDialog>([&](TKv_ErrorDialog* errors) {
        shown = errors->windowTitle();
        errors->done(TKv_ErrorDialog::mrCancel);
      });
      Press(dialog.Buttons->BtnYes2);
      EXPECT_TRUE(dialog.isVisible());
      // The failed write has left the dialog open, so it is cancelled here; that is why Execute
      // returns false although a confirming button was pressed.
      Press(dialog.Buttons->BtnNo);
    });
    EXPECT_FALSE(dialog.Execute(f.Directory ? Settings : &failing));
    // The text starts empty, so this also proves that the error window appeared.
    EXPECT_EQ(shown, "Отображение элементов чертежа");
    if (!f.Directory) {
      // The old defaults are still there byte for byte, although the failed attempt had already
      // written something.
      EXPECT_EQ(FileBytes(TkvPolMapSettings::GetDefaultsFileName()), defaults);
    }
    // the settings themselves took the change before the file was tried
    EXPECT_FALSE((f.Directory ? Settings : &failing)->ObjectKinds().Contains(pkfVentilation));
  }
}

// Every field-model drawing made after the installation has the settings; a stored
// calculation reads its cached ones, a new one the user's defaults.
TEST_F(PolMapSettingsDialog, ADrawingOpenedReadsItsCalculationsSettings) {
  Settings->SetKey(QStringLiteral("calc-stored"));
  // The cached set and the defaults below differ in the values checked, so each check tells which
  // of the two was read.
  Settings->ObjectKinds().SetValue(pkfRoom | pkfWall);
  Settings->NameKinds().SetValue(pkfPlot);
  Settings->SetScale(2.5);
  // Stored under the key set above, which is the one OpenSettings is given later.
  ASSERT_TRUE(Settings->SaveToCache());
  TkvPolMapSettings defaults(nullptr);
  defaults.Scales().SetFirePoint(4);
  defaults.SizeKinds().SetValue(pkfSensor);
  // Written to the file that SetUp has cleared, to stand for the user's own defaults.
  defaults.SaveAsDefault();

  // A second drawing takes the place of the one from SetUp, so its settings know nothing of the
  // values set above until they are opened.
  kvpoltest::PolDrawing::Map.reset(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test")));
  auto* stored = dynamic_cast<TkvPolMapSettings*>(Map->GetSettings());
  ASSERT_NE(stored, nullptr);
  Map->OpenSettings(QStringLiteral("calc-stored"), false);
  EXPECT_EQ(stored->GetKey(), "calc-stored");
  EXPECT_EQ(stored->GetScale(), 2.5);
  EXPECT_EQ(stored->NameKinds().GetValue(), pkfPlot);
  // The stored object kinds hold room and wall only, so opening the settings must also hide the
  // sensors layer.
  EXPECT_FALSE(Map->GetSensorsLayer()->GetVisible());

  TkvPolModel model;
  auto* fresh = dynamic_cast<TkvPolMapSettings*>(model.GetMap()->GetSettings());
  ASSERT_NE(fresh, nullptr);
  // Gives the settings the model's own ID as their key. The values checked next, 4 and the sensor
  // bit, come from the defaults file and not from the stored calculation.
  model.SetDefaults();
  EXPECT_EQ(fresh->GetKey(), model.ID());
  EXPECT_EQ(fresh->Scales().GetFirePoint(), 4.0);
  EXPECT_EQ(fresh->SizeKinds().GetValue(), pkfSensor);
}

}  // namespace polmapsettings_dialog_test
