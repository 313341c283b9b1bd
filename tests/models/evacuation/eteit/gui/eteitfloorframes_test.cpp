// The floor, underlay and view-settings editors of the individual-flow drawing, driven as a
// user does: a floor's name and level; an underlay's name and further floors (its own never
// offered, an unticked one no longer showing it, AlwaysDraw showing it everywhere else); the
// view settings with the size-text buttons following "show sizes", the element size's
// lower bound, and the settings cache written on every save. Pictures of the three frames.

#include "models/evacuation/eteit/gui/kv_fr_eteitfloor.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitunderlay.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitviewsettings.h"

#include "eteitplotedit_fixture.h"

#include "core/kv_cache.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_titledwrappers.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace eteitfloorframes_test {

using eteit_editors::Problems;
using eteit_editors::Type;

// Cyrillic text typed key by key (the test library's key clicks know only Latin keys).
void TypeName(TFr_kv_Edit* row, const QString& text) {
  // Emptying the row first makes the characters sent below the whole new text instead of an
  // addition to the old one.
  Type(row, QString());
  // The character travels as the event's text while the key code stays unknown, so no Latin key
  // has to stand for a Cyrillic letter.
  for (QChar c : text) QTest::sendKeyEvent(QTest::Click, row->Edit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
}

const QString CalcId = QStringLiteral("7c2e4a10-3b5d-4f6e-8a91-2d3c4b5a6f70");
// Built from CalcId, so it must stay below it: constants in one file are initialised in the order
// they are written. The suffix has to match the key the map stores its settings under, or
// HasSettingsEntry finds nothing.
const QString SettingsKey = CalcId + QStringLiteral("ETEIT_MAPSET");

// A calculation with three floors at 0, 3.3 and 6.6, its cache kept in a temporary folder so that
// a run neither reads nor leaves settings elsewhere.
class EteItFloorFrames : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Cache.SetWorkPath(Dir.path());
    Calc->SetID(CalcId);
    Calc->SetCache(&Cache);
    // The underlay test compares the whole list of floors, so any layer the map already has must
    // go before the three are added.
    Map()->ClearLayers();
    Ground = Floor("Первый", 0);
    Second = Floor("Второй", 3.3);
    Third = Floor("Третий", 6.6);
  }
  T_kv_EteIt_Map* Map() const { return Calc->Map; }
  TkvEteItLayer* Floor(const char* name, double z) {
    return static_cast<TkvEteItLayer*>(Map()->AddFloor(QString::fromUtf8(name), z));
  }
  // The picture is created in the map's own collection and given its own floor here; further
  // floors are added separately with AddDrawLayer.
  T_kv_EteItImage* AddImage(TkvEteItLayer* own, const QString& name) {
    auto* image = static_cast<T_kv_EteItImage*>(Map()->GetImages()->AddItem());
    image->SetLayer(own);
    image->SetName(name);
    return image;
  }
  // Clicks 4 pixels from the left edge at half height, on the check mark. A check box stretched
  // wider than its caption ignores clicks on the empty part, where its centre may lie.
  static void Click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2)); }
  // CheckRect is used in viewport coordinates, so the row is scrolled into view before its
  // rectangle is asked for; otherwise the click could land outside the visible part.
  static void ClickItem(TkvCheckListBox* list, int row) {
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->CheckRect(row).center());
  }
  static QStringList Texts(TkvCheckListBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
  }
  // The three output values are required by the call and dropped; what counts is whether the entry
  // exists.
  bool HasSettingsEntry() {
    QString file, stamp, type;
    return Cache.GetEntryInfo(SettingsKey, file, stamp, type);
  }

  // Members are destroyed in reverse order: the calculation goes before the cache it was given,
  // and the cache before the folder it works in. Keep this order.
  QTemporaryDir Dir;
  T_kv_Cache Cache;
  std::unique_ptr<TkvEteItModel> Calc = std::make_unique<TkvEteItModel>();
  // Plain pointers to layers held by the map of Calc, filled in by SetUp; the fixture never
  // deletes them.
  TkvEteItLayer* Ground = nullptr;
  TkvEteItLayer* Second = nullptr;
  TkvEteItLayer* Third = nullptr;
};

