/*
 * Holds the objects of one calculation in a layered map and keeps them listed, informed and quick
 * to find. ChildNotify sees a branch come or go and passes it to ListBranch, which updates the
 * object list, the building and hearer lists and the two grids in step, then sends notices through
 * NotifyObjects. The grids and the holder table let a notice skip buildings it cannot concern.
 * Creators of objects, legend and radius displays come from a locked registry, which
 * KvRegisterIndastrialObjects must fill before plans are made, or they start without a legend.
 */
#include "models/industrial/kv_indmap.h"

#include <algorithm>
#include <mutex>

#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gupdate.h"
#include "models/industrial/kv_indcolumns.h"
#include "models/industrial/kv_indinclusions.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indstatements.h"
#include "platform/sysutils.h"
// ---- includes of the kinds and the legend (I2) ----
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indmapio.h"

// Held as UTF-8 bytes, so users convert it with QString::fromUtf8; the safe-radius display raises
// the same text.
const char* const kvIndErrSafeRadiusID = "Ошибочный идентификатор безопасного радиуса";
const char* const kvIndErrNoCalcID = "Не установлен идентификатор расчёта.";

namespace kvindmap {

// LayerForObject passes an object's type key to FindLayer unchanged, so a Key here must match the
// type key for objects of that kind to be moved to the layer.
struct TLayerDef {
  const char* Key;
  const char* Caption;
};

// In drawing order; a kind's layer is named by its type key.
const TLayerDef kLayers[] = {
    {"background", "Подложка чертежа"},
    {"legend", "Легенда"},
    {"ResidentialArea", "Селитебные зоны"},
    {"Building", "Здания"},
    {"Reservoir", "Резервуары"},
    {"Container", "Ёмкости"},
    {"Pipeline", "Трубопроводы"},
    {"MeasuringPoint", "Точки риска"},
    {"Valves", "Запорная и регулирующая арматура"},
    {"code_view", "Шифры объектов"},
};
// These three repeat keys of kLayers and must change with them: the layers are recognised and
// looked up by these names.
const char* const kBackgroundLayer = "background";
const char* const kLegendLayer = "legend";
const char* const kCodeLayer = "code_view";

constexpr float kBaseFontHeight = 1.5f;
constexpr qint32 kSizeFontColor = 0xC0C0C0;

struct TIndKind {
  QString TypeKey;
  TkvGraphicCreator Creator;
};

// Filled at start-up, read by plans on the main thread and by readers on load threads.
struct TIndKindRegistry {
  std::mutex Lock;
  std::vector<TIndKind> Kinds;
  TkvIndLegendMaker LegendMaker;
  TkvIndDisplayMaker DisplayMaker;
};

// The local static is built at the first call, thread-safely, so registration does not depend on
// the order of static initialisation.
TIndKindRegistry& Registry() {
  static TIndKindRegistry registry;
  return registry;
}

// Pipeline becomes ia_pipeline.
QString ClassKeyOfType(const QString& typeKey) { return QStringLiteral("ia_") + typeKey.toLower(); }

}  // namespace kvindmap

// ---------------------------------------------------------------- T_kv_SafeRadiusSettings

void T_kv_SafeRadiusSettings::SetDisplayedRadius(int value) {
  if (value == FDisplayedRadius) return;
  FDisplayedRadius = value;
  if (FPlan) FPlan->Invalidate();
}

T_kv_SafeRadiusSettings::TEntry& T_kv_SafeRadiusSettings::GetEntry(int id) {
  if (id < 1 || id > 12) throw Exception(QString::fromUtf8(kvIndErrSafeRadiusID));
  // Identifiers start at 1: identifier 12 is the entry with index 11.
  return FEntries[id - 1];
}

// ---------------------------------------------------------------- T_kv_IndastrialLayer

void T_kv_IndastrialLayer::CanInsertChild(TkvGraphicObject* child, bool& allow) {
  TkvLayer::CanInsertChild(child, allow);
  auto* object = dynamic_cast<T_kv_IndastrialObject*>(child);
  auto* plan = dynamic_cast<T_kv_IndastrialMap*>(GetMap());
  if (!allow || !object || !plan) return;
  TkvLayer* layer = plan->LayerForObject(object);
  // The test against this lets the object in at its own layer; without it the redirection would
  // repeat itself.
  if (!layer || layer == this) return;
  child->SetParent(layer);
  // The child already has its parent, so the insertion first asked for must not go on.
  allow = false;
}

