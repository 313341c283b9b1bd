#pragma once
// The site plan of one industrial-risk calculation: a drawing with ten fixed layers
// (substrate pictures, the legend, one layer per object kind, the code labels). Every
// site-plan object put anywhere on it lands in its kind's layer; the plan keeps the list
// of its objects and tells each about the others' arrival, change and removal, so that
// buildings keep their inclusions current. Main thread only.

#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_map.h"
#include "graphics/objects/db/kv_dbimages.h"
#include "graphics/objects/kv_textobjects.h"
#include "models/industrial/kv_indboxgrid.h"

class TkvDataSet;
class TkvErrorList;
class TkvFont;
class TkvQuery;
class T_kv_IndastrialMap;
class T_kv_IndastrialObject;
class T_kv_IndastrialRiskCalculation;

// "Ошибочный идентификатор безопасного радиуса"
extern const char* const kvIndErrSafeRadiusID;
// "Не установлен идентификатор расчёта."
extern const char* const kvIndErrNoCalcID;

// Which safe radii the plan shows and in which colours.
class T_kv_SafeRadiusSettings {
public:
  struct TEntry {
    int Flag = 0;
    quint32 Color = 0x00A0FF;
  };
  static constexpr int kAll = 255;

  explicit T_kv_SafeRadiusSettings(T_kv_IndastrialMap* plan) : FPlan(plan) {}

  T_kv_IndastrialMap* GetPlan() const { return FPlan; }
  // 0 none, 1 to 12 one radius, 255 all twelve.
  int GetDisplayedRadius() const { return FDisplayedRadius; }
  // A change invalidates the plan.
  void SetDisplayedRadius(int value);
  // Identifiers 1 to 12; any other raises.
  TEntry& GetEntry(int id);

private:
  T_kv_IndastrialMap* FPlan;
  int FDisplayedRadius = 1;
  TEntry FEntries[12];
};

// A layer of the plan: a site-plan object put into the wrong one moves on to its kind's.
// Unlike the engine's layer it answers the select mode it was given, so that a layer made
// unselectable is.
class T_kv_IndastrialLayer : public TkvLayer {
public:
  explicit T_kv_IndastrialLayer(TkvGraphicObject* owner = nullptr) : TkvLayer(owner) { SetSelectMode(3); }
  QString ClassName() const override { return QStringLiteral("T_kv_IndastrialLayer"); }
  qint32 GetSelectMode() const override { return TkvGraphicObject::GetSelectMode(); }

protected:
  void CanInsertChild(TkvGraphicObject* child, bool& allow) override;
};

class T_kv_IndastrialMap : public TkvMap {
public:
  explicit T_kv_IndastrialMap(TkvScene* scene = nullptr);
  ~T_kv_IndastrialMap() override;

  // The layers and the legend: they need the finished object.
  void AfterConstruction() override;
  // The objects hear the plan go and forget it before anything is freed.
  void BeforeDestruction() override;
  QString ClassName() const override { return QStringLiteral("T_kv_IndastrialMap"); }

  const QString& GetCalcID() const { return FCalcID; }
  void SetCalcID(const QString& id) { FCalcID = id; }
  T_kv_IndastrialRiskCalculation* GetCalculation() const { return FCalculation; }
  void SetCalculation(T_kv_IndastrialRiskCalculation* calculation) { FCalculation = calculation; }

