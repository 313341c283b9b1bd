/*
 * Keeps one evacuation calculation: plots joined by links, the people on the plots, the drawing
 * and the rescue items, with loading, checking, caching and clearing around them. A load opens
 * updates on the plot and link tables and FinishLoading closes them, whether the load succeeded or
 * not. The cache holds a main entry plus separate parts for plots, links and people, read back in
 * that order because each part needs the one before. After a cache read, RebuildResults turns
 * stored plot numbers into pointers and fills the shared People list, which points at rows of the
 * plots' tables. The functions at the end walk the links to measure route depth, count routes and
 * find loops.
 */
#include "models/evacuation/eteit/kv_eteitmodel.h"

#include <QBuffer>
#include <QHash>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "calc/kv_cat_mobilitygroups.h"
#include "calc/kv_calccache.h"
#include "calc/kv_calcsnapshot.h"
#include "core/kv_application.h"
#include "core/kv_cache.h"
#include "core/kv_cacheentrystream.h"
#include "core/kv_filetypetitles.h"
#include "core/kv_streamio.h"
#include "graphics/engine/kv_gupdate.h"
#include "models/common/kv_modelcheck.h"
#include "models/evacuation/eteit/kv_eteit_filename.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmarkers.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "platform/sysutils.h"

namespace {
const QString sPeopleInOpening = QStringLiteral("На участке '%s' типа \"проём\" не должно быть людей.");
}  // namespace

// SavePart and LoadPart append these names to the model's ID to form the cache entry names, so
// after a change here parts already cached under the old names are no longer found.
const QString TkvEteItModel::PlotsPart = QStringLiteral("plots");
const QString TkvEteItModel::LinksPart = QStringLiteral("links");
const QString TkvEteItModel::PeoplePart = QStringLiteral("peoples");

// The tables and the map refer to one another through plain pointers, so the objects are created
// first and then wired together. The destructor has to take the same ties apart in a fitting
// order.
TkvEteItModel::TkvEteItModel(QObject* owner) : TkvCalculation(owner) {
  SetCacheVersion(CacheDataVersion);
  model_version_data = 1;
  FullSaveNeeded = false;
  SaveFailed = false;
  HasDrawing = true;
  Plots = new T_kv_EteItPlotTable(this);
  Plots->AfterConstruction();
  Plots->FloorBased = true;
  Links = new T_kv_EteItLinkTable(this);  // memory-only, keeps deleted rows
  Links->AfterConstruction();
  People.clear();
  Map = KvNewGraphic<T_kv_EteIt_Map>();
  Map->SetCalculation(this);
  Map->SetPlotTable(Plots);
  Plots->PlotsMap = Map;
  Plots->LinkTable = Links;
  Links->PlotTable = Plots;
  Rescue = new TkvEtsModel(this);
  Rescue->SetSchemeName(QStringLiteral("sh_computing_ete_it"));
  Defaults.id_typical_pp = QStringLiteral("669525fb-69fa-4c98-a1b6-4f8f9ada6608");
  id_mobility_group = Defaults.id_mobility_group;
  count_step = Defaults.count_step;
  max_calc_time = Defaults.max_calc_time;
  people_projection = Defaults.people_projection;
  t0 = Defaults.t0;
  a = Defaults.a;
  c = Defaults.c;
  HasCongestion = false;
  SetRanges();
  CreateSnapshotTable();
}

TkvEteItModel::~TkvEteItModel() {
  // Set before anything else is torn down, so that a selection change set off by the deletions
  // below no longer reaches listeners through NotifySelection.
  FDestroyingModel = true;
  SetControl(nullptr);
  // People only points at persons in the plots' tables, so it is emptied before those tables are
  // deleted.
  People.clear();
  // The rows go before the drawing their graphics live in.
  Plots->PlotsMap = nullptr;
  delete Links;
  Links = nullptr;
  delete Plots;
  Plots = nullptr;
  TkvGraphicObject::Free(Map);
  Map = nullptr;
}

