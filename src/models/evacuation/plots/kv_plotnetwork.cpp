/*
 * Keeps the network of plots and links consistent while it is edited. A path through a doorway is
 * two links with a doorway plot between them, and the link methods treat both halves as one path
 * from source to target. SetEnds, Detach and DeleteDoorway change a link's ends together with the
 * lists of its plots; change notices run from plot to table to map and are held back during
 * updates. Rows own their graphics, and the plot table counts names and numbers, which must be
 * renewed when a plot changes. Editing works on a copied link table that is merged back.
 */
#include "models/evacuation/plots/kv_plotnetwork.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <unordered_set>

#include <QSet>

#include "calc/kv_cat_plottypes.h"
#include "core/kv_classfactory.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_gupdate.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "platform/sysutils.h"

namespace kv_plotnetwork_impl {

const QString NotInherited = QStringLiteral("Элемент не наследуется от ");
const QString ItemNotFound = QStringLiteral("Не найден элемент с индексом '%d' и идентификатором '%s'.");
const QString NoLinkTable = QStringLiteral("Таблица участков не связана с таблицей связей.");
const QString NoPlotTable = QStringLiteral("Для таблицы связей не установлена таблица участков.");
const QString NoPlot = QStringLiteral("Не указан участок");
const QString NoFirstPlot = QStringLiteral("Не указан первый участок связи.");
const QString NoSecondPlot = QStringLiteral("Не указан второй участок связи.");
const QString LinkToItself = QStringLiteral("Cвязь указывает на самого себя.");
const QString DoorwayToDoorway = QStringLiteral("Запрещено вливать участок типа 'Проём' в участок типа 'Проём'.");
const QString NotOnExit = QStringLiteral("Для выхода на улицу данная операция недоступна.");
const QString OnlyThroughDoorway = QStringLiteral("Операция доступна только для связей через проём.");
const QString NoDoorwayCopies = QStringLiteral("Таблицы копий связей участка не содержит копии проёмов");
const QString DoorwaySign = QStringLiteral("-Д");

bool Contains(const TPlotLinkList& list, const TkvPlotLink* link) {
  return std::find(list.begin(), list.end(), link) != list.end();
}

// A doorway name follows the pattern of oldName: oldName, "-Д", then nothing or digits.
bool FollowsDoorwayPattern(const QString& name, const QString& oldName) {
  // For the old name "12" both "12-Д" and "12-Д3" follow the pattern, while "12-Дx" and "112-Д" do
  // not. Callers leave names that fail as they are.
  const int sign = name.indexOf(DoorwaySign);
  if (sign < 0 || name.left(sign) != oldName)
    return false;
  const QString rest = name.mid(sign + DoorwaySign.size());
  return std::all_of(rest.begin(), rest.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString DoorwayName(const QString& plotName, const QString& suffix) { return plotName + DoorwaySign + suffix; }

// The integer a plot name stands for; false for any other name.
bool PlotNumber(const QString& name, int& number) {
  bool ok = false;
  // Leading zeros are lost, so "007" counts as 7; text such as "12a" gives 0 and false.
  number = name.toInt(&ok);
  return ok;
}

}  // namespace kv_plotnetwork_impl

using namespace kv_plotnetwork_impl;

// ---------------------------------------------------------------- indexed rows

T_kv_IndexedDBItem::T_kv_IndexedDBItem(TCollection* collection) : TkvDBItem(collection) {}

T_kv_IndexedTable::T_kv_IndexedTable(QObject* owner) : TkvCalculationTable(owner) {}

T_kv_IndexedTable::T_kv_IndexedTable(QObject* owner, uint32_t options, TkvDBItemClass itemClass)
    : TkvCalculationTable(owner, options, itemClass) {}

// Looks a row up by index, by id or by both. With both given the id decides: if index 3 leads to a
// row with another id, that row is dropped and the id is searched for instead. A null or negative
// index counts as not given. An empty table, or a call with neither key, returns null even when
// mustExist is set.
T_kv_IndexedDBItem* T_kv_IndexedTable::FindItem(const kvInt& index, const QString& id, bool mustExist) {
  if (GetCount() == 0)
    return nullptr;
  const bool byIndex = !index.IsNull() && index.Value() >= 0;
  if (!byIndex && id.isEmpty())
    return nullptr;
  T_kv_IndexedDBItem* found = nullptr;
  if (byIndex) {
    const int wanted = index.Value();
    auto matches = [wanted](TkvDBItem* row) {
      auto* item = dynamic_cast<T_kv_IndexedDBItem*>(row);
      return item && !item->IndexNo.IsNull() && item->IndexNo.Value() == wanted ? item : nullptr;
    };
    // Tries the row at that position first, which hits at once when indices follow row order; only
    // otherwise is the table scanned.
    if (wanted < GetCount())
      found = matches(GetItem(wanted));
    for (int i = 0; !found && i < GetCount(); ++i)
      found = matches(GetItem(i));
    if (found && !id.isEmpty() && found->GetID() != id)
      found = nullptr;
  }
  if (!found && !id.isEmpty())
    found = dynamic_cast<T_kv_IndexedDBItem*>(FindByID(id));
  if (!found && mustExist)
    throw Exception(Format(ItemNotFound, {index.IsNull() ? 0 : index.Value(), id}));
  return found;
}

void RenumberIndexedItems(TkvTable* table, bool keepExisting) {
  if (!table)
    return;
  // The rows are gathered and checked before the first number is written, so a row of a wrong
  // class raises with the table unchanged.
  std::vector<T_kv_IndexedDBItem*> items;
  for (int i = 0; i < table->GetCount(); ++i) {
    auto* item = dynamic_cast<T_kv_IndexedDBItem*>(table->GetItem(i));
    if (!item)
      throw Exception(NotInherited + QStringLiteral("T_kv_IndexedDBItem"));
    items.push_back(item);
  }
  if (!keepExisting) {
    for (size_t i = 0; i < items.size(); ++i)
      items[i]->IndexNo = int(i);
    return;
  }
  // Kept indices stay, even duplicates, and the rest continue after the greatest. Indices 4, null,
  // 2, -1 become 4, 5, 2, 6.
  auto kept = [](const T_kv_IndexedDBItem* item) { return !item->IndexNo.IsNull() && item->IndexNo.Value() >= 0; };
  int next = 0;
  for (const T_kv_IndexedDBItem* item : items)
    if (kept(item))
      next = std::max(next, item->IndexNo.Value() + 1);
  for (T_kv_IndexedDBItem* item : items)
    if (!kept(item))
      item->IndexNo = next++;
}

T_kv_IndexedDBItem* FindIndexedItem(T_kv_IndexedTable* table, const kvInt& index, const QString& id,
                                    bool mustExist) {
  return table ? table->FindItem(index, id, mustExist) : nullptr;
}

// ---------------------------------------------------------------- rows with a graphic

TEteDBItem::TEteDBItem(TCollection* collection) : T_kv_IndexedDBItem(collection) {}

TEteDBItem::~TEteDBItem() { ReleaseGraphic(); }

void TEteDBItem::AfterConstruction() {
  T_kv_IndexedDBItem::AfterConstruction();
  // Made here and not in the constructor, where a virtual CreateGraphic would not reach a derived
  // class.
  if (!FGraphic)
    SetGraphic(CreateGraphic());
}

// Callers must have released any earlier graphic: this only replaces the pointer.
void TEteDBItem::SetGraphic(TEtePolyLine* graphic) {
  FGraphic = graphic;
  if (FGraphic)
    FGraphic->SetItem(this);
}

void TEteDBItem::MarkModified() {
  T_kv_IndexedDBItem::MarkModified();
  RefreshGraphic();
}

void TEteDBItem::DoDeleting() {
  T_kv_IndexedDBItem::DoDeleting();
  ReleaseGraphic();
}

void TEteDBItem::UpdateStateChanged(bool entering) {
  T_kv_IndexedDBItem::UpdateStateChanged(entering);
  if (entering) {
    // Remembers which graphic was opened, null included, so that each leave is matched to its own
    // enter. If the graphic is replaced in between, ReleaseGraphic has turned the entry into null,
    // and the new graphic gets no EndUpdate without a BeginUpdate.
    FBracketed.push_back(FGraphic);
    if (FGraphic)
      FGraphic->BeginUpdate();
  } else if (!FBracketed.empty()) {
    TEtePolyLine* graphic = FBracketed.back();
    FBracketed.pop_back();
    if (graphic)
      graphic->EndUpdate();
  }
}

void TEteDBItem::GraphicChanged() {
  if (!IsLoading())
    MarkGraphicModified();
}

// Sets the state alone. Going through MarkModified would refresh the very graphic whose change is
// being reported.
void TEteDBItem::MarkGraphicModified() { SetState(isModified, true); }

void TEteDBItem::ApplySettings(TPlotsMapSettings* settings) {
  if (FGraphic)
    FGraphic->ApplySettings(settings);
}

TkvPoints* TEteDBItem::GetPoints() const { return FGraphic ? FGraphic->GetPoints() : nullptr; }

int TEteDBItem::GetPointCount() const {
  TkvPoints* points = GetPoints();
  return points ? points->GetCount() : 0;
}

void TEteDBItem::RefreshGraphic() {
  if (!FGraphic)
    return;
  TEtePolyLine* graphic = FGraphic;
  KvInUpdate(*graphic, [&] {
    graphic->ItemChanged();
    graphic->Invalidate();
  });
}

void TEteDBItem::RecreateGraphic() {
  TkvGraphicObject* parent = FGraphic ? FGraphic->GetParent() : nullptr;
  ReleaseGraphic();
  SetGraphic(CreateGraphic());
  if (FGraphic && parent)
    FGraphic->SetParent(parent);
}

void TEteDBItem::ReleaseGraphic() {
  // Both pointers are cut before the graphic is freed: its destructor then finds no item and makes
  // no call to GraphicDestroyed. A graphic already being destroyed is only let go, since freeing
  // it again would destroy it twice.
  TEtePolyLine* graphic = std::exchange(FGraphic, nullptr);
  if (!graphic)
    return;
  std::replace(FBracketed.begin(), FBracketed.end(), graphic, static_cast<TEtePolyLine*>(nullptr));
  graphic->SetItem(nullptr);
  if (!graphic->HasState(gsDestroying))
    TkvGraphicObject::Free(graphic);
}

bool TEteDBItem::IsGraphicSelected() const { return FGraphic && FGraphic->GetSelected(); }

// Reached when the outline goes first, from the graphics side. It only forgets the pointers; the
// entries in FBracketed are cleared as well, or the end of an open update would call EndUpdate on
// a dead graphic.
void TEteDBItem::GraphicDestroyed(TEtePolyLine* graphic) {
  if (graphic && graphic == FGraphic)
    FGraphic = nullptr;
  if (graphic)
    std::replace(FBracketed.begin(), FBracketed.end(), graphic, static_cast<TEtePolyLine*>(nullptr));
}

// ---------------------------------------------------------------- plots

kvDouble RoundedHypot(double a, double b) { return kvDouble(PlotSlopeLength(a, b)); }

T_kv_Plot::T_kv_Plot(TCollection* collection)
    : TEteDBItem(collection),
      FOutputFacet(std::make_unique<TOutputFacet>(this)),
      FUpperEdge(std::make_unique<TPlotFacet>(this)),
      FAxle(std::make_unique<TPlotAxle>(this)),
      FVertexLB(std::make_unique<TkvPlotVertexLB>(this)),
      FBounds(std::make_unique<TPlotBounds>(this)) {}

T_kv_Plot::~T_kv_Plot() {
  if (FNumberedIn) {
    FNumberedIn->CountName(FNumberedName, -1);
    if (FHasNumber)
      FNumberedIn->CountNumber(FNumber, -1);
    FNumberedIn = nullptr;
  }
  // the plots left behind must not run their chain into this one
  SetState(isDestroying, true);
  DetachLinks();
  SetOutputArrow(nullptr);
}

TEtePolyLine* T_kv_Plot::CreateGraphic() {
  auto* graphic = KvNewGraphic<TEtePolyLine>();
  graphic->SetOption(goClosed, true);
  graphic->SetSelectMode(2);
  return graphic;
}

void T_kv_Plot::InitNew() {
  TEteDBItem::InitNew();
  if (T_kv_PlotTable* table = GetPlotTable())
    if (table->AutoNumbering)
      table->MakeNewPlotName(FName);
  RenewNumbering();
}

void T_kv_Plot::SetCollection(TCollection* collection) {
  TEteDBItem::SetCollection(collection);
  RenewNumbering();
}

// Keeps the table's counts in step with this plot. The plot remembers the table, name and number
// it was last counted under, so it can withdraw exactly those after the name has changed: when "7"
// becomes "9", the counts of 7 go down and those of 9 go up. Doorways count by name but not by
// number. It has to run after a direct change of name, type or collection, and repeating it
// changes nothing.
void T_kv_Plot::RenewNumbering() {
  T_kv_PlotTable* table = Collection() && !HasState(isDestroying) ? GetPlotTable() : nullptr;
  // deleted rows kept by the table live in a collection of their own
  if (table && (table->FDestroying || Collection() != table->Items()))
    table = nullptr;
  int number = 0;
  const bool hasNumber = table && !IsDoorway() && PlotNumber(FName, number);
  if (table == FNumberedIn && FName == FNumberedName && hasNumber == FHasNumber && number == FNumber)
    return;
  if (FNumberedIn) {
    FNumberedIn->CountName(FNumberedName, -1);
    if (FHasNumber)
      FNumberedIn->CountNumber(FNumber, -1);
  }
  FNumberedIn = table;
  FNumberedName = FName;
  FHasNumber = hasNumber;
  FNumber = number;
  if (table) {
    table->CountName(FName, 1);
    if (hasNumber)
      table->CountNumber(number, 1);
  }
}

void T_kv_Plot::DoAssign(TkvDBItem* source) {
  auto* plot = CheckIsPlot(source);
  FName = plot->FName;
  FPlotType = plot->FPlotType;
  FWidth = plot->FWidth;
  FLength = plot->FLength;
  FLadderLength = plot->FLadderLength;
  FLadderHeight = plot->FLadderHeight;
  FDirectionLocked = plot->FDirectionLocked;
  HasError = plot->HasError;
  RenewNumbering();
}

void T_kv_Plot::DoDeleting() {
  SetOutputArrow(nullptr);  // before the outline that owns it goes
  TEteDBItem::DoDeleting();
  // Link rows must not stay behind without this plot, so both directions are deleted, and through
  // them the doorways on these paths.
  DeleteLinksExcept(true, true, nullptr);
}

// Counts are renewed even while loading, but the change notice and the doorway names are handled
// only outside it. Renaming "3" to "5" turns its single doorway "3-Д" into "5-Д"; a doorway
// renames nothing further.
void T_kv_Plot::SetName(const QString& name) {
  if (name == FName)
    return;
  const QString oldName = std::exchange(FName, name);
  RenewNumbering();
  if (IsLoading())
    return;
  DoChanged();
  if (!IsDoorway())
    RenameDoorways(oldName);
}

bool T_kv_Plot::IsSloped() const { return IsSlopedPlotType(FPlotType); }

void T_kv_Plot::SetPlotType(int code) {
  if (code == FPlotType)
    return;
  const bool wasSloped = IsSloped();
  FPlotType = code;
  RenewNumbering();
  if (IsLoading())
    return;
  KvInUpdate(*this, [&] {
    if (wasSloped != IsSloped())
      ApplySizes();
    DoChanged();
    NotifyChanged();
  });
}

void T_kv_Plot::SetWidth(const kvDouble& value) {
  if (FWidth == value)
    return;
  FWidth = value;
  ApplySizes();
}

void T_kv_Plot::SetLength(const kvDouble& value) {
  if (FLength == value)
    return;
  FLength = value;
  ApplySizes();
}

void T_kv_Plot::SetLadderHeight(const kvDouble& value) {
  if (FLadderHeight == value)
    return;
  FLadderHeight = value;
  SetFlag(pfSizesEntered, true);
  ApplySizes();
}

void T_kv_Plot::SetLadderLength(const kvDouble& value) {
  if (FLadderLength == value)
    return;
  FLadderLength = value;
  SetFlag(pfSizesEntered, true);
  ApplySizes();
}

// A copy never sits on a layer. Otherwise the outline moves to the layer's plots group, the map's
// settings are applied and the output links follow, which carries the layer on to their doorways.
// The early return for an equal layer keeps links and doorways from repeating the work for each
// other.
void T_kv_Plot::SetLayer(T_kv_PlotsLayer* layer) {
  if (HasState(isCopy)) {
    FLayer = nullptr;
    return;
  }
  if (layer == FLayer)
    return;
  FLayer = layer;
  if (TEtePolyLine* graphic = GetGraphic())
    graphic->SetParent(layer ? static_cast<TkvGraphicObject*>(layer->GetPlotsGroup()) : nullptr);
  if (TPlotsMapSettings* settings = layer ? layer->GetMapSettings() : nullptr)
    ApplySettings(settings);
  const TPlotLinkList outputs = FOutputLinks;
  for (TkvPlotLink* link : outputs)
    link->SetLayer(layer);
}

void T_kv_Plot::ApplySettings(TPlotsMapSettings* settings) {
  TEteDBItem::ApplySettings(settings);
  if (FOutputArrow)
    FOutputArrow->ApplySettings(settings);
}

void T_kv_Plot::SetOutputArrow(TPlotOutputArrow* arrow) {
  if (arrow == FOutputArrow)
    return;
  // FOutputArrow already holds the new arrow when the old one goes, and the old one has lost its
  // plot, so its destructor cannot report back and clear the new pointer.
  if (TPlotOutputArrow* old = std::exchange(FOutputArrow, arrow)) {
    old->SetPlot(nullptr);
    if (!old->HasState(gsDestroying))
      TkvGraphicObject::Free(old);
  }
  if (!arrow)
    return;
  arrow->UpdateGeometry();
  if (TEtePolyLine* graphic = GetGraphic())
    arrow->SetParent(graphic);
}

void T_kv_Plot::OutputArrowDestroyed(TPlotOutputArrow* arrow) {
  if (arrow && arrow == FOutputArrow)
    FOutputArrow = nullptr;
}

void T_kv_Plot::SetDirectionLocked(bool value) {
  if (value == FDirectionLocked)
    return;
  FDirectionLocked = value;
  RecalcOutputFacet();
  DoChanged();
}

T_kv_PlotTable* T_kv_Plot::GetPlotTable() const { return dynamic_cast<T_kv_PlotTable*>(GetTable()); }

TkvPlotsMap* T_kv_Plot::GetPlotsMap() const {
  T_kv_PlotTable* table = GetPlotTable();
  return table ? table->PlotsMap : nullptr;
}

QString T_kv_Plot::GetLayerCaption() const { return FLayer ? FLayer->GetDisplayName() : QString(); }

bool T_kv_Plot::IsGeometrySynced() const {
  T_kv_PlotTable* table = GetPlotTable();
  return table && table->GeometrySync;
}

// Passes a change on to the table and from there to the map. During an update or loading it only
// leaves pfNoticePending, and a plot being destroyed says nothing.
void T_kv_Plot::NotifyChanged() {
  if (HasState(isDestroying))
    return;
  if (IsUpdating() || IsLoading()) {
    SetFlag(pfNoticePending, true);
    return;
  }
  SetFlag(pfNoticePending, false);
  T_kv_PlotTable* table = GetPlotTable();
  if (table && !table->IsLoadingTable())
    table->NotifyMapChanged();
}

void T_kv_Plot::MarkSourceError() {
  if (!IsDoorway())
    return;
  if (TkvPlotLink* input = GetFirstInputLink())
    if (input->GetFromPlot())
      input->GetFromPlot()->HasError = true;
}

// ---- links

void T_kv_Plot::AddLink(TkvPlotLink* link, bool asInput) {
  // The link's source must be set before either side registers it, also for an input, because the
  // input branch reads the source's layer and doorways.
  if (!link || !link->FFromPlot)
    throw Exception(NoFirstPlot);
  TPlotLinkList& list = asInput ? FInputLinks : FOutputLinks;
  if (Contains(list, link))
    return;
  list.push_back(link);
  if (!asInput) {
    MarkSecondaryOutputs();
    link->SetLayer(FLayer);
  } else {
    if (IsDoorway())
      SetLayer(link->FFromPlot->GetLayer());
    if (IsGeometrySynced()) {
      if (IsDoorway()) {
        link->FFromPlot->ArrangeDoorways();
      } else {
        if (T_kv_Plot* source = link->GetSourcePlot(); source && source != this) {
          // the source's update must not come back into this plot
          const bool was = HasFlag(pfInUpdate);
          SetFlag(pfInUpdate, true);
          try {
            source->UpdateDerivedGeometry(true, true);
          } catch (...) {
            SetFlag(pfInUpdate, was);
            throw;
          }
          SetFlag(pfInUpdate, was);
        }
        UpdateDerivedGeometry(true, true);
      }
    }
  }
  NotifyChanged();
}

// Takes the link out of one list but leaves the link's own pointer, which the caller must clear.
// Removing the first output makes the next one primary through MarkSecondaryOutputs.
void T_kv_Plot::RemoveLink(TkvPlotLink* link, bool fromInputs) {
  TPlotLinkList& list = fromInputs ? FInputLinks : FOutputLinks;
  auto it = std::find(list.begin(), list.end(), link);
  if (it == list.end())
    return;
  list.erase(it);
  if (!fromInputs)
    MarkSecondaryOutputs();
  UpdateDerivedGeometry(!fromInputs, true);
  if (!fromInputs)
    NotifyChanged();
}

void T_kv_Plot::DetachLinks() {
  // Walks a snapshot and checks the live list, because each Detach erases from the list being
  // emptied.
  const TPlotLinkList outputs = FOutputLinks;
  for (TkvPlotLink* link : outputs)
    if (Contains(FOutputLinks, link))
      link->Detach();
  const TPlotLinkList inputs = FInputLinks;
  for (TkvPlotLink* link : inputs)
    if (Contains(FInputLinks, link))
      link->Detach();
  FOutputLinks.clear();
  FInputLinks.clear();
}

// Deletes link rows, not just connections. The name live refers to the plot's own list, so
// Contains sees what earlier deletions removed; it must be tested before IsDestroyedOrDeleted,
// which would read a dead link.
void T_kv_Plot::DeleteLinksExcept(bool outputs, bool inputs, TkvPlotLink* except) {
  auto deleteFrom = [&](const TPlotLinkList& live) {
    const TPlotLinkList snapshot = live;
    for (TkvPlotLink* link : snapshot) {
      // a deletion may take others with it: only links still listed are alive
      if (link == except || !Contains(live, link) || link->IsDestroyedOrDeleted())
        continue;
      link->Delete(false);
    }
  };
  if (outputs)
    deleteFrom(FOutputLinks);
  if (inputs)
    deleteFrom(FInputLinks);
}

// Clears paths but keeps doorways as exits. For A to doorway to B, clearing B's inputs finds the
// half that leaves the doorway, steps back to the half that enters it and calls SetExit, which
// deletes the way on to B; a direct link is deleted. The flags come as inputs, outputs, the
// reverse of DeleteLinksExcept.
void T_kv_Plot::DeleteLinks(bool inputs, bool outputs, bool unblockFacet) {
  auto clear = [&](const TPlotLinkList& live) {
    const TPlotLinkList snapshot = live;
    for (TkvPlotLink* link : snapshot) {
      if (!Contains(live, link) || link->IsDestroyedOrDeleted())
        continue;
      if (TkvPlotLink* incoming = link->GetIncomingLink())
        link = incoming;
      if (link->IsThroughDoorway())
        link->SetExit(true);
      else
        link->Delete(false);
    }
  };
  SetFlag(pfClearingLinks, true);
  try {
    if (unblockFacet)
      SetDirectionLocked(false);
    if (outputs)
      clear(FOutputLinks);
    if (inputs)
      clear(FInputLinks);
  } catch (...) {
    SetFlag(pfClearingLinks, false);
    throw;
  }
  SetFlag(pfClearingLinks, false);
  if (HasFlag(pfFacetRecalcPending)) {
    SetFlag(pfFacetRecalcPending, false);
    RecalcOutputFacet();
  }
}

// Returns an existing link of the same kind unchanged, without applying doorwayWidth. A null
// target with throughDoorway asks for an exit. A width of 0 or less leaves the doorway as
// AddDoorway made it.
TkvPlotLink* T_kv_Plot::LinkTo(T_kv_Plot* target, bool throughDoorway, double doorwayWidth) {
  if (TkvPlotLink* existing = FindLink(target, throughDoorway))
    return existing;
  T_kv_PlotTable* table = GetPlotTable();
  if (!table || !table->LinkTable)
    throw Exception(NoLinkTable);
  // refused before the row exists: a refusal by SetEnds would leave it without ends
  TkvPlotLink::CheckEnds(this, target, throughDoorway);
  TkvPlotLink* link = CheckIsLink(table->LinkTable->AddItem(false));
  KvInUpdate(*link, [&] {
    link->SetEnds(this, target, throughDoorway);
    if (throughDoorway && doorwayWidth > 0)
      if (T_kv_Plot* doorway = link->GetDoorway())
        doorway->SetWidth(doorwayWidth);
  });
  return link;
}

TkvPlotLink* T_kv_Plot::FindLink(T_kv_Plot* target, bool throughDoorway) const {
  // An exit has no plot beyond it and GetTargetPlot answers with the doorway itself, so a
  // comparison with null in the loop would miss it.
  if (!target && throughDoorway)
    return GetExitLink();
  for (TkvPlotLink* link : FOutputLinks)
    if (link->IsThroughDoorway() == throughDoorway && link->GetTargetPlot() == target)
      return link;
  return nullptr;
}

TkvPlotLink* T_kv_Plot::GetExitLink() const {
  for (TkvPlotLink* link : FOutputLinks)
    if (link->IsExit())
      return link;
  return nullptr;
}

TkvPlotLink* T_kv_Plot::FindLinkByDoorway(bool through) const {
  for (TkvPlotLink* link : FOutputLinks)
    if (link->IsThroughDoorway() == through)
      return link;
  return nullptr;
}

// Position in the list decides: the first output is primary and the later ones are secondary, so
// removing the first promotes the second.
void T_kv_Plot::MarkSecondaryOutputs() {
  const TPlotLinkList outputs = FOutputLinks;
  for (size_t i = 0; i < outputs.size(); ++i)
    outputs[i]->SetSecondary(i > 0);
}

// ---- doorways

T_kv_Plot* T_kv_Plot::CreateDoorway(double width) {
  T_kv_PlotTable* table = CheckIsPlotTable(dynamic_cast<QObject*>(GetTable()));
  QString name;
  MakeDoorwayName(nullptr, name);
  T_kv_Plot* doorway = table->AddDoorway(name, width);
  if (doorway)
    doorway->SetLayer(FLayer);
  return doorway;
}

// Starts from the number of doorways the plot already has and counts on until the name is free.
// Plot "5" gives "5-Д" first and "5-Д1" second; with "5-Д" and "5-Д2" present it starts at 2,
// finds that taken and gives "5-Д3". While a copy is edited, links that exist only in the copied
// table are counted too, and names are also checked against the doorway copies.
void T_kv_Plot::MakeDoorwayName(TkvLinkTable* copyLinkTable, QString& name) const {
  int i = 0;
  for (TkvPlotLink* link : FOutputLinks)
    if (link->IsThroughDoorway())
      ++i;
  if (copyLinkTable)
    for (int k = 0; k < copyLinkTable->GetCount(); ++k) {
      TkvPlotLink* link = copyLinkTable->GetLink(k);
      if (link->GetFromPlot() == this && link->IsThroughDoorway() && !Contains(FOutputLinks, link))
        ++i;
    }
  auto taken = [&](const QString& candidate) {
    for (TkvPlotLink* link : FOutputLinks)
      if (T_kv_Plot* doorway = link->GetDoorway(); doorway && doorway->GetName() == candidate)
        return true;
    if (copyLinkTable && copyLinkTable->DoorwayCopies)
      return FindNamedItem(copyLinkTable->DoorwayCopies, candidate) != nullptr;
    return false;
  };
  auto candidate = [&] { return DoorwayName(FName, i > 0 ? QString::number(i) : QString()); };
  name = candidate();
  while (taken(name)) {
    ++i;
    name = candidate();
  }
}

// An empty oldName renames every doorway; otherwise only those that follow the old name's pattern,
// so other names survive. A skipped doorway still uses up its place: with the new name "8" and the
// first of two skipped, the second becomes "8-Д2". A single doorway gets no number.
void T_kv_Plot::RenameDoorways(const QString& oldName) {
  std::vector<T_kv_Plot*> doorways;
  for (TkvPlotLink* link : FOutputLinks)
    if (T_kv_Plot* doorway = link->GetDoorway())
      doorways.push_back(doorway);
  const size_t k = doorways.size();
  for (size_t j = 0; j < k; ++j) {
    T_kv_Plot* doorway = doorways[j];
    if (!oldName.isEmpty() && !FollowsDoorwayPattern(doorway->GetName(), oldName))
      continue;
    doorway->SetName(DoorwayName(FName, k < 2 ? QString() : QString::number(j + 1)));
  }
}

T_kv_Plot* T_kv_Plot::FindDoorwayByName(const QString& name) const {
  for (TkvPlotLink* link : FOutputLinks)
    if (T_kv_Plot* doorway = link->GetDoorway(); doorway && doorway->GetName() == name)
      return doorway;
  return nullptr;
}

// ---------------------------------------------------------------- links

TkvPlotLink::TkvPlotLink(TCollection* collection) : TEteDBItem(collection) {
  FMergeCoordinate = 0.0;
  FMergeCoordinate.GetLimits(false)->SetLower(0);
  FMergeCoordinate.GetLimits(false)->LowerInclusive = true;
}

TkvPlotLink::~TkvPlotLink() {
  SetState(isDestroying, true);
  FLayer = nullptr;
  Detach();
  ReleasePathArrow();
}

void TkvPlotLink::AfterConstruction() {
  TEteDBItem::AfterConstruction();
  if (FPathArrow)
    return;
  FPathArrow = KvNewGraphic<TEvacuationPathArrow>();
  FPathArrow->SetLink(this);
  if (TEtePolyLine* graphic = GetGraphic())
    FPathArrow->SetParent(graphic);
}

void TkvPlotLink::MarkModified() {
  TEteDBItem::MarkModified();
  UpdateGeometry();
}

// Fills a copied link from its original. Ordinary plots stay the originals, but a doorway is
// replaced by its copy, found by master in DoorwayCopies, so the doorway must have been copied
// before the link. The ends are given as they stand, hence false for throughDoorway even when the
// link leads into a doorway.
void TkvPlotLink::RestoreFrom(TkvDBItem* source) {
  TkvPlotLink* link = CheckIsLink(source);
  TkvLinkTable* table = GetLinkTable();
  auto copyOf = [&](T_kv_Plot* plot) -> T_kv_Plot* {
    if (plot && plot->IsDoorway() && table && table->DoorwayCopies)
      if (TkvDBItem* copy = table->DoorwayCopies->FindByMaster(plot))
        return CheckIsPlot(copy);
    return plot;
  };
  T_kv_Plot* from = copyOf(link->FFromPlot);
  T_kv_Plot* to = copyOf(link->FToPlot);
  if (from && to)
    SetEnds(from, to, false);
  FExcludedGroups = link->FExcludedGroups;
  FMergeCoordinate = link->FMergeCoordinate;
}

// The way back from an edited copy: doorway copies are replaced by their masters, and a copy
// without a master stays as it is. Ends and values are set within InLoad, and the geometry is
// updated after it.
void TkvPlotLink::UndoFrom(TkvDBItem* source) {
  TkvPlotLink* copy = CheckIsLink(source);
  auto sourceOf = [](T_kv_Plot* plot) -> T_kv_Plot* {
    if (plot && plot->IsDoorway() && plot->HasState(isCopy) && plot->Master())
      return CheckIsPlot(plot->Master());
    return plot;
  };
  KvInUpdate(*this, [&] {
    InLoad([&] {
      T_kv_Plot* from = sourceOf(copy->FFromPlot);
      T_kv_Plot* to = sourceOf(copy->FToPlot);
      if (from && to)
        SetEnds(from, to, false);
      if (FToPlot)
        SetMergeCoordinate(copy->FMergeCoordinate.Value());
      else
        FMergeCoordinate = copy->FMergeCoordinate;
      SetExcludedGroups(copy->FExcludedGroups);
    });
    UpdateGeometry();
  });
}

void TkvPlotLink::DoDeleting() {
  // Kept because Detach empties both fields. A doorway does not outlast its path: deleting either
  // half deletes the doorway, whose own deletion removes the other half. The IsDestroyedOrDeleted
  // tests stop this from running in circles.
  T_kv_Plot* from = FFromPlot;
  T_kv_Plot* to = FToPlot;
  TEteDBItem::DoDeleting();
  FLayer = nullptr;
  Detach();
  ReleasePathArrow();
  if (from && from->IsDoorway() && !from->IsDestroyedOrDeleted())
    from->Delete(false);
  if (from && to && to->IsDoorway() && !to->IsDestroyedOrDeleted())
    to->Delete(false);
}

void TkvPlotLink::DoItemChanged() {
  TEteDBItem::DoItemChanged();
  if (TkvPlotLink* incoming = GetIncomingLink())
    incoming->DoChanged();
}

void TkvPlotLink::ApplySettings(TPlotsMapSettings* settings) {
  TEteDBItem::ApplySettings(settings);
  if (FPathArrow)
    FPathArrow->ApplySettings(settings);
}

bool TkvPlotLink::FromIsDoorway() const { return FFromPlot && FFromPlot->IsDoorway(); }

bool TkvPlotLink::ToIsDoorway() const { return FToPlot && FToPlot->IsDoorway(); }

bool TkvPlotLink::IsExit() const { return ToIsDoorway() && FToPlot->OutputLinks().empty(); }

// For A to doorway to B both halves answer A here and B in GetTargetPlot. For an exit the target
// is the doorway itself.
T_kv_Plot* TkvPlotLink::GetSourcePlot() const {
  if (TkvPlotLink* incoming = GetIncomingLink())
    return incoming->FFromPlot;
  return FFromPlot;
}

T_kv_Plot* TkvPlotLink::GetTargetPlot() const {
  if (TkvPlotLink* onward = GetOnwardLink())
    return onward->FToPlot;
  return FToPlot;
}

QString TkvPlotLink::GetSourceName() const {
  T_kv_Plot* plot = GetSourcePlot();
  return plot ? plot->GetName() : QString();
}

QString TkvPlotLink::GetTargetName() const {
  T_kv_Plot* plot = GetTargetPlot();
  return plot ? plot->GetName() : QString();
}

TkvPlotLink* TkvPlotLink::GetIncomingLink() const { return FromIsDoorway() ? FFromPlot->GetFirstInputLink() : nullptr; }

TkvPlotLink* TkvPlotLink::GetEnteringLink() const {
  TkvPlotLink* incoming = GetIncomingLink();
  return incoming ? incoming : const_cast<TkvPlotLink*>(this);
}

TkvPlotLink* TkvPlotLink::GetOnwardLink() const { return ToIsDoorway() ? FToPlot->GetFirstOutputLink() : nullptr; }

void TkvPlotLink::Detach() {
  if (T_kv_Plot* from = FFromPlot) {
    from->RemoveLink(this, false);
    FFromPlot = nullptr;
  }
  if (T_kv_Plot* to = FToPlot) {
    to->RemoveLink(this, true);
    FToPlot = nullptr;
  }
}

TkvLinkTable* TkvPlotLink::GetLinkTable() const { return dynamic_cast<TkvLinkTable*>(GetTable()); }

// A missing second plot is allowed only through a doorway and means an exit. Refusing doorway to
// doorway keeps a path at two links at most, which GetSourcePlot and GetTargetPlot rely on, as
// they step over one doorway.
void TkvPlotLink::CheckEnds(const T_kv_Plot* from, const T_kv_Plot* to, bool throughDoorway) {
  if (!from)
    throw Exception(NoFirstPlot);
  if (!to && !throughDoorway)
    throw Exception(NoSecondPlot);
  if (from == to)
    throw Exception(LinkToItself);
  if (to && from->IsDoorway() && to->IsDoorway())
    throw Exception(DoorwayToDoorway);
}

// Gives the link its ends and builds or removes the doorway between them. To turn a direct link A
// to B into one through a doorway, it creates the doorway, moves the link from B's inputs to the
// doorway's and adds an onward link from the doorway to B. Turning it back deletes the doorway,
// and the onward link with it, before B is connected directly. With throughDoorway set, to names
// the far plot; otherwise it is the direct end, which may itself be a doorway.
void TkvPlotLink::SetEnds(T_kv_Plot* from, T_kv_Plot* to, bool throughDoorway) {
  CheckEnds(from, to, throughDoorway);
  if (FFromPlot == from && GetTargetPlot() == to && IsThroughDoorway() == throughDoorway)
    return;
  TkvLinkTable* table = CheckIsLinkTable(dynamic_cast<QObject*>(GetTable()));
  table->CheckPlotTable();
  const bool copy = HasState(isCopy);
  // The bracket on the plot table holds back map notices until the ends agree, so the map is not
  // refreshed from a half-built path.
  KvInUpdate(*table->PlotTable, [&] {
    KvInUpdate(*this, [&] {
      // from side
      if (FFromPlot != from) {
        if (FFromPlot && Contains(FFromPlot->FOutputLinks, this))
          FFromPlot->RemoveLink(this, false);
        // Set before the doorway is made, because AddLink requires the source and CreateDoorway
        // takes the name from it.
        FFromPlot = from;
        // A copy registers only with doorways, which are copies too; the original plots must not
        // list links of an edited table.
        if (!copy || from->IsDoorway())
          from->AddLink(this, false);
      }
      // doorway
      T_kv_Plot* doorway = GetDoorway();
      T_kv_Plot* newTo = to;
      if (throughDoorway) {
        if (!doorway)
          doorway = CreateDoorway();
        newTo = doorway;
      } else if (doorway && doorway != to) {
        DeleteDoorway();
      }
      // to side
      if (FToPlot != newTo) {
        if (FToPlot && Contains(FToPlot->FInputLinks, this))
          FToPlot->RemoveLink(this, true);
        FToPlot = newTo;
        if (newTo && (!copy || newTo->IsDoorway()))
          newTo->AddLink(this, true);
      }
      // onward link of the doorway
      if (to && throughDoorway && doorway) {
        TkvPlotLink* onward = doorway->GetFirstOutputLink();
        if (onward)
          onward->SetEnds(doorway, to, false);
        else
          onward = CreateOnwardLink(doorway, to);
        onward->SetMergeCoordinate(to->GetLength().Value());
      }
      UpdateMergeCoordinate();
      DoChanged();
    });
  });
}

// A copied link puts its doorway among the copies, leaving the real plot table alone until the
// copy is applied. The width 0 asks AddDoorway for its default.
T_kv_Plot* TkvPlotLink::CreateDoorway() {
  T_kv_Plot* doorway = nullptr;
  if (HasState(isCopy)) {
    TkvLinkTable* table = GetLinkTable();
    if (!table || !table->DoorwayCopies)
      throw Exception(NoDoorwayCopies);
    // named as the editor shows it, among the copies
    QString name;
    if (FFromPlot)
      FFromPlot->MakeDoorwayName(table, name);
    doorway = table->DoorwayCopies->AddDoorway(name, 0);
  } else if (FFromPlot) {
    doorway = FFromPlot->CreateDoorway(0);
  } else {
    TkvLinkTable* table = CheckIsLinkTable(dynamic_cast<QObject*>(GetTable()));
    table->CheckPlotTable();
    doorway = table->PlotTable->AddDoorway(QString(), 0);
  }
  if (doorway)
    doorway->SetLayer(FLayer);
  return doorway;
}

void TkvPlotLink::DeleteDoorway() {
  T_kv_Plot* doorway = GetDoorway();
  if (!doorway)
    return;
  // The link must leave the doorway first: deleting a doorway deletes the links it still lists,
  // which would include this one. The onward link is still listed and goes with it.
  doorway->RemoveLink(this, true);
  FToPlot = nullptr;
  if (!doorway->IsDestroyedOrDeleted())
    doorway->Delete(false);
}

TkvPlotLink* TkvPlotLink::CreateOnwardLink(T_kv_Plot* doorway, T_kv_Plot* target) {
  TkvLinkTable* table = CheckIsLinkTable(dynamic_cast<QObject*>(GetTable()));
  TkvPlotLink* link = CheckIsLink(table->AddItem(false));
  KvInUpdate(*link, [&] {
    link->FExcludedGroups = FExcludedGroups;
    link->SetEnds(doorway, target, false);
    if (!HasState(isCopy))
      link->SetLayer(FLayer);
  });
  return link;
}

void TkvPlotLink::SetThroughDoorway(bool value) {
  if (value == IsThroughDoorway())
    return;
  if (IsExit())
    throw Exception(NotOnExit);
  SetEnds(FFromPlot, GetTargetPlot(), value);
}

void TkvPlotLink::SetExit(bool value) {
  if (value == IsExit())
    return;
  if (!IsThroughDoorway())
    throw Exception(OnlyThroughDoorway);
  T_kv_Plot* doorway = FToPlot;
  if (value) {
    const TPlotLinkList outputs = doorway->OutputLinks();
    for (auto it = outputs.rbegin(); it != outputs.rend(); ++it) {
      TkvPlotLink* onward = *it;
      // Detached before deletion so that DoDeleting finds no source; otherwise it would delete the
      // doorway, which has to stay as the exit.
      onward->Detach();
      if (!onward->IsDestroyedOrDeleted())
        onward->Delete(false);
    }
  }
  const TPlotLinkList inputs = doorway->InputLinks();
  for (TkvPlotLink* input : inputs)
    if (T_kv_Plot* from = input->FFromPlot)
      from->UpdateDerivedGeometry(true, false);
}

// Moves the outline to the links group and the path arrow to the paths group, or back under the
// outline when there is no layer. Doorway and onward link follow; the onward link is set on its
// own because a doorway already on the layer returns early and would not pass it on.
void TkvPlotLink::SetLayer(T_kv_PlotsLayer* layer) {
  if (HasState(isCopy)) {
    FLayer = nullptr;
    return;
  }
  if (layer == FLayer)
    return;
  FLayer = layer;
  if (TPlotsMapSettings* settings = layer ? layer->GetMapSettings() : nullptr)
    ApplySettings(settings);
  TEtePolyLine* graphic = GetGraphic();
  if (graphic)
    graphic->SetParent(layer ? static_cast<TkvGraphicObject*>(layer->GetLinksGroup()) : nullptr);
  if (FPathArrow)
    FPathArrow->SetParent(layer ? static_cast<TkvGraphicObject*>(layer->GetPathsGroup())
                                : static_cast<TkvGraphicObject*>(graphic));
  if (T_kv_Plot* doorway = GetDoorway()) {
    doorway->SetLayer(layer);
    if (TkvPlotLink* onward = GetOnwardLink())
      onward->SetLayer(layer);
  }
}

// Caps the value at the target's length when that is known: 7.5 on a plot 6 long is stored as 6.
void TkvPlotLink::SetMergeCoordinate(double value) {
  if (!FMergeCoordinate.IsNull() && FMergeCoordinate.Value() == value)
    return;
  if (!FToPlot)
    throw Exception(NoSecondPlot);
  const kvDouble& length = FToPlot->GetLength();
  if (!length.IsNull() && value > length.Value())
    value = length.Value();
  FMergeCoordinate = value;
  DoChanged();
  UpdateGeometry();
}

void TkvPlotLink::StoreMergeCoordinate(double value) {
  if (!FMergeCoordinate.IsNull() && FMergeCoordinate.Value() == value)
    return;
  FMergeCoordinate = value;
  DoChanged();
}

void TkvPlotLink::SetSecondary(bool value) {
  if (value == FSecondary)
    return;
  FSecondary = value;
  DoChanged();
}

void TkvPlotLink::SetExcludedGroups(uint32_t groups) {
  if (groups == FExcludedGroups)
    return;
  FExcludedGroups = groups;
  DoChanged();
  if (T_kv_Plot* source = GetSourcePlot())
    source->NotifyChanged();
}

// Group n is bit n - 1, and a set bit means excluded: a mask of 5 shuts out groups 1 and 3.
// Numbers outside 1 to 32 have no bit and count as allowed.
bool TkvPlotLink::IsGroupAllowed(int n) const {
  if (n < 1 || n > 32)
    return true;
  return (FExcludedGroups & (1u << (n - 1))) == 0;
}

void TkvPlotLink::SetGroupAllowed(int n, bool allowed) {
  if (n < 1 || n > 32)
    return;
  const uint32_t bit = 1u << (n - 1);
  FExcludedGroups = allowed ? (FExcludedGroups & ~bit) : (FExcludedGroups | bit);
  DoChanged();
}

void TkvPlotLink::ReleasePathArrow() {
  TEvacuationPathArrow* arrow = std::exchange(FPathArrow, nullptr);
  if (!arrow)
    return;
  arrow->SetLink(nullptr);
  if (!arrow->HasState(gsDestroying))
    TkvGraphicObject::Free(arrow);
}

void TkvPlotLink::PathArrowDestroyed(TEvacuationPathArrow* arrow) {
  if (arrow && arrow == FPathArrow)
    FPathArrow = nullptr;
}

// ---------------------------------------------------------------- tables

T_kv_PlotTable::T_kv_PlotTable(QObject* owner) : T_kv_PlotTable(owner, &kvMakeDBItem<T_kv_Plot>) {}

T_kv_PlotTable::T_kv_PlotTable(QObject* owner, TkvDBItemClass itemClass)
    : T_kv_IndexedTable(owner, DefaultOptions | (1u << toEditAfterAdd),
                        itemClass ? itemClass : &kvMakeDBItem<T_kv_Plot>) {}

// Plots still alive here must forget the table, or their destructors would lower counts in maps
// that no longer exist. FDestroying also silences map notices.
T_kv_PlotTable::~T_kv_PlotTable() {
  FDestroying = true;
  // the rows outlive this part of the table
  for (int i = 0; i < GetCount(); ++i)
    GetPlot(i)->FNumberedIn = nullptr;
}

void T_kv_PlotTable::CountName(const QString& name, int delta) {
  auto at = FNameCounts.find(name);
  if (at == FNameCounts.end())
    at = FNameCounts.insert(name, 0);
  // Entries that reach zero are erased, so that finding a name here means some plot carries it.
  if ((*at += delta) <= 0)
    FNameCounts.erase(at);
}

void T_kv_PlotTable::CountNumber(int number, int delta) {
  if ((FNumberCounts[number] += delta) <= 0)
    FNumberCounts.erase(number);
}

void T_kv_PlotTable::AfterConstruction() {
  T_kv_IndexedTable::AfterConstruction();
  if (!GetActive())
    Open(true);
}

T_kv_Plot* T_kv_PlotTable::FindByName(const QString& name) const {
  return static_cast<T_kv_Plot*>(FindNamedItem(this, name));
}

T_kv_Plot* T_kv_PlotTable::AddDoorway(const QString& name, double width) {
  // Numbering is off during AddItem, or InitNew would spend a plot number on the doorway; it is
  // restored on failure as well.
  const bool numbering = std::exchange(AutoNumbering, false);
  T_kv_Plot* doorway = nullptr;
  try {
    doorway = CheckIsPlot(AddItem(false));
  } catch (...) {
    AutoNumbering = numbering;
    throw;
  }
  AutoNumbering = numbering;
  doorway->SetName(name);
  // The type is set directly and after the name, so the counts must be renewed: a name that reads
  // as a number may have been counted as one until now.
  doorway->FPlotType = PTP_EMBRASURE;
  doorway->RenewNumbering();
  if (width > 0)
    doorway->SetWidth(width);
  else
    doorway->FWidth = 0.9;
  return doorway;
}

int T_kv_PlotTable::GetMaxNumber() const {
  return FNumberCounts.empty() ? 0 : std::max(0, FNumberCounts.rbegin()->first);
}

// With NextNumber at 0 or below it answers one more than the greatest number in use and reserves
// nothing. Plots in except are ignored: with numbers 3, 8, 8, excepting both plots 8 gives 4,
// excepting one gives 9. With a positive NextNumber the list plays no part; counting goes up from
// there past names in use and moves on, so 5 with "5" and "6" taken returns 7 and leaves 8.
int T_kv_PlotTable::NextFreeNumber(const std::vector<T_kv_Plot*>* except) {
  if (NextNumber <= 0) {
    // the greatest number some plot not excepted still carries
    std::map<int, int> excepted;
    if (except) {
      const std::unordered_set<const T_kv_Plot*> distinct(except->begin(), except->end());
      for (const T_kv_Plot* plot : distinct)
        if (plot && plot->FNumberedIn == this && plot->FHasNumber)
          ++excepted[plot->FNumber];
    }
    for (auto at = FNumberCounts.rbegin(); at != FNumberCounts.rend(); ++at) {
      const auto skipped = excepted.find(at->first);
      // A greatest number below 1 gives 1, and the largest int is returned as it is, since adding
      // 1 would overflow.
      if (skipped == excepted.end() || skipped->second < at->second)
        return at->first < 1 ? 1 : at->first == std::numeric_limits<int>::max() ? at->first : at->first + 1;
    }
    return 1;
  }
  while (NextNumber < std::numeric_limits<int>::max() && FNameCounts.contains(QString::number(NextNumber)))
    ++NextNumber;
  return NextNumber < std::numeric_limits<int>::max() ? NextNumber++ : NextNumber;
}

void T_kv_PlotTable::MakeNewPlotName(QString& name) {
  name = AutoNumbering ? QString::number(NextFreeNumber(nullptr)) : QString();
}

// Plans the names first and applies them only if none clashes. Starting at 10 with two plots gives
// "10" and "11"; if a plot outside the list is called "11", nothing is renamed and clashes
// receives "11". Nulls and doorways are skipped and use up no number. A start below 1 takes the
// first number from NextFreeNumber and checks no clashes.
void T_kv_PlotTable::RenumberPlots(int start, const std::vector<T_kv_Plot*>& plots, QStringList* clashes) {
  if (plots.empty())
    return;
  const bool check = start >= 1;
  int number = check ? start : NextFreeNumber(&plots);
  std::vector<std::pair<T_kv_Plot*, QString>> plan;
  bool clash = false;
  // The names the renumbered plots must not take, gathered once: a paste into a large
  // table stays linear.
  QSet<QString> taken;
  if (check) {
    const std::unordered_set<const T_kv_Plot*> renumbered(plots.begin(), plots.end());
    for (int i = 0; i < GetCount(); ++i) {
      T_kv_Plot* other = GetPlot(i);
      if (!other->IsDoorway() && !renumbered.count(other))
        taken.insert(other->GetName());
    }
  }
  for (T_kv_Plot* plot : plots) {
    if (!plot || plot->IsDoorway())
      continue;
    const QString name = QString::number(number++);
    if (check && taken.contains(name)) {
      clash = true;
      if (clashes)
        clashes->append(name);
    }
    plan.emplace_back(plot, name);
  }
  if (clash)
    return;
  KvInUpdate(*this, [&] {
    for (auto& [plot, name] : plan) {
      plot->SetName(name);
      // The empty old name makes every doorway follow, including those SetName left alone.
      plot->RenameDoorways(QString());
    }
  });
}

void T_kv_PlotTable::CheckLinkTable() const {
  if (!LinkTable)
    throw Exception(NoLinkTable);
}

void T_kv_PlotTable::NotifyMapChanged() {
  if (FDestroying)
    return;
  // Changes within an update are gathered into one refresh, made when UpdateStateChanged sees the
  // table leave it.
  if (IsUpdating()) {
    MapChangePending = true;
    return;
  }
  MapChangePending = false;
  if (PlotsMap)
    PlotsMap->RefreshNetwork();
}

void T_kv_PlotTable::UpdateStateChanged(bool entering) {
  T_kv_IndexedTable::UpdateStateChanged(entering);
  if (!entering && MapChangePending)
    NotifyMapChanged();
}

void T_kv_PlotTable::ApplySettings(TPlotsMapSettings* settings) {
  for (int i = 0; i < GetCount(); ++i)
    GetPlot(i)->ApplySettings(settings);
  if (LinkTable)
    LinkTable->ApplySettings(settings);
}

TkvLinkTable::TkvLinkTable(QObject* owner) : TkvLinkTable(owner, &kvMakeDBItem<TkvPlotLink>) {}

TkvLinkTable::TkvLinkTable(QObject* owner, TkvDBItemClass itemClass)
    : T_kv_IndexedTable(owner, DefaultOptions, itemClass ? itemClass : &kvMakeDBItem<TkvPlotLink>) {}

TkvLinkTable::~TkvLinkTable() { delete DoorwayCopies.data(); }

void TkvLinkTable::CheckPlotTable() const {
  if (!PlotTable)
    throw Exception(NoPlotTable);
}

// Builds the table in which one plot's links are edited. Each doorway is copied before the links
// that touch it, since RestoreFrom looks its copy up there, and the other half of each path comes
// along, so that source and target can be found from within the copy. The caller owns the result;
// until release, unique_ptr frees it if a step raises.
TkvLinkTable* TkvLinkTable::MakeCopy(T_kv_Plot* plot) {
  if (!plot)
    throw Exception(NoPlot);
  CheckPlotTable();
  std::unique_ptr<TkvLinkTable> copy(CheckIsLinkTable(CreateCopy(nullptr, false)));
  copy->CopyOf = plot;
  copy->PlotTable = PlotTable;
  copy->DoorwayCopies = CheckIsPlotTable(PlotTable->CreateCopy(PlotTable, false));
  T_kv_PlotTable* doorways = copy->DoorwayCopies;
  const TPlotLinkList inputs = plot->InputLinks();
  for (TkvPlotLink* link : inputs) {
    if (link->FromIsDoorway()) {
      T_kv_Plot* doorway = link->GetFromPlot();
      doorways->AddCopyOf(doorway);
      if (TkvPlotLink* incoming = doorway->GetFirstInputLink())
        copy->AddCopyOf(incoming);
    }
    copy->AddCopyOf(link);
  }
  const TPlotLinkList outputs = plot->OutputLinks();
  for (TkvPlotLink* link : outputs) {
    if (T_kv_Plot* doorway = link->GetDoorway()) {
      doorways->AddCopyOf(doorway);
      if (TkvPlotLink* onward = doorway->GetFirstOutputLink())
        copy->AddCopyOf(onward);
    }
    copy->AddCopyOf(link);
  }
  return copy.release();
}

void TkvLinkTable::ApplyCopy(TkvLinkTable* copy) {
  CheckPlotTable();
  if (!copy)
    return;
  const int all = mfDeletions | mfNewRows | mfChangedRows;
  // Doorways are merged before links, because the links refer to them and UndoFrom replaces their
  // copies by the masters.
  if (copy->DoorwayCopies)
    PlotTable->MergeFrom(copy->DoorwayCopies, all);
  MergeFrom(copy, all);
}

// Must run before the plot itself is renamed: CopyOf's present name is the old pattern, and once
// it equals newName nothing is done. The rows of this table are walked, not the plot's outputs, as
// copied links are not listed there.
void TkvLinkTable::RenameCopiedDoorways(const QString& newName) {
  if (!CopyOf || CopyOf->GetName() == newName)
    return;
  std::vector<T_kv_Plot*> doorways;
  for (int i = 0; i < GetCount(); ++i) {
    TkvPlotLink* link = GetLink(i);
    if (link->GetFromPlot() == CopyOf)
      if (T_kv_Plot* doorway = link->GetDoorway())
        doorways.push_back(doorway);
  }
  const size_t k = doorways.size();
  for (size_t j = 0; j < k; ++j) {
    if (!FollowsDoorwayPattern(doorways[j]->GetName(), CopyOf->GetName()))
      continue;
    doorways[j]->SetName(DoorwayName(newName, k < 2 ? QString() : QString::number(j + 1)));
  }
}

void TkvLinkTable::ApplySettings(TPlotsMapSettings* settings) {
  for (int i = 0; i < GetCount(); ++i)
    GetLink(i)->ApplySettings(settings);
}

// ---------------------------------------------------------------- helpers

TkvPlotLink* FindLinkBetween(TkvLinkTable* linkTable, T_kv_Plot* source, T_kv_Plot* target) {
  if (!linkTable)
    return nullptr;
  // Both halves of a path through a doorway match; the first in row order is returned.
  for (int i = 0; i < linkTable->GetCount(); ++i) {
    TkvPlotLink* link = linkTable->GetLink(i);
    if (link->GetSourcePlot() == source && link->GetTargetPlot() == target)
      return link;
  }
  return nullptr;
}

bool IsDoorway(const T_kv_Plot* plot) { return plot && plot->IsDoorway(); }

bool IsStairs(const T_kv_Plot* plot) { return plot && IsStairsPlotType(plot->GetPlotType()); }

bool IsRamp(const T_kv_Plot* plot) {
  return plot && (plot->GetPlotType() == PTP_RAMP_UP || plot->GetPlotType() == PTP_RAMP_DOWN);
}

// A missing plot gives false, so false does not prove that there is a plot with outputs.
bool HasNoOutputLinks(const T_kv_Plot* plot) { return plot && plot->OutputLinks().empty(); }

T_kv_Plot* CheckIsPlot(TkvDBItem* item) { return CheckObjectClass<T_kv_Plot>(item); }

TkvPlotLink* CheckIsLink(TkvDBItem* item) { return CheckObjectClass<TkvPlotLink>(item); }

T_kv_PlotTable* CheckIsPlotTable(QObject* table) { return CheckObjectClass<T_kv_PlotTable>(table); }

TkvLinkTable* CheckIsLinkTable(QObject* table) { return CheckObjectClass<TkvLinkTable>(table); }

TkvDBItem* FindNamedItem(const TkvTable* table, const QString& name) {
  if (!table)
    return nullptr;
  for (int i = 0; i < table->GetCount(); ++i)
    if (table->GetItem(i)->GetName() == name)
      return table->GetItem(i);
  return nullptr;
}