TEST_F(EteItFloorFrames, TheFloorEditorWritesNameAndLevel) {
  // Declared before the frame, so it outlives the frame that edits through it.
  TkvGraphicEditTarget target(Second);
  TFr_kv_EteIt_LayerEdit frame;
  frame.resize(KvScaled(400, &frame), frame.height());
  frame.SetObject(&target);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  EXPECT_EQ(frame.height(), KvScaled(54));
  EXPECT_EQ(frame.minimumWidth(), KvScaled(150));
  EXPECT_EQ(frame.LayerName->GetText(), QStringLiteral("Второй"));
  EXPECT_EQ(frame.LayerZ->GetDouble(), 3.3);
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame), QStringLiteral("eteit_floor_edit")));

  TypeName(frame.LayerName, QStringLiteral("Подвал"));
  // A level below zero is valid, as for a basement.
  Type(frame.LayerZ, QStringLiteral("-2.5"));
  ASSERT_TRUE(frame.Save(true));
  EXPECT_EQ(Second->GetCaption(), QStringLiteral("Подвал"));
  EXPECT_EQ(Second->GetZ(), -2.5);
  // The display name is put together from caption and level, so it follows both edits: "Подвал" at
  // -2.5 reads "Подвал (Z -2.5)".
  EXPECT_EQ(Second->GetDisplayName(), QStringLiteral("Подвал (Z -2.5)"));

  // An empty level is reported as a problem; nothing is saved after this, so the floor keeps -2.5.
  Type(frame.LayerZ, QString());
  EXPECT_FALSE(Problems(&frame).isEmpty()) << "a floor needs its level";
  frame.SetReadOnly(true);
  EXPECT_TRUE(frame.LayerName->GetReadOnly());
  EXPECT_TRUE(frame.LayerZ->GetReadOnly());
  frame.SetObject(nullptr);
}

TEST_F(EteItFloorFrames, TheUnderlayEditorOffersTheOtherFloorsOnly) {
  T_kv_EteItImage* image = AddImage(Second, QStringLiteral("План"));
  image->AddDrawLayer(Third);
  TFr_kv_EteItImageEdit frame;
  frame.SetItem(image);
  frame.LoadFromObject();
  frame.resize(KvScaled(420, &frame), KvScaled(300, &frame));
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  EXPECT_EQ(frame.NameEdit->GetText(), QStringLiteral("План"));
  EXPECT_EQ(frame.Layer->GetText(), Second->GetDisplayName());
  EXPECT_TRUE(frame.Layer->GetReadOnly());
  EXPECT_FALSE(frame.AlwaysDraw->GetChecked());
  TkvCheckListBox* floors = frame.DrawLayers->GetCheckListBox();
  // map order, the own floor left out
  ASSERT_EQ(Texts(floors), (QStringList{Ground->GetDisplayName(), Third->GetDisplayName()}));
  // Row 0 is the ground floor and row 1 the third; the latter is ticked because AddDrawLayer was
  // called for it above.
  EXPECT_FALSE(floors->IsChecked(0));
  EXPECT_TRUE(floors->IsChecked(1));
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame), QStringLiteral("eteit_underlay_edit")));

  // the third floor unticked no longer shows the picture; the ground floor ticked does
  ClickItem(floors, 1);
  // Row numbers still hold after the first click, since ticking changes a row's state and not the
  // list.
  ClickItem(floors, 0);
  TypeName(frame.NameEdit, QStringLiteral("Кровля"));
  ASSERT_TRUE(frame.Save(true));
  EXPECT_EQ(image->GetName(), QStringLiteral("Кровля"));
  EXPECT_EQ(image->GetDrawLayers(), std::vector<TkvEteItLayer*>{Ground});
  EXPECT_FALSE(image->IsDrawnOn(Third));
  // The link is kept on both sides: dropping the floor from the picture must also drop the picture
  // from the floor's own list.
  EXPECT_TRUE(Third->GetImages().empty());
  EXPECT_TRUE(image->IsDrawnOn(Ground));

  // AlwaysDraw shows it on every other floor whatever the list holds
  frame.Reload();
  Click(frame.AlwaysDraw->CheckBox());
  ASSERT_TRUE(frame.Save(true));
  EXPECT_TRUE(image->GetAlwaysDraw());
  EXPECT_TRUE(image->IsDrawnOn(Third));
  // AlwaysDraw works apart from the stored list: the third floor shows the picture without being
  // added to it, so the ticked floors are not altered by the flag.
  EXPECT_FALSE(image->HasDrawLayer(Third));
  // The own floor does not count as a further one, even with AlwaysDraw on.
  EXPECT_FALSE(image->IsDrawnOn(Second));

  frame.SetReadOnly(true);
  EXPECT_TRUE(frame.DrawLayers->ReadOnly());
  EXPECT_TRUE(frame.NameEdit->GetReadOnly());
  frame.SetReadOnly(false);
  EXPECT_FALSE(frame.NameEdit->GetReadOnly());
  EXPECT_TRUE(frame.Layer->GetReadOnly()) << "the own floor is never edited here";
  frame.SetObject(nullptr);
}

