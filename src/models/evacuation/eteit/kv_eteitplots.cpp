/*
 * Implements a plot of the individual-flow model and the table holding such plots: parameters with
 * fallback to the calculation, the plot's persons, its exit link, its results, and its database
 * and stream forms. Unless the persons are set by hand, they follow from people_count, and
 * ResetPeople may merely note the count and a snapshot in FPending. GetPeople then makes them on
 * first demand, so code needing the persons must go through it, while code using FPeople directly
 * has to allow for waiting ones. Selection is shared state: the table's pointer and the plot's
 * flag change together in SetSelectedPlot. The stream form has no field names, so LoadFromStream
 * must read in exactly the order SaveToStream writes.
 */
#include "models/evacuation/eteit/kv_eteitplots.h"

#include <QIODevice>

#include "calc/kv_calculation.h"
#include "calc/kv_cat_mobilitygroups.h"
#include "calc/kv_cat_plottypes.h"
#include "core/kv_streamio.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/eteit/kv_eteitgraphics.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "platform/sysutils.h"

const char* const KvEteItPlotWithoutCalc = "Для участка не указан расчёт.";
const char* const KvEteItUnknownPlotType = "Неизвестный тип участка '%s'";

namespace kv_eteitplots_impl {

// Runs `body` with the people table's automatic re-spacing off, inside its update
// bracket; the arrangement the bracket held back runs as it closes (and may raise).
template <class F>
void WithoutRespace(T_kv_PeopleTable* table, F body) {
  // The former value is restored at the end rather than plain true, so a caller that had already
  // switched re-spacing off finds it still off.
  const bool saved = table->AutoRespace;
  table->AutoRespace = false;
  table->BeginUpdate();
  try {
    body();
    table->EndUpdate();
  } catch (...) {
    // Dropping the held-back arrangement keeps the closing EndUpdate from arranging a half-changed
    // table and perhaps raising in place of the original error.
    table->ArrangePending = false;
    table->EndUpdate();
    table->AutoRespace = saved;
    throw;
  }
  table->AutoRespace = saved;
}

}  // namespace kv_eteitplots_impl

// Gives null when no group is set or no group table can be had; callers must test the result.
TkvMobilityGroup* IkvEteItCalculation::GetMobilityGroup() {
  const kvInt group = GetMobilityGroupID();
  TkvMobilityGroupTable* groups = GetMobilityGroups(true);
  return groups && !group.IsNull() ? groups->FindByID(group.Value()) : nullptr;
}

// ---------------------------------------------------------------- plot

T_kv_EteItPlot::T_kv_EteItPlot(TCollection* collection) : T_kv_Plot(collection) {
  WidthField().GetLimits()->SetRange(0.3, true, 1000, true);
  LengthField().GetLimits()->SetRange(0.3, true, 1000, true);
  LadderHeightField().GetLimits()->SetLower(0);
  LadderLengthField().GetLimits()->SetLower(0);
  people_projection.GetLimits()->SetRange(0.022, true, 1.58, true);
  LengthField() = 20.0;
  WidthField() = 0.5;
  people_count = 0;
  SetState(isAutoID, true);
  // The persons table lives as long as the plot; its Plot pointer is set at once because generated
  // names and places are read through it.
  FPeople = TkvTable::Create<T_kv_PeopleTable>();
  FPeople->Plot = this;
}

// The flag says whether the table may still point here, so only a selected plot has to make the
// table forget it before the memory goes.
T_kv_EteItPlot::~T_kv_EteItPlot() {
  if (FSelected)
    if (T_kv_EteItPlotTable* table = GetEteItPlotTable())
      table->PlotGone(this);
  FSelected = false;
}

T_kv_EteItPlotTable* T_kv_EteItPlot::GetEteItPlotTable() const {
  return dynamic_cast<T_kv_EteItPlotTable*>(GetPlotTable());
}

// The table's calculation comes first, then the plot's own pointer, which serves a plot outside a
// table. It raises instead of returning null, so callers use the result unchecked.
IkvEteItCalculation* T_kv_EteItPlot::GetCalculation() const {
  if (T_kv_EteItPlotTable* table = GetEteItPlotTable())
    if (IkvEteItCalculation* calc = table->GetCalculation())
      return calc;
  if (Calculation)
    return Calculation;
  throw Exception(QString::fromUtf8(KvEteItPlotWithoutCalc));
}

// Makes the empty list on first use. GetShownPeopleCount looks at FResults itself and so creates
// nothing for plots without records.
T_kv_PeopleResultList* T_kv_EteItPlot::GetResults() {
  if (!FResults)
    FResults = std::make_unique<T_kv_PeopleResultList>();
  return FResults.get();
}

