// The plots map: its floors (groups, numbering, Z order, sections), its display settings
// and their stored block, what ApplySettings reaches, the end of loading and the deletion
// of a floor with the plots on it.

#include "models/evacuation/plots/kv_plotsmap.h"

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_weakref.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "support/kv_test_errors.h"

#include "plotnetwork_fixture.h"

#include <QBuffer>
#include <QByteArray>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kv_plotsmap_test {

using kvtest::ErrorOf;
using kvtest_plots::TNetwork;

// A map that frees itself with the test.
struct TMapHolder {
  TMapHolder() : Map(KvNewGraphic<TkvPlotsMap>()) {}
  ~TMapHolder() { TkvGraphicObject::Free(Map); }
  // A copy would free the same map a second time, so the holder can be neither copied nor
  // assigned.
  TMapHolder(const TMapHolder&) = delete;
  TMapHolder& operator=(const TMapHolder&) = delete;
  TkvPlotsMap* operator->() const { return Map; }
  TkvPlotsMap* Map;
};

QByteArray WriteBlock(TPlotsMapSettings& settings) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  settings.WriteToStream(&buffer);
  return buffer.data();
}

void ReadBlock(TPlotsMapSettings& settings, const QByteArray& block) {
  QBuffer buffer;
  // QBuffer ignores setData while it is open, so the bytes go in first.
  buffer.setData(block);
  buffer.open(QIODevice::ReadOnly);
  settings.ReadFromStream(&buffer);
}

// Every stored value and the derived sizes, for whole-state comparisons.
struct TSettingsState {
  double ElementsSize, HatchingCoof, ArrowHeadLength;
  int Placement;
  std::vector<bool> Flags;
  // The doubles are compared exactly. That holds after a round trip, because the block stores them
  // as whole eight-byte values.
  bool operator==(const TSettingsState&) const = default;
};

// Leaves out what the block does not store, such as the colours, which the tests check on their
// own. The flags stand in a different order here than in the block, so an index into Flags is not
// an offset into the bytes. A new stored setting has to be added here as well, or the comparisons
// will not notice it.
TSettingsState StateOf(TPlotsMapSettings& s) {
  return {s.GetElementsSize(),
          s.GetHatchingCoof(),
          s.GetArrowHeadLength(),
          s.SizeAlignment().Layout,
          {s.GetShowImages(), s.GetShowSalvationInEteIt(), s.GetShowEteItInSalvation(), s.GetShowLinks(),
           s.GetShowEvacuationPaths(), s.GetShowEvacuationTime(), s.GetShowHatching(), s.GetShowOutputArrow(),
           s.GetShowPeoplesCount(), s.GetShowPlotBounds(), s.GetShowPlotSize(), s.GetShowPlotSquare(),
           s.GetShowPlotError(), s.GetShowEvacuatedPeoplesCount(), s.GetShowOutputWidth(),
           s.GetShowIcomDisabledMan()}};
}

// Settings far from the defaults: every stored field differs.
void MakeUnusual(TPlotsMapSettings& s) {
  s.SetElementsSize(2.5);
  s.SetHatchingCoof(0.5);
  s.SetShowImages(false);
  s.SetShowEteItInSalvation(false);
  s.SetShowEvacuationPaths(false);
  s.SetShowEvacuatedPeoplesCount(false);
  s.SetShowPlotError(false);
  s.SetShowPlotBounds(false);
  s.SetShowPlotSquare(true);
  s.SetShowOutputWidth(false);
  s.SizeAlignment().Layout = 3;
}

// --- the settings block