// ---------------------------------------------------------------- T_kv_IndastrialMap

T_kv_IndastrialMap::T_kv_IndastrialMap(TkvScene* scene) : TkvMap(scene) {
  SetThreadCheck(true);
  FSafeRadiusSettings = std::make_unique<T_kv_SafeRadiusSettings>(this);
}

// Called here while the lists and settings still exist and virtual calls still reach this class;
// neither holds once this destructor has finished.
T_kv_IndastrialMap::~T_kv_IndastrialMap() { EnsureDestroyed(); }

void T_kv_IndastrialMap::AfterConstruction() {
  TkvMap::AfterConstruction();
  CreateDefaultLayers();
}

void T_kv_IndastrialMap::BeforeDestruction() {
  TkvMap::BeforeDestruction();
  // objects that outlive the plan (not owned by it) keep nothing of it
  NotifyObjects(nullptr, kvIndPlanCleared);
  // Comes after the notice, because NotifyObjects walks FObjects and would reach nobody once it is
  // empty.
  ForgetObjects();
  // From here on ChildNotify no longer lists or forgets branches while the children are taken
  // down.
  FListsObjects = false;
}

// The lists, grids and holder table all keep bare pointers to the same objects, so they are
// emptied together; one left filled would point to objects that may be freed later.
void T_kv_IndastrialMap::ForgetObjects() {
  for (T_kv_IndastrialObject* object : FObjects) object->SetPlan(nullptr);
  FObjects.clear();
  FBuildings.clear();
  FHearers.clear();
  FHolders.clear();
  FBuildingGrid.Clear();
  FObjectGrid.Clear();
  // Tells a NotifyObjects loop in progress that its copy of the list is out of date.
  ++FObjectsEdits;
}

// ListBranch puts buildings into the first grid and all other objects into the second, so the
// object is in one of them at most.
void T_kv_IndastrialMap::VertexBoxChanged(const T_kv_IndastrialObject* object) {
  FBuildingGrid.Unplace(object);
  FObjectGrid.Unplace(object);
}

// ListBranch hands out FPlanOrder from a rising counter as it appends, so this restores the order
// of FObjects.
void T_kv_IndastrialMap::SortByListing(std::vector<T_kv_IndastrialObject*>& objects) {
  std::sort(objects.begin(), objects.end(),
            [](const T_kv_IndastrialObject* a, const T_kv_IndastrialObject* b) { return a->FPlanOrder < b->FPlanOrder; });
}

// Returns what a building has to be measured against: objects whose boxes are not apart from its
// own, plus those it already holds rows for, even if they have moved away. Without the second
// group a row could not be brought up to date after its object left.
std::vector<T_kv_IndastrialObject*> T_kv_IndastrialMap::ObjectsNear(T_kv_IndastrialObject* building,
                                                                    const std::vector<const T_kv_IndastrialObject*>& held) {
  std::vector<T_kv_IndastrialObject*> near;
  TkvBounds box;
  if (!building->GetVertexBox(box)) return FObjects;  // every object measures 0 from it
  FObjectGrid.AppendNear(box, near);
  // The grid's candidates are narrowed by comparing the boxes themselves.
  std::erase_if(near, [&](T_kv_IndastrialObject* object) { return KvIndBoxesApart(building, object); });
  for (const T_kv_IndastrialObject* object : held)
    // a row's object off the plan is never followed
    if (FObjectGrid.Contains(object)) {
      // Contains has just shown that this is a listed object, so the pointer may be followed and
      // its const dropped.
      auto* listed = const_cast<T_kv_IndastrialObject*>(object);
      if (std::find(near.begin(), near.end(), listed) == near.end()) near.push_back(listed);
    }
  // Grid and held objects arrive in their own order; sorting gives the same order as the full list
  // returned above.
  SortByListing(near);
  return near;
}

// Layers of this class redirect objects to the layer of their kind.
TkvLayer* T_kv_IndastrialMap::CreateLayer() { return KvNewGraphic<T_kv_IndastrialLayer>(this); }