// In this and the following getters a null field means that the calculation's value applies. It is
// looked up on each call, so a changed default shows at once. The raw field has to be tested to
// tell an own value from an inherited one, and a plot without calculation raises only when the
// field is null.
kvDouble T_kv_EteItPlot::GetA() const { return a.IsNull() ? GetCalculation()->GetA() : a; }
kvDouble T_kv_EteItPlot::GetC() const { return c.IsNull() ? GetCalculation()->GetC() : c; }
kvDouble T_kv_EteItPlot::GetT0() const { return t0.IsNull() ? GetCalculation()->GetT0() : t0; }

kvDouble T_kv_EteItPlot::GetPeopleProjection() const {
  return people_projection.IsNull() ? GetCalculation()->GetPeopleProjection() : people_projection;
}

kvInt T_kv_EteItPlot::GetMobilityGroupID() const {
  return id_mobility_group.IsNull() ? GetCalculation()->GetMobilityGroupID() : id_mobility_group;
}

// An empty text plays the part that null plays for the numeric parameters.
QString T_kv_EteItPlot::GetTypicalProjectionID() const {
  return id_typical_pp.isEmpty() ? GetCalculation()->GetTypicalProjectionID() : id_typical_pp;
}

TkvMobilityGroup* T_kv_EteItPlot::GetMobilityGroup() const {
  if (id_mobility_group.IsNull())
    return GetCalculation()->GetMobilityGroup();
  TkvMobilityGroupTable* groups = GetMobilityGroups(true);
  return groups ? groups->FindByID(id_mobility_group.Value()) : nullptr;
}

// Counts waiting persons too and makes none of them, so asking costs nothing on a large model.
bool T_kv_EteItPlot::HasPeople() const {
  return people_count.Value() > 0 || FPending || FPeople->GetCount() > 0;
}

bool T_kv_EteItPlot::PeopleHaveOtherGroups() const {
  // While persons wait the table is empty, so their number is passed along; they all have the
  // plot's group.
  return FPeople->HasOtherGroups(FPending ? FPending->Count : 0);
}

// Logically const: the waiting persons already belong to the plot and are only made real here.
// Handing the table out sets FPeopleShown for good, after which resets work on the table at once
// instead of deferring.
T_kv_PeopleTable* T_kv_EteItPlot::GetPeople() const {
  FPeopleShown = true;
  if (FPending) {
    // The note is taken out of FPending before generating, so a nested call to GetPeople finds
    // nothing waiting and cannot generate them a second time.
    const TPendingPeople pending = std::move(*FPending);
    FPending.reset();
    // Points at the local copy, so it must be cleared on both ways out, before that copy dies.
    // Until then names and places come from the plot as it was at the reset.
    FPeople->Snapshot = &pending.Snapshot;
    try {
      const_cast<T_kv_EteItPlot*>(this)->GeneratePeople(pending.Count);
    } catch (...) {
      FPeople->Snapshot = nullptr;
      throw;
    }
    FPeople->Snapshot = nullptr;
  }
  return FPeople.get();
}

bool T_kv_EteItPlot::IsFloorBased() const {
  T_kv_EteItPlotTable* table = GetEteItPlotTable();
  return table && table->FloorBased;
}

// Copies parameters only; name, persons and state flags are left to Assign and DoAssign, which
// treat them differently. The cached answer about mixed groups is dropped because the plot's own
// group may have changed.
void T_kv_EteItPlot::CopyFields(T_kv_EteItPlot* source) {
  set_peoples_manually = source->set_peoples_manually;
  id_typical_pp = source->id_typical_pp;
  Note = source->Note;
  c = source->c;
  t_z = source->t_z;
  a = source->a;
  people_projection = source->people_projection;
  t0 = source->t0;
  WidthField() = source->GetWidth();
  LengthField() = source->GetLength();
  people_count = source->people_count;
  id_mobility_group = source->id_mobility_group;
  SetPlotType(source->GetPlotType());
  FPeople->InvalidateGroups();
}

void T_kv_EteItPlot::Assign(T_kv_EteItPlot* source) {
  CopyFields(source);
  // a copy from itself makes its waiting persons first
  T_kv_PeopleTable* from = source->GetPeople();
  // This plot's own waiting persons must go before the copy, or a later GetPeople would generate
  // them over the copied ones.
  FPending.reset();
  FPeople->CopyItemsFrom(from);
  SetName(source->GetName());
  // Unlike DoAssign, this takes over the source's new and modified marks as well as its name, and
  // sends no Changed of its own.
  SetState(isNew, source->HasState(isNew));
  SetState(isModified, source->HasState(isModified));
}