TEST(PlotsMapSettingsBlock, KnownSettingsGiveTheseBytes) {
  TPlotsMapSettings settings(nullptr);
  MakeUnusual(settings);
  // Numbers are stored with the lowest byte first: version 6 is 06000000, and 2.5 ends in 0440.
  // The block is 44 bytes long: 8 of header, 16 for the two sizes, 13 flags, 4 for the placement
  // and 3 more flags. A change of order, width or length breaks the reading of stored blocks, and
  // this test shows it.
  const QByteArray expected = QByteArray::fromHex(
      "01e2caff"          // tag
      "06000000"          // version
      "0000000000000440"  // ElementsSize 2.5
      "000000000000e03f"  // HatchingCoof 0.5
      "00"                // ShowImages
      "01"                // ShowSalvationInEteIt
      "00"                // ShowEteItInSalvation
      "01"                // ShowLinks
      "00"                // ShowEvacuationPaths
      "01"                // ShowPeoplesCount
      "00"                // ShowEvacuatedPeoplesCount
      "01"                // ShowEvacuationTime
      "00"                // ShowPlotError
      "01"                // ShowOutputArrow
      "00"                // ShowPlotBounds
      "01"                // ShowPlotSize
      "01"                // ShowPlotSquare
      "03000000"          // size-label placement
      "01"                // ShowHatching
      "00"                // ShowOutputWidth
      "01");              // ShowIcomDisabledMan
  // Compared as hex text, so that a failure prints readable bytes.
  EXPECT_EQ(WriteBlock(settings).toHex(), expected.toHex());
}

TEST(PlotsMapSettingsBlock, ReadsBackWhatWasWritten) {
  TPlotsMapSettings written(nullptr);
  MakeUnusual(written);
  // Starts with the defaults, so the values that match after reading must have come from the
  // block.
  TPlotsMapSettings read(nullptr);
  ReadBlock(read, WriteBlock(written));
  EXPECT_EQ(StateOf(read), StateOf(written));
  // colours and other alignments are not stored
  EXPECT_EQ(read.NameAlignment(), (TkvTextAlignment{1, 2, 0, 10}));
}

TEST(PlotsMapSettingsBlock, AnotherVersionResetsSilently) {
  TPlotsMapSettings source(nullptr);
  MakeUnusual(source);
  QByteArray block = WriteBlock(source);
  // The tag takes bytes 0 to 3 and the version starts at byte 4 with its lowest byte, so this
  // turns 6 into 5 and leaves the rest intact.
  block[4] = 5;  // version 5, otherwise the same block
  TPlotsMapSettings settings(nullptr);
  MakeUnusual(settings);
  // The colour is not part of the block. Changing it first shows that the reset covers all the
  // settings and not just the stored ones.
  settings.SetResultColour(0x123456);
  EXPECT_EQ(ErrorOf([&] { ReadBlock(settings, block); }), "<no error>");
  TPlotsMapSettings defaults(nullptr);
  EXPECT_EQ(StateOf(settings), StateOf(defaults));
  EXPECT_EQ(settings.GetResultColour(), 0x008000u);
}

TEST(PlotsMapSettingsBlock, DamagedBlocksRaiseAndChangeNothing) {
  TPlotsMapSettings source(nullptr);
  MakeUnusual(source);
  const QByteArray good = WriteBlock(source);
  QByteArray wrongTag = good;
  // Changes the first byte of the tag from 01 to 02; the length and the rest of the block are
  // still right.
  wrongTag[0] = 2;
  // The cuts fall at different places: 43 bytes lack just the last flag, 20 end inside
  // HatchingCoof, 6 end inside the version, and the empty block has no tag at all.
  for (const QByteArray& block : {wrongTag, good.left(43), good.left(20), good.left(6), QByteArray()}) {
    SCOPED_TRACE(block.toHex().toStdString());
    TPlotsMapSettings settings(nullptr);
    // The settings hold the defaults and the block holds other values, so a reader that stored
    // fields as it went would be caught: after 20 bytes ElementsSize has already been read as 2.5.
    const TSettingsState before = StateOf(settings);
    EXPECT_EQ(ErrorOf([&] { ReadBlock(settings, block); }), "Ошибка чтения данных");
    EXPECT_EQ(StateOf(settings), before);
  }
}

// --- sizes

struct TSizeCase {
  double Given, Stored, HeadLength, HeadWidth, ArrowLength;
};