// The flags decide whether a bound itself is accepted: max_calc_time refuses 0 but accepts 60,
// people_projection accepts both 0.022 and 1.58, and a and c must be greater than 0.01.
void TkvEteItModel::SetRanges() {
  count_step.GetLimits(true)->SetLower(0.0001);
  count_step.GetLimits(true)->LowerInclusive = true;
  people_projection.GetLimits(true)->SetRange(0.022, true, 1.58, true);
  t0.GetLimits(true)->SetLower(0);
  t0.GetLimits(true)->LowerInclusive = true;
  max_calc_time.GetLimits(true)->SetRange(0, false, 60, true);
  a.GetLimits(true)->SetLower(0.01);
  a.GetLimits(true)->LowerInclusive = false;
  c.GetLimits(true)->SetLower(0.01);
  c.GetLimits(true)->LowerInclusive = false;
}

// Covers the numeric parameters only. The mobility group and the texts are left as they are;
// SetDefaults resets those itself.
void TkvEteItModel::ApplyDefaults() {
  count_step = Defaults.count_step;
  max_calc_time = Defaults.max_calc_time;
  people_projection = Defaults.people_projection;
  t0 = Defaults.t0;
  a = Defaults.a;
  c = Defaults.c;
}

// ---- framework operations ----------------------------------------------------------------

void TkvEteItModel::GetFileType(TkvCalcTypeInfo& info) {
  info.Code = KindCode;
  info.Key = kvsFileTypeEteIt;
  info.Name = GetFileTypeTitle(KindCode);
  info.Extension = QStringLiteral(".kreteit");
}

void TkvEteItModel::EndLoad(bool success) {
  SetProgressText(QStringLiteral("Обрабатываем загруженные данные"));
  FinishLoading(success);
  // Binding looks floors up in Map, so it has to wait until FinishLoading has attached the loaded
  // ones.
  if (success)
    LinkRescueGraphics();
}

void TkvEteItModel::EndReadFile(TkvCalcFile* /*file*/, bool success) { FinishLoading(success); }

void TkvEteItModel::BeginLoad() {
  // Asks first for the catalogue as it stands and requests loading only if it is absent or
  // inactive.
  TkvMobilityGroupTable* groups = GetMobilityGroups(false);
  if (!groups || !groups->IsActive())
    GetMobilityGroups(true);
  // Each BeginUpdate here is matched by the EndUpdate in FinishLoading, so a load that is begun
  // must also be ended, even after a failure.
  Plots->BeginUpdate();
  Links->BeginUpdate();
}

void TkvEteItModel::BeginReadFile(TkvCalcFile* /*file*/) {
  Plots->BeginUpdate();
  Links->BeginUpdate();
}

void TkvEteItModel::ClearData() {
  // The pointer list goes first and the links go before the plots they join, so nothing is left
  // pointing at removed rows.
  People.clear();
  Links->Clear();
  Plots->Clear();
  Rescue->Clear();
  if (TkvCalcDataSnapShotTable* versions = Snapshots())
    versions->Close();
  DiedPeople.reset();
  Map->Clear();
}

void TkvEteItModel::SetDefaults() {
  id_mobility_group = Defaults.id_mobility_group;
  id_typical_pp.clear();
  acad_data.clear();
  ApplyDefaults();
  HasCongestion = false;
  // A floor is added only to a map that has none, so calling this again does not pile up floors.
  if (Map->GetFloorCount() == 0)
    Map->AddLayer(QStringLiteral("Этаж1"), QStringLiteral("Этаж 1"), false, true);
}

void TkvEteItModel::FinishLoading(bool ok) {
  if (ok) {
    // Without results, the cache holds persons only for plots whose people were set by hand (see
    // CachesPeopleOf). The other plots get theirs made anew here; with results this must not
    // happen, since the outcomes belong to the loaded persons.
    if (!HasResults())
      for (int i = 0; i < Plots->GetCount(); ++i) {
        T_kv_EteItPlot* plot = Plots->GetEteItPlot(i);
        if (!plot->set_peoples_manually)
          plot->ResetPeople();
      }
    Map->LoadSettingsFromCache();
    Map->AttachLoadedFloors();
  } else {
    // A failed load leaves empty tables rather than a half-read network; People is again emptied
    // before the rows it points at.
    People.clear();
    Links->Clear();
    Plots->Clear();
    Rescue->Clear();
  }
  Plots->EndUpdate();
  Links->EndUpdate();
}

