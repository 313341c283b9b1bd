/*
 * Checks a plot network and counts the people passing each plot. The plot's Validate tests its
 * sizes, links and people, handing the people on to their own Validate; CheckDuplicateNumbers
 * compares the plots with each other; CheckRoutes sends the groups of people along the links.
 * CheckRoutes clears PassingCount, lets TQuietWalks add the walks that need no message in bulk,
 * then runs a TGroupWalk for each of the others; both ask CanPass about the plots they reach.
 * Findings leave through the error list and the HasError mark. The plot's Validate clears that
 * mark, so it has to run first for the marks of the others to last.
 */
#include "models/evacuation/eteit/kv_eteitchecks.h"

#include <QHash>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "calc/kv_cat_mobilitygroups.h"
#include "core/kv_convert.h"
#include "models/common/kv_modelcheck.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitoutwidth.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "platform/sysutils.h"

namespace kv_eteitchecks_impl {

using namespace kv_eteit;

// The placeholders of these texts are filled in order from the brace lists given to Format, so
// moving a %s or %d here means reordering the arguments at the place of use.
const QString sCheckWidthBelow = QStringLiteral("Ширина участка %s должна быть больше %f.");
const QString sCheckWidthAbove = QStringLiteral("Ширина участка %s должна быть меньше %f.");
const QString sCheckLengthBelow = QStringLiteral("Длина участка %s должна быть больше %f.");
const QString sCheckLengthAbove = QStringLiteral("Длина участка %s должна быть меньше %f.");
// Used for a plot's own group and for a person's. The text names fixed bounds, while the tests
// take theirs from the loaded catalogue.
const QString sCheckGroupRange = QStringLiteral("Значение группы мобильности должно быть от М1 до М4");
const QString sCheckPersonWidth = QStringLiteral("Значение ширины человека должно быть больше 0");
const QString sCheckPersonThickness = QStringLiteral("Значение толшины человека должно быть больше 0");
const QString sCheckPersonProjection = QStringLiteral("Значение проекции человека должно быть больше 0");
const QString sCheckStartTime = QStringLiteral("Значение времени начала эвакуации должно быть больше или равно 0");
const QString sCheckOpeningInputs = QStringLiteral("В участок %s типа проём вливается несколько участков.");
const QString sCheckOpeningOutputs = QStringLiteral("Участок %s типа проём вливается в несколько участков.");
const QString sCheckOpeningIntoOpening = QStringLiteral("Участок %s типа проём вливается в участок %s типа проём.");
const QString sCheckStartWithoutPeople = QStringLiteral("Начальный участок %s не содержит людей.");
const QString sCheckLonely = QStringLiteral("Участок %s одиночный.");
const QString sCheckLonelyOpening = QStringLiteral("Участок %s одиночный. Одиночные участок не может быть типа “Проём”.");
const QString sCheckLonelyWithoutPeople = QStringLiteral("Участок %s одиночный. Разместите людей на данном участке.");
const QString sCheckStairsHeight = QStringLiteral("Высота лестничного марша участка %s должна быть больше либо равна 0.");
const QString sCheckRampHeight = QStringLiteral("Высота пандуса участка %s должна быть больше либо равна 0.");
const QString sCheckStairsLength = QStringLiteral("Длина проекции лестничного марша участка %s должна быть больше 0.");
const QString sCheckRampLength = QStringLiteral("Длина проекции пандуса участка %s должна быть больше 0.");
const QString sCheckFinalWithoutDoor = QStringLiteral("Конечный участок %s не имеет дверного проёма.");
// the first "c" is a Latin one
const QString sCheckProjectionsOverArea = QStringLiteral("На участке %s cуммарная проекция людей превышает площадь участка");
// Arguments: the projection, the plot number, the width, the thickness.
const QString sCheckPersonProjectionOverSize = QStringLiteral(
    "Площадь проекции человека %s м2 с участка %s больше произведения его максимальной ширины (%s м) на "
    "максимальную толщину (%s м)");
const QString sCheckDuplicateNumber = QStringLiteral("Дублирующийся номер участка %s.");
// Arguments: the group's name, the start plot, the plot that refuses, the name of its type.
const QString sCheckGroupForbidden =
    QStringLiteral("Людям группы мобильности %s с участка %s запрещено эвакуироваться по участку %s типа %s.");
const QString sCheckNarrowerThanThickness = QStringLiteral("Ширина участка %s %s м меньше толщины людей %s м с участка %s.");
const QString sCheckNarrowerThanWidth = QStringLiteral("Ширина участка %s %s м меньше ширины людей %s м с участка %s.");
const QString sCheckShorterThanThickness = QStringLiteral("Длина участка %s %s м меньше толщины людей %s м с участка %s.");
const QString sCheckAreaBelowProjection =
    QStringLiteral("Площадь участка %s %s м2 меньше площади проекции людей %s м2 с участка %s.");
const QString sCheckPassageNarrow =
    QStringLiteral("Ширина перехода с участка %s в учаток %s %s м меньше ширины людей %s м с участка %s.");
// Cyrillic "М" in these three
const QString sCheckOpeningGroup1 = QStringLiteral(
    "Ширина проёма %s %s м для людей группы мобильности М%d с участка %s должна быть больше или равна 0.8 м в "
    "соответствии с СП 1.13130");
// For a doorway and any group other than 1; group 1 has its own text and the lower limit of 0.8 m.
const QString sCheckOpeningOtherGroups = QStringLiteral(
    "Ширина проёма %s %s м для людей группы мобильности М%d с участка %s должна быть больше или равна 0.9 м в "
    "соответствии с СП 59.13330.2016");
const QString sCheckPlotWidthNorm = QStringLiteral(
    "Ширина участка %s %s м для людей группы мобильности М%d с участка %s должна быть больше или равна 1 м в "
    "соответствии с СП 1.13130");
// a Latin "M" and two blanks
const QString sCheckFinalForGroup =
    QStringLiteral("Участок %s является конечным для людей группы мобильности M%d  с участка %s.");
const QString sCheckNobodyPasses = QStringLiteral("Через участок %s, ни при каких обстоятельствах не проходят люди.");

// Brings a 64-bit count back to the int of PassingCount. Only the upper end is clamped, which is
// enough because the counts added up here start at 0 and only grow.
int SaturatedInt(int64_t value) {
  return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(value);
}

// For non-negative factors. The division tests for overflow before multiplying, since signed
// overflow is undefined in C++; b is tested first so that a zero never divides.
int64_t SaturatedMul(int64_t a, int64_t b) {
  return b != 0 && a > std::numeric_limits<int64_t>::max() / b ? std::numeric_limits<int64_t>::max() : a * b;
}

// The catalogue as loaded (the calculation loads it before its checks); none before.
TkvMobilityGroupTable* LoadedGroups() {
  // Callers have to take a null result: the group checks are then skipped and do not fail.
  TkvMobilityGroupTable* groups = GetMobilityGroups(false);
  return groups && groups->IsActive() ? groups : nullptr;
}

// A null value gives an empty text, so a message can be built without testing its numbers first.
QString NumberText(const kvDouble& value) { return value.IsNull() ? QString() : FloatToText(value.Value()); }

// The remark on a plot narrower than the norms ask for the group; none for a wide one.
const QString* RegulatoryRemark(const T_kv_EteItPlot* plot, int group) {
  // The limits themselves pass: 0.8 m is enough for group 1 in a doorway, 0.9 m for other groups
  // there, 1 m on any other plot. A NaN width gives no remark, as every comparison with it is
  // false. The pointer returned is to a constant of this namespace, so it stays valid.
  const double width = plot->GetWidth().Value();
  if (plot->IsDoorway())
    return group == 1 ? (width < 0.8 ? &sCheckOpeningGroup1 : nullptr) : (width < 0.9 ? &sCheckOpeningOtherGroups : nullptr);
  return width < 1 ? &sCheckPlotWidthNorm : nullptr;
}

// The walk of one group of people from its start plot. Each plot the group reaches is
// entered once, in route order; a link into a plot already on the route is not followed.
// The routes reaching each plot are counted afterwards over the plots in route order.
class TGroupWalk {
public:
  // The person stands for the whole group of the given size: its group and sizes decide every
  // plot, and the size only multiplies the routes at the end. The locator is kept by reference and
  // must outlive the walk. A null error list makes a walk that only counts and leaves marks.
  TGroupWalk(T_kv_People* person, int size, T_kv_EteItPlot* start, TkvErrorList* errors,
             const TkvEteItLocator& locator)
      : FPerson(person), FSize(size), FStart(start), FErrors(errors), FLocator(locator),
        FGroup(person->GetMobilityGroupID().Value()) {}