TEST(PlotsMapSettingsSizes, ElementsSizeDrivesTheArrowSizes) {
  // Sizes below 0.01 are raised to 0.01. The head length is 0.75 of the size, the head width 0.65
  // of the head length and the arrow length 1.5 of the head length. A size of 1.2 gives 0.9, then
  // 0.585 and 1.35.
  const TSizeCase cases[] = {
      {-1, 0.01, 0.0075, 0.004875, 0.01125},
      {0, 0.01, 0.0075, 0.004875, 0.01125},
      {1.2, 1.2, 0.9, 0.585, 1.35},
      {2, 2, 1.5, 0.975, 2.25},
  };
  for (const TSizeCase& c : cases) {
    SCOPED_TRACE(c.Given);
    TPlotsMapSettings settings(nullptr);
    // Moves the size away from its starting value first, so that the derived sizes must be worked
    // out again for the case and cannot be left over from construction.
    settings.SetElementsSize(5);
    settings.SetElementsSize(c.Given);
    EXPECT_DOUBLE_EQ(settings.GetElementsSize(), c.Stored);
    EXPECT_DOUBLE_EQ(settings.GetArrowHeadLength(), c.HeadLength);
    EXPECT_DOUBLE_EQ(settings.GetArrowHeadWidth(), c.HeadWidth);
    EXPECT_DOUBLE_EQ(settings.GetArrowLength(), c.ArrowLength);
  }
  TPlotsMapSettings settings(nullptr);
  settings.SetHatchingCoof(-3);
  // A negative coefficient still gives a positive step; a step of zero or less could not carry a
  // row of hatch lines forward.
  EXPECT_DOUBLE_EQ(settings.GetHatchStep(), 0.01);
}

// --- floors

TEST(PlotsMapFloors, NewFloorNumbersFollowTheFloorsThere) {
  struct TCase {
    std::vector<int> Numbers;
    int Expected;
  };
  // The results fit one rule: the larger of the number of floors and the greatest number, plus
  // one. Floors numbered 0 and 7 give 8 because of the 7. Floors 0 and 1 give 3 because there are
  // two of them, and three floors numbered 0 give 4.
  const TCase cases[] = {{{}, 1}, {{0, 7}, 8}, {{0, 1}, 3}, {{5}, 6}, {{0, 0, 0}, 4}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    TMapHolder map;
    for (size_t i = 0; i < c.Numbers.size(); ++i) map->AddFloor(QString::number(i), double(i))->SetNumber(c.Numbers[i]);
    EXPECT_EQ(map->AddFloor(QStringLiteral("new"), 100)->GetNumber(), c.Expected);
  }
}

TEST(PlotsMapFloors, FloorsStaySortedByLevel) {
  TMapHolder map;
  // Added out of order on purpose, with one level below zero, so that a map that just appended its
  // floors would fail.
  for (double z : {6.0, 0.0, 3.0, -3.0, 9.0}) map->AddFloor(QString::number(z), z);
  std::vector<double> levels;
  for (int i = 0; i < map->GetFloorCount(); ++i) levels.push_back(map->GetFloor(i)->GetZ());
  EXPECT_EQ(levels, (std::vector<double>{-3, 0, 3, 6, 9}));
  EXPECT_EQ(map->GetFloor(1)->GetDisplayName(), "0 (Z 0)");
}

TEST(PlotsMapFloors, OnlyTheWorkFloorShows) {
  TMapHolder map;
  T_kv_PlotsLayer* first = map->AddFloor(QStringLiteral("1"), 0);
  T_kv_PlotsLayer* second = map->AddFloor(QStringLiteral("2"), 3);
  // Nobody has chosen a work floor yet: the floor added last has become it, and the earlier one is
  // hidden.
  EXPECT_FALSE(first->GetVisible());
  EXPECT_TRUE(second->GetVisible());
  map->SetWorkLayer(first);
  EXPECT_TRUE(first->GetVisible());
  EXPECT_FALSE(second->GetVisible());
}