void TkvEteItModel::PrepareData() {
  TkvCalculation::PrepareData();
  FullSaveNeeded = true;
  SaveFailed = false;
  Plots->ClearIDs(true);
  Links->ClearIDs(true);
  // Must come before RenewLayerIds below, which reads the floors' identifiers through the callback
  // and would otherwise pass on the old ones.
  Map->ResetIDs();
  // the rescue items name the floor their graphic is drawn on
  Rescue->RenewLayerIds(
      [](QObject*, int, TkvGraphicObject*& parent, const QString&, const QString& currentLayerID) -> QString {
        // Climbs from the graphic's parent to the first floor around it. A graphic under no floor
        // keeps the layer ID it had.
        for (TkvGraphicObject* object = parent; object; object = object->GetParent())
          if (auto* floor = dynamic_cast<T_kv_PlotsLayer*>(object))
            return floor->GetIdentifier();
        return currentLayerID;
      },
      this);
  for (int i = 0; i < Plots->GetCount(); ++i) {
    T_kv_EteItPlot* plot = Plots->GetEteItPlot(i);
    // Fills in persons where only a number is known: a plot with a count of 5 and an empty table
    // is reset, while one with persons already, a count of 0 or people set by hand is left alone.
    if (!plot->set_peoples_manually && plot->people_count.Value() > 0 && plot->GetPeople()->GetCount() == 0)
      plot->ResetPeople();
  }
}

void TkvEteItModel::Validate(TkvErrorList* errors, const TkvEteItLocator& locator) {
  GetMobilityGroups(true);  // the checks read the catalogue as loaded
  // A parameter that is no number (from a file or the server) would be saved and computed
  // with; the edits refuse such a text, so it is named by its edit's caption. Without the
  // free-step right the step is neither editable nor sent (the fixed one is).
  const auto number = [](const kvDouble& value) { return value.IsNull() ? 0.0 : value.Value(); };
  // Without the free-step right 0.0 stands in for the step, so a bad value in a field the user
  // cannot edit raises no error. Null parameters also enter the check as 0.
  const double step = kv_model_calc_flags().free_step ? number(count_step) : 0.0;
  for (const QString& text : kv_number_faults({
           {number(a), "Максимальная ширина a, м"},
           {number(c), "Максимальная толщина c, м"},
           {number(people_projection), "Площадь горизонтальной проекции людей, м²"},
           {step, "Шаг расчёта, мин"},
           {number(max_calc_time), "Максимальное время эвакуации, мин"},
           {number(t0), "Время начала эвакуации, мин"},
       }))
    errors->AddSectionError(QStringLiteral("Параметры расчёта"), text, nullptr, kv_eteit::CheckNoSave);
  Plots->CheckDuplicateNumbers(errors, locator);
  for (int i = 0; i < Plots->GetCount(); ++i) {
    T_kv_EteItPlot* plot = Plots->GetEteItPlot(i);
    plot->Validate(errors, locator);
    // a person left in an opening's table counts even when the count says none
    if (!plot->IsDoorway() || (plot->people_count.Value() <= 0 && plot->GetPeople()->GetCount() == 0))
      continue;
    const QString name = plot->GetName();
    errors->AddObjectError(plot, QStringLiteral("Участок ") + name, Format(sPeopleInOpening, {name}), locator.Plot);
    plot->HasError = true;
    plot->RefreshGraphic();
  }
  Links->CheckAll(errors, locator);
  Plots->CheckRoutes(errors, locator);
}

