/*
 * Keeps the links between the plots of an evacuation network, each with a passage object for the
 * width between its plots, and moves them between database rows, streams and the live network.
 * Reading fills in only plot ids and index numbers; after a load the table looks the plots up,
 * attaches them and deletes links left without both ends. Checks set a link's state and put
 * messages into an error list. Link and table share the highlight: the table holds the pointer and
 * the link a flag, and SetHighlightedLink changes both together.
 */
#include "models/evacuation/eteit/kv_eteitlinks.h"

#include <QIODevice>

#include "calc/kv_calculation.h"
#include "calc/kv_cat_mobilitygroups.h"
#include "core/kv_sharedtexts.h"
#include "core/kv_streamio.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_tablesql.h"
#include "models/common/kv_modelcheck.h"
#include "models/evacuation/eteit/kv_eteitgraphics.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitoutwidth.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "platform/sysutils.h"

namespace kv_eteitlinks_impl {

const QString sLinkSection = QStringLiteral("Связь участков");
const QString sWidthSection = QStringLiteral("Ширина перехода");
const QString sNoFirstPlot = QStringLiteral("Не указан первый участок связи.");
const QString sNoSecondPlot = QStringLiteral("Не указан второй участок связи.");
// the first letter is a Latin C, as the users know the text
const QString sLinkToItself = QStringLiteral("Cвязь указывает на самого себя.");
const QString sLoop = QStringLiteral("Связь участка %s с участком %s зацикливает эвакуационный путь.");
const QString sOpeningIntoOpening = QStringLiteral("Запрещено вливать участок типа 'Проём' в участок типа 'Проём'.");
const QString sWidthNotDefault =
    QStringLiteral("Ширина перехода между участками %s и %s отличается от значения по умолчанию.");
const QString sWidthTooLarge = QStringLiteral("Ширина перехода между участками %s и %s больше допустимого значения.");
const QString sMergeBeyondLength =
    QStringLiteral("Координата вливания %s участка %s в участок %s больше длины участка.");
const QString sDisplayName = QStringLiteral("Связь из участка '%s' в участок '%s'");
const QString sBadLink = QStringLiteral("<Ошибочная связь>");

// Groups with a column of their own.
constexpr int ColumnGroups = 10;
// Groups a link can forbid.
constexpr int MaxGroup = 32;

// Group 3 is kept in column m3. Only groups 1 to ColumnGroups have such a column, while the stream
// form accepts groups up to MaxGroup.
QString GroupColumn(int group) { return QStringLiteral("m%1").arg(group); }

QString NameOf(const T_kv_Plot* plot) { return plot ? plot->GetName() : QString(); }

// A null counts as zero, which matters in the checks: a merge coordinate of 0.5 on a plot whose
// length is null is reported as beyond its length.
double ValueOf(const kvDouble& value) { return value.IsNull() ? 0.0 : value.Value(); }

void MarkError(T_kv_Plot* plot) {
  if (!plot)
    return;
  plot->HasError = true;
  plot->RefreshGraphic();
}

// The catalogue's group ids in its order; every group a link can forbid without one.
std::vector<int32_t> StreamGroups() {
  std::vector<int32_t> ids;
  if (TkvMobilityGroupTable* groups = GetMobilityGroups(false))
    for (int i = 0; i < groups->GetCount(); ++i)
      ids.push_back(groups->GetGroup(i)->GroupID);
  if (ids.empty())
    for (int32_t g = 1; g <= MaxGroup; ++g)
      ids.push_back(g);
  return ids;
}

}  // namespace kv_eteitlinks_impl

namespace lki = kv_eteitlinks_impl;

// ---------------------------------------------------------------- link

T_kv_EteItPlotLink::T_kv_EteItPlotLink(TCollection* collection) : TkvPlotLink(collection) {
  SetState(isAutoID, true);
  // Made with the link, so ReadFields and LoadFromStream use FOutWidth without a test. It becomes
  // null only in the destructor or through OutWidthDestroyed.
  FOutWidth = KvNewGraphic<TkvEteItLinkOutWidth>(this);
}