TEST(PlotsMapFloors, GroupsInTheirOrderAndModes) {
  TMapHolder map;
  T_kv_PlotsLayer* floor = map->AddFloor(QStringLiteral("1"), 0);
  struct TGroup {
    TkvGraphicObject* Group;
    TkvGraphicObject* Parent;
    int Index;
    int SelectMode;
    bool FollowsParent;
  };
  // The index counts from 0 within the parent, so it starts again for each parent. The floor
  // itself holds three groups: underlay, EteIt and salvation. Pictures and drawings lie in the
  // underlay, and the other five lie in the EteIt group, so hiding one of these parents hides what
  // is inside it.
  const TGroup groups[] = {
      {floor->GetUnderlayGroup(), floor, 0, 0, true},
      {floor->GetPicturesGroup(), floor->GetUnderlayGroup(), 0, 3, true},
      {floor->GetDrawingsGroup(), floor->GetUnderlayGroup(), 1, 3, true},
      {floor->GetEteItGroup(), floor, 1, 3, true},
      {floor->GetSalvationGroup(), floor, 2, 3, true},
      {floor->GetPlotsGroup(), floor->GetEteItGroup(), 0, 3, true},
      {floor->GetLinksGroup(), floor->GetEteItGroup(), 1, 3, false},
      {floor->GetMarkersGroup(), floor->GetEteItGroup(), 2, 3, true},
      {floor->GetLegendGroup(), floor->GetEteItGroup(), 3, 3, true},
      {floor->GetPathsGroup(), floor->GetEteItGroup(), 4, 0, false},
  };
  for (const TGroup& g : groups) {
    SCOPED_TRACE(g.Index);
    ASSERT_NE(g.Group, nullptr);
    EXPECT_EQ(g.Group->GetParent(), g.Parent);
    EXPECT_EQ(g.Group->GetIndexInParent(), g.Index);
    EXPECT_EQ(g.Group->GetSelectMode(), g.SelectMode);
    // The three options go together: a group has all of them or none. The links and paths groups
    // are the two without them.
    for (int option : {goMovable, goRotatable, goScalable}) EXPECT_EQ(g.Group->HasOption(option), g.FollowsParent);
  }
}

TEST(PlotsMapFloors, FindsFloorsByNumberAndIdentifier) {
  TMapHolder map;
  T_kv_PlotsLayer* a = map->AddFloor(QStringLiteral("a"), 0);
  T_kv_PlotsLayer* b = map->AddFloor(QStringLiteral("b"), 3);
  T_kv_PlotsLayer* c = map->AddFloor(QStringLiteral("c"), 6);
  // Two floors now share a number, so the number alone no longer tells them apart.
  b->SetNumber(a->GetNumber());
  const QString idB = b->GetIdentifier();
  // Without an identifier the first of the two floors with this number is returned, which is a.
  EXPECT_EQ(map->FindLayer(kvInt(a->GetNumber()), QString()), a);
  // The identifier decides between floors with the same number, and it is compared without regard
  // to case.
  EXPECT_EQ(map->FindLayer(kvInt(a->GetNumber()), idB.toUpper()), b);
  EXPECT_EQ(map->FindLayer(kvInt(), idB), b);
  // a number that does not fit falls back to the identifier
  EXPECT_EQ(map->FindLayer(kvInt(99), c->GetIdentifier()), c);
  EXPECT_EQ(map->FindLayer(kvInt(99), QString()), nullptr);
  EXPECT_EQ(map->FindLayerByIdentifier(QStringLiteral("nothing")), nullptr);
}

TEST(PlotsMapFloors, LegendBelongsToTheFloorWhileSet) {
  TMapHolder map;
  T_kv_PlotsLayer* floor = map->AddFloor(QStringLiteral("1"), 0);
  auto* first = KvNewGraphic<TkvGraphicObject>();
  TkvWeakRef<TkvGraphicObject> firstAlive(first);
  // The floor takes the legend over and puts it in its legend group. Setting another one frees the
  // former, so the caller must not keep using a legend it has replaced.
  floor->SetLegend(first);
  EXPECT_EQ(first->GetParent(), floor->GetLegendGroup());
  auto* second = KvNewGraphic<TkvGraphicObject>();
  floor->SetLegend(second);
  EXPECT_FALSE(firstAlive);
  EXPECT_EQ(floor->GetLegend(), second);
  // a legend freed elsewhere is forgotten
  TkvGraphicObject::Free(second);
  EXPECT_EQ(floor->GetLegend(), nullptr);
}