// Adds a shown view-settings frame to the three floors. Tests change the settings directly, call
// Load to bring them into the frame, then act on the frame and save.
class EteItViewSettings : public EteItFloorFrames {
protected:
  void SetUp() override {
    EteItFloorFrames::SetUp();
    Frame = std::make_unique<TFr_kv_PlotMapViewSettings>();
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
  }
  // The frame lets go of the target and is destroyed here, while the map and its settings still
  // exist.
  void TearDown() override {
    Frame->SetObject(nullptr);
    Frame.reset();
  }
  TPlotsMapSettings* Settings() const { return Map()->GetPlotsSettings(); }
  // The first call binds the target; later calls find it already bound and reload, so values set
  // directly on the settings since then reach the boxes.
  void Load() {
    if (Frame->Object() == TkvEditObject(&Target))
      Frame->Reload();
    else
      Frame->SetObject(&Target);
  }
  // Top, centre, bottom. The stored Layout is 2 for centre and 3 for bottom, and 0 leaves all
  // three unchecked.
  std::vector<QRadioButton*> Positions() const {
    return {Frame->PlotSizeLayoutTop, Frame->PlotSizeLayoutCenter, Frame->PlotSizeLayoutBottom};
  }

  // The initialiser calls Map(), which works because the base fixture's Calc is built before the
  // members of this class.
  TkvPlotsMapSettingsTarget Target{Map()->GetPlotsSettings()};
  std::unique_ptr<TFr_kv_PlotMapViewSettings> Frame;
};