T_kv_EteItPlotLink::~T_kv_EteItPlotLink() {
  // The highlight is given up first, so that a table that can still be reached does not keep a
  // pointer to a destroyed link.
  SetHighlighted(false);
  // FOutWidth is emptied before the passage is released and freed, so anything called back
  // meanwhile finds a link without a passage rather than one half destroyed.
  if (TkvEteItLinkOutWidth* passage = std::exchange(FOutWidth, nullptr)) {
    passage->ReleaseLink();
    TkvGraphicObject::Free(passage);
  }
}

QString T_kv_EteItPlotLink::GetDisplayName() const {
  if (!GetFromPlot() || !GetToPlot())
    return lki::sBadLink;
  return Format(lki::sDisplayName, {GetFromPlot()->GetName(), GetToPlot()->GetName()});
}

void T_kv_EteItPlotLink::MarkModified() {
  // Any change makes the last check result stale, so the link has to be checked again before its
  // state means anything.
  CheckState = csUnchecked;
  if (FOutWidth)
    FOutWidth->InvalidateNeighbours();
  TkvPlotLink::MarkModified();
}

void T_kv_EteItPlotLink::UpdateGeometry() {
  TkvPlotLink::UpdateGeometry();
  // Skipped during loading and deletion, when the plots around the link may not be in a usable
  // state.
  if (FOutWidth && !IsLoading() && !IsDestroyedOrDeleted())
    FOutWidth->InvalidateNeighbours();
}

TEtePolyLine* T_kv_EteItPlotLink::CreateGraphic() {
  auto* line = KvNewGraphic<TEteItLinkPolyLine>();
  // The line becomes the parent of the passage's graphic, so a new line has to take over the
  // passage each time it is created.
  if (FOutWidth)
    FOutWidth->SetParent(line);
  return line;
}

void T_kv_EteItPlotLink::RestoreFrom(TkvDBItem* source) {
  TkvPlotLink::RestoreFrom(source);
  // The base copies its own data; the passage is a separate object and has to be copied from the
  // source's passage explicitly.
  if (auto* other = dynamic_cast<T_kv_EteItPlotLink*>(source); other && other->FOutWidth && FOutWidth)
    other->FOutWidth->AssignTo(FOutWidth);
}

void T_kv_EteItPlotLink::UndoFrom(TkvDBItem* source) {
  TkvPlotLink::UndoFrom(source);
  if (auto* other = dynamic_cast<T_kv_EteItPlotLink*>(source); other && other->FOutWidth && FOutWidth)
    other->FOutWidth->AssignTo(FOutWidth);
}

T_kv_EteItLinkTable* T_kv_EteItPlotLink::GetEteItLinkTable() const {
  return dynamic_cast<T_kv_EteItLinkTable*>(GetLinkTable());
}

IkvEteItCalculation* T_kv_EteItPlotLink::GetCalculation() const {
  T_kv_EteItLinkTable* table = GetEteItLinkTable();
  return table ? table->GetCalculation() : nullptr;
}

void T_kv_EteItPlotLink::DoDeleting() {
  if (auto* plots = dynamic_cast<T_kv_EteItPlotTable*>(GetPlotTable()))
    plots->RowDeleting(this);
  TkvPlotLink::DoDeleting();
}

T_kv_PlotTable* T_kv_EteItPlotLink::GetPlotTable() const {
  TkvLinkTable* table = GetLinkTable();
  return table ? table->PlotTable : nullptr;
}

bool T_kv_EteItPlotLink::HasTransition() const {
  // A missing plot does not count as a doorway, so a link that is not attached yet still reports a
  // transition.
  return !(GetFromPlot() && GetFromPlot()->IsDoorway()) && !(GetToPlot() && GetToPlot()->IsDoorway());
}

void T_kv_EteItPlotLink::SetHighlighted(bool on) {
  T_kv_EteItLinkTable* table = GetEteItLinkTable();
  // Without a table the call does nothing, and neither does asking for the state the link already
  // has.
  if (!table || on == FHighlighted)
    return;
  if (on)
    table->SetHighlightedLink(this);
  else if (table->GetHighlightedLink() == this)
    table->SetHighlightedLink(nullptr);
  else
    FHighlighted = false;
}