TEST(PlotsMapFloors, OtherThreadsAreRefused) {
  TMapHolder map;
  map->AddFloor(QStringLiteral("1"), 0);
  EXPECT_TRUE(map->GetThreadCheck());
  QString error;
  // The error is caught inside the thread, since an exception that leaves a thread's function ends
  // the program. The join comes before `error` is read, so the two threads do not touch it at the
  // same time.
  std::thread([&] { error = ErrorOf([&] { map->UpdateLayers(); }); }).join();
  EXPECT_EQ(error, QString::fromUtf8(KvgErrMapOtherThread));
}

// --- sections

TEST(PlotsMapSections, SectionsShowTheirGroups) {
  struct TCase {
    int Section;
    bool ShowImages, EteItInSalvation, SalvationInEteIt;
    bool EteIt, Salvation, Underlay;
  };
  // Section 0 shows the EteIt group, adds the salvation group if SalvationInEteIt is set, and lets
  // the underlay follow ShowImages. Section 1 is the mirror image: the salvation group shows, and
  // EteItInSalvation decides about the other. Section 2 shows all three groups even with the three
  // settings off.
  const TCase cases[] = {
      {0, true, true, true, true, true, true},       {0, false, true, false, true, false, false},
      {1, true, false, true, false, true, true},     {1, true, true, true, true, true, true},
      {2, false, false, false, true, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Section);
    TMapHolder map;
    T_kv_PlotsLayer* floor = map->AddFloor(QStringLiteral("1"), 0);
    TPlotsMapSettings* settings = map->GetPlotsSettings();
    settings->SetShowImages(c.ShowImages);
    settings->SetShowEteItInSalvation(c.EteItInSalvation);
    settings->SetShowSalvationInEteIt(c.SalvationInEteIt);
    map->SetSection(c.Section);
    EXPECT_EQ(floor->GetEteItGroup()->GetVisible(), c.EteIt);
    EXPECT_EQ(floor->GetSalvationGroup()->GetVisible(), c.Salvation);
    EXPECT_EQ(floor->GetUnderlayGroup()->GetVisible(), c.Underlay);
    // a floor added later gets the section too
    T_kv_PlotsLayer* later = map->AddFloor(QStringLiteral("2"), 3);
    EXPECT_EQ(later->GetEteItGroup()->GetVisible(), c.EteIt);
    EXPECT_EQ(later->GetUnderlayGroup()->GetVisible(), c.Underlay);
  }
}

TEST(PlotsMapSections, UnknownSectionIsRefused) {
  TMapHolder map;
  map->AddFloor(QStringLiteral("1"), 0);
  // Puts the map in a known section first, so that a refused call that still changed the section
  // would be noticed.
  map->SetSection(1);
  for (int section : {3, -1}) {
    EXPECT_EQ(ErrorOf([&] { map->SetSection(section); }), "Неизвестный раздел чертежа " + QString::number(section));
    EXPECT_EQ(map->GetSection(), 1);
  }
}

// --- applying settings

// Counts the settings messages it receives.
class TSettingsProbe : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  // Keeps the data pointer of each message, so a test can check both how many arrived and which
  // settings object they carried.
  std::vector<void*> Received;

protected:
  void DoMessage(TkvGraphicMessage& message) override {
    if (message.Msg == KVG_MSG_SETTINGS_CHANGED) Received.push_back(message.Data);
  }
};

TEST(PlotsMapApplySettings, ReachesGroupsAndEveryGraphic) {
  TMapHolder map;
  T_kv_PlotsLayer* floor = map->AddFloor(QStringLiteral("1"), 0);
  auto* probe = KvNewGraphic<TSettingsProbe>(floor->GetPlotsGroup());
  probe->SetParent(floor->GetPlotsGroup());
  // Drops whatever arrived while the probe was being attached, so that the counts below cover the
  // setting changes alone.
  probe->Received.clear();
  TPlotsMapSettings* settings = map->GetPlotsSettings();
  settings->SetShowLinks(false);
  settings->SetShowEvacuationPaths(false);
  EXPECT_FALSE(floor->GetLinksGroup()->GetVisible());
  EXPECT_FALSE(floor->GetPathsGroup()->GetVisible());
  // Each of the two changes sends its own message, with the settings object as its data.
  EXPECT_EQ(probe->Received, (std::vector<void*>{settings, settings}));
  // the same value again tells nobody
  settings->SetShowLinks(false);
  EXPECT_EQ(probe->Received.size(), 2u);
  settings->SetShowLinks(true);
  EXPECT_TRUE(floor->GetLinksGroup()->GetVisible());
}