  // Depth-first walk with its own stack, so a long chain of plots cannot exhaust the call stack.
  // The top frame takes one link per turn; when its links are used up the plot is closed and goes
  // into the post-order. Counting waits until the end, because only then are all routes into a
  // plot known.
  void Run() {
    Enter(FStart);
    while (!FStack.empty()) {
      TFrame& frame = FStack.back();
      const TPlotLinkList& links = frame.Plot->OutputLinks();
      if (frame.Next < links.size()) {
        Follow(frame, links[frame.Next++]);
        continue;
      }
      // All links of this plot have been tried. If it has links but the group could take none, the
      // plot is where this group's way ends, which is reported against the start plot. A plot
      // without output links is an ordinary end and gets no remark.
      T_kv_EteItPlot* plot = frame.Plot;
      if (FErrors && !links.empty() && !frame.Followed)
        FErrors->AddObjectRemark(
            FStart, QStringLiteral("Участок ") + FStart->GetName(),
            Format(sCheckFinalForGroup, {plot->GetName(), FGroup, FStart->GetName()}), FLocator.Plot);
      // Taking the plot off the route is what tells a junction from a loop: a later link into it
      // joins a finished branch and is counted, while a link into a plot still on the route is
      // dropped.
      FState[plot].OnRoute = false;
      FPostOrder.push_back(plot);
      FStack.pop_back();
    }
    CountRoutes();
  }

private:
  struct TFrame {
    T_kv_EteItPlot* Plot;
    // Index of the output link to try next, kept so that the plot resumes where it left off after
    // a branch is done.
    size_t Next;
    // Set once a link is open to the group, even if it then leads into a loop, so such a plot is
    // not reported as final.
    bool Followed;
  };
  // What one walk knows of a plot; having an entry at all means the plot has been entered.
  struct TState {
    bool OnRoute = false;
    bool Passed = false;
    // Number of different routes from the start to this plot; filled by CountRoutes only.
    int64_t Routes = 0;
    // The plots reached over followed links, one entry per link: two links to the same plot are
    // two routes.
    std::vector<T_kv_EteItPlot*> Onward;
  };