void T_kv_EteItPlotLink::WriteFields(TkvDBFields* fields) {
  T_kv_EteItLinkTable* table = GetEteItLinkTable();
  // The calculation and the operator go only into a row that is new to the database; existing rows
  // and the calculation file form leave them out.
  if (HasState(isNew) && !(table && table->FileForm)) {
    IkvEteItCalculation* calc = GetCalculation();
    fields->SetUUID(QStringLiteral("id_calc"), calc ? calc->AsCalculation()->ID() : QString());
    SetOperatorFields(fields);
  }
  T_kv_Plot* from = GetFromPlot();
  T_kv_Plot* to = GetToPlot();
  fields->SetUUID(QStringLiteral("id"), GetID());
  // An attached plot supplies its current id and index; the values read earlier serve only while
  // that end is not attached.
  fields->SetUUID(QStringLiteral("id_plot_from"), from ? from->GetID() : id_plot_from);
  fields->SetUUID(QStringLiteral("id_plot_to"), to ? to->GetID() : id_plot_to);
  // A link into a doorway is written with merge coordinate 0, whatever the link itself holds.
  fields->SetDouble(QStringLiteral("l_j"), to && to->IsDoorway() ? kvDouble(0.0) : GetMergeCoordinate());
  for (int g = 1; g <= lki::ColumnGroups; ++g)
    fields->SetBoolean(lki::GroupColumn(g), IsGroupAllowed(g));
  fields->SetInteger(QStringLiteral("i_id_plot_from"), from ? from->IndexNo : i_id_plot_from);
  fields->SetInteger(QStringLiteral("i_id_plot_to"), to ? to->IndexNo : i_id_plot_to);
  // Without a passage of its own, as at a doorway, the link writes nulls to the passage columns
  // and false to b_min_manually.
  const bool own = HasTransition() && FOutWidth;
  fields->SetDouble(QStringLiteral("b_min"), own ? FOutWidth->GetWidth() : kvDouble());
  fields->SetBoolean(QStringLiteral("b_min_manually"), own && !FOutWidth->GetAutoWidth());
  fields->SetInteger(QStringLiteral("b_face_index_from"), own ? FOutWidth->FromEnd().GetStoredFaceIndex() : kvInt());
  fields->SetInteger(QStringLiteral("b_face_index_to"), own ? FOutWidth->ToEnd().GetStoredFaceIndex() : kvInt());
  fields->SetDouble(QStringLiteral("b_pos_from"), own ? FOutWidth->FromEnd().GetStoredPos() : kvDouble());
  fields->SetDouble(QStringLiteral("b_pos_to"), own ? FOutWidth->ToEnd().GetStoredPos() : kvDouble());
}

void T_kv_EteItPlotLink::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("id")));
  id_plot_to = dataSet->GetString(QStringLiteral("id_plot_to"));
  id_plot_from = dataSet->GetString(QStringLiteral("id_plot_from"));
  i_id_plot_to = dataSet->GetInt(QStringLiteral("i_id_plot_to"));
  i_id_plot_from = dataSet->GetInt(QStringLiteral("i_id_plot_from"));
  MergeCoordinateField() = dataSet->GetDouble(QStringLiteral("l_j"));
  for (int g = 1; g <= lki::ColumnGroups; ++g) {
    const QString column = lki::GroupColumn(g);
    // A group is forbidden only by an explicit false: a missing column or a null leaves it
    // allowed.
    SetGroupAllowed(g, !dataSet->FieldExists(column) || dataSet->IsNull(column) || dataSet->GetBool(column));
  }
  const kvDouble width = dataSet->GetDoubleDef(QStringLiteral("b_min"), kvDouble());
  const bool manual = dataSet->GetBoolDef(QStringLiteral("b_min_manually"), kvBool(false)).Value();
  // A first setting only: a null or negative width turns automatic mode on, otherwise the current
  // mode stays. The final mode is chosen below, once the ends have their stored faces and
  // positions.
  FOutWidth->LoadWidth(width, width.IsNull() || width.Value() < 0 || FOutWidth->GetAutoWidth());
  FOutWidth->FromEnd().SetStoredFaceIndex(dataSet->GetIntDef(QStringLiteral("b_face_index_from"), kvInt()));
  FOutWidth->ToEnd().SetStoredFaceIndex(dataSet->GetIntDef(QStringLiteral("b_face_index_to"), kvInt()));
  FOutWidth->FromEnd().SetStoredPos(dataSet->GetDoubleDef(QStringLiteral("b_pos_from"), kvDouble()));
  FOutWidth->ToEnd().SetStoredPos(dataSet->GetDoubleDef(QStringLiteral("b_pos_to"), kvDouble()));
  IkvEteItCalculation* calc = GetCalculation();
  // With results present and no usable width, GetWidth is called first and the value the passage
  // then holds is kept with automatic mode off. In all other cases b_min_manually decides the
  // mode.
  if (calc && calc->AsCalculation()->HasResults() && FOutWidth->IsWidthUndefined()) {
    FOutWidth->GetWidth();
    FOutWidth->LoadWidth(FOutWidth->WidthValue(), false);
  } else {
    FOutWidth->LoadWidth(FOutWidth->WidthValue(), !manual);
  }
  CheckState = csUnchecked;
}