  // The objects in the order they came; not owned.
  int GetObjectCount() const { return int(FObjects.size()); }
  T_kv_IndastrialObject* GetObject(int index) const { return FObjects.at(size_t(index)); }
  const std::vector<T_kv_IndastrialObject*>& Objects() const { return FObjects; }
  // Exact, case-sensitive comparison with the objects' ids; null when none.
  T_kv_IndastrialObject* FindObjectByID(const QString& id) const;
  // ObjectNotify on every object but the sender, in the list's order; an object's
  // arrival, change or removal reaches only the objects it can concern: those that hear
  // every notice, and the buildings whose box meets its box or that hold a row for it.
  void NotifyObjects(T_kv_IndastrialObject* sender, int kind);
  // A building of the plan took (held) or dropped an inclusion row for the object.
  void HoldInclusion(T_kv_IndastrialObject* building, const T_kv_IndastrialObject* object, bool held);
  // In list order, the objects whose inclusion in the building may be other than its rows
  // say: those other than buildings whose box meets the building's, those without
  // vertices, and those of held (the rows' objects) still on the plan.
  std::vector<T_kv_IndastrialObject*> ObjectsNear(T_kv_IndastrialObject* building,
                                                  const std::vector<const T_kv_IndastrialObject*>& held);
  void MarkObjectsSaved();

  // The plan of GetCalcID() read on the query's connection (any thread), then applied on
  // the main thread. Any failed read or apply raises; a failed read leaves the plan as it was.
  void LoadMap(TkvQuery* query);
  // Written on the query (the caller's transaction); raises at the first failure.
  void SaveMap(TkvQuery* query);
  // On the main thread before the save's thread runs SaveMap: the lazy ids and what the
  // writer stores are set here, so that the save only reads the plan while it is painted.
  void SettleForSave();
  // Each object in list order; a plan without objects adds one remark.
  void ValidateObjects(TkvErrorList* errors);

  // The ten layers, the two unselectable ones and the legend.
  void CreateDefaultLayers();
  TkvLayer* GetCodeLayer() const;
  TkvLayer* GetBackgroundLayer() const { return FBackgroundLayer; }
  // The plan's legend (owned); none until a legend maker is set.
  TkvGraphicObject* GetLegend() const { return FLegend; }

  virtual bool GetShowSizes() const { return FShowSizes; }
  void SetShowSizes(bool show);
  // Made on first use: fonts need the application font manager.
  virtual TkvFont* GetSizeFont() const;
  TkvFont* GetCodeFont() const;
  T_kv_SafeRadiusSettings* GetSafeRadiusSettings() const { return FSafeRadiusSettings.get(); }

  // The seven kinds by type key, letter case ignored; null for any other key.
  TkvGraphicObject* CreateObjectForTypeKey(const QString& typeKey) override;
  // The objects hear it (kind 0), then the drawing clears; the layers and a new legend
  // come back unless the plan is being destroyed.
  void Clear() override;
  void ChildNotify(TkvGraphicObject* child, int kind) override;
  // The layers of the circle kinds are never culled: their objects are a few pixels wide
  // at every zoom, whatever their bounds in drawing units say.
  void DrawChildren(TkvScene* scene, bool force) override;

protected:
  void CanInsertChild(TkvGraphicObject* child, bool& allow) override;
  TkvLayer* CreateLayer() override;

private:
  friend class T_kv_IndastrialLayer;
  friend class T_kv_IndastrialObject;
  // The object's vertices changed: the grids place it again.
  void VertexBoxChanged(const T_kv_IndastrialObject* object);
  static void SortByListing(std::vector<T_kv_IndastrialObject*>& objects);
  // The layer named by the object's type key; null when none.
  TkvLayer* LayerForObject(const T_kv_IndastrialObject* object) const;
  void InvalidateLegend();
  void ForgetObjects();
  // Lists (added) or forgets every site-plan object of the branch, telling the others.
  void ListBranch(TkvGraphicObject* branch, bool added);