void T_kv_EteItPlot::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_EteItPlot*>(source);
  if (!other)
    return T_kv_Plot::DoAssign(source);
  CopyFields(other);
  // a copy from itself makes its waiting persons first
  T_kv_PeopleTable* from = other->GetPeople();
  FPending.reset();
  FPeople->CopyItemsFrom(from);
  // The name goes along only when one side is marked as a copy; otherwise the target keeps its
  // own.
  if (HasState(isCopy) || other->HasState(isCopy))
    SetName(other->GetName());
  Changed();
}

void T_kv_EteItPlot::InitNew() {
  T_kv_Plot::InitNew();
}

void T_kv_EteItPlot::SetName(const QString& value) {
  // Taken before the base method replaces it, since both the snapshot test and RenamePrefix look
  // for the old name.
  const QString old = GetName();
  if (value == old)
    return;
  T_kv_Plot::SetName(value);
  // waiting persons named after the old name are renamed as made ones would be
  if (FPending && FPending->Snapshot.Name == old)
    FPending->Snapshot.Name = value;
  FPeople->RenamePrefix(old, value);
}

void T_kv_EteItPlot::ClearID() {
  T_kv_Plot::ClearID();
  // GetPeople makes waiting persons first, so each of them also ends up without an identifier and
  // marked as new.
  T_kv_PeopleTable* people = GetPeople();
  for (int i = 0; i < people->GetCount(); ++i) {
    T_kv_People* person = people->GetPeople(i);
    person->ClearID();
    person->SetState(isNew, true);
  }
}

TEtePolyLine* T_kv_EteItPlot::CreateGraphic() { return KvNewGraphic<TEteItPlotPolyLine>(); }

void T_kv_EteItPlot::DoDeleting() {
  if (T_kv_EteItPlotTable* table = GetEteItPlotTable())
    table->RowDeleting(this);
  T_kv_Plot::DoDeleting();
}

void T_kv_EteItPlot::SizesChanged() {
  // Waiting persons are first made from their snapshot and then arranged by the plot's present
  // length. By AutoPosition three persons stand at 5, 10 and 15 on a length of 20, and at 2.5, 5
  // and 7.5 on a length of 10.
  GetPeople()->Arrange();
  if (IsDoorway()) {
    // The size of an opening also matters to the links on both its sides, so they are told as
    // well.
    for (TkvPlotLink* link : InputLinks())
      link->Changed();
    for (TkvPlotLink* link : OutputLinks())
      link->Changed();
  }
}

// A plot named 5 gives "Участок 5", and on a floor named 2 "Участок 5 (этаж 2)". A layer without a
// name adds nothing.
QString T_kv_EteItPlot::GetCaption() const {
  QString caption = QStringLiteral("Участок ") + GetName();
  if (IsFloorBased() && GetLayer() && !GetLayer()->GetName().isEmpty())
    caption += QStringLiteral(" (этаж ") + GetLayer()->GetName() + u')';
  return caption;
}

// Sets the number without adding or removing persons itself; ResetPeople is what brings the table
// in line with it.
void T_kv_EteItPlot::SetPeopleCount(const kvInt& value) {
  if (value == people_count)
    return;
  people_count = value;
  NotifyChanged(true);
}

void T_kv_EteItPlot::SetT0(const kvDouble& value) {
  if (value == t0)
    return;
  t0 = value;
  NotifyChanged(false);
}

void T_kv_EteItPlot::SetMobilityGroupID(const kvInt& value) {
  if (value == id_mobility_group)
    return;
  id_mobility_group = value;
  // Persons without a group of their own take the plot's, so the cached answer about differing
  // groups no longer holds.
  FPeople->InvalidateGroups();
  MarkModified();
}

// With persons set by hand the table decides and the count follows; otherwise the count stands and
// only null becomes 0. Persons are not made in the second case. With `signal` false the correction
// is silent, as WriteFields needs while saving; the result tells whether anything changed.
bool T_kv_EteItPlot::SyncPeopleCount(bool signal, bool notify) {
  bool changed = false;
  if (set_peoples_manually && (people_count.IsNull() || people_count.Value() != GetPeople()->GetCount())) {
    people_count = GetPeople()->GetCount();
    changed = true;
  }
  if (people_count.IsNull()) {
    people_count = 0;
    changed = true;
  }
  if (changed && signal)
    NotifyChanged(notify);
  return changed;
}

// Takes the count from the table in either mode and derives the manual flag anew: one individual
// person is enough to set it. With five generated persons of whom one was deleted, the count
// becomes 4 and the plot stays automatic.
void T_kv_EteItPlot::SyncFromPeople() {
  T_kv_PeopleTable* people = GetPeople();
  const bool manual = people->HasIndividual();
  const int count = people->GetCount();
  if (people_count.IsNull() || people_count.Value() != count || manual != set_peoples_manually) {
    people_count = count;
    set_peoples_manually = manual;
    NotifyChanged(true);
  }
}