// The order and types written here are the format: LoadFromStream must read the same sequence, and
// MinStreamBytes counts the shortest form of it.
void T_kv_EteItPlotLink::SaveToStream(QIODevice* stream) {
  TkvPlotLink::SaveToStream(stream);
  TkvStreamIO io(stream);
  T_kv_Plot* from = GetFromPlot();
  T_kv_Plot* to = GetToPlot();
  io.WriteText(from ? from->GetID() : id_plot_from);
  io.WriteText(to ? to->GetID() : id_plot_to);
  io.WriteKvDouble(Reserve);
  io.WriteKvDouble(GetMergeCoordinate());
  io.WriteKvInt(from ? from->IndexNo : i_id_plot_from);
  io.WriteKvInt(to ? to->IndexNo : i_id_plot_to);
  // Groups go out as a count followed by pairs of id and flag, so the reader does not depend on
  // the catalogue being the same as at writing.
  const std::vector<int32_t> groups = lki::StreamGroups();
  io.WriteInt32(int32_t(groups.size()));
  for (int32_t g : groups) {
    io.WriteInt32(g);
    io.WriteBool(IsGroupAllowed(g));
  }
  const bool own = HasTransition() && FOutWidth;
  // This flag tells the reader whether passage data follows; for a link at a doorway the record
  // ends here.
  io.WriteBool(own);
  if (!own)
    return;
  // Written as a plain number, so a null width comes back as 0, not as null.
  io.WriteDouble(lki::ValueOf(FOutWidth->GetWidth()));
  io.WriteBool(FOutWidth->GetAutoWidth());
  io.WriteKvInt(FOutWidth->FromEnd().GetStoredFaceIndex());
  io.WriteKvInt(FOutWidth->ToEnd().GetStoredFaceIndex());
  io.WriteKvDouble(FOutWidth->FromEnd().GetStoredPos());
  io.WriteKvDouble(FOutWidth->ToEnd().GetStoredPos());
}

void T_kv_EteItPlotLink::LoadFromStream(QIODevice* stream) {
  TkvPlotLink::LoadFromStream(stream);
  TkvStreamIO io(stream);
  id_plot_from = io.ReadText();
  id_plot_to = io.ReadText();
  Reserve = io.ReadKvDouble();
  MergeCoordinateField() = io.ReadKvDouble();
  i_id_plot_from = io.ReadKvInt();
  i_id_plot_to = io.ReadKvInt();
  CheckState = csUnchecked;
  // The count is tested before the loop so that damaged data cannot start a huge run of reads.
  // With 49 bytes left at most 9 pairs fit, so a count of 10 raises the read error. A sequential
  // stream cannot tell its remaining size, and there only a negative count is refused.
  const int32_t count = io.ReadInt32();
  // a pair is five bytes
  if (count < 0 || (!stream->isSequential() && count > stream->bytesAvailable() / 5))
    throw Exception(kvsReadError);
  for (int32_t k = 0; k < count; ++k) {
    // Both parts of the pair are read before the range test, so an unknown group is skipped
    // without losing the position in the stream.
    const int32_t group = io.ReadInt32();
    const bool allowed = io.ReadBool();
    if (group >= 1 && group <= lki::MaxGroup)
      SetGroupAllowed(group, allowed);
  }
  if (!io.ReadBool())
    return;
  const double width = io.ReadDouble();
  const bool autoWidth = io.ReadBool();
  FOutWidth->LoadWidth(kvDouble(width), autoWidth);
  FOutWidth->FromEnd().SetStoredFaceIndex(io.ReadKvInt());
  FOutWidth->ToEnd().SetStoredFaceIndex(io.ReadKvInt());
  FOutWidth->FromEnd().SetStoredPos(io.ReadKvDouble());
  FOutWidth->ToEnd().SetStoredPos(io.ReadKvDouble());
}