  // Called once per plot and walk, so each plot gives its messages once for the group. The remark
  // on the norms comes before CanPass and is therefore written for a refused plot too.
  void Enter(T_kv_EteItPlot* plot) {
    TState& state = FState[plot];
    if (FErrors)
      AddRegulatoryRemark(plot);
    QString message;
    int severity = CheckNoSave;
    if (!FPerson->CanPass(plot, message, severity)) {
      if (FErrors)
        FErrors->AddObjectMessage(severity, plot, message, FLocator.Plot, plot->GetCaption());
      plot->HasError = true;
      // A refused plot gets no frame, so nothing beyond it is reached through it. It still joins
      // the post-order, where CountRoutes skips it because Passed is false.
      FPostOrder.push_back(plot);
      return;
    }
    state.Passed = true;
    state.OnRoute = true;
    FStack.push_back({plot, 0, false});
  }

  void Follow(TFrame& frame, TkvPlotLink* link) {
    auto* own = dynamic_cast<T_kv_EteItPlotLink*>(link);
    // Links are checked when a walk first comes to them, before the test for both plots, so a link
    // with a missing end is checked too.
    if (own && own->CheckState == T_kv_EteItPlotLink::csUnchecked)
      T_kv_EteItPlotLink::CheckCoordinate(own, FErrors, FLocator);
    if (!link->HasBothPlots())
      return;
    // The mark goes to the plot the link leaves, not to the one it leads to. No message is written
    // here; if no other link is open, Run reports the plot as final for the group.
    if (!link->IsGroupAllowed(FGroup)) {
      frame.Plot->HasError = true;
      return;
    }
    frame.Followed = true;
    auto* next = dynamic_cast<T_kv_EteItPlot*>(link->GetToPlot());
    if (!next)
      return;
    const auto found = FState.find(next);
    if (found != FState.end() && found->second.OnRoute)
      return;  // a loop: the route ends here
    T_kv_EteItPlot* plot = frame.Plot;  // Enter may move the frame
    // The plot has an entry already, so this inserts nothing and the iterator found above stays
    // valid. The step is recorded for a plot entered earlier as well, since that is a further
    // route into it.
    FState[plot].Onward.push_back(next);
    if (found == FState.end())
      Enter(next);
  }

  void AddRegulatoryRemark(T_kv_EteItPlot* plot) {
    const double width = plot->GetWidth().Value();
    if (const QString* text = RegulatoryRemark(plot, FGroup))
      FErrors->AddObjectRemark(
          plot, plot->GetCaption(),
          Format(*text, {plot->GetName(), FloatToText(width), FGroup, FPerson->GetPlot()->GetName()}), FLocator.Plot);
  }

  // The post-order read backwards puts every plot after all plots leading to it, loops having been
  // cut, so a plot's routes are complete when they are passed on. Example: a start forks to A and
  // B, which both lead to C; A and B get 1 route, C gets 2, and a group of 3 people adds 3, 3 and
  // 6 to their counts.
  void CountRoutes() {
    FState[FStart].Routes = 1;
    for (auto at = FPostOrder.rbegin(); at != FPostOrder.rend(); ++at) {
      TState& state = FState[*at];
      if (!state.Passed)
        continue;
      for (T_kv_EteItPlot* next : state.Onward) {
        TState& onward = FState[next];
        onward.Routes = SaturatedAdd(onward.Routes, state.Routes);
      }
      // The start plot is left out because CheckRoutes has already counted the people standing on
      // it.
      if (*at != FStart)
        (*at)->PassingCount = SaturatedInt(int64_t((*at)->PassingCount) + SaturatedMul(state.Routes, FSize));
    }
  }