void TkvEteItModel::MarkAllNew() {
  for (int i = 0; i < Plots->GetCount(); ++i) {
    T_kv_EteItPlot* plot = Plots->GetEteItPlot(i);
    plot->SetState(TkvDBItem::isNew, true);
    // Persons are marked here only for plots whose people were set by hand.
    if (plot->set_peoples_manually)
      plot->GetPeople()->MarkAllNew();
  }
  Links->MarkAllNew();
  Map->GetMarkers()->MarkAllNew();
  // the clear before a full save removes the pictures too
  Map->GetImages()->MarkAllNew();
}

void TkvEteItModel::LinkRescueGraphics() {
  KvInUpdate(*Map, [this] {
    // The callback captures nothing and gets the model back through host, the `this` passed as the
    // last argument. Floors are matched by layer ID alone, the number being passed as null.
    Rescue->BindLayers(
        [](QObject* host, int, const QString& layerID) -> TkvGraphicObject* {
          return static_cast<TkvEteItModel*>(host)->Map->FindFloor(kvInt(), layerID);
        },
        this);
  });
}

// ---- people parameters -----------------------------------------------------------------

TkvMobilityGroup* TkvEteItModel::GetMobilityGroup() {
  TkvMobilityGroupTable* groups = GetMobilityGroups(true);
  if (!groups)
    return nullptr;
  // This getter may change the model: a null ID, or one the catalogue does not know, is replaced
  // by the default group's ID and stays replaced. Without a default group the ID is kept as it is.
  if (groups->DefaultGroup() && (id_mobility_group.IsNull() || !groups->IsValidID(id_mobility_group.Value())))
    id_mobility_group = groups->DefaultGroup()->GroupID;
  return id_mobility_group.IsNull() ? nullptr : groups->FindByID(id_mobility_group.Value());
}

void TkvEteItModel::SetMobilityGroup(const kvInt& group) {
  // An unchanged group ends here and spares the pass over all plots, which drops the group data
  // their people tables hold.
  if (id_mobility_group == group)
    return;
  id_mobility_group = group;
  for (int i = 0; i < Plots->GetCount(); ++i)
    Plots->GetEteItPlot(i)->GetPeople()->InvalidateGroups();
}

// Returns the number of plots gone through, not the number of people.
int TkvEteItModel::UpdatePeopleCounts() {
  for (int i = 0; i < Plots->GetCount(); ++i)
    Plots->GetEteItPlot(i)->SyncPeopleCount(true, true);
  return Plots->GetCount();
}

void TkvEteItModel::NotifySelection() {
  if (!FDestroyingModel)
    Notify(cnPlotChanged, nullptr);
}

// ---- local cache -----------------------------------------------------------------------

bool TkvEteItModel::CachesPeopleOf(T_kv_EteItPlot* plot) const {
  // Decides both which people tables are written and which are read. The part carries no plot
  // number ahead of each table, so the answer for a plot must be the same both times, or the
  // tables would be read into the wrong plots.
  return HasResults() || plot->set_peoples_manually;
}

void TkvEteItModel::SaveCacheData(QIODevice* stream) {
  TkvStreamIO io(stream);
  // The order and types of these fields are the format of the entry; LoadCacheData reads them in
  // the same sequence, so any change has to be made in both.
  io.WriteInt32(model_version_data);
  io.WriteText(id_typical_pp);
  io.WriteText(acad_data);
  io.WriteText(report_format);
  io.WriteText(after_calc_mode);
  for (const kvDouble* value : {&max_calc_time, &count_step, &t0, &a, &c, &people_projection})
    io.WriteKvDouble(*value);
  io.WriteKvInt(id_mobility_group);
  io.WriteKvInt(calc_time_second);
  kvInt evacTime;
  evacTime = evac_time_second;
  // The null mark is dropped, so a time that was null comes back from the cache as a number.
  evacTime.SetNull(false);
  io.WriteKvInt(evacTime);
  io.WriteBool(HasCongestion);
  io.WriteText(plots_od);
  io.WriteText(links_od);
  io.WriteText(people_od);

  // Each stamp written above is repeated at the head of its part, and LoadPart asks for a part by
  // name and stamp together.
  SavePart(PlotsPart, plots_od, [this](QIODevice* part) { Plots->SaveToStream(part); });
  SavePart(LinksPart, links_od, [this](QIODevice* part) { Links->SaveToStream(part); });
  SavePart(PeoplePart, people_od, [this](QIODevice* part) {
    for (int i = 0; i < Plots->GetCount(); ++i) {
      T_kv_EteItPlot* plot = Plots->GetEteItPlot(i);
      if (CachesPeopleOf(plot))
        plot->GetPeople()->SaveToStream(part);
    }
  });
}