bool T_kv_EteItPlotLink::CheckLink(T_kv_EteItPlotLink* link, T_kv_Plot* from, T_kv_Plot* to, bool throughOpening,
                                   const TkvEteItLocator& locator, TkvErrorList* errors,
                                   const kv_eteit::TUpstreamIndex* upstream) {
  // The target counts as an opening either when the caller says so or when the plot is a doorway;
  // with throughOpening set, `to` may be null.
  const bool toOpening = throughOpening || (to && to->IsDoorway());
  if (link)
    link->CheckState = csValid;
  // The tests run in order and the first that applies gives the message. The order also protects
  // them: the loop test and the doorway test read `from`, which the first branch has shown to be
  // present.
  QString message;
  if (!from)
    message = lki::sNoFirstPlot;
  else if (!to && !throughOpening)
    message = lki::sNoSecondPlot;
  else if (from == to)
    message = lki::sLinkToItself;
  else if (to && (upstream ? upstream->IsUpstream(from, to, link) : kv_eteit::IsUpstream(from, to)))
    message = Format(lki::sLoop, {from->GetName(), to->GetName()});
  else if (from->IsDoorway() && toOpening)
    message = lki::sOpeningIntoOpening;
  const bool ok = message.isEmpty();
  if (!ok) {
    if (link)
      link->CheckState = csInvalid;
    if (errors)
      errors->AddObjectMessage(4, link, message, locator.Link, lki::sLinkSection);
  }
  // Width remarks are made only for a link that passed and has a valid passage. They leave the
  // result true, so a doubtful width does not make the link invalid.
  if (ok && errors && link && link->FOutWidth && link->FOutWidth->IsValid()) {
    TkvEteItLinkOutWidth* passage = link->FOutWidth;
    IkvEteItCalculation* calc = link->GetCalculation();
    const bool results = calc && calc->AsCalculation()->HasResults();
    // A width set by hand is worth a remark only before there are results, and not for a link into
    // an opening.
    if (!results && !passage->GetAutoWidth() && !toOpening)
      errors->AddObjectRemark(link, lki::sWidthSection,
                              Format(lki::sWidthNotDefault, {lki::NameOf(from), lki::NameOf(to)}), locator.Link);
    // a valid passage has both plots
    T_kv_Plot* source = link->GetSourcePlot();
    T_kv_Plot* target = link->GetTargetPlot();
    // Each side offers the larger of a width and a length, and the passage may not exceed the
    // smaller side. With 2 and 5 on one side and 3 and 4 on the other the limit is 4, so a width
    // of 4.5 draws the remark and 4 does not.
    const double fromSide = std::max(lki::ValueOf(from->GetWidth()), lki::ValueOf(source->GetLength()));
    const double toSide = std::max(lki::ValueOf(to ? to->GetWidth() : kvDouble()), lki::ValueOf(target->GetLength()));
    const double width = lki::ValueOf(passage->GetWidth());
    const QString tooLarge = Format(lki::sWidthTooLarge, {source->GetName(), target->GetName()});
    // a width that is no number would go to the calculation: not a remark but an error
    if (kv_nonfinite(width))
      errors->AddObjectMessage(4, link, tooLarge, locator.Link, lki::sWidthSection);
    else if (width > std::min(fromSide, toSide))
      errors->AddObjectRemark(link, lki::sWidthSection, tooLarge, locator.Link);
  }
  // A failed link shows on its start plot. If that plot is a doorway, the plot feeding its first
  // incoming link is marked as well.
  if (!ok && link && link->GetFromPlot()) {
    T_kv_Plot* marked = link->GetFromPlot();
    lki::MarkError(marked);
    if (marked->IsDoorway())
      if (TkvPlotLink* incoming = marked->GetFirstInputLink())
        lki::MarkError(incoming->GetFromPlot());
  }
  return ok;
}