  T_kv_People* FPerson;
  int64_t FSize;
  T_kv_EteItPlot* FStart;
  TkvErrorList* FErrors;
  const TkvEteItLocator& FLocator;
  int FGroup;
  std::vector<TFrame> FStack;
  std::unordered_map<T_kv_EteItPlot*, TState> FState;
  std::vector<T_kv_EteItPlot*> FPostOrder;
};

// One walk of CheckRoutes: a group of people from its start plot.
struct TWalkOrder {
  T_kv_People* Person;
  int Size;
  T_kv_EteItPlot* Start;
};

// The walks that would write no message, counted together. Whether a group passes a plot
// depends on its group and sizes alone, so the groups alike share one pass over the
// plots they reach; a walk whose routes meet no loop, no unchecked link and no plot
// with a message adds to the counts what its own walk would: the routes to each plot
// times its people, summed over the network in one pass in route order. The others are
// walked one by one, in their order, for their messages.
class TQuietWalks {
public:
  // All the counting happens here, in the constructor: PassingCount has to be cleared before, and
  // afterwards only IsQuiet is of use. Walks start as not quiet, so one that is not proved quiet
  // is walked in full.
  TQuietWalks(const std::vector<TWalkOrder>& walks, TkvErrorList* errors, const TkvEteItLocator& locator,
              TkvLinkTable* links)
      : FErrors(errors), FLocator(locator), FLinks(links), FQuiet(walks.size(), false) {
    std::map<std::array<uint64_t, 4>, std::vector<size_t>> alike;
    for (size_t k = 0; k < walks.size(); ++k)
      alike[KeyOf(walks[k].Person)].push_back(k);
    for (const auto& [key, members] : alike)
      CountAlike(walks, members);
  }
  // The index is the walk's place in the list given to the constructor. A true answer means its
  // people are already counted, and walking it again would count them twice.
  bool IsQuiet(size_t walk) const { return FQuiet[walk]; }

private:
  struct TPlotState {
    // CanPass let the group through; otherwise no people are counted on the plot and none go on
    // from it.
    bool Passed = false;
    // A walk coming here would write a message, so it has to be made singly.
    bool Loud = false;
  };

  // Holds everything of the person that CanPass decides by; a new property read there has to be
  // added here as well. The start plot is left out, as it only appears in the message texts.
  // Comparing bit patterns gives the map a strict order even with NaN, at the price that 0.0 and
  // -0.0 make separate keys.
  static std::array<uint64_t, 4> KeyOf(T_kv_People* person) {
    auto bits = [](double value) {
      uint64_t result = 0;
      std::memcpy(&result, &value, sizeof result);
      return result;
    };
    return {uint64_t(uint32_t(person->GetMobilityGroupID().Value())), bits(person->GetA().Value()),
            bits(person->GetC().Value()), bits(person->GetPeopleProjection().Value())};
  }