void TkvEteItModel::SavePart(const QString& name, const QString& stamp,
                             const std::function<void(QIODevice*)>& write) {
  T_kv_Cache* cache = GetCache();
  std::unique_ptr<QIODevice> entry;
  // Without a cache, a model ID or an entry stream the part is silently left out; the caller is
  // not told.
  if (!cache || ID().isEmpty() || !cache->CreateEntryStream(ID() + name, QString(), entry))
    return;
  // laid out as SaveCacheEntry lays an entry out, but written straight into the file: the
  // parts run to hundreds of megabytes, and each copy of them in memory costs as much
  try {
    TkvStreamIO io(entry.get());
    io.WriteSignature(TkvCalcCacheForm::Magic, CacheVersion());
    io.WriteText(stamp);
    write(entry.get());
  } catch (...) {
    // A part that broke off midway is discarded instead of being closed as a finished entry, and
    // the exception goes on to the caller.
    if (auto* file = dynamic_cast<TkvCacheEntryStream*>(entry.get()))
      file->Discard();
    throw;
  }
  entry->close();
}

bool TkvEteItModel::LoadPart(const QString& name, const QString& stamp,
                             const std::function<void(QIODevice*)>& read) {
  // A missing part and a read that throws both give false. Rows read before the throw are not
  // taken out here.
  std::unique_ptr<QIODevice> part = LoadCacheEntry(name, stamp);
  if (!part)
    return false;
  // Read straight from the bytes in memory: a buffered device copies every few kilobytes
  // into a block of its own, which the many small rows made meanwhile make slow to find.
  if (auto* memory = qobject_cast<QBuffer*>(part.get())) {
    // QBuffer starts at 0 when reopened, so the position LoadCacheEntry left is carried over;
    // otherwise the read could start at the wrong byte.
    const qint64 at = memory->pos();
    memory->close();
    memory->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    memory->seek(at);
  }
  try {
    read(part.get());
  } catch (...) {
    return false;
  }
  return true;
}

bool TkvEteItModel::LoadCacheData(QIODevice* stream) {
  TkvStreamIO io(stream);
  model_version_data = io.ReadInt32();
  id_typical_pp = io.ReadText();
  acad_data = io.ReadText();
  report_format = io.ReadText();
  after_calc_mode = io.ReadText();
  for (kvDouble* value : {&max_calc_time, &count_step, &t0, &a, &c, &people_projection})
    *value = io.ReadKvDouble();
  id_mobility_group = io.ReadKvInt();
  calc_time_second = io.ReadKvInt();
  // stored as 32 bits, never null
  evac_time_second = kvInt64(int64_t(io.ReadKvInt().Value()));
  HasCongestion = io.ReadBool();
  plots_od = io.ReadText();
  links_od = io.ReadText();
  people_od = io.ReadText();
  // Version 0 means a calculation without a drawing; the 1 set by the constructor means one with
  // it.
  HasDrawing = model_version_data > 0;
  Plots->FloorBased = HasDrawing;

  People.clear();
  if (UseCache() && !LoadPart(PlotsPart, plots_od, [this](QIODevice* part) {
        // the individual persons come with the "peoples" part
        Plots->PeopleFollow = true;
        // PeopleFollow applies to this read alone, so it is lowered on both ways out, including
        // the one by exception.
        try {
          kv_eteit::LoadItemStream(Plots, part, T_kv_EteItPlot::MinStreamBytes);
        } catch (...) {
          Plots->PeopleFollow = false;
          throw;
        }
        Plots->PeopleFollow = false;
      }))
    return false;
  if (!LoadPart(LinksPart, links_od, [this](QIODevice* part) {
        kv_eteit::LoadItemStream(Links, part, T_kv_EteItPlotLink::MinStreamBytes);
        // Links find their plots among the rows just loaded, which is why this part comes after
        // the plots.
        Links->AttachPlots();
      }))
    return false;
  if (!LoadPart(PeoplePart, people_od, [this](QIODevice* part) {
        for (int i = 0; i < Plots->GetCount(); ++i) {
          T_kv_EteItPlot* plot = Plots->GetEteItPlot(i);
          // The test uses set_peoples_manually of the loaded plots, so the people cannot be read
          // before the plots part.
          if (CachesPeopleOf(plot))
            plot->GetPeople()->LoadItems(part);
        }
      }))
    return false;
  RebuildResults();
  return true;
}

