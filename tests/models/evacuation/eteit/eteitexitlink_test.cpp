// The plot's remaining members: the link it leaves by, the catalogue row of its group and
// the calculation told of a new selection.

#include <gtest/gtest.h>

#include <QString>

#include <vector>

#include "calc/kv_cat_mobilitygroups.h"
#include "models/evacuation/eteit/kv_eteit_testcalc.h"
#include "models/evacuation/eteit/kv_eteit_testgroups.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

namespace eteitexitlink_test {

// The plots 1, 2 and 3 of a model, numbered.
struct TThreePlots {
  // Plot holds plain pointers to rows made by Model.Plots, and nothing here deletes them. Use them
  // only while Model is alive.
  TkvEteItModel Model;
  std::vector<T_kv_EteItPlot*> Plot;
  TThreePlots() {
    for (int i = 0; i < 3; ++i) {
      auto* plot = static_cast<T_kv_EteItPlot*>(Model.Plots->AddItem(false));
      plot->SetName(QString::number(i + 1));
      Plot.push_back(plot);
    }
  }
};

// Each link layout runs twice, with and without removal of the other links. A plain link made
// first must lose to a later opening or exit, so a result that simply takes the first link fails
// the last two cases.
TEST(EteItExitLink, TakesTheExitOpeningThenAnOpeningThenTheFirstLink) {
  enum TLinks { None, PlainOnly, PlainThenThrough, PlainThenExit };
  struct TCase {
    const char* Name;
    TLinks Links;
    // which of the plot's outgoing links in order is taken; -1: a new exit
    int Taken;
  };
  const TCase cases[] = {
      {"no links", None, -1},
      {"plain links only", PlainOnly, 0},
      {"an opening after a plain link", PlainThenThrough, 1},
      {"an exit after a plain link", PlainThenExit, 1},
  };
  for (const TCase& tc : cases) {
    for (bool removeOthers : {false, true}) {
      SCOPED_TRACE(std::string(tc.Name) + (removeOthers ? ", others removed" : ""));
      // A fresh network for every run, because EnsureExitLink changes the links it finds.
      TThreePlots net;
      T_kv_EteItPlot* plot = net.Plot[0];
      switch (tc.Links) {
        case None: break;
        case PlainOnly:
          plot->LinkTo(net.Plot[1], false, 0);
          plot->LinkTo(net.Plot[2], false, 0);
          break;
        case PlainThenThrough:
          plot->LinkTo(net.Plot[1], false, 0);
          plot->LinkTo(net.Plot[2], true, 0);
          break;
        case PlainThenExit:
          plot->LinkTo(net.Plot[1], false, 0);
          plot->LinkTo(nullptr, true, 0);
          break;
      }
      // A copy taken before the call, since the call may add or remove links. Afterwards only its
      // size and its pointer values are used, so a removed link is not read through it.
      const std::vector<TkvPlotLink*> before = plot->OutputLinks();
      TkvPlotLink* link = plot->EnsureExitLink(removeOthers, 1.25);
      ASSERT_NE(link, nullptr);
      if (tc.Taken >= 0) {
        EXPECT_EQ(link, before[size_t(tc.Taken)]);
      } else {
        EXPECT_TRUE(link->IsExit());
        // The three plots plus one row: an exit's opening is itself stored in the plot table.
        EXPECT_EQ(net.Model.Plots->GetCount(), 4);  // its new opening
      }
      EXPECT_EQ(link->GetFromPlot(), plot);
      // Without removal the number of links stays as it was, but is at least one: no links gives
      // max(0, 1) = 1, two plain links give 2. With removal exactly one is left.
      EXPECT_EQ(plot->OutputLinks().size(), removeOthers ? size_t(1) : std::max(before.size(), size_t(1)));
      // Reads as "if the others are removed, the first link is the returned one". With
      // removeOthers false it holds whatever the order is.
      EXPECT_EQ(plot->OutputLinks().front() == link || !removeOthers, true);
      // Where the link has a doorway, the 1.25 passed in must be its width, also for an opening
      // that existed before. A link without one is the plain link, which still leads to plot 2.
      if (T_kv_Plot* opening = link->GetDoorway())
        EXPECT_EQ(opening->GetWidth().Value(), 1.25);
      else
        EXPECT_EQ(link->GetToPlot(), net.Plot[1]);
      // asked again it is the same link, nothing added
      const int links = net.Model.Links->GetCount();
      // The second call passes 0 as the width and must still find the link of the first call.
      EXPECT_EQ(plot->EnsureExitLink(removeOthers, 0), link);
      EXPECT_EQ(net.Model.Links->GetCount(), links);
    }
  }
}

TEST(EteItExitLink, APlotOutsideAnyLinkTableGetsNone) {
  auto calc = eteit_testcalc::MakeCalc();  // its plot table knows no link table
  T_kv_EteItPlot* plot = calc->AddPlot(QStringLiteral("1"), 10);
  EXPECT_EQ(plot->EnsureExitLink(true, 1), nullptr);
}

class EteItPlotGroup : public eteit_testgroups::WithGroups {};

// A null own group means the calculation's group is used. An own group that has no catalogue row
// does not fall back: calculation 2 with own 7 expects no row at all.
TEST_F(EteItPlotGroup, TheOwnGroupIsLookedUpElseTheCalculationsRowServes) {
  TkvEteItModel model;
  auto* plot = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
  struct TCase {
    kvInt Calculation;
    kvInt Own;
    int Expected;  // 0: none
  };
  const TCase cases[] = {
      {kvInt(2), kvInt(), 2},
      {kvInt(2), kvInt(4), 4},
      {kvInt(2), kvInt(7), 0},
      // the calculation's unknown group becomes the catalogue's first
      {kvInt(9), kvInt(), 1},
  };
  for (const TCase& tc : cases) {
    // A null group is traced as -1, because Value() is asked for only when there is one.
    SCOPED_TRACE(tc.Own.IsNull() ? -1 : tc.Own.Value());
    model.id_mobility_group = tc.Calculation;
    plot->id_mobility_group = tc.Own;
    TkvMobilityGroup* group = plot->GetMobilityGroup();
    // No row is turned into 0, the mark for "none" in the table.
    EXPECT_EQ(group ? group->GroupID : 0, tc.Expected);
  }
}

// Keeps the codes passed to Notify in the order they arrive and ignores every other call except
// the calculation getter and setter.
class TRecordingControl : public IkvCalculationControl {
public:
  TkvCalculation* GetCalculation() override { return FCalc; }
  void SetCalculation(TkvCalculation* calculation) override { FCalc = calculation; }
  QObject* GetControl() override { return nullptr; }
  void Notify(int code) override { Codes.push_back(code); }
  void ClearView() override {}
  void DataLoaded() override {}
  void ShowProgress(const QString&, const QString&) override {}
  void EditorShown() override {}
  void EditModeChanged(bool) override {}
  void SharedFilesChanged() override {}
  void StateChanged(int) override {}

  std::vector<int> Codes;

private:
  TkvCalculation* FCalc = nullptr;
};

TEST(EteItPlotSelection, TheCalculationHearsOfEachNewSelection) {
  TRecordingControl control;
  TThreePlots net;
  // Attached only after the three plots exist, so nothing sent while they were being made can get
  // into Codes.
  net.Model.SetControl(&control);
  net.Plot[0]->SetSelected(true);
  net.Plot[0]->SetSelected(true);
  net.Plot[1]->SetSelected(true);
  net.Plot[1]->SetSelected(false);
  // Only cnPlotChanged is counted, so other codes do not disturb the total. The four SetSelected
  // calls must add up to three.
  int selections = 0;
  for (int code : control.Codes)
    selections += code == cnPlotChanged;
  EXPECT_EQ(selections, 3);
  // Detached before net is destroyed, so its teardown adds no codes. The control is declared
  // before net and therefore outlives it.
  net.Model.SetControl(nullptr);
}

}  // namespace eteitexitlink_test