  // Works in three passes: explore the plots reached from all starts together, spread the loud
  // mark back against the links, then push the people of the quiet walks forward. The first member
  // speaks for all, since their keys are equal.
  void CountAlike(const std::vector<TWalkOrder>& walks, const std::vector<size_t>& members) {
    T_kv_People* person = walks[members.front()].Person;
    const int group = person->GetMobilityGroupID().Value();
    std::vector<T_kv_EteItPlot*> starts;
    for (size_t k : members)
      starts.push_back(walks[k].Start);
    std::unordered_map<const T_kv_EteItPlot*, TPlotState> states;
    // The lambda is called once for each plot reached and must decide just as TGroupWalk's Enter
    // and Follow do. If the two drift apart, the bulk counts no longer match the single walks.
    const TStrongComponents<T_kv_EteItPlot> graph(
        starts, [&](T_kv_EteItPlot* plot, std::vector<T_kv_EteItPlot*>& onward) {
          TPlotState& state = states[plot];
          QString message;
          int severity = CheckNoSave;
          state.Passed = person->CanPass(plot, message, severity);
          // the marks a walk leaves without a message
          if (!state.Passed)
            plot->HasError = true;
          // Without an error list nothing can be written, so only loops are left to make a walk
          // loud.
          state.Loud = FErrors && (!state.Passed || RegulatoryRemark(plot, group));
          if (!state.Passed)
            return;
          bool followed = false;
          for (TkvPlotLink* link : plot->OutputLinks()) {
            auto* own = dynamic_cast<T_kv_EteItPlotLink*>(link);
            if (own && own->CheckState == T_kv_EteItPlotLink::csUnchecked) {
              // without a list the check leaves only its marks, the same whenever it runs
              if (FErrors)
                state.Loud = true;
              else
                T_kv_EteItPlotLink::CheckCoordinate(own, nullptr, FLocator, Upstream());
            }
            if (!link->HasBothPlots())
              continue;
            if (!link->IsGroupAllowed(group)) {
              plot->HasError = true;
              continue;
            }
            followed = true;
            // A target of another class becomes null here, which the graph passes over; the link
            // still counts as followed, as it does in a single walk.
            onward.push_back(dynamic_cast<T_kv_EteItPlot*>(link->GetToPlot()));
          }
          if (FErrors && !plot->OutputLinks().empty() && !followed)
            state.Loud = true;
        });
    // components come sinks first: whether a walk from a plot meets anything loud is
    // known for every onward plot before the plot itself
    std::vector<char> loud(graph.ComponentCount(), 0);
    // A component of more than one plot is a loop. How many routes it gives depends on where a
    // walk enters it, so it cannot share one sum over the network.
    for (int id = 0; id < graph.Count(); ++id) {
      const size_t component = graph.Component(id);
      if (states[graph.NodeOf(id)].Loud || graph.ComponentSize(component) > 1)
        loud[component] = 1;
    }
    std::vector<std::vector<int>> byComponent(graph.ComponentCount());
    for (int id = 0; id < graph.Count(); ++id)
      byComponent[graph.Component(id)].push_back(id);
    // Going up in component number means every successor outside the component has its final mark
    // already, so one pass is enough. Afterwards a start is loud exactly when something loud can
    // be reached from it.
    for (size_t component = 0; component < graph.ComponentCount(); ++component)
      for (int id : byComponent[component])
        graph.ForEachSuccessor(id, [&](int next) {
          // a link of a plot to itself is a loop too
          if (next >= 0 && (loud[graph.Component(next)] || next == id))
            loud[component] = 1;
        });
    // the people starting on each plot, then the routes of every quiet walk in route order
    std::vector<int64_t> routes(size_t(graph.Count()), 0);
    // Kept apart from the people who start on the plot: those are in PassingCount already, and
    // only the arriving ones are added to it.
    std::vector<int64_t> arriving(size_t(graph.Count()), 0);
    // Starts are weighted by their people instead of by 1, which lets all quiet walks share the
    // sums below. Two groups of 4 and 6 alike people on one plot enter as 10.
    for (size_t k : members) {
      const int id = graph.IdOf(walks[k].Start);
      if (loud[graph.Component(id)])
        continue;
      FQuiet[k] = true;
      routes[size_t(id)] = SaturatedAdd(routes[size_t(id)], walks[k].Size);
    }
    // Highest number first is route order, so all arrivals at a plot are in before it passes them
    // on. Loud components can be skipped, because nothing quiet lies upstream of them.
    for (size_t component = graph.ComponentCount(); component-- > 0;) {
      if (loud[component])
        continue;
      const int id = byComponent[component].front();  // a quiet component is one plot
      T_kv_EteItPlot* plot = graph.NodeOf(id);
      // Refused plots can be quiet only when there is no error list. What arrived there is
      // dropped, just as a single walk stops there.
      if (!states[plot].Passed)
        continue;
      if (arriving[size_t(id)] > 0)
        plot->PassingCount = SaturatedInt(SaturatedAdd(plot->PassingCount, arriving[size_t(id)]));
      // Each outgoing link gets the full number, not a share: 5 people starting before a fork put
      // 5 on both branches and 10 on the plot where these meet again. This equals routes times
      // people in CountRoutes.
      const int64_t leaving = SaturatedAdd(routes[size_t(id)], arriving[size_t(id)]);
      if (leaving > 0)
        graph.ForEachSuccessor(id, [&](int next) {
          if (next >= 0)
            arriving[size_t(next)] = SaturatedAdd(arriving[size_t(next)], leaving);
        });
    }
  }

  // Built at the first unchecked link and kept for the later ones, so a network whose links are
  // all checked does not pay for it. Null when there is no link table.
  const TUpstreamIndex* Upstream() {
    if (!FUpstream && FLinks)
      FUpstream = std::make_unique<TUpstreamIndex>(TUpstreamIndex::OfLinks(FLinks));
    return FUpstream.get();
  }

  TkvErrorList* FErrors;
  const TkvEteItLocator& FLocator;
  TkvLinkTable* FLinks;
  std::vector<bool> FQuiet;
  std::unique_ptr<TUpstreamIndex> FUpstream;
};

}  // namespace kv_eteitchecks_impl

// ---------------------------------------------------------------- plot