TEST_F(EteItViewSettings, EveryBoxShowsAndWritesItsSetting) {
  using S = TPlotsMapSettings;
  // Ties a check box to the getter and setter of the setting it must edit, so one loop can test
  // all rows of the table.
  struct TFlag {
    const char* name;
    TFr_kv_CheckBox* box;
    bool (S::*get)() const;
    void (S::*set)(bool);
  };
  TFr_kv_PlotMapViewSettings* f = Frame.get();
  const TFlag flags[] = {
      {"ShowLinks", f->ShowLinks, &S::GetShowLinks, &S::SetShowLinks},
      {"ShowPlotError", f->ShowPlotError, &S::GetShowPlotError, &S::SetShowPlotError},
      {"ShowEvacuationTime", f->ShowEvacuationTime, &S::GetShowEvacuationTime, &S::SetShowEvacuationTime},
      {"ShowEvacuatedPeoplesCount", f->ShowEvacuatedPeoplesCount, &S::GetShowEvacuatedPeoplesCount,
       &S::SetShowEvacuatedPeoplesCount},
      {"ShowPeoplesCount", f->ShowPeoplesCount, &S::GetShowPeoplesCount, &S::SetShowPeoplesCount},
      {"ShowEvacuationPaths", f->ShowEvacuationPaths, &S::GetShowEvacuationPaths, &S::SetShowEvacuationPaths},
      {"ShowOutputArrow", f->ShowOutputArrow, &S::GetShowOutputArrow, &S::SetShowOutputArrow},
      {"ShowPlotBounds", f->ShowPlotBounds, &S::GetShowPlotBounds, &S::SetShowPlotBounds},
      {"ShowImages", f->ShowImages, &S::GetShowImages, &S::SetShowImages},
      {"ShowPlotSize", f->ShowPlotSize, &S::GetShowPlotSize, &S::SetShowPlotSize},
      {"ShowPlotSquare", f->ShowPlotSquare, &S::GetShowPlotSquare, &S::SetShowPlotSquare},
      {"ShowHatching", f->ShowHatching, &S::GetShowHatching, &S::SetShowHatching},
      {"ShowOutputWidth", f->ShowOutputWidth, &S::GetShowOutputWidth, &S::SetShowOutputWidth},
      {"ShowEteItInSalvation", f->ShowEteItInSalvation, &S::GetShowEteItInSalvation, &S::SetShowEteItInSalvation},
      {"ShowSalvationInEteIt", f->ShowSalvationInEteIt, &S::GetShowSalvationInEteIt, &S::SetShowSalvationInEteIt},
      {"ShowIcomDisabledMan", f->ShowIcomDisabledMan, &S::GetShowIcomDisabledMan, &S::SetShowIcomDisabledMan},
  };
  // each flag alone differs from the rest: a box bound to another setting shows it
  for (const TFlag& flag : flags) {
    SCOPED_TRACE(flag.name);
    // Turns on the setting under test and turns off the other fifteen.
    for (const TFlag& other : flags) (Settings()->*other.set)(&other == &flag);
    Load();
    for (const TFlag& other : flags) EXPECT_EQ(other.box->GetChecked(), &other == &flag) << other.name;
    // Turns this flag off and a different one on: the first row, or the second when the first is
    // under test. For ShowImages the save must leave just ShowLinks on; for ShowLinks, just
    // ShowPlotError. Writing is thus checked in both directions.
    Click(flag.box->CheckBox());
    Click(flags[&flag == &flags[0] ? 1 : 0].box->CheckBox());
    ASSERT_TRUE(Frame->Save(true));
    for (const TFlag& other : flags)
      EXPECT_EQ((Settings()->*other.get)(), &other == &flags[&flag == &flags[0] ? 1 : 0]) << other.name;
  }
  EXPECT_TRUE(kvtest::ClippedTexts(Frame.get()).isEmpty()) << kvtest::ClippedTexts(Frame.get()).join("\n").toStdString();
}

TEST_F(EteItViewSettings, SizePositionButtonsFollowShowPlotSizeAndKeepTheirState) {
  EXPECT_EQ(Frame->size(), QSize(KvScaled(540), KvScaled(481)));
  Settings()->SetShowPlotSize(false);
  // Set while the size texts are off, to show that disabled buttons still display the stored
  // position.
  Settings()->SizeAlignment().Layout = 2;
  Load();
  for (QRadioButton* button : Positions()) EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
  EXPECT_TRUE(Frame->PlotSizeLayoutCenter->isChecked());
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(Frame.get()), QStringLiteral("eteit_view_settings")));

  Click(Frame->ShowPlotSize->CheckBox());
  for (QRadioButton* button : Positions()) EXPECT_TRUE(button->isEnabled());
  // The click aims at the round mark near the left edge, for the same reason as in Click.
  QTest::mouseClick(Frame->PlotSizeLayoutBottom, Qt::LeftButton, {}, QPoint(6, Frame->PlotSizeLayoutBottom->height() / 2));
  Click(Frame->ShowPlotSize->CheckBox());
  for (QRadioButton* button : Positions()) EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(Frame->PlotSizeLayoutBottom->isChecked());
  // disabled, the checked button still counts
  ASSERT_TRUE(Frame->Save(true));
  EXPECT_EQ(Settings()->SizeAlignment().Layout, 3);
  EXPECT_FALSE(Settings()->GetShowPlotSize());

  // none stored: none checked, and none saved back
  Settings()->SizeAlignment().Layout = 0;
  // The bottom button is still checked from the save above, so this reload has to clear a checked
  // button, not just leave a fresh frame alone.
  Load();
  for (QRadioButton* button : Positions()) EXPECT_FALSE(button->isChecked());
  ASSERT_TRUE(Frame->Save(true));
  EXPECT_EQ(Settings()->SizeAlignment().Layout, 0);
}