bool T_kv_EteItPlotLink::CheckCoordinate(T_kv_EteItPlotLink* link, TkvErrorList* errors,
                                         const TkvEteItLocator& locator, const kv_eteit::TUpstreamIndex* upstream) {
  if (!link)
    return false;
  // Must come first: CheckLink resets the state to valid or invalid, and the coordinate test below
  // can only turn it to invalid. Run the other way round, the coordinate error would be
  // overwritten.
  CheckLink(link, link->GetFromPlot(), link->GetToPlot(), false, locator, errors, upstream);
  T_kv_Plot* from = link->GetFromPlot();
  T_kv_Plot* to = link->GetToPlot();
  const double merge = lki::ValueOf(link->GetMergeCoordinate());
  // A coordinate equal to the plot length is still accepted: on a plot 5 long, 5 passes and 5.2
  // fails. A value that is not a number compares false with everything, hence the separate test.
  // Doorways are exempt.
  if (from && to && !to->IsDoorway() && (merge > lki::ValueOf(to->GetLength()) || kv_nonfinite(merge))) {
    link->CheckState = csInvalid;
    if (errors)
      errors->AddObjectMessage(
          4, link,
          Format(lki::sMergeBeyondLength,
                 {QString::number(merge, 'g', 15), from->GetName(), to->GetName()}),
          locator.Link, lki::sLinkSection);
  }
  return link->CheckState == csValid;
}

// ---------------------------------------------------------------- table

T_kv_EteItLinkTable::T_kv_EteItLinkTable(QObject* owner) : TkvLinkTable(owner, &kvMakeDBItem<T_kv_EteItPlotLink>) {
  SetOptions(Options() | (1u << toVirtual) | (1u << toKeepDeleted));
  GetSQL()->SetDelete(DeleteSQL);
}

// Once this is set, SetHighlightedLink returns before it notifies the calculation or the listener.
T_kv_EteItLinkTable::~T_kv_EteItLinkTable() { FDestroyingTable = true; }

IkvEteItCalculation* T_kv_EteItLinkTable::GetCalculation() const {
  return dynamic_cast<IkvEteItCalculation*>(Calculation());
}

void T_kv_EteItLinkTable::AfterLoad() {
  // Plots are attached before the base class finishes the load, so it already works on connected
  // links.
  AttachPlots();
  TkvLinkTable::AfterLoad();
}

void T_kv_EteItLinkTable::AttachPlots() {
  if (GetCount() == 0)
    return;
  CheckPlotTable();
  BeginUpdate();
  try {
    for (int i = 0; i < GetCount(); ++i) {
      T_kv_EteItPlotLink* link = GetEteItLink(i);
      // A link with either end set is taken as already attached, so a repeated call handles only
      // the loose ones.
      if (link->GetFromPlot() || link->GetToPlot())
        continue;
      auto* from = dynamic_cast<T_kv_Plot*>(PlotTable->FindItem(link->i_id_plot_from, link->id_plot_from, false));
      auto* to = dynamic_cast<T_kv_Plot*>(PlotTable->FindItem(link->i_id_plot_to, link->id_plot_to, false));
      if (!from || !to)
        continue;
      try {
        // The ends are set in the loading state, in which UpdateGeometry does not invalidate the
        // neighbouring passages for each link.
        link->InLoad([&] { link->SetEnds(from, to, false); });
      } catch (const Exception&) {
        // a pair the network refuses stays unattached and goes below
        link->Detach();
      }
    }
  } catch (...) {
    // BeginUpdate and EndUpdate must pair up on the failing path too, or the table would stay
    // locked in its update.
    EndUpdate();
    throw;
  }
  EndUpdate();
  // Runs from the end so that removing a row does not shift the indices still to be visited.
  for (int i = GetCount() - 1; i >= 0; --i)
    if (!GetEteItLink(i)->HasBothPlots())
      DeleteItem(GetEteItLink(i), false);
}