void T_kv_EteItPlot::Validate(TkvErrorList* errors, const TkvEteItLocator& locator) {
  using namespace kv_eteitchecks_impl;
  // Starts from a clean mark; what earlier checks set on this plot is lost here.
  HasError = false;
  const QString number = GetName();
  const QString caption = GetCaption();
  // Every entry made through this marks the plot, even one at the remark level. The list is used
  // without a test, so unlike CheckRoutes this method needs one.
  auto add = [&](int level, const QString& text) {
    errors->AddObjectMessage(level, this, text, locator.Plot, caption);
    HasError = true;
  };
  auto error = [&](const QString& text) { add(CheckNoSave, text); };

  // A size that is no number (read from a file, pasted or loaded) breaks the lower bound,
  // +inf the upper one: NaN passes every comparison.
  const double width = GetWidth().Value();
  if (width < 0.3 || std::isnan(width))
    error(Format(sCheckWidthBelow, {number, 0.3}));
  else if (width > 1000)
    error(Format(sCheckWidthAbove, {number, 1000.0}));
  // A doorway's length is not checked. Both bounds are allowed values: 0.3 and 1000 pass.
  if (!IsDoorway()) {
    const double length = GetLength().Value();
    if (length < 0.3 || std::isnan(length))
      error(Format(sCheckLengthBelow, {number, 0.3}));
    else if (length > 1000)
      error(Format(sCheckLengthAbove, {number, 1000.0}));
  }

  // Nothing is tested for a null group, without a loaded catalogue or when its lowest ID is
  // negative.
  if (!id_mobility_group.IsNull())
    if (TkvMobilityGroupTable* groups = LoadedGroups(); groups && groups->MinID() >= 0)
      if (id_mobility_group.Value() < groups->MinID() || id_mobility_group.Value() > groups->MaxID())
        error(sCheckGroupRange);

  // A null field is not set on this plot and is passed over; a value that is set must be above 0.
  // The start time further down may be 0.
  if (!a.IsNull() && (a.Value() <= 0 || kv_nonfinite(a.Value())))
    error(sCheckPersonWidth);
  if (!c.IsNull() && (c.Value() <= 0 || kv_nonfinite(c.Value())))
    error(sCheckPersonThickness);
  if (!people_projection.IsNull() && (people_projection.Value() <= 0 || kv_nonfinite(people_projection.Value())))
    error(sCheckPersonProjection);
  if (!t0.IsNull() && (t0.Value() < 0 || kv_nonfinite(t0.Value())))
    error(sCheckStartTime);

  const TPlotLinkList& inputs = InputLinks();
  const TPlotLinkList& outputs = OutputLinks();
  // A doorway takes at most one plot on each side, and the one after it may not be a doorway. That
  // last test is made only for a single output, since several are an error already.
  if (IsDoorway()) {
    if (inputs.size() > 1)
      error(Format(sCheckOpeningInputs, {number}));
    if (outputs.size() > 1)
      error(Format(sCheckOpeningOutputs, {number}));
    else if (outputs.size() == 1)
      if (T_kv_Plot* to = outputs.front()->GetToPlot(); to && to->IsDoorway())
        error(Format(sCheckOpeningIntoOpening, {number, to->GetName()}));
  }

  const bool lonely = inputs.empty() && outputs.empty();
  // Nobody can arrive at a plot without inputs, so it needs people of its own. A start plot
  // without them blocks the start but can be saved.
  if (inputs.empty()) {
    if (!lonely) {
      if (!HasPeople())
        add(CheckNoStart, Format(sCheckStartWithoutPeople, {number}));
    } else {
      // This remark goes straight to the list and does not mark the plot; a lonely plot with
      // people that is no doorway stays unmarked by it.
      errors->AddObjectRemark(this, caption, Format(sCheckLonely, {number}), locator.Plot);
      if (IsDoorway())
        error(Format(sCheckLonelyOpening, {number}));
      else if (!HasPeople())
        add(CheckNoStart, Format(sCheckLonelyWithoutPeople, {number}));
    }
  }

  // A height of 0 is accepted, but it has to be given; the length of the projection must be above
  // 0.
  if (IsSloped() && UsesSlopedDimensions()) {
    const bool stairs = GetPlotType() == PTP_LADDER_DOWN || GetPlotType() == PTP_LADDER_UP;
    const kvDouble& height = GetLadderHeight();
    if (height.IsNull() || height.Value() < 0 || kv_nonfinite(height.Value()))
      error(Format(stairs ? sCheckStairsHeight : sCheckRampHeight, {number}));
    if (GetLadderLength().Value() <= 0 || kv_nonfinite(GetLadderLength().Value()))
      error(Format(stairs ? sCheckStairsLength : sCheckRampLength, {number}));
  }

  if (!lonely && outputs.empty() && !IsDoorway())
    add(CheckRemark, Format(sCheckFinalWithoutDoor, {number}));

  T_kv_PeopleTable* people = GetPeople();
  if (people->GetCount() == 0)
    return;
  if (people->GetTotalProjection() > GetArea())
    add(CheckNoStart, Format(sCheckProjectionsOverArea, {number}));
  // The person check writes to the list without touching the plot, so the growth of the list is
  // what tells that the plot needs its mark.
  const int before = errors->Count();
  // People set by hand may differ and are checked one by one. Otherwise the first stands for all,
  // in group mode, so that one fault is not repeated for everyone on the plot.
  if (set_peoples_manually)
    for (int i = 0; i < people->GetCount(); ++i)
      people->GetPeople(i)->Validate(errors, locator, false);
  else
    people->GetPeople(0)->Validate(errors, locator, true);
  if (errors->Count() > before)
    HasError = true;
}

// ---------------------------------------------------------------- person

bool T_kv_People::IsEquivalent(const T_kv_People* other) const {
  // Decides which of the people set by hand CheckRoutes walks as one group. The comparison is
  // exact, without a tolerance.
  return GetMobilityGroupID().Value() == other->GetMobilityGroupID().Value() && GetA().Value() == other->GetA().Value() &&
         GetC().Value() == other->GetC().Value();
}