// --- the plot network on the map

TEST(PlotsMapNetwork, RefreshWaitsForBracketsAndLoading) {
  // This map only counts calls of Refresh, so the numbers below show when the base class decides
  // to refresh, without any drawing.
  TNetwork net(true);
  net.Map->RefreshNetwork();
  EXPECT_EQ(net.Map->Refreshes, 1);
  // The brackets nest. Two requests inside two brackets wait through the inner EndUpdate and end
  // in a single refresh at the outer one, so the count goes from 1 to 2 and not to 3.
  net.Map->BeginUpdate();
  net.Map->BeginUpdate();
  net.Map->RefreshNetwork();
  net.Map->RefreshNetwork();
  net.Map->EndUpdate();
  EXPECT_TRUE(net.Map->GetRefreshPending());
  EXPECT_EQ(net.Map->Refreshes, 1);
  net.Map->EndUpdate();
  EXPECT_EQ(net.Map->Refreshes, 2);
  EXPECT_FALSE(net.Map->GetRefreshPending());
  // Loading holds a request back just as a bracket does, and EndLoad carries it out.
  net.Map->BeginLoad();
  net.Map->RefreshNetwork();
  EXPECT_EQ(net.Map->Refreshes, 2);
  net.Map->EndLoad();
  EXPECT_EQ(net.Map->Refreshes, 3);
}

TEST(PlotsMapNetwork, AddPlotNeedsTableAndWorkFloor) {
  TMapHolder bare;
  // The map has neither a table nor a floor here, and the message names the table, so that check
  // comes first.
  EXPECT_EQ(ErrorOf([&] { bare->AddPlot(); }), "Карта не связана с таблицей участков");
  TNetwork net(true);
  EXPECT_EQ(ErrorOf([&] { net.Map->AddPlot(); }), "Карта участков не содержит активного слоя.");
  net.Map->AddFloor(QStringLiteral("1"), 0);
  T_kv_PlotsLayer* second = net.Map->AddFloor(QStringLiteral("2"), 3);
  T_kv_Plot* plot = net.Map->AddPlot();
  // AddPlot puts the plot on the work floor, which is the floor added last. The plot's outline
  // goes into that floor's plots group, so it is shown and hidden with the floor.
  EXPECT_EQ(plot->GetLayer(), second);
  EXPECT_EQ(plot->GetGraphic()->GetParent(), second->GetPlotsGroup());
}

// Names of the rows of a table, in order.
QStringList NamesOf(T_kv_PlotTable* table) {
  QStringList names;
  for (int i = 0; i < table->GetCount(); ++i) names << table->GetPlot(i)->GetName();
  return names;
}

TEST(PlotsMapNetwork, DeletingAFloorDeletesItsPlotsAndLinksToThem) {
  TNetwork net(true);
  T_kv_PlotsLayer* ground = net.Map->AddFloor(QStringLiteral("1"), 0);
  T_kv_PlotsLayer* upper = net.Map->AddFloor(QStringLiteral("2"), 3);
  auto add = [&](const char* name, T_kv_PlotsLayer* floor, double x1, double y1, double x2, double y2) {
    T_kv_Plot* plot = net.AddPlot(QString::fromUtf8(name), x1, y1, x2, y2);
    plot->SetLayer(floor);
    return plot;
  };
  T_kv_Plot* a1 = add("a1", ground, 0, 0, 4, 2);
  T_kv_Plot* a2 = add("a2", ground, 0, 2, 4, 6);
  T_kv_Plot* b1 = add("b1", upper, 0, 0, 4, 2);
  T_kv_Plot* b2 = add("b2", upper, 4, 0, 8, 2);
  a1->LinkTo(a2, true, 1);
  TkvPlotLink* kept = b1->LinkTo(b2, false, 0);
  // Joins the two floors through a doorway that is named after the upper plot.
  b1->LinkTo(a1, true, 1);
  b2->LinkTo(a2, false, 0);
  ASSERT_EQ(NamesOf(net.Plots.get()), (QStringList{"a1", "a2", "b1", "b2", "a1-Д", "b1-Д"}));
  // The two links through doorways count twice, once for each side of the doorway, and the two
  // direct ones once: 2 + 1 + 2 + 1 = 6.
  ASSERT_EQ(net.Links->GetCount(), 6);

  net.Map->DeleteLayer(ground);

  EXPECT_EQ(net.Map->GetFloorCount(), 1);
  // The doorway of b1 goes as well, although b1 stays: its link led to a plot on the deleted
  // floor. Such a link is removed whole and does not turn into an exit of b1.
  EXPECT_EQ(NamesOf(net.Plots.get()), (QStringList{"b1", "b2"}));
  ASSERT_EQ(net.Links->GetCount(), 1);
  EXPECT_EQ(net.Links->GetLink(0), kept);
  EXPECT_EQ(b1->OutputLinks(), (TPlotLinkList{kept}));
  EXPECT_TRUE(b2->OutputLinks().empty());
}