void T_kv_IndastrialMap::CreateDefaultLayers() {
  KvInUpdate(*this, [&] {
    for (const kvindmap::TLayerDef& def : kvindmap::kLayers) {
      TkvLayer* layer = AddLayer(QString::fromUtf8(def.Key), QString::fromUtf8(def.Caption), false, true);
      const QString key = QString::fromUtf8(def.Key);
      if (key == QLatin1String(kvindmap::kBackgroundLayer)) {
        // Kept as a bare pointer; ChildNotify resets it when the layer is removed.
        FBackgroundLayer = layer;
        MakeUnselectable(layer);
      } else if (key == QLatin1String(kvindmap::kCodeLayer)) {
        MakeUnselectable(layer);
      }
    }
    // Reset first, so that a missing maker, or one that returns null, leaves no pointer to an
    // earlier legend.
    FLegend = nullptr;
    const TkvIndLegendMaker maker = KvIndGetLegendMaker();
    if (!maker) return;
    FLegend = maker(this);
    if (!FLegend) return;
    FLegend->SetOwner(this);
    FLegend->SetParent(FindLayer(QString::fromUtf8(kvindmap::kLegendLayer)));
  });
}

TkvLayer* T_kv_IndastrialMap::GetCodeLayer() const { return FindLayer(QString::fromUtf8(kvindmap::kCodeLayer)); }

TkvLayer* T_kv_IndastrialMap::LayerForObject(const T_kv_IndastrialObject* object) const {
  const QString key = object->GetTypeKey();
  // Null for an object without a type key; CanInsertChild then leaves the object where it was put.
  return key.isEmpty() ? nullptr : FindLayer(key);
}

void T_kv_IndastrialMap::SetShowSizes(bool show) {
  if (show == FShowSizes) return;
  FShowSizes = show;
  // the labels count in the objects' bounds only while they are shown
  for (T_kv_IndastrialObject* object : Objects()) object->MarkDirty(gdGeometry);
  Invalidate();
}

TkvFont* T_kv_IndastrialMap::GetSizeFont() const {
  // Made at the first request and kept, hence the cast in a const method.
  if (!FSizeFont) {
    auto font = std::make_unique<TkvFont>(const_cast<T_kv_IndastrialMap*>(this));
    // 1.5 * 0.7 gives a height of 1.05, smaller than the code font.
    font->SetHeight(kvindmap::kBaseFontHeight * 0.7f);
    font->SetColor(kvindmap::kSizeFontColor);
    FSizeFont = std::move(font);
  }
  return FSizeFont.get();
}

TkvFont* T_kv_IndastrialMap::GetCodeFont() const {
  if (!FCodeFont) {
    auto font = std::make_unique<TkvFont>(const_cast<T_kv_IndastrialMap*>(this));
    font->SetHeight(kvindmap::kBaseFontHeight);
    FCodeFont = std::move(font);
  }
  return FCodeFont.get();
}

T_kv_IndastrialObject* T_kv_IndastrialMap::FindObjectByID(const QString& id) const {
  for (T_kv_IndastrialObject* object : FObjects) {
    if (object->GetID() == id) return object;
  }
  return nullptr;
}

// Keeps the way back from an object to the buildings that hold a row for it. NotifyObjects uses it
// to reach buildings whose box the object no longer meets.
void T_kv_IndastrialMap::HoldInclusion(T_kv_IndastrialObject* building, const T_kv_IndastrialObject* object, bool held) {
  if (held) {
    std::vector<T_kv_IndastrialObject*>& holders = FHolders[object];
    // A building stands once per object however often it reports the row, so a single release is
    // enough.
    if (std::find(holders.begin(), holders.end(), building) == holders.end()) holders.push_back(building);
    return;
  }
  const auto it = FHolders.find(object);
  if (it == FHolders.end()) return;
  std::erase(it->second, building);
  // An entry left empty is removed, so the table does not keep the pointer of an object that
  // nobody holds.
  if (it->second.empty()) FHolders.erase(it);
}