void T_kv_People::Validate(TkvErrorList* errors, const TkvEteItLocator& locator, bool groupMode) {
  using namespace kv_eteitchecks_impl;
  T_kv_EteItPlot* plot = GetPlot();
  const QString number = plot->GetName();
  const QString section = groupMode ? QStringLiteral("Люди с участка ") + number
                                    : QStringLiteral("Участок ") + number + QStringLiteral(" человек ") + Name();
  // The pointer loses its type here, so the go-to handler has to be chosen by the same condition:
  // the plot with the plot handler, the person with the person handler.
  void* owner = groupMode ? static_cast<void*>(plot) : static_cast<void*>(this);
  const TkvErrorGoToEvent& goTo = groupMode ? locator.Plot : locator.Person;
  auto error = [&](const QString& text) { errors->AddObjectMessage(CheckNoSave, owner, text, goTo, section); };

  if (!id_mobility_group.IsNull()) {
    TkvMobilityGroupTable* groups = LoadedGroups();
    if (groups && !groups->IsValidID(id_mobility_group.Value()))
      errors->AddObjectMessage(CheckNoSave, this, sCheckGroupRange, locator.Person, section);
  }
  const kvDouble width = GetA();
  const kvDouble thickness = GetC();
  const kvDouble projection = GetPeopleProjection();
  if (!a.IsNull() && (width.Value() <= 0 || kv_nonfinite(width.Value())))
    error(sCheckPersonWidth);
  if (!c.IsNull() && (thickness.Value() <= 0 || kv_nonfinite(thickness.Value())))
    error(sCheckPersonThickness);
  if (!people_projection.IsNull() && (projection.Value() <= 0 || kv_nonfinite(projection.Value())))
    error(sCheckPersonProjection);
  // Example: 0.5 m by 0.25 m gives 0.125 m2, so a projection of 0.15 is reported and one of 0.125
  // is not. It blocks the start only, while a value out of its range above blocks the save.
  if (projection.Value() > width.Value() * thickness.Value())
    errors->AddObjectMessage(CheckNoStart, owner,
                             Format(sCheckPersonProjectionOverSize, {NumberText(projection), number, NumberText(width),
                                                                NumberText(thickness)}),
                             goTo, section);
}

