#pragma once
// Site plans for tests: a plan bound to a scene that draws nothing (the selection is the
// scene's), stand-in object kinds with fixed keys that count their destruction and log
// what the plan tells them, and a legend and safe-radius display that count too.

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_sceneselection.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "platform/sysutils.h"
#include "support/kv_quiet_scene.h"

namespace kvindplantest {

// Labels and size texts take fonts: the program installs a font manager at start-up.
inline void EnsureFontManager() {
  static const bool once = [] {
    try {
      AppFontManager();
    } catch (const std::exception&) {
      InstallAppFontManager(new TkvFontManager());
    }
    return true;
  }();
  (void)once;
}

// Destructions of the counted classes below, by class.
struct TCounts {
  int Objects = 0;
  int Legends = 0;
  int Displays = 0;
  int DisplayClears = 0;
  int LegendInvalidations = 0;
};
inline TCounts& Counts() {
  static TCounts counts;
  return counts;
}

// What objects heard from their plans: (listener, sender, kind).
struct TNotice {
  T_kv_IndastrialObject* Listener;
  T_kv_IndastrialObject* Sender;
  int Kind;
};
inline std::vector<TNotice>& Notices() {
  static std::vector<TNotice> notices;
  return notices;
}

// A stand-in kind: the keys and defaults are given, the rest is the base.
struct TKindKeys {
  qint32 TypeCode;
  const char* TypeKey;
  const char* DefaultCode;
  const char* DefaultName;
  bool SizeText;
  bool Outline;
  bool Equipment;
};

inline constexpr TKindKeys kProbeBuilding = {kvIndBuilding, "Building", "П", "Помещение", true, true, false};
inline constexpr TKindKeys kProbePipeline = {kvIndPipeline, "Pipeline", "Т", "Трубопровод", true, true, true};
inline constexpr TKindKeys kProbeRiskPoint = {kvIndRiskPoint, "MeasuringPoint", "ТР", "Точка риска", false, false, false};

template <const TKindKeys& K>
class TProbeKind : public T_kv_IndastrialObject {
public:
  explicit TProbeKind(TkvGraphicObject* owner = nullptr) : T_kv_IndastrialObject(owner) {
    if (!K.Equipment) return;
    CreateEquipment();
    CreateSituations();
  }
  ~TProbeKind() override { ++Counts().Objects; }
  QString ClassName() const override { return QStringLiteral("TProbeKind_") + QString::fromUtf8(K.TypeKey); }
  qint32 GetTypeCode() const override { return K.TypeCode; }
  QString GetTypeKey() const override { return QString::fromUtf8(K.TypeKey); }
  QString GetDefaultCode() const override { return QString::fromUtf8(K.DefaultCode); }
  QString GetDefaultName() const override { return QString::fromUtf8(K.DefaultName); }
  bool HasSizeText() const override { return K.SizeText; }
  bool IsOutline() const override { return K.Outline; }
  void InitEquipmentParams(T_kv_EquipmentParams* params) override { Initialised.push_back(params); }
  void ObjectNotify(T_kv_IndastrialObject* sender, int kind) override { Notices().push_back({this, sender, kind}); }

  std::vector<T_kv_EquipmentParams*> Initialised;
};
using TProbeBuilding = TProbeKind<kProbeBuilding>;
using TProbePipeline = TProbeKind<kProbePipeline>;
using TProbeRiskPoint = TProbeKind<kProbeRiskPoint>;

// The base class itself, counted.
class TCountedObject : public T_kv_IndastrialObject {
public:
  using T_kv_IndastrialObject::T_kv_IndastrialObject;
  ~TCountedObject() override { ++Counts().Objects; }
  QString ClassName() const override { return QStringLiteral("TCountedObject"); }
};

class TCountedLegend : public TkvGraphicObject {
public:
  explicit TCountedLegend(TkvGraphicObject* owner) : TkvGraphicObject(owner) {}
  ~TCountedLegend() override { ++Counts().Legends; }

protected:
  void DoMessage(TkvGraphicMessage& message) override {
    if (message.Msg == KvIndMsgLegendInvalidate && message.Args[0] == 1) ++Counts().LegendInvalidations;
  }
};

class TCountedDisplay : public TkvGraphicObject {
public:
  explicit TCountedDisplay(TkvGraphicObject* owner) : TkvGraphicObject(owner) { SetOption(goService, true); }
  ~TCountedDisplay() override { ++Counts().Displays; }
  void Clear() override {
    ++Counts().DisplayClears;
    TkvGraphicObject::Clear();
  }
};

// The legend and display makers of the counted classes for the scope; the previous ones
// come back after.
class TMakersScope {
public:
  TMakersScope() : FLegend(KvIndGetLegendMaker()), FDisplay(KvIndGetSafeRadiusDisplayMaker()) {
    KvIndSetLegendMaker([](T_kv_IndastrialMap* plan) { return KvNewGraphic<TCountedLegend>(plan); });
    KvIndSetSafeRadiusDisplayMaker([](T_kv_IndastrialObject* object) { return KvNewGraphic<TCountedDisplay>(object); });
  }
  ~TMakersScope() {
    KvIndSetLegendMaker(FLegend);
    KvIndSetSafeRadiusDisplayMaker(FDisplay);
  }
  TMakersScope(const TMakersScope&) = delete;
  TMakersScope& operator=(const TMakersScope&) = delete;

private:
  TkvIndLegendMaker FLegend;
  TkvIndDisplayMaker FDisplay;
};

using kvtest::TQuietScene;
using kvtest::TQuietSurface;

// A plan shown by a quiet scene; the plan goes first.
struct TPlanBoard {
  TQuietSurface Surface;
  TQuietScene Scene;
  T_kv_IndastrialMap* Plan = nullptr;

  TPlanBoard() {
    EnsureFontManager();
    KvRegisterIndastrialObjects();
    Scene.SetDC(&Surface);
    Scene.SetViewportSize(400, 400);
    Plan = KvNewGraphic<T_kv_IndastrialMap>(&Scene);
  }
  ~TPlanBoard() {
    Plan->SetScene(nullptr);
    TkvGraphicObject::Free(Plan);
  }
  TPlanBoard(const TPlanBoard&) = delete;
  TPlanBoard& operator=(const TPlanBoard&) = delete;

  // A new object of class T owned by the plan, put into the plan, with the vertices given.
  template <class T>
  T* Add(std::initializer_list<TPoint3> vertices = {}) {
    T* object = KvNewGraphic<T>(Plan);
    for (const TPoint3& p : vertices) object->GetPoints()->AddPoint(p);
    object->SetParent(Plan);
    return object;
  }
  TkvLayer* Layer(const char* name) const { return Plan->FindLayer(QString::fromUtf8(name)); }
};

}  // namespace kvindplantest