// A notice about one object goes to the hearers and, unless the sender is a building, to the
// buildings it may concern. Any other notice goes to every listed object except the sender.
void T_kv_IndastrialMap::NotifyObjects(T_kv_IndastrialObject* sender, int kind) {
  const bool aboutOne = sender && (kind == kvIndObjectAdded || kind == kvIndObjectChanged || kind == kvIndObjectRemoved);
  if (aboutOne) {
    // the others would do nothing with it: a building only looks at an object its box
    // meets or it holds a row for, and never at another building
    std::vector<T_kv_IndastrialObject*> told;
    for (T_kv_IndastrialObject* object : FHearers)
      if (object != sender) told.push_back(object);
    if (sender->GetTypeCode() != kvIndBuilding) {
      // Marks where the buildings begin in told. The hearers in front of it are not filtered by
      // box or searched for duplicates.
      const size_t hearers = told.size();
      // A removed object can matter only to buildings holding a row for it, so the search by box
      // is left out.
      if (kind != kvIndObjectRemoved) {
        TkvBounds box;
        if (sender->GetVertexBox(box))
          FBuildingGrid.AppendNear(box, told);
        else
          told.insert(told.end(), FBuildings.begin(), FBuildings.end());
        told.erase(std::remove_if(told.begin() + std::ptrdiff_t(hearers), told.end(),
                                  [&](T_kv_IndastrialObject* building) { return KvIndBoxesApart(building, sender); }),
                   told.end());
      }
      // If an object moves from building A to building B, the grid finds B and this table supplies
      // A, so A can give up its row.
      if (const auto it = FHolders.find(sender); it != FHolders.end())
        for (T_kv_IndastrialObject* building : it->second)
          if (std::find(told.begin() + std::ptrdiff_t(hearers), told.end(), building) == told.end()) told.push_back(building);
      if (told.size() > hearers) SortByListing(told);
    }
    for (T_kv_IndastrialObject* object : told)
      // an object may leave the plan while another is told
      if (object->GetPlan() == this) object->ObjectNotify(sender, kind);
    return;
  }
  // an object may leave the plan while it is told
  const std::vector<T_kv_IndastrialObject*> objects = FObjects;
  // Listing, removal and ForgetObjects all raise the counter, so while it is unchanged the copy
  // still matches FObjects and needs no search.
  const quint64 edits = FObjectsEdits;
  for (T_kv_IndastrialObject* object : objects) {
    // looked up only once the list changed: every notice of a load would be quadratic
    if (object == sender ||
        (FObjectsEdits != edits && std::find(FObjects.begin(), FObjects.end(), object) == FObjects.end()))
      continue;
    object->ObjectNotify(sender, kind);
  }
}

void T_kv_IndastrialMap::MarkObjectsSaved() {
  // Each object is given its position in the list, counted from 0.
  for (size_t i = 0; i < FObjects.size(); ++i) FObjects[i]->MarkSaved(int(i));
}

void T_kv_IndastrialMap::ValidateObjects(TkvErrorList* errors) {
  // A copy, so the loop keeps its footing if Validate changes the list.
  const std::vector<T_kv_IndastrialObject*> objects = FObjects;
  for (T_kv_IndastrialObject* object : objects) object->Validate(errors);
  if (objects.empty())
    errors->AddObjectRemark(nullptr, QStringLiteral("Расчёт"),
                            QStringLiteral("В расчёте нет объектов, а следовательно и аварий."), {});
}

TkvGraphicObject* T_kv_IndastrialMap::CreateObjectForTypeKey(const QString& typeKey) {
  // The creator is copied under the lock and called after it is released: std::mutex is not
  // recursive, and a creator that used the registry itself would otherwise block.
  TkvGraphicCreator creator;
  {
    std::lock_guard<std::mutex> guard(kvindmap::Registry().Lock);
    for (const kvindmap::TIndKind& kind : kvindmap::Registry().Kinds) {
      if (kind.TypeKey.compare(typeKey, Qt::CaseInsensitive) == 0) {
        creator = kind.Creator;
        break;
      }
    }
  }
  // An unknown type key gives null, so the caller must test the result.
  return creator ? creator() : nullptr;
}

// Does for objects put straight on the plan what the layer's method does for those put on a layer.
void T_kv_IndastrialMap::CanInsertChild(TkvGraphicObject* child, bool& allow) {
  TkvMap::CanInsertChild(child, allow);
  auto* object = dynamic_cast<T_kv_IndastrialObject*>(child);
  if (!allow || !object) return;
  TkvLayer* layer = LayerForObject(object);
  // An object whose kind has no layer stays a direct child of the plan.
  if (!layer) return;
  child->SetParent(layer);
  allow = false;
}