// Stops at the first reason for a refusal: the plot type, then the sizes, then the passages out of
// the plot. The message is written only with a false result, the severity is set either way. It
// changes nothing on the plot; marking it is left to the caller.
bool T_kv_People::CanPass(T_kv_EteItPlot* plot, QString& message, int& severity) {
  using namespace kv_eteitchecks_impl;
  T_kv_EteItPlot* start = GetPlot();
  const QString startNumber = start ? start->GetName() : QString();
  const int group = GetMobilityGroupID().Value();
  severity = CheckNoSave;
  // Without a loaded catalogue, or with a group it does not hold, the type of the plot is not
  // tested and the sizes alone decide.
  if (TkvMobilityGroupTable* groups = LoadedGroups())
    if (TkvMobilityGroup* row = groups->FindByID(group); row && !TkvMobilityGroup::CanUsePlotType(plot->GetPlotType(), row)) {
      message = Format(sCheckGroupForbidden, {row->GetName(), startNumber, plot->GetName(), plot->GetTypeName()});
      severity = CheckNoStart;
      return false;
    }
  const double w = plot->GetWidth().Value();
  const double l = plot->GetLength().Value();
  const kvDouble width = GetA();
  const kvDouble thickness = GetC();
  const double a = width.Value();
  const double c = thickness.Value();
  const QString number = plot->GetName();
  // One side that fits is enough in a doorway: a person 0.5 m wide and 0.3 m thick passes 0.4 m.
  // When neither fits, the message names the smaller side, the one that came closest.
  if (plot->IsDoorway()) {
    if (a <= w || c <= w)
      return true;
    severity = CheckNoStart;
    message = c < a ? Format(sCheckNarrowerThanThickness, {number, FloatToText(w), NumberText(thickness), startNumber})
                    : Format(sCheckNarrowerThanWidth, {number, FloatToText(w), NumberText(width), startNumber});
    return false;
  }
  // Here the person is not turned: the width must fit across the plot and the thickness along it,
  // so 0.5 m by 0.3 m is refused on a plot 0.4 m wide. If both fail, the width is reported.
  if (a > w || c > l) {
    severity = CheckNoStart;
    message = a > w ? Format(sCheckNarrowerThanWidth, {number, FloatToText(w), NumberText(width), startNumber})
                    : Format(sCheckShorterThanThickness, {number, FloatToText(l), NumberText(thickness), startNumber});
    return false;
  }
  const kvDouble projection = GetPeopleProjection();
  // This refusal keeps the severity set at the top, CheckNoSave.
  if (projection.Value() > w * l) {
    message = Format(sCheckAreaBelowProjection, {number, FloatToText(w * l), NumberText(projection), startNumber});
    return false;
  }
  // One passage that is too narrow refuses the whole plot, even if another output is wide enough.
  // Links closed to the group do not count, and a doorway is judged by its own width when the walk
  // enters it.
  for (TkvPlotLink* link : plot->OutputLinks()) {
    T_kv_Plot* to = link->GetToPlot();
    auto* own = dynamic_cast<T_kv_EteItPlotLink*>(link);
    if (!own || !own->GetOutWidth() || (to && to->IsDoorway()) || !link->IsGroupAllowed(group) ||
        !own->GetOutWidth()->IsValid())
      continue;
    const kvDouble passage = own->GetOutWidth()->GetWidth();
    // A passage without a width sets no limit.
    if (passage.IsNull() || a <= passage.Value())
      continue;
    severity = CheckNoStart;
    message = Format(sCheckPassageNarrow, {number, to ? to->GetName() : QString(), NumberText(passage), NumberText(width),
                                      startNumber});
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- table

void T_kv_EteItPlotTable::CheckDuplicateNumbers(TkvErrorList* errors, const TkvEteItLocator& locator) {
  using namespace kv_eteitchecks_impl;
  // Numbers are compared in upper case, so "a1" and "A1" are duplicates. The lists are filled in
  // table order, which the second pass relies on.
  QHash<QString, std::vector<T_kv_EteItPlot*>> byNumber;
  for (int i = 0; i < GetCount(); ++i) {
    T_kv_EteItPlot* plot = GetEteItPlot(i);
    byNumber[plot->GetName().toUpper()].push_back(plot);
  }
  auto report = [&](T_kv_EteItPlot* plot) {
    plot->HasError = true;
    errors->AddObjectError(plot, QStringLiteral("Участок ") + plot->GetName(),
                           Format(sCheckDuplicateNumber, {plot->GetName()}), locator.Plot);
  };
  // every pair i < j in table order, both plots of it
  QHash<QString, size_t> seen;
  for (int i = 0; i < GetCount(); ++i) {
    T_kv_EteItPlot* plot = GetEteItPlot(i);
    const QString key = plot->GetName().toUpper();
    const std::vector<T_kv_EteItPlot*>& same = byNumber[key];
    // The plot's own place among those with the same number. Pairing it with later ones only
    // reports each pair once: three equal plots give the pairs 0-1, 0-2 and 1-2, six entries in
    // all.
    const size_t at = seen[key]++;
    for (size_t j = at + 1; j < same.size(); ++j) {
      report(plot);
      report(same[j]);
    }
    if (same.size() > 1)
      plot->RefreshGraphic();
  }
}

void T_kv_EteItPlotTable::CheckRoutes(TkvErrorList* errors, const TkvEteItLocator& locator) {
  using namespace kv_eteitchecks_impl;
  // Everything below only adds to the counts, so they have to be cleared first for a repeated call
  // to give the same result.
  for (int i = 0; i < GetCount(); ++i)
    GetEteItPlot(i)->PassingCount = 0;
  std::vector<TWalkOrder> walks;
  for (int i = 0; i < GetCount(); ++i) {
    T_kv_EteItPlot* plot = GetEteItPlot(i);
    T_kv_PeopleTable* people = plot->GetPeople();
    const int count = people->GetCount();
    if (count == 0)
      continue;
    // People count as passing the plot they stand on. The walks leave out their start plot for
    // this reason.
    plot->PassingCount = SaturatedInt(int64_t(plot->PassingCount) + count);
    // each group: its first person and its size, in the order of the first persons
    std::vector<std::pair<T_kv_People*, int>> groups;
    // People set by hand are sorted into groups of equals by a linear search; people made by the
    // program count as one group with the first as its sample.
    if (plot->set_peoples_manually) {
      for (int k = 0; k < count; ++k) {
        T_kv_People* person = people->GetPeople(k);
        auto group = groups.begin();
        while (group != groups.end() && !group->first->IsEquivalent(person))
          ++group;
        if (group == groups.end())
          groups.emplace_back(person, 1);
        else
          ++group->second;
      }
    } else {
      groups.emplace_back(people->GetPeople(0), count);
    }
    for (const auto& [person, size] : groups)
      walks.push_back({person, size, plot});
  }
  // The bulk count comes first, and the remaining walks then run in list order, so their messages
  // follow the order of the plots in the table. Since both only add, the sums do not depend on
  // which goes first.
  const TQuietWalks quiet(walks, errors, locator, LinkTable);
  for (size_t k = 0; k < walks.size(); ++k)
    if (!quiet.IsQuiet(k))
      TGroupWalk(walks[k].Person, walks[k].Size, walks[k].Start, errors, locator).Run();
  // Only now are the counts final, so both the remark on plots nobody passes and the redrawing
  // wait until here.
  for (int i = 0; i < GetCount(); ++i) {
    T_kv_EteItPlot* plot = GetEteItPlot(i);
    if (errors && plot->PassingCount == 0)
      errors->AddObjectRemark(plot, plot->GetCaption(), Format(sCheckNobodyPasses, {plot->GetName()}), locator.Plot);
    plot->RefreshGraphic();
  }
}

// With no list there are no messages, but the counts are made anew, HasError may be set on plots
// and unchecked links are still checked.
void T_kv_EteItPlotTable::CountPassingPeople() { CheckRoutes(nullptr, TkvEteItLocator()); }