// An empty table has no persons to delete or put back, and a count of zero has none to generate,
// so deferring pays only between these two.
bool T_kv_EteItPlot::CanDeferPeople() const {
  // a table once handed out may be held and read across the reset
  return !FPeopleShown && people_count.Value() > 0 && FPeople->GetCount() == 0;
}

// Leaves persons set by hand alone. Otherwise it either notes what to generate or, when the table
// is in use or already filled, regenerates at once.
void T_kv_EteItPlot::ResetPeople() {
  if (set_peoples_manually)
    return;
  // waiting persons are in their generated state: fewer of them would be deleted
  if (FPending && FPending->Count > people_count.Value())
    GetPeople();
  FPending.reset();
  if (CanDeferPeople()) {
    TPendingPeople pending;
    pending.Count = people_count.Value();
    try {
      // Taken now because name, length or thickness may change before the persons are asked for,
      // and they must come out as if made at this moment.
      pending.Snapshot = FPeople->TakeSnapshot();
    } catch (...) {
      // made now, they fail as they always did
      GeneratePeople(people_count.Value());
      // Reached only when generating did not raise; the snapshot's own error is then passed on, so
      // the failure is not lost.
      throw;
    }
    FPeople->InvalidateGroups();
    FPending = std::move(pending);
    return;
  }
  GeneratePeople(people_count.Value());
}

// Works on FPeople directly, since GetPeople itself calls this method.
void T_kv_EteItPlot::GeneratePeople(int count) {
  T_kv_PeopleTable* people = FPeople.get();
  kv_eteitplots_impl::WithoutRespace(people, [&] {
    // the persons the count adds are made in their generated state already
    const int kept = people->GetCount();
    // The count must be final before Arrange, as the spacing divides the length by the count plus
    // one.
    people->SetCount(count);
    people->Arrange();
    // Resets only those who were there before. Going from 4 to 7 persons, SetCount adds three and
    // the first four are put back.
    people->ResetAll(kept);
  });
}