void T_kv_IndastrialMap::InvalidateLegend() {
  if (!FLegend) return;
  TkvGraphicMessage message;
  message.Msg = KvIndMsgLegendInvalidate;
  // T_kv_Legend::DoMessage reads this as the redraw flag, so the legend is both marked and
  // redrawn.
  message.Args[0] = 1;
  FLegend->SendMessage(message);
}

void T_kv_IndastrialMap::ChildNotify(TkvGraphicObject* child, int kind) {
  TkvMap::ChildNotify(child, kind);
  // These two pointers are cleared before the FListsObjects test, so they do not outlive their
  // targets during destruction either.
  if (kind == gnChildRemoved && child == FBackgroundLayer) FBackgroundLayer = nullptr;
  if (kind == gnChildRemoved && child == FLegend) FLegend = nullptr;
  if (!FListsObjects) return;
  switch (kind) {
    case gnChildInserted:
    case gnChildRemoved:
      // the whole branch came or went: objects below another object or in a removed
      // layer are listed and forgotten with it, never left behind to be freed unseen
      ListBranch(child, kind == gnChildInserted);
      break;
    case gnChanged:
      if (auto* object = dynamic_cast<T_kv_IndastrialObject*>(child)) {
        // Only a change of a plan object gets here; a layer or a picture that changes leaves the
        // legend and the other objects alone.
        InvalidateLegend();
        NotifyObjects(object, kvIndObjectChanged);
      }
      break;
    default:
      break;
  }
}

// Walks a branch that was inserted or removed, so an object nested below a layer or another object
// is treated like a direct child. For each object the lists are changed first and the notice is
// sent last.
void T_kv_IndastrialMap::ListBranch(TkvGraphicObject* branch, bool added) {
  if (auto* object = dynamic_cast<T_kv_IndastrialObject*>(branch)) {
    // an object is listed exactly while it knows this plan
    const bool listed = object->GetPlan() == this;
    auto* building = dynamic_cast<T_kv_Building*>(object);
    // Objects that are neither buildings nor hearers get null here and stand in FObjects and a
    // grid alone.
    std::vector<T_kv_IndastrialObject*>* kindList = building                      ? &FBuildings
                                                    : object->HearsOtherObjects() ? &FHearers
                                                                                  : nullptr;
    if (added) {
      // An insertion reported again for a listed object adds no second entry, though the notice is
      // still sent.
      if (!listed) {
        FObjects.push_back(object);
        // Numbers are not reused: after 1, 2 and 3 are listed and 2 leaves, the next object gets
        // 4, so the order still matches FObjects.
        object->FPlanOrder = ++FListed;
        if (kindList) kindList->push_back(object);
        (building ? FBuildingGrid : FObjectGrid).Add(object);
        ++FObjectsEdits;
      }
      object->SetPlan(this);
      // Follows SetPlan here and precedes SetPlan(nullptr) below, so the building knows its plan
      // during both calls.
      if (building && !listed) building->Inclusions()->HoldAll(true);
    } else if (listed) {
      if (building) building->Inclusions()->HoldAll(false);
      std::erase(FObjects, object);
      if (kindList) std::erase(*kindList, object);
      (building ? FBuildingGrid : FObjectGrid).Remove(object);
      ++FObjectsEdits;
      // By now the object is off every list, so the removal notice below goes to the others and
      // not to itself.
      object->SetPlan(nullptr);
    }
    // Removing an object that was not listed stays silent.
    if (added || listed) {
      InvalidateLegend();
      NotifyObjects(object, added ? kvIndObjectAdded : kvIndObjectRemoved);
    }
  }
  // Runs for layers and other containers too, which have nothing to list themselves.
  for (int i = 0; i < branch->GetChildCount(); ++i) ListBranch(branch->GetChild(i), added);
}

void T_kv_IndastrialMap::LoadMap(TkvQuery* query) { TIndastrialMapReader(this).Run(query); }

void T_kv_IndastrialMap::SaveMap(TkvQuery* query) { TIndastrialMapWriter(this).Run(query); }

void T_kv_IndastrialMap::SettleForSave() { TIndastrialMapWriter(this).Settle(); }