  QString FCalcID;
  T_kv_IndastrialRiskCalculation* FCalculation = nullptr;
  std::vector<T_kv_IndastrialObject*> FObjects;
  // The listed buildings and the objects that hear every notice, each in list order.
  std::vector<T_kv_IndastrialObject*> FBuildings;
  std::vector<T_kv_IndastrialObject*> FHearers;
  // The buildings holding an inclusion row for an object; the keys are never followed.
  std::unordered_map<const T_kv_IndastrialObject*, std::vector<T_kv_IndastrialObject*>> FHolders;
  quint64 FListed = 0;  // counts the objects listed, for their order
  T_kv_IndBoxGrid FBuildingGrid;
  T_kv_IndBoxGrid FObjectGrid;  // the others
  bool FListsObjects = true;  // false while the plan is destroyed
  quint64 FObjectsEdits = 0;  // counts the list's adds and removals
  TkvLayer* FBackgroundLayer = nullptr;
  TkvGraphicObject* FLegend = nullptr;  // owned through the owner tree
  mutable std::unique_ptr<TkvFont> FSizeFont;
  mutable std::unique_ptr<TkvFont> FCodeFont;
  bool FShowSizes = true;
  std::unique_ptr<T_kv_SafeRadiusSettings> FSafeRadiusSettings;
};

// A substrate picture of the plan; its bytes are a database image.
class T_kv_MapImage : public TkvDBImage {
public:
  explicit T_kv_MapImage(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("T_kv_MapImage"); }
  QString GetClassKey() const override { return QStringLiteral("ia_image"); }
  // "Изображение " and the place in its layer counted from 1.
  QString GetDisplayName() const override;

  // A row of vw_calc_imgs_c: id, rotation (angle_*), position (pos_*), size, id_bin.
  bool LoadFromDataSet(TkvDataSet* dataSet);
  // The fnw_calc_imgs_iu call; the position's z always goes as NULL.
  QString GetSaveStatement();
  // Without a calculation id raises; a missing id is made, the bytes are stored on the
  // application's connection (their id kept), then the row is written on the query.
  void SaveToDatabase(TkvQuery* query);

  QString CalcID;
  QString ID;
  QString BinaryID;

protected:
  // The three blue passes of the plan's highlight round the picture.
  void DrawSelection(TkvScene* scene, const TPointList& points) override;
};

// The label that shows an object's code; its object owns it.
class TkvCodeText : public TkvText {
public:
  explicit TkvCodeText(T_kv_IndastrialObject* object = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvCodeText"); }
  QString GetClassKey() const override { return QStringLiteral("ia_codetext"); }
  T_kv_IndastrialObject* GetObject() const { return FObject; }
  // Whoever destroys the label, its object forgets it first.
  void BeforeDestruction() override;

private:
  friend class T_kv_IndastrialObject;
  T_kv_IndastrialObject* FObject;
};

// ---- registration

// Every class of the plan with the graphics class factory and every object kind with the
// plans (CreateObjectForTypeKey); once is enough, more calls change nothing.
void KvRegisterIndastrialObjects();

// One object kind under its type key: the graphics class factory makes it by its class key
// ("ia_" and the type key in lower case, T_kv_IndastrialObject::GetClassKey), and
// T_kv_IndastrialMap::CreateObjectForTypeKey by the type key.
void KvIndRegisterObjectKind(const QString& typeKey, const TkvGraphicCreator& creator);

// The legend a plan makes with its layers, owned by the plan; without a maker a plan has
// no legend.
using TkvIndLegendMaker = std::function<TkvGraphicObject*(T_kv_IndastrialMap* plan)>;
void KvIndSetLegendMaker(TkvIndLegendMaker maker);
TkvIndLegendMaker KvIndGetLegendMaker();
// Sent to the legend before each object notice (Args[0] = 1: rebuild).
constexpr qint32 KvIndMsgLegendInvalidate = 0x4941;

// The safe-radius display an object makes with its situations, owned by the object;
// without a maker an object has none.
using TkvIndDisplayMaker = std::function<TkvGraphicObject*(T_kv_IndastrialObject* object)>;
void KvIndSetSafeRadiusDisplayMaker(TkvIndDisplayMaker maker);
TkvIndDisplayMaker KvIndGetSafeRadiusDisplayMaker();
// The maker's display for the object; null without a maker.
TkvGraphicObject* KvIndNewSafeRadiusDisplay(T_kv_IndastrialObject* object);