void T_kv_EteItPlot::ClearPeople(bool resetParameters) {
  BeginUpdate();
  try {
    // Waiting persons are forgotten along with the made ones; otherwise the next GetPeople would
    // bring them back.
    FPending.reset();
    FPeople->Clear();
    people_count = 0;
    set_peoples_manually = false;
    // Nulled parameters fall back to the calculation's values through the getters. Width, length
    // and plot type stay as they are.
    if (resetParameters) {
      a.SetNull();
      c.SetNull();
      t0.SetNull();
      id_mobility_group.SetNull();
      people_projection.SetNull();
      id_typical_pp.clear();
      FPeople->InvalidateGroups();
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  Changed();
}

double T_kv_EteItPlot::GetArea() const {
  return GetLength().Value() * GetWidth().Value();
}

bool T_kv_EteItPlot::UsesSlopedDimensions() const {
  return GetCalculation()->GetModelVersionData() > 0;
}

// Once the calculation has results this is the number of result records on the plot, 0 without a
// list; before that it is PassingCount.
int T_kv_EteItPlot::GetShownPeopleCount() const {
  if (GetCalculation()->AsCalculation()->HasResults())
    return FResults ? int(FResults->size()) : 0;
  return PassingCount;
}

// Returns 0 for a plot without inputs, and 1 when each output link leads to an opening that has no
// outputs itself, or when there are no outputs at all. Anything else with inputs is 2.
int T_kv_EteItPlot::GetRole() const {
  if (InputLinks().empty())
    return 0;
  bool final = true;
  for (TkvPlotLink* link : OutputLinks()) {
    T_kv_Plot* to = link->GetToPlot();
    if (!to || !to->IsDoorway() || !to->OutputLinks().empty()) {
      final = false;
      break;
    }
  }
  return final ? 1 : 2;
}

// Openings give 6 without outputs and 5 with them. For other plots inputs are tested first, so an
// isolated plot is 1, not 2; 0 is a plot with links on both sides.
int T_kv_EteItPlot::GetSchemeKind() const {
  if (IsDoorway())
    return OutputLinks().empty() ? 6 : 5;
  if (InputLinks().empty())
    return 1;
  return OutputLinks().empty() ? 2 : 0;
}

bool T_kv_EteItPlot::IsUpstream(const T_kv_Plot* other) const { return kv_eteit::IsUpstream(this, other); }

int T_kv_EteItPlot::GetPathDepth() const { return kv_eteit::GetPathDepth(this); }

QString T_kv_EteItPlot::GetTypeName() const {
  return PlotTypeCaptionFromCode(GetPlotTypes(), kvInt(GetPlotType()));
}

// Goes through the table, which changes its pointer and the flags together. A plot outside a table
// cannot be selected, and deselecting one plot does not disturb the selection of another.
void T_kv_EteItPlot::SetSelected(bool value) {
  T_kv_EteItPlotTable* table = GetEteItPlotTable();
  if (!table || value == FSelected)
    return;
  if (value)
    table->SetSelectedPlot(this);
  else if (table->GetSelectedPlot() == this)
    table->SetSelectedPlot(nullptr);
}

// Prefers a link that exists: the exit link, then one found by its opening, then the first output.
// A new one is made only when all three fail, and null is returned when there is no link table to
// hold it.
TkvPlotLink* T_kv_EteItPlot::EnsureExitLink(bool removeOthers, double openingWidth) {
  TkvPlotLink* link = GetExitLink();
  if (!link)
    link = FindLinkByDoorway(true);
  if (!link)
    link = GetFirstOutputLink();
  if (!link) {
    T_kv_PlotTable* table = GetPlotTable();
    if (!table || !table->LinkTable)
      return nullptr;
    // a link with an opening and no target: the plot's exit
    link = LinkTo(nullptr, true, 0);
  }
  // Must come after the choice above, since the chosen link is the one spared. An opening width of
  // zero or less leaves the present width.
  if (removeOthers)
    DeleteLinksExcept(true, false, link);
  if (openingWidth > 0)
    if (T_kv_Plot* opening = link->GetDoorway())
      opening->SetWidth(openingWidth);
  return link;
}

void T_kv_EteItPlot::AddResultTimes(const T_kv_PeopleResult* result) {
  RaiseResultMaxima(MaxExitTime, MaxLagTime, MaxTransitTime, result);
}

void T_kv_EteItPlot::WriteFields(TkvDBFields* fields) {
  // Brings the count in line with persons set by hand before it is written, without signalling a
  // change in the middle of saving.
  SyncPeopleCount(false, false);
  T_kv_EteItPlotTable* table = GetEteItPlotTable();
  const bool toFile = table && table->FileForm;
  const bool floors = IsFloorBased();
  // The operator fields and the calculation's identifier go only into new rows that are not in
  // file form; t_z and the manual flag at the end go only into the file form.
  if (HasState(isNew) && !toFile) {
    SetOperatorFields(fields);
    fields->SetUUID(QStringLiteral("id_calc"), GetCalculation()->AsCalculation()->ID());
  }
  fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetText(QStringLiteral("type_plot"), PlotTypeList().at(size_t(GetPlotType())).Key);
  fields->SetText(QStringLiteral("number"), GetName());
  fields->SetInteger(QStringLiteral("people_count"), people_count);
  fields->SetDouble(QStringLiteral("width"), GetWidth());
  fields->SetDouble(QStringLiteral("length"), IsDoorway() ? kvDouble(0.0) : GetLength());
  // The raw fields are written, not the getters' values, so null stays null and the plot keeps
  // following the calculation after reloading.
  fields->SetDouble(QStringLiteral("t0"), t0);
  fields->SetDouble(QStringLiteral("a"), a);
  fields->SetDouble(QStringLiteral("c"), c);
  fields->SetUUID(QStringLiteral("id_typical_pp"), id_typical_pp);
  fields->SetInteger(QStringLiteral("id_mobility_group"), id_mobility_group);
  fields->SetDouble(QStringLiteral("people_projection"), people_projection);
  fields->SetBigInt(QStringLiteral("i_id"), kvInt64(int64_t(IndexNo.Value())));
  // All twelve coordinate columns are always set. Column v1_x takes item 0 and v4_z item 3; a
  // missing corner, or a table that is not floor-based, gives nulls.
  TkvPoints* points = floors ? GetPoints() : nullptr;
  for (int k = 1; k <= 4; ++k) {
    const TkvPoint* point = points && k <= points->GetCount() ? points->GetItem(k - 1) : nullptr;
    const QString prefix = QStringLiteral("v%1_").arg(k);
    fields->SetDouble(prefix + u'x', point ? kvDouble(point->GetX()) : kvDouble());
    fields->SetDouble(prefix + u'y', point ? kvDouble(point->GetY()) : kvDouble());
    fields->SetDouble(prefix + u'z', point ? kvDouble(point->GetZ()) : kvDouble());
  }
  const bool exitEdge = floors && !IsDoorway();
  fields->SetSmallInt(QStringLiteral("facet"), exitEdge ? kvInt(OutputFacet().GetIndex()) : kvInt(0));
  fields->SetBoolean(QStringLiteral("is_facet_blocked"), exitEdge && GetDirectionLocked());
  // An arrow without a set position is stored as null, which ReadFields turns back into
  // ResetPosition.
  TPlotOutputArrow* arrow = GetOutputArrow();
  fields->SetDouble(QStringLiteral("offset_of_exit_pointer"),
                    floors && arrow && arrow->GetPositionSet() ? kvDouble(arrow->GetPosition()) : kvDouble());
  T_kv_PlotsLayer* floor = floors ? GetLayer() : nullptr;
  fields->SetUUID(QStringLiteral("id_floor"), floor ? floor->GetIdentifier() : QString());
  fields->SetSmallInt(QStringLiteral("i_id_floor"), floor ? kvInt(floor->GetNumber()) : kvInt());
  fields->SetDouble(QStringLiteral("ladder_height"), GetLadderHeight());
  fields->SetDouble(QStringLiteral("ladder_length"), GetLadderLength());
  if (toFile) {
    fields->SetDouble(QStringLiteral("t_z"), t_z);
    fields->SetBoolean(QStringLiteral("set_peoples_manually"), set_peoples_manually);
  }
}

void T_kv_EteItPlot::ReadFields(TkvDataSet* dataSet) {
  set_peoples_manually = false;
  Congested = false;
  SetID(dataSet->GetString(QStringLiteral("id")));
  id_typical_pp = dataSet->GetString(QStringLiteral("id_typical_pp"));
  // The base method is called so that reading a row does not set off the renaming of persons in
  // this class's SetName.
  T_kv_Plot::SetName(dataSet->GetString(QStringLiteral("number")));
  c = dataSet->GetDouble(QStringLiteral("c"));
  t_z = dataSet->GetDouble(QStringLiteral("t_z"));
  a = dataSet->GetDouble(QStringLiteral("a"));
  people_projection = dataSet->GetDouble(QStringLiteral("people_projection"));
  t0 = dataSet->GetDouble(QStringLiteral("t0"));
  WidthField() = dataSet->GetDouble(QStringLiteral("width"));
  LengthField() = dataSet->GetDouble(QStringLiteral("length"));
  people_count = dataSet->GetInt(QStringLiteral("people_count"));
  id_mobility_group = dataSet->GetInt(QStringLiteral("id_mobility_group"));
  IndexNo = dataSet->GetInt64(QStringLiteral("i_id"));
  SetPlotType(PlotTypeCodeFromKey(GetPlotTypes(), dataSet->GetString(QStringLiteral("type_plot"))));
  LadderHeightField() = dataSet->GetDouble(QStringLiteral("ladder_height"));
  LadderLengthField() = dataSet->GetDouble(QStringLiteral("ladder_length"));

  T_kv_EteItPlotTable* table = GetEteItPlotTable();
  // GetCalculation is avoided here because it raises, while a row may be read without any
  // calculation.
  IkvEteItCalculation* calc = table ? table->GetCalculation() : Calculation;
  if (calc && calc->AsCalculation()->HasResults()) {
    // Only a calculation with results can mark a plot congested. The bound is inclusive: 6.0
    // counts, 5.9 and null do not. The calculation's flag is only ever set here, never cleared, so
    // one congested plot is enough.
    Congested = !t_z.IsNull() && t_z.Value() >= 6.0;
    if (Congested)
      calc->SetCongestedFlag();
  }
  if (IsFloorBased()) {
    if (!IsDoorway())
      if (TkvPoints* points = GetPoints()) {
        if (points->GetCount() != 4)
          points->SetCount(4);
        points->BeginUpdate();
        try {
          for (int k = 1; k <= 4; ++k) {
            const QString prefix = QStringLiteral("v%1_").arg(k);
            const QString nx = prefix + u'x', ny = prefix + u'y', nz = prefix + u'z';
            // A corner whose columns are absent, or whose x is null, keeps the coordinates it had.
            if (!dataSet->FieldExists(nx) || !dataSet->FieldExists(ny) || !dataSet->FieldExists(nz) ||
                dataSet->IsNull(nx))
              continue;
            TkvPoint* point = points->GetItem(k - 1);
            point->SetX(dataSet->GetDouble(nx).Value());
            point->SetY(dataSet->GetDouble(ny).Value());
            point->SetZ(dataSet->GetDouble(nz).Value());
          }
        } catch (...) {
          points->EndUpdate();
          throw;
        }
        points->EndUpdate();
      }
    if (!IsDoorway()) {
      OutputFacet().SetIndex(dataSet->GetInt(QStringLiteral("facet")).Value());
      SetDirectionLocked(dataSet->GetBool(QStringLiteral("is_facet_blocked")));
    }
    if (TPlotOutputArrow* arrow = GetOutputArrow()) {
      const kvDouble offset = dataSet->GetDouble(QStringLiteral("offset_of_exit_pointer"));
      if (offset.IsNull())
        arrow->ResetPosition();
      else
        arrow->SetPosition(offset.Value());
    }
    if (table && table->PlotsMap)
      if (auto* map = dynamic_cast<TkvPlotsMap*>(table->PlotsMap))
        SetLayer(map->FindLayer(dataSet->GetInt(QStringLiteral("i_id_floor")),
                                dataSet->GetString(QStringLiteral("id_floor"))));
  }
  // Only the file form carries this flag; for other rows the false set at the start stands.
  if (table && table->FileForm)
    set_peoples_manually = dataSet->GetBool(QStringLiteral("set_peoples_manually"));
}

void T_kv_EteItPlot::SaveToStream(QIODevice* stream) {
  T_kv_Plot::SaveToStream(stream);
  TkvStreamIO io(stream);
  const bool floors = IsFloorBased();
  io.WriteBool(floors);
  io.WriteText(GetName());
  io.WriteText(Note);
  io.WriteText(id_typical_pp);
  // LoadFromStream reads these ten one by one in this order; a value added or moved here must be
  // added or moved there too.
  const std::initializer_list<const kvDouble*> doubles = {
      &a, &c, &people_projection, &t0, &GetWidth(), &GetLength(), &t_z, &MaxExitTime, &MaxLagTime, &MaxTransitTime};
  for (const kvDouble* value : doubles)
    io.WriteKvDouble(*value);
  io.WriteInt32(GetPlotType());
  io.WriteKvInt(id_mobility_group);
  io.WriteKvInt(IndexNo);
  io.WriteKvInt(people_count);
  io.WriteBool(set_peoples_manually);
  io.WriteBool(Congested);
  io.WriteKvDouble(GetLadderHeight());
  io.WriteKvDouble(GetLadderLength());
  if (floors && !IsDoorway()) {
    if (TkvPoints* points = GetPoints())
      points->WriteToStream(stream);
    io.WriteInt32(OutputFacet().GetIndex());
    io.WriteBool(GetDirectionLocked());
    TPlotOutputArrow* arrow = GetOutputArrow();
    io.WriteKvDouble(arrow && arrow->GetPositionSet() ? kvDouble(arrow->GetPosition()) : kvDouble());
  }
  // Only persons set by hand are stored. Generated ones are made again from the count when the
  // plot is loaded.
  if (people_count.Value() > 0 && set_peoples_manually)
    GetPeople()->SaveToStream(stream);
}

void T_kv_EteItPlot::LoadFromStream(QIODevice* stream) {
  T_kv_Plot::LoadFromStream(stream);
  TkvStreamIO io(stream);
  // The stored floor flag is stepped over: the receiving table's FloorBased decides below whether
  // a floor block is read. It must therefore match the table that was saved, or every later field
  // is read from the wrong place.
  io.ReadBool();
  SetName(io.ReadText());
  Note = io.ReadText();
  id_typical_pp = io.ReadText();
  a = io.ReadKvDouble();
  c = io.ReadKvDouble();
  people_projection = io.ReadKvDouble();
  t0 = io.ReadKvDouble();
  WidthField() = io.ReadKvDouble();
  LengthField() = io.ReadKvDouble();
  t_z = io.ReadKvDouble();
  MaxExitTime = io.ReadKvDouble();
  MaxLagTime = io.ReadKvDouble();
  MaxTransitTime = io.ReadKvDouble();
  const int32_t type = io.ReadInt32();
  // Checked before use, because WriteFields later looks up the type list with this number.
  if (type < 0 || type >= int32_t(PlotTypeList().size()))
    throw Exception(QStringLiteral("Ошибка чтения данных"));
  SetPlotType(type);
  id_mobility_group = io.ReadKvInt();
  IndexNo = io.ReadKvInt();
  people_count = io.ReadKvInt();
  set_peoples_manually = io.ReadBool();
  Congested = io.ReadBool();
  LadderHeightField() = io.ReadKvDouble();
  LadderLengthField() = io.ReadKvDouble();
  if (IsFloorBased() && !IsDoorway()) {
    if (TkvPoints* points = GetPoints())
      points->ReadFromStream(stream);
    OutputFacet().SetIndex(io.ReadInt32());
    SetDirectionLocked(io.ReadBool());
    const kvDouble offset = io.ReadKvDouble();
    if (!offset.IsNull())
      if (TPlotOutputArrow* arrow = GetOutputArrow())
        arrow->SetPosition(offset.Value());
  }
  if (people_count.Value() > 0) {
    T_kv_EteItPlotTable* table = GetEteItPlotTable();
    // When PeopleFollow is set, the persons here are passed over without being made. Their bytes
    // must still be consumed, or the next plot would start reading in the middle of them.
    if (set_peoples_manually && table && table->PeopleFollow)
      GetPeople()->SkipItems(stream);
    else if (set_peoples_manually)
      GetPeople()->LoadItems(stream);
    else {
      // A few damaged bytes could ask for an enormous number of persons, so the count is limited
      // before any are made. The table carries the sum from plot to plot: two plots each within
      // the limit still fail if they exceed it together.
      const int64_t generated = (table ? table->FStreamGeneratedPeople : 0) + people_count.Value();
      if (people_count.Value() > MaxStreamGeneratedPeople || generated > MaxStreamGeneratedPeople)
        throw Exception(QStringLiteral("Ошибка чтения данных"));
      if (table)
        table->FStreamGeneratedPeople = generated;
      ResetPeople();
    }
  }
  // The setters used while loading may have marked the plot as modified, so both marks are cleared
  // last.
  SetState(isNew, false);
  SetState(isModified, false);
}

// ---------------------------------------------------------------- table

T_kv_EteItPlotTable::T_kv_EteItPlotTable(QObject* owner) : T_kv_PlotTable(owner, &kvMakeDBItem<T_kv_EteItPlot>) {
  SetOptions(Options() | (1u << toVirtual) | (1u << toKeepDeleted));
}

T_kv_EteItPlotTable::~T_kv_EteItPlotTable() = default;

IkvEteItCalculation* T_kv_EteItPlotTable::GetCalculation() const {
  // Null when the calculation is of another kind; a plot's GetCalculation then tries its own
  // pointer.
  return dynamic_cast<IkvEteItCalculation*>(Calculation());
}

// Sums the plots' counts rather than their persons, so no waiting persons are made.
int T_kv_EteItPlotTable::GetTotalPeopleCount() const {
  int total = 0;
  for (int i = 0; i < GetCount(); ++i)
    total += GetEteItPlot(i)->people_count.Value();
  return total;
}

int T_kv_EteItPlotTable::GetMaxPathDepth() const { return kv_eteit::GetMaxPathDepth(this); }

int64_t T_kv_EteItPlotTable::CountPaths() const { return kv_eteit::CountPaths(this); }

T_kv_EteItPlot* T_kv_EteItPlotTable::FindPlotAt(int x, int y) const {
  // Where rectangles overlap, the first plot in table order wins. One starting at x 10 with width
  // 5 covers 10 to 14, so a neighbour starting at 15 shares no point with it.
  for (int i = 0; i < GetCount(); ++i) {
    const QRect& r = GetEteItPlot(i)->SchemeRect;
    // left and top inside, right and bottom outside
    if (x >= r.x() && x < r.x() + r.width() && y >= r.y() && y < r.y() + r.height())
      return GetEteItPlot(i);
  }
  return nullptr;
}

// Both flags and the pointer are settled before anyone is notified, so listeners see the new
// selection whole. Passing null clears it.
void T_kv_EteItPlotTable::SetSelectedPlot(T_kv_EteItPlot* plot) {
  if (plot == FSelected)
    return;
  if (FSelected)
    FSelected->FSelected = false;
  FSelected = plot;
  if (plot)
    plot->FSelected = true;
  // The calculation is not told while the table is being destroyed.
  if (!IsDestroyingTable())
    if (IkvEteItCalculation* calc = GetCalculation())
      calc->NotifySelection();
  if (OnSelectionChanged)
    OnSelectionChanged(this);
}

int T_kv_EteItPlotTable::DeleteIsolatedOpenings() {
  int deleted = 0;
  // Runs from the end, so a deletion does not shift the rows still to be visited.
  for (int i = GetCount() - 1; i >= 0; --i) {
    T_kv_EteItPlot* plot = GetEteItPlot(i);
    if (plot->IsDoorway() && plot->InputLinks().empty() && plot->OutputLinks().empty()) {
      DeleteItem(plot, false);
      ++deleted;
    }
  }
  return deleted;
}

// Called from the plot's destructor: it only drops the pointer and notifies nobody, as the plot is
// already half gone.
void T_kv_EteItPlotTable::PlotGone(T_kv_EteItPlot* plot) {
  if (plot == FSelected)
    FSelected = nullptr;
}

void T_kv_EteItPlotTable::RowRemoved(TkvDBItem* row) {
  T_kv_PlotTable::RowRemoved(row);
  // A row that has left the table must not stay selected; the pointer is dropped here without
  // notifying anyone.
  if (row == FSelected)
    FSelected = nullptr;
}