void T_kv_IndastrialMap::Clear() {
  CheckThread();
  KvInUpdate(*this, [&] {
    NotifyObjects(nullptr, kvIndPlanCleared);
    // With the plan taken from each object beforehand, removals reported by TkvMap::Clear find
    // listed false and send no notices.
    ForgetObjects();
    FLegend = nullptr;
    TkvMap::Clear();
    // A cleared plan must be usable at once, so its layers and legend are made anew, but not for a
    // plan being destroyed.
    if (!HasState(gsDestroying)) CreateDefaultLayers();
  });
}

// ---------------------------------------------------------------- T_kv_MapImage

T_kv_MapImage::T_kv_MapImage(TkvGraphicObject* owner) : TkvDBImage(owner) { NeedPen(); }

QString T_kv_MapImage::GetDisplayName() const {
  // The index counts from 0 and the name from 1: the first picture is number 1.
  return QStringLiteral("Изображение ") + QString::number(GetIndexInParent() + 1);
}

bool T_kv_MapImage::LoadFromDataSet(TkvDataSet* dataSet) {
  const auto number = [dataSet](const char* column) { return dataSet->GetDouble(QString::fromUtf8(column)).Value(); };
  ID = dataSet->GetString(QStringLiteral("id"));
  NeedRotation()->SetXYZ(number("angle_x"), number("angle_y"), number("angle_z"));
  NeedPosition()->SetXYZ(number("pos_x"), number("pos_y"), number("pos_z"));
  SetWidth(number("size_x"));
  SetHeight(number("size_y"));
  // Only the id of the picture's data is taken; this method does not fetch the data.
  BinaryID = dataSet->GetString(QStringLiteral("id_bin"));
  return true;
}

// Builds the text from the current ids without checking them; SaveToDatabase makes sure of ID,
// CalcID and BinaryID first.
QString T_kv_MapImage::GetSaveStatement() {
  TkvDBFields fields;
  fields.SetUUID(QStringLiteral("oper_id_user"), KvCurrentUserId());
  fields.SetUUID(QStringLiteral("id"), ID);
  fields.SetUUID(QStringLiteral("id_calc"), CalcID);
  fields.SetUUID(QStringLiteral("id_bin"), BinaryID);
  const TPoint3 position = NeedPosition()->GetPoint();
  const TPoint3 rotation = NeedRotation()->GetPoint();
  fields.SetDouble(QStringLiteral("pos_x"), position.X);
  fields.SetDouble(QStringLiteral("pos_y"), position.Y);
  fields.SetDouble(QStringLiteral("pos_z"), kvDouble());
  fields.SetDouble(QStringLiteral("size_x"), GetWidth());
  fields.SetDouble(QStringLiteral("size_y"), GetHeight());
  fields.SetDouble(QStringLiteral("angle_x"), rotation.X);
  fields.SetDouble(QStringLiteral("angle_y"), rotation.Y);
  fields.SetDouble(QStringLiteral("angle_z"), rotation.Z);
  return iasql::FillValues(iasql::CalcImgsIU, &fields);
}

void T_kv_MapImage::SaveToDatabase(TkvQuery* query) {
  if (CalcID.isEmpty()) throw Exception(QString::fromUtf8(kvIndErrNoCalcID));
  // An id is made only when there is none, so saving again writes under the same one.
  if (ID.isEmpty()) ID = NewGUIDText();
  QString stored;
  SaveToDB(KvApplication()->Connection(), BinaryID, stored);
  // only a picture sent for the first time learns its id here
  KvIndSettle(BinaryID, stored);
  // Must come after the picture is stored, because the statement contains BinaryID.
  query->ExecSQL(GetSaveStatement());
}

// ---------------------------------------------------------------- TkvCodeText

TkvCodeText::TkvCodeText(T_kv_IndastrialObject* object) : TkvText(object), FObject(object) {}

void TkvCodeText::BeforeDestruction() {
  // The object is told so that it does not keep a pointer to a destroyed text. FObject is null in
  // a text made by the class factory.
  if (FObject) FObject->CodeTextDestroyed(this);
  FObject = nullptr;
  TkvText::BeforeDestruction();
}

// ---------------------------------------------------------------- registration