TEST(EteItViewSettingsSize, TheFixedFrameGrowsWithTheDesktopFont) {
  kvtest::AtDesktopFontSizes([](double points) {
    // A new frame is built for each font size, so its size is worked out with the factor in force
    // at that moment.
    TFr_kv_PlotMapViewSettings frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // the program's factor: the frame keeps the editors' own small font
    EXPECT_EQ(frame.size(), QSize(KvScaled(540), KvScaled(481)));
    // At 9 points or less the width may be exactly 540; above that it must really grow, which the
    // comparison with KvScaled alone would not prove.
    if (points > 9) {
      EXPECT_GT(frame.width(), 540);
    }
    EXPECT_TRUE(kvtest::ClippedTexts(&frame).isEmpty()) << kvtest::ClippedTexts(&frame).join("\n").toStdString();
  });
}

TEST_F(EteItViewSettings, ElementsSizeHasALowerBoundAndIsRequired) {
  Load();
  struct TCase {
    const char* text;
    bool valid;
  };
  // The bound itself is allowed: 0.001 passes while 0.0009 and 0 fail. Empty text fails because
  // the value is required.
  const TCase cases[] = {{"0.001", true}, {"2.5", true}, {"0.0009", false}, {"0", false}, {"", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    Type(Frame->ElementsSize, QString::fromLatin1(c.text));
    EXPECT_EQ(Problems(Frame.get()).isEmpty(), c.valid) << Problems(Frame.get()).join("; ").toStdString();
  }
  // The last case left the field empty, which is a problem, so a valid size is typed before
  // saving.
  Type(Frame->ElementsSize, QStringLiteral("2.5"));
  Type(Frame->HatchingCoof, QStringLiteral("1.5"));
  ASSERT_TRUE(Frame->Save(true));
  EXPECT_EQ(Settings()->GetElementsSize(), 2.5);
  EXPECT_EQ(Settings()->GetHatchingCoof(), 1.5);
}

TEST_F(EteItViewSettings, SavingWritesTheCacheEvenUnchanged) {
  Load();
  // Loading the frame must not write the entry by itself, or the check after the save would prove
  // nothing.
  EXPECT_FALSE(HasSettingsEntry());
  ASSERT_TRUE(Frame->Save(true));
  ASSERT_TRUE(HasSettingsEntry());
  // what the next opening of the calculation reads
  auto reopened = std::make_unique<TkvEteItModel>();
  // The same id and the same cache give the second calculation the same settings key.
  reopened->SetID(CalcId);
  reopened->SetCache(&Cache);
  Settings()->SetShowLinks(false);
  Settings()->SizeAlignment().Layout = 1;
  // Without this reload the frame would still hold the earlier values and the save would write
  // them over the two changes.
  Load();
  ASSERT_TRUE(Frame->Save(true));
  reopened->Map->LoadSettingsFromCache();
  // The second calculation has its own map and settings object, so these values reach it through
  // the cache.
  EXPECT_FALSE(reopened->Map->GetPlotsSettings()->GetShowLinks());
  EXPECT_EQ(reopened->Map->GetPlotsSettings()->SizeAlignment().Layout, 1);
}

}  // namespace eteitfloorframes_test