TEST(PlotsMapNetwork, LoadedNetworkKeepsItsStoredValues) {
  TNetwork net(true);
  T_kv_PlotsLayer* floor = net.Map->AddFloor(QStringLiteral("1"), 0);
  T_kv_Plot* p = net.AddPlot(QStringLiteral("p"), 0, 0, 4, 2);
  T_kv_Plot* q = net.AddPlot(QStringLiteral("q"), 0, 2, 4, 6);
  p->SetLayer(floor);
  q->SetLayer(floor);
  TkvPlotLink* link = p->LinkTo(q, false, 0);
  auto* arrow = KvNewGraphic<TPlotOutputArrow>(p);

  // what a loader writes: values the outline would not give
  net.Map->BeginLoad();
  // Corners 1 and 2 of the outline are (4, 0) and (4, 2), so the stored output edge is the right
  // side of p, although q lies against its upper side. Working the edge out again from the link
  // would give another one.
  p->OutputFacet().SetIndexes(1, 2);
  p->WidthField() = 3.5;
  p->LengthField() = 1.5;
  link->MergeCoordinateField() = 0.7;
  // Changing an outline outside loading may bring derived values up to date; here it must not
  // disturb the values just written for p and the link.
  q->GetPoints()->SetRect2D(0, 2, 4, 7);
  net.Map->EndLoad();

  // EndLoad must leave these five values as they were written.
  EXPECT_EQ(p->OutputFacet().GetStart(), 1);
  EXPECT_EQ(p->OutputFacet().GetEnd(), 2);
  EXPECT_DOUBLE_EQ(p->GetWidth(), 3.5);
  EXPECT_DOUBLE_EQ(p->GetLength(), 1.5);
  EXPECT_DOUBLE_EQ(link->GetMergeCoordinate(), 0.7);
  // what derives from them is rebuilt: the axis from the middle of the stored edge
  ASSERT_TRUE(p->Axle().Valid);
  // The middle of the edge from (4, 0) to (4, 2) is (4, 1). The axis runs from there into the plot
  // for the stored length of 1.5, so it ends at x = 4 - 1.5 = 2.5.
  EXPECT_NEAR(p->Axle().Start.X, 4, 1e-9);
  EXPECT_NEAR(p->Axle().Start.Y, 1, 1e-9);
  EXPECT_NEAR(p->Axle().End.X, 2.5, 1e-9);
  // The arrow's end and the link's start are the same point as the start of the axis, so the three
  // must be rebuilt together from the stored edge.
  EXPECT_NEAR(arrow->GetEndPoint()->GetPoint().X, 4, 1e-9);
  EXPECT_NEAR(arrow->GetEndPoint()->GetPoint().Y, 1, 1e-9);
  EXPECT_NEAR(link->GetStartPoint().X, 4, 1e-9);
  EXPECT_NEAR(link->GetStartPoint().Y, 1, 1e-9);
  // Fields were written and an outline was moved, yet after loading neither plot may count as
  // modified.
  for (T_kv_Plot* plot : {p, q}) EXPECT_FALSE(plot->HasState(TkvDBItem::isModified));
}

}  // namespace kv_plotsmap_test