void KvIndRegisterObjectKind(const QString& typeKey, const TkvGraphicCreator& creator) {
  // The creator is registered twice: here under the class key, and below in the list that
  // CreateObjectForTypeKey searches.
  KvgClassFactory()->Register(kvindmap::ClassKeyOfType(typeKey), 0, creator);
  std::lock_guard<std::mutex> guard(kvindmap::Registry().Lock);
  std::vector<kvindmap::TIndKind>& kinds = kvindmap::Registry().Kinds;
  // A later registration replaces the earlier one whatever its letter case: pipeline after
  // Pipeline leaves one entry.
  std::erase_if(kinds, [&](const kvindmap::TIndKind& kind) { return kind.TypeKey.compare(typeKey, Qt::CaseInsensitive) == 0; });
  kinds.push_back({typeKey, creator});
}

void KvIndSetLegendMaker(TkvIndLegendMaker maker) {
  std::lock_guard<std::mutex> guard(kvindmap::Registry().Lock);
  kvindmap::Registry().LegendMaker = std::move(maker);
}

void KvIndSetSafeRadiusDisplayMaker(TkvIndDisplayMaker maker) {
  std::lock_guard<std::mutex> guard(kvindmap::Registry().Lock);
  kvindmap::Registry().DisplayMaker = std::move(maker);
}

TkvIndLegendMaker KvIndGetLegendMaker() {
  std::lock_guard<std::mutex> guard(kvindmap::Registry().Lock);
  // Returns a copy, so the caller runs the maker with the lock already released.
  return kvindmap::Registry().LegendMaker;
}

TkvIndDisplayMaker KvIndGetSafeRadiusDisplayMaker() {
  std::lock_guard<std::mutex> guard(kvindmap::Registry().Lock);
  return kvindmap::Registry().DisplayMaker;
}

TkvGraphicObject* KvIndNewSafeRadiusDisplay(T_kv_IndastrialObject* object) {
  const TkvIndDisplayMaker maker = KvIndGetSafeRadiusDisplayMaker();
  // Without a registered maker the object simply gets no display.
  return maker ? maker(object) : nullptr;
}

void KvRegisterIndastrialObjects() {
  static std::once_flag once;
  // Concurrent callers wait until the first one has finished, so nobody goes on with a half-filled
  // registry.
  std::call_once(once, [] {
    TkvGraphicClassFactory* factory = KvgClassFactory();
    // Registered with the class factory alone, like the two classes below, so
    // CreateObjectForTypeKey does not find it.
    factory->Register(kvindmap::ClassKeyOfType(QStringLiteral("object")), 0,
                      [] { return KvNewGraphic<T_kv_IndastrialObject>(); });
    factory->Register(QStringLiteral("ia_image"), 0, [] { return KvNewGraphic<T_kv_MapImage>(); });
    factory->Register(QStringLiteral("ia_codetext"), 0, [] { return KvNewGraphic<TkvCodeText>(); });
    // ---- kinds and legend (I2) ----
    KvIndRegisterObjectKind(QStringLiteral("Building"), [] { return KvNewGraphic<T_kv_Building>(); });
    // The type keys here must agree with kLayers and with the legend's table, or the kind has no
    // layer or no legend row.
    KvIndRegisterObjectKind(QStringLiteral("ResidentialArea"), [] { return KvNewGraphic<T_kv_ResidentialArea>(); });
    KvIndRegisterObjectKind(QStringLiteral("Pipeline"), [] { return KvNewGraphic<T_kv_Pipeline>(); });
    KvIndRegisterObjectKind(QStringLiteral("Reservoir"), [] { return KvNewGraphic<T_kv_Reservoir>(); });
    KvIndRegisterObjectKind(QStringLiteral("Container"), [] { return KvNewGraphic<T_kv_Container>(); });
    KvIndRegisterObjectKind(QStringLiteral("MeasuringPoint"), [] { return KvNewGraphic<T_kv_RiskPoint>(); });
    KvIndRegisterObjectKind(QStringLiteral("Valves"), [] { return KvNewGraphic<T_kv_Valves>(); });
    // CreateDefaultLayers asks for this maker, so a plan built earlier has no legend until its
    // next Clear.
    KvIndSetLegendMaker([](T_kv_IndastrialMap* plan) { return KvNewGraphic<T_kv_Legend>(plan); });
    KvIndSetSafeRadiusDisplayMaker(
        [](T_kv_IndastrialObject* object) { return KvNewGraphic<T_kv_SafeRadiusDisplay>(object); });
  });
}