void TkvEteItModel::RebuildResults() {
  // Starts from empty lists, so it can be run again without doubling entries. Stored numbers
  // become plot pointers, each person gets a route, and each result is listed with its plot.
  People.clear();
  // the first plot of a number, as the table's own look-up answers
  QHash<int, T_kv_EteItPlot*> byNumber;
  for (int i = 0; i < Plots->GetCount(); ++i) {
    T_kv_EteItPlot* plot = Plots->GetEteItPlot(i);
    if (!plot->IndexNo.IsNull() && !byNumber.contains(plot->IndexNo.Value()))
      byNumber.insert(plot->IndexNo.Value(), plot);
    if (T_kv_PeopleResultList* results = plot->FindResults())
      results->clear();
  }
  auto find = [&byNumber](bool isNull, int64_t number) -> T_kv_EteItPlot* {
    // Numbers outside int are refused before the cast, which could otherwise wrap: 4294967299
    // would turn into 3 and match plot 3.
    if (isNull || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
      return nullptr;
    return byNumber.value(int(number), nullptr);
  };
  for (int i = 0; i < Plots->GetCount(); ++i) {
    T_kv_PeopleTable* people = Plots->GetEteItPlot(i)->GetPeople();
    for (int k = 0; k < people->GetCount(); ++k)
      People.push_back(people->GetPeople(k));
  }
  // each record is met once (the plots' lists were emptied above): none is listed twice
  for (T_kv_People* person : People) {
    const TkvEteItPersonOutcome& outcome = person->Outcome();
    person->SetRoute(find(outcome.i_id_plot_begin.IsNull(), outcome.i_id_plot_begin.Value()),
                     find(outcome.i_id_plot_end.IsNull(), outcome.i_id_plot_end.Value()));
    const int count = person->ResultCount();
    for (int k = 0; k < count; ++k) {
      T_kv_PeopleResult* result = person->ResultAt(k);
      result->Person = person;
      result->Plot = find(result->i_id_plot.IsNull(), result->i_id_plot.Value());
      // A result whose plot number matches nothing keeps a null Plot and appears in no plot's
      // list, but remains with its person.
      if (result->Plot)
        result->Plot->GetResults()->push_back(result);
    }
  }
  for (int i = 0; i < Plots->GetCount(); ++i)
    if (T_kv_PeopleResultList* results = Plots->GetEteItPlot(i)->FindResults())
      SortResults(*results);
  SortPeople();
}

void TkvEteItModel::SortPeople() {
  // Earliest MaxExitTime first. The sort is stable, so equal times keep the order of plots and
  // rows in which RebuildResults gathered them: 12, 7, 12 becomes 7, then the first 12, then the
  // second.
  std::stable_sort(People.begin(), People.end(), [](const T_kv_People* x, const T_kv_People* y) {
    return kv_eteit::CompareDoubles(x->Outcome().MaxExitTime.Value(), y->Outcome().MaxExitTime.Value()) < 0;
  });
}

// ---- walks over the plot network -------------------------------------------------------

namespace kv_eteit {
namespace {

// Post-order walk from one plot along the connected outgoing links; each plot's value is
// computed once and kept in `memo`, a link back into the route being walked is skipped.
// combine(acc, childValue) folds the onward plots, finish(acc, hadOnward) gives the value.
template <class T, class Combine, class Finish>
T WalkForward(const T_kv_Plot* start, std::unordered_map<const T_kv_Plot*, T>& memo, T initial, Combine combine,
              Finish finish) {
  if (auto found = memo.find(start); found != memo.end())
    return found->second;
  struct TFrame {
    const T_kv_Plot* Plot;
    size_t Next;
    T Acc;
    bool HadOnward;
  };
  // The plots on the current route, kept apart from memo, which holds finished plots. Together
  // with the explicit stack this follows long routes without deep recursion.
  std::unordered_set<const T_kv_Plot*> onRoute;
  std::vector<TFrame> stack;
  stack.push_back({start, 0, initial, false});
  onRoute.insert(start);
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    const TPlotLinkList& links = frame.Plot->OutputLinks();
    if (frame.Next < links.size()) {
      const T_kv_Plot* next = links[frame.Next++]->GetToPlot();
      if (!next || onRoute.count(next))
        continue;
      // Where routes meet again the finished value is reused. With A to B and C, and both on to D,
      // D is worked out once through B and found here from C; the depths are D 1, B 2, C 2, A 3.
      if (auto found = memo.find(next); found != memo.end()) {
        frame.Acc = combine(frame.Acc, found->second);
        frame.HadOnward = true;
        continue;
      }
      onRoute.insert(next);
      // push_back may move the stack's storage and leave `frame` dangling, so the loop restarts at
      // once and takes the reference afresh.
      stack.push_back({next, 0, initial, false});
      continue;
    }
    const T value = finish(frame.Acc, frame.HadOnward);
    memo[frame.Plot] = value;
    // onRoute is tested before memo, so a finished plot must leave it. Otherwise C in the example
    // above would skip D as if it were a loop and get depth 1 instead of 2.
    onRoute.erase(frame.Plot);
    stack.pop_back();
    if (!stack.empty()) {
      stack.back().Acc = combine(stack.back().Acc, value);
      stack.back().HadOnward = true;
    }
  }
  return memo[start];
}

// Depth counts plots, not links: a plot with no onward link has 1, and any other has one more than
// its deepest onward plot.
int DepthFrom(const T_kv_Plot* plot, std::unordered_map<const T_kv_Plot*, int>& memo) {
  return WalkForward<int>(
      plot, memo, 0, [](int acc, int depth) { return std::max(acc, depth); },
      [](int acc, bool) { return acc + 1; });
}

// A plot with nowhere to go on counts as one route, any other as the sum of its onward plots. The
// sum saturates because each split that joins again doubles it: 63 in a row make 2^63 routes, one
// more than int64_t can hold.
int64_t PathsFrom(const T_kv_Plot* plot, std::unordered_map<const T_kv_Plot*, int64_t>& memo) {
  return WalkForward<int64_t>(
      plot, memo, 0,
      [](int64_t acc, int64_t paths) { return SaturatedAdd(acc, paths); },
      [](int64_t acc, bool hadOnward) { return hadOnward ? acc : int64_t(1); });
}

}  // namespace

// Searches backwards from `plot` for `other`. The start is not put in `seen`, so asking about a
// plot and itself gives true only when it lies on a loop.
bool IsUpstream(const T_kv_Plot* plot, const T_kv_Plot* other) {
  if (!plot || !other)
    return false;
  std::unordered_set<const T_kv_Plot*> seen;
  std::vector<const T_kv_Plot*> pending = {plot};
  while (!pending.empty()) {
    const T_kv_Plot* current = pending.back();
    pending.pop_back();
    for (const TkvPlotLink* link : current->InputLinks()) {
      const T_kv_Plot* from = link->GetFromPlot();
      if (!from)
        continue;
      if (from == other)
        return true;
      if (seen.insert(from).second)
        pending.push_back(from);
    }
  }
  return false;
}

TUpstreamIndex::TUpstreamIndex(const std::vector<const T_kv_Plot*>& plots)
    // the links into each plot, backwards: the reverse network has the same components
    : FComponents(plots, [](const T_kv_Plot* plot, std::vector<const T_kv_Plot*>& out) {
        for (const TkvPlotLink* link : plot->InputLinks())
          out.push_back(link->GetFromPlot());
      }) {}

TUpstreamIndex TUpstreamIndex::OfLinks(const TkvLinkTable* links) {
  std::vector<const T_kv_Plot*> plots;
  // Two entries per link, so 10 links reserve 20; a plot that several links share is listed
  // repeatedly.
  plots.reserve(size_t(links->GetCount()) * 2);
  for (int i = 0; i < links->GetCount(); ++i) {
    plots.push_back(links->GetLink(i)->GetFromPlot());
    plots.push_back(links->GetLink(i)->GetToPlot());
  }
  return TUpstreamIndex(plots);
}

bool TUpstreamIndex::IsUpstream(const T_kv_Plot* from, const T_kv_Plot* to, const TkvPlotLink* link) const {
  const int fromId = FComponents.IdOf(from);
  const int toId = FComponents.IdOf(to);
  if (fromId >= 0 && toId >= 0) {
    // Two different plots in one component reach each other, so the answer is true without a
    // search. A plot compared with itself is always in its own component, which proves no loop, so
    // that case is searched.
    if (FComponents.Component(fromId) == FComponents.Component(toId))
      return from != to || kv_eteit::IsUpstream(from, to);
    // from reaches to along the link: to reaching from back would join their components
    const TPlotLinkList& inputs = to->InputLinks();
    // The shortcut holds only if the link really is among the inputs of `to`, the lists the
    // components were built from. Without such a link, separate components do not rule out a
    // one-way route from `to` to `from`, so the search below decides, as it does for plots the
    // index does not know.
    if (link && link->GetFromPlot() == from && std::find(inputs.begin(), inputs.end(), link) != inputs.end())
      return false;
  }
  return kv_eteit::IsUpstream(from, to);
}

// For a chain of three plots the first gives 3 and the last 1; null gives 0.
int GetPathDepth(const T_kv_Plot* plot) {
  if (!plot)
    return 0;
  std::unordered_map<const T_kv_Plot*, int> memo;
  return DepthFrom(plot, memo);
}

int GetMaxPathDepth(const T_kv_PlotTable* table) {
  int result = 0;
  std::unordered_map<const T_kv_Plot*, int> memo;
  for (int i = 0; i < table->GetCount(); ++i) {
    const T_kv_Plot* plot = table->GetPlot(i);
    // Only plots without incoming links are taken as starts, so a table in which every plot has
    // one gives 0. The memo is shared between starts, so common stretches are walked once.
    if (plot->InputLinks().empty())
      result = std::max(result, DepthFrom(plot, memo));
  }
  return result;
}

int64_t CountPaths(const T_kv_Plot* plot) {
  if (!plot)
    return 0;
  std::unordered_map<const T_kv_Plot*, int64_t> memo;
  return PathsFrom(plot, memo);
}

// Adds up the routes of all plots without incoming links. Two such starts leading into one plot
// that splits to two exits give 2 + 2 = 4.
int64_t CountPaths(const T_kv_PlotTable* table) {
  int64_t result = 0;
  std::unordered_map<const T_kv_Plot*, int64_t> memo;
  for (int i = 0; i < table->GetCount(); ++i) {
    const T_kv_Plot* plot = table->GetPlot(i);
    if (plot->InputLinks().empty()) {
      result = SaturatedAdd(result, PathsFrom(plot, memo));
    }
  }
  return result;
}

}  // namespace kv_eteit