void T_kv_EteItLinkTable::SetHighlightedLink(T_kv_EteItPlotLink* link) {
  if (link == FHighlighted)
    return;
  // The flag of the former link is cleared before the pointer moves on, so that two links are not
  // shown as highlighted at once.
  if (FHighlighted)
    FHighlighted->FHighlighted = false;
  FHighlighted = link;
  if (link)
    link->FHighlighted = true;
  if (FDestroyingTable)
    return;
  if (IkvEteItCalculation* calc = GetCalculation())
    calc->AsCalculation()->Notify(cnPlotChanged, nullptr);
  if (OnHighlightChanged)
    OnHighlightChanged(this);
}

// First rejects by bounding box, then tests whether the line passes through the square. For the
// segment (0, 0) to (10, 5) and the point (4, 3) with t = 2, the slope is 0.5 and the line is at y
// = 2 when x = 4; that lies between 1 and 5, so it is a hit.
bool KvEteItSegmentHit(int x0, int y0, int x1, int y1, int x, int y, int t) {
  if (x + t < std::min(x0, x1) || x - t > std::max(x0, x1) || y + t < std::min(y0, y1) || y - t > std::max(y0, y1))
    return false;
  if (x0 == x1 && y0 == y1)
    return (y - t < y0 && y0 < y + t) || (x - t < x0 && x0 < x + t);
  // The two halves cover both drawing directions: the second is the overlap test when x0 is the
  // smaller end, the first when x1 is. The vertical case below works the same way, and both must
  // come before the slope, which would divide by zero.
  if (y0 == y1)
    return (x - t < x0 && x + t > x1) || (x - t < x1 && x + t > x0);
  if (x0 == x1)
    return (y - t < y0 && y + t > y1) || (y - t < y1 && y + t > y0);
  const double k = double(y0 - y1) / double(x0 - x1);
  const double b = y0 - k * x0;
  // The line is probed through the square's centre in both directions, since a steep line can miss
  // the vertical probe and still cross the horizontal one.
  const double atX = k * x + b;
  const double atY = (y - b) / k;
  return (y - t < atX && atX < y + t) || (x - t < atY && atY < x + t);
}

T_kv_EteItPlotLink* T_kv_EteItLinkTable::HitTest(int x, int y, int tolerance) {
  T_kv_EteItPlotLink* hit = nullptr;
  for (int i = 0; i < GetCount(); ++i) {
    T_kv_EteItPlotLink* link = GetEteItLink(i);
    const QPoint* p = link->SchemePoints;
    bool linkHit = KvEteItSegmentHit(p[0].x(), p[0].y(), p[1].x(), p[1].y(), x, y, tolerance);
    // The scheme line has two segments; when its last two points coincide, the second is left out.
    if (!linkHit && p[1] != p[2])
      linkHit = KvEteItSegmentHit(p[1].x(), p[1].y(), p[2].x(), p[2].y(), x, y, tolerance);
    if (linkHit)
      hit = link;
  }
  // Clears stray flags on the other links, since SetHighlightedLink resets only the link it has
  // stored.
  for (int i = 0; i < GetCount(); ++i)
    if (GetEteItLink(i) != hit)
      GetEteItLink(i)->FHighlighted = false;
  SetHighlightedLink(hit);
  // SetHighlightedLink returns at once when the hit is already the stored link, so the flag is set
  // here to keep the two in step.
  if (hit)
    hit->FHighlighted = true;
  return hit;
}

void T_kv_EteItLinkTable::CheckAll(TkvErrorList* errors, const TkvEteItLocator& locator) {
  // One index is built for the whole table and passed to every check, so each loop test asks the
  // index rather than calling the separate search.
  const kv_eteit::TUpstreamIndex upstream = kv_eteit::TUpstreamIndex::OfLinks(this);
  for (int i = 0; i < GetCount(); ++i)
    T_kv_EteItPlotLink::CheckCoordinate(GetEteItLink(i), errors, locator, &upstream);
}

void T_kv_EteItLinkTable::RowRemoved(TkvDBItem* row) {
  TkvLinkTable::RowRemoved(row);
  // Only the pointer is dropped, without a notification, so that the table does not hold on to a
  // link that has left it.
  if (row == FHighlighted)
    FHighlighted = nullptr;
}
