/*
 * Builds the 3D model of a drawing and paints it. A paint that finds a rebuild pending draws
 * nothing and queues QueuedRebuild, which goes through Rebuild and BuildModel to RunModeller and
 * then asks for a new paint. Drawing reaches the triangles through link tables while it holds the
 * drawing's 3D-data lock, which it only tries for, so a busy lock means a skipped paint and not a
 * wait. FRegather marks the blinking list as stale after a build, reset or clear, and the next
 * DoDraw fills it again. A failed build sets the drawing's error state, which stops both painting
 * and further rebuilds.
 */
#include "models/field/calc/kv_polfreevolume.h"

#include "calc/kv_calculation.h"
#include "core/kv_mainthread.h"
#include "core/kv_sharedtexts.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_weakref.h"
#include "models/field/calc/kv_pol3dgrid.h"
#include "models/field/drawing/kv_polbodies.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polsolid.h"
#include "models/field/drawing/kv_polventilation.h"
#include "models/field/primitives/kv_polconsts.h"
#include "platform/sysutils.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace kv_polfreevolume_impl {

const QString sNoDrawing = QStringLiteral("Объект свободного объёма должен быть связан с чертежём.");
const QString sUnknownError = QStringLiteral("Неизвестная ошибка.");
const QString sStopped = QStringLiteral("Моделирование прервано.");
const QString sUnknownBuildError = QStringLiteral("Неизвестная ошибка построения 3D модели");
const QString sBuildErrorHead = QStringLiteral("Во время построения 3D модели произошла ошибка:\r\n");
const QString sErrorCaption = QStringLiteral("Сообщение об ошибке");

// At one tick per 50 ms, a blink cycle of 2000 ms is redrawn at most 40 times.
constexpr int kBlinkIntervalMs = 50;
constexpr qint64 kBlinkPeriodMs = 2000;

// Made on first use, so a call during static initialisation of another unit finds the mutex ready.
// It guards the one presenter shared by the whole process.
std::mutex& PresenterLock() {
  static std::mutex lock;
  return lock;
}
TkvPolFreeVolume::TErrorPresenter& Presenter() {
  static TkvPolFreeVolume::TErrorPresenter presenter;
  return presenter;
}

// The presenter is copied under the lock and called outside it. A presenter that itself calls
// SetErrorPresenter would otherwise lock the same non-recursive mutex twice, and an open dialog
// would block other threads.
void PresentError(const QString& text) {
  TkvPolFreeVolume::TErrorPresenter presenter;
  {
    std::lock_guard<std::mutex> guard(PresenterLock());
    presenter = Presenter();
  }
  if (presenter)
    presenter(text);
  else
    ShowCalcError(sErrorCaption, text);
}

// The fraction is dropped and the range clamped before the cast, so it cannot wrap: 127.9 gives
// 127, 300 gives 255 and -3 gives 0.
quint8 ScaledAlpha(double alpha) { return quint8(std::clamp(std::trunc(alpha), 0.0, 255.0)); }

// One triangle primitive over the triangles, begun with the first; the colour is set
// whenever the type's row changes. z, when given, replaces every vertex's height.
class TTriangleRun {
public:
  TTriangleRun(TkvScene* scene, double alphaFactor) : FScene(scene), FFactor(alphaFactor) {}
  // The primitive stays open until the run goes out of scope, so callers end the scope before they
  // draw anything else. A run that accepted no triangle has begun nothing and ends nothing.
  ~TTriangleRun() {
    if (FRow) FScene->EndPrimitive();
  }
  // A copy would end the same primitive a second time.
  TTriangleRun(const TTriangleRun&) = delete;
  TTriangleRun& operator=(const TTriangleRun&) = delete;

  // Null, incomplete and unknown-type triangles are turned away before anything is begun, so
  // callers can pass the result of TriangleOf unchecked.
  void Add(TkvPolDBTriangle* triangle, const double* z = nullptr) {
    if (!triangle || !triangle->HasAllVertices()) return;
    const TkvPolTriangleTypeInfo* row = GetTriangleTypeInfo(triangle->Type(), false);
    if (!row) return;
    if (!FRow) FScene->BeginPrimitive(kvpTriangles);
    if (row != FRow) {
      FRow = row;
      // The alpha is the type's own times the run's factor; a type alpha of 200 with a factor of
      // 0.5 draws at 100.
      FScene->SetBrushColorAlpha(quint32(row->Color), ScaledAlpha(row->Alpha * FFactor));
    }
    for (int k = 0; k < 3; ++k) {
      const TPoint3* p = triangle->Vertex(k)->GetValuePtr();
      if (z)
        FScene->Vertex3D(p->X, p->Y, *z);
      else
        FScene->Vertex3DV(p);
    }
  }

private:
  TkvScene* FScene;
  double FFactor;
  // Serves both as the colour now set and as the sign that the primitive is open.
  const TkvPolTriangleTypeInfo* FRow = nullptr;
};

// Null for a link that names no triangle of the table.
TkvPolDBTriangle* TriangleOf(TkvPolDBLink* link) {
  // A raise is turned into null here, so one bad link costs only its own triangle and not the rest
  // of the paint.
  try {
    // The cast is unchecked: the link must come from a TkvPolTriangleLinkTable.
    return static_cast<TkvPolTriangleLink*>(link)->GetTriangle();
  } catch (const std::exception&) {
    return nullptr;
  }
}

void DrawLinks(TkvScene* scene, TkvPolTriangleLinkTable* links, double alphaFactor) {
  if (!links) return;
  TTriangleRun run(scene, alphaFactor);
  for (int i = 0; i < links->Count(); ++i) run.Add(TriangleOf(links->Get(i)));
}

// With z null the vertices keep their own heights. The line loop closes itself, so the first
// vertex is not repeated.
void DrawOutline(TkvScene* scene, const TkvPolFace* face, const double* z) {
  scene->BeginPrimitive(kvpLineLoop);
  for (const TkvVertex* v : face->Outline.Items()) {
    const TPoint3* p = v->GetValuePtr();
    if (z)
      scene->Vertex3D(p->X, p->Y, *z);
    else
      scene->Vertex3DV(p);
  }
  scene->EndPrimitive();
}

// The faces a row's solid shows: the stored ones, else the modeller's.
const std::vector<TkvPolFace*>* FacesOf(TkvDBItem* item) {
  // A null item passes through the cast as null and yields no faces, which lets callers hand over
  // the result of a failed cast.
  auto* row = dynamic_cast<TkvPolDBGItem*>(item);
  TkvPolOwnedSolidObject* solid = row ? row->CurrentSolid() : nullptr;
  if (!solid) return nullptr;
  // The pointer leads into the solid itself, so it is good only while the solid and its face list
  // stay as they are.
  return solid->Faces.empty() ? &solid->Mesh().Faces : &solid->Faces;
}

// Sections by the object ids of their links, looked up again only when the id changes.
class TPlotLevels {
public:
  explicit TPlotLevels(TkvPolPlotTable* plots) : FPlots(plots) {}
  // Null for a link of no section.
  const double* LevelOf(const QString& id) {
    // A miss is remembered like a hit. Links with ids A, A, A, B cost two scans of the sections,
    // while A, B, A costs three, so the saving depends on links of one section lying together.
    // FHas keeps an empty first id from matching the initial empty FId.
    if (FHas && QString::compare(id, FId, Qt::CaseInsensitive) == 0) return FFound ? &FLevel : nullptr;
    FHas = true;
    FId = id;
    FFound = false;
    for (int i = 0; i < FPlots->GetCount(); ++i) {
      auto* plot = dynamic_cast<TkvPolDBGItem*>(FPlots->GetItem(i));
      if (plot && QString::compare(plot->GetID(), id, Qt::CaseInsensitive) == 0) {
        FLevel = plot->GetLevel();
        FFound = true;
        break;
      }
    }
    // The pointer is to the single FLevel, which the next lookup of another id overwrites; use it
    // before asking again.
    return FFound ? &FLevel : nullptr;
  }

private:
  TkvPolPlotTable* FPlots;
  QString FId;
  bool FHas = false;
  bool FFound = false;
  double FLevel = 0;
};

}  // namespace kv_polfreevolume_impl

TkvPolFreeVolume::TkvPolFreeVolume(TkvPolMap* map)
    : TkvMap(nullptr), FMap(map), FLinks(std::make_unique<TkvPolTriangleLinkTable>()) {
  using namespace kv_polfreevolume_impl;
  // Checked before the first use of the map. The members made so far are freed by the unwinding,
  // but this class's destructor does not run.
  if (!map) throw Exception(sNoDrawing);
  if (const TkvPolKindLinkNames* names = KvPolKindLinkNames(QStringLiteral("free_volume")))
    KvPolApplyLinkNames(FLinks.get(), names->Triangles, map->GetSchemaName());
  FLinks->HasObjectColumn = false;
  FLinks->TriangleTable = map->GetTriangleTable();
  FGrid = std::make_unique<TkvPol3dGrid>(map->GetSchemaName(), this);
  // Has no parent, so BeforeDestruction must delete it.
  FBlinkTimer = new QTimer();
  FBlinkTimer->setInterval(kBlinkIntervalMs);
  // the blink redraws a view: its ticks belong on the main thread
  MoveToMainThread(FBlinkTimer);
  // The timer is also the context object: the tick runs in the timer's thread and the connection
  // ends with the timer. The lambda holds a bare this, so the timer must not outlive the volume by
  // an active tick.
  QObject::connect(FBlinkTimer, &QTimer::timeout, FBlinkTimer, [this] { BlinkTick(); });
}

// Called here because, once the base destructor runs, virtual calls no longer reach this class's
// overrides such as BeforeDestruction.
TkvPolFreeVolume::~TkvPolFreeVolume() { EnsureDestroyed(); }

void TkvPolFreeVolume::BeforeDestruction() {
  if (FBlinkTimer) {
    FBlinkTimer->stop();
    // a timer of the main thread goes there, once its pending events are done
    if (IsMainThread())
      delete FBlinkTimer;
    else
      FBlinkTimer->deleteLater();
    // Makes a second call harmless and lets IsBlinking and Clear see that the timer is gone.
    FBlinkTimer = nullptr;
  }
  TkvMap::BeforeDestruction();
}

void TkvPolFreeVolume::SetErrorPresenter(TErrorPresenter presenter) {
  std::lock_guard<std::mutex> guard(kv_polfreevolume_impl::PresenterLock());
  kv_polfreevolume_impl::Presenter() = std::move(presenter);
}

void TkvPolFreeVolume::SetConnection(TkvConnection* connection) {
  if (connection == FConnection) return;
  FConnection = connection;
  FLinks->Connection = connection;
}

void TkvPolFreeVolume::BuildModel() {
  using namespace kv_polfreevolume_impl;
  // Ends the update on every way out, including the exceptions thrown below.
  struct TUpdate {
    TkvPolFreeVolume* Self;
    explicit TUpdate(TkvPolFreeVolume* self) : Self(self) { Self->BeginUpdate(); }
    ~TUpdate() { Self->EndUpdate(); }
    TUpdate(const TUpdate&) = delete;
    TUpdate& operator=(const TUpdate&) = delete;
  } update(this);
  FRegather = true;
  FBlinkTimer->stop();
  FMap->ClearGeometry3D();
  FLinks->Clear();
  // The list holds bare triangle pointers, so it is emptied together with the old geometry and not
  // left for the next paint to follow.
  FBlinking.clear();
  FMap->RenumberObjects();
  FMap->Collect2DData();
  FMap->RelinkObjects(false);
  QString error;
  // Starts as failed.
  int state = 2;
  try {
    state = RunModeller(error);
  } catch (...) {
    // The collector's search volume is cleared on both paths, here before the exception goes on
    // and below after a normal return.
    FMap->GetCollector()->ClearSearchVolume();
    throw;
  }
  FMap->GetCollector()->ClearSearchVolume();
  // Picks the text to raise: a failure without one gets the general message, and a stop replaces
  // whatever text came back. What is not 0 ends in the exception, so the lines after it run only
  // for a finished model.
  if (state == 2 && error.isEmpty()) error = sUnknownError;
  if (state == 1) error = sStopped;
  if (state != 0) throw Exception(error);
  FMap->Invalidate3D(false);
  GeometryChanged();
}

void TkvPolFreeVolume::Rebuild() {
  using namespace kv_polfreevolume_impl;
  // The error state latches: after one failure, repeated paints do not start the build and its
  // dialog again until something else resets error3D.
  if (FMap->GetError3D()) return;
  FErrorText.clear();
  try {
    BuildModel();
  } catch (const std::exception& e) {
    FMap->SetError3D(true);
    FErrorText = ExceptionMessage(e);
  } catch (...) {
    // An exception of another type carries no readable text; FErrorText stays empty and gets the
    // general message below.
    FMap->SetError3D(true);
  }
  if (!FMap->GetError3D()) return;
  if (FErrorText.isEmpty()) FErrorText = sUnknownBuildError;
  if (FQuiet) return;
  const QString text = sBuildErrorHead + FErrorText + QStringLiteral("\r\n") + kvsContactSupport;
  // The text is captured by reference, which relies on RunInMainThread returning only after the
  // lambda has run.
  RunInMainThread([&text] {
    try {
      PresentError(text);
    } catch (...) {
    }
  });
}

void TkvPolFreeVolume::Reset() {
  {
    // The lock ends with this block, before the switch to the main thread. Held longer, it would
    // make bounds asked for there leave out the triangles, and a main thread waiting for it would
    // never reach the lambda.
    const std::lock_guard<std::mutex> data(FMap->Get3DDataLock());
    FLinks->Load();
  }
  RunInMainThread([this] {
    FRegather = true;
    GeometryChanged();
  });
}

bool TkvPolFreeVolume::SetDisplayFlag(bool& flag, bool on) {
  if (on == flag) return false;
  flag = on;
  Invalidate();
  return true;
}

void TkvPolFreeVolume::SetShowModel(bool on) { SetDisplayFlag(FShowModel, on); }

void TkvPolFreeVolume::SetShowGrid(bool on) { SetDisplayFlag(FShowGrid, on); }

void TkvPolFreeVolume::SetFillTriangles(bool on) { SetDisplayFlag(FFillTriangles, on); }

void TkvPolFreeVolume::SetCarcassView(bool on) {
  // The grid is told only when the value really changes.
  if (SetDisplayFlag(FCarcassView, on)) FGrid->SetHideType1(on);
}

void TkvPolFreeVolume::SetShowFirePlane(bool on) { FShowFirePlane = on; }

void TkvPolFreeVolume::SetDrawNormals(bool on) { SetDisplayFlag(FDrawNormals, on); }

bool TkvPolFreeVolume::IsBlinking() const { return FBlinkTimer && FBlinkTimer->isActive(); }

TkvPolDebugTriangles* TkvPolFreeVolume::GetDebugTriangles() {
  if (!FDebugTriangles) FDebugTriangles = std::make_unique<TkvPolDebugTriangles>(this);
  return FDebugTriangles.get();
}

void TkvPolFreeVolume::Clear() {
  if (!HasState(gsDestroying)) {
    FLinks->Clear();
    FGrid->Clear();
    FBlinking.clear();
    FRegather = true;
    if (FBlinkTimer) FBlinkTimer->stop();
  }
  TkvMap::Clear();
}

void TkvPolFreeVolume::DoCanDraw(TkvScene* scene, bool& allow) {
  TkvMap::DoCanDraw(scene, allow);
  if (!allow) return;
  // the load decides what is to rebuild; nothing of it is drawn meanwhile
  if (IsLoading()) {
    allow = false;
    return;
  }
  if (!FMap->GetRebuild3D() || FMap->GetError3D()) return;
  // a build and its dialog never run inside a paint
  allow = false;
  // Several paints may come before the queued call runs; they share one rebuild.
  if (FRebuildQueued) return;
  FRebuildQueued = true;
  // The volume may be destroyed before the call comes, so it is held weakly and looked up then.
  RunInMainThreadLater([self = TkvWeakRef<TkvPolFreeVolume>(this)] {
    if (TkvPolFreeVolume* volume = self.Get()) volume->QueuedRebuild();
  });
}

void TkvPolFreeVolume::QueuedRebuild() {
  // Cleared first, so that a later paint can queue again even if this call returns early or the
  // build fails.
  FRebuildQueued = false;
  // Asked again because a load may have begun, or the rebuild been done, since the paint that
  // queued this.
  if (IsLoading() || !FMap->GetRebuild3D() || FMap->GetError3D()) return;
  Rebuild();
  // The paint that asked for the rebuild drew nothing, so another is needed.
  Invalidate();
}

void TkvPolFreeVolume::Regather() {
  FBlinking.clear();
  if (TkvPolTriangleLinkTable* links = FMap->GetOpenings()->GetTriangleLinks())
    for (int i = 0; i < links->Count(); ++i) {
      TkvPolDBTriangle* triangle = kv_polfreevolume_impl::TriangleOf(links->Get(i));
      if (triangle && (triangle->Type() == pttDoorMembrane || triangle->Type() == pttWindowMembrane))
        FBlinking.push_back(triangle);
    }
  FRegather = false;
}

void TkvPolFreeVolume::DoDraw(TkvScene* scene) {
  using namespace kv_polfreevolume_impl;
  if (FMap->GetError3D()) return;
  // a load or a clear on another thread holds the 3D data: nothing to draw from meanwhile
  std::unique_lock<std::mutex> data(FMap->Get3DDataLock(), std::try_to_lock);
  // asked under the lock: a load's next step waits for it
  if (!data.owns_lock() || IsLoading()) return;
  // Tells CalcPointsBounds, when called from within this paint, not to try the mutex its own
  // thread already holds, which is undefined for std::mutex. Being declared after the lock, it is
  // destroyed first, so the flag is off before the lock is released.
  struct THolding {
    bool& Flag;
    explicit THolding(bool& flag) : Flag(flag) { Flag = true; }
    ~THolding() { Flag = false; }
    THolding(const THolding&) = delete;
    THolding& operator=(const THolding&) = delete;
  } holding(FHoldingData);
  if (FRegather) Regather();
  const double phase = double(GetTickMs() % kBlinkPeriodMs) / double(kBlinkPeriodMs);
  // Swings between 0.25 and 1.0. At tick 2500 the phase is 500 / 2000 = 0.25, the sine 1 and the
  // factor 1.0; at tick 1500 the phase is 0.75, the sine -1 and the factor 0.25.
  FBlinkFactor = 0.25 + 0.375 + 0.375 * std::sin(2 * std::numbers::pi * phase);
  if (FShowModel) {
    // Without the depth test, what is drawn later covers or blends over what came before, so the
    // order of the steps below decides the picture. Depth test and blending are set back at the
    // end of the block.
    scene->SetDepthTest(false);
    scene->SetPolygonFill(FFillTriangles);
    scene->SetBlending(true);
    if (!FCarcassView) DrawLinks(scene, FLinks.get(), FOpacity);
    DrawLinks(scene, FMap->GetVentilation()->GetTriangleLinks(), FOpacity);
    TPlotLevels levels(FMap->GetPlots());
    if (TkvPolTriangleLinkTable* links = FMap->GetPlots()->GetTriangleLinks()) {
      TTriangleRun run(scene, FOpacity);
      for (int i = 0; i < links->Count(); ++i) {
        TkvPolDBLink* link = links->Get(i);
        // Sections are drawn flat at their own level, whatever heights their triangles store;
        // links of no section are left out.
        if (const double* z = levels.LevelOf(link->ObjectID)) run.Add(TriangleOf(link), z);
      }
    }
    if (!FBlinking.empty()) {
      {
        TTriangleRun run(scene, FBlinkFactor * FOpacity);
        for (TkvPolDBTriangle* triangle : FBlinking) run.Add(triangle);
      }
      // The first paint with membranes starts the timer, and its ticks ask for the paints that
      // follow. BuildModel and Clear stop it.
      if (!FBlinkTimer->isActive()) FBlinkTimer->start();
    }
    TkvPolFirePlane* plane = FMap->GetFirePlane();
    if (FShowFirePlane && plane) {
      const double level = plane->GetLevel();
      {
        // The inner block closes the triangle primitive before the fire point's solid is drawn.
        TTriangleRun run(scene, FOpacity);
        TkvPolTriangleLinkTable* links = plane->GetTriangleLinks();
        for (int i = 0; i < links->Count(); ++i) run.Add(TriangleOf(links->Get(i)), &level);
      }
      DrawFirePointSolid(scene, plane->FirePoint);
    }
    TkvPolSensorTable* sensors = FMap->GetSensors();
    for (int i = 0; i < sensors->GetCount(); ++i)
      if (auto* sensor = dynamic_cast<TkvPolDBGItem*>(sensors->GetItem(i))) scene->DrawTree(sensor->GetGraphic3D());
    scene->Finish();
    scene->SetPenColorAlpha(0xFFFFFF, ScaledAlpha(200 * FOpacity));
    // The casts give the list one element type, which the loop needs to deduce it.
    for (TkvPolMapTable* table : {static_cast<TkvPolMapTable*>(FMap->GetRooms()),
                                  static_cast<TkvPolMapTable*>(FMap->GetOpenings()),
                                  static_cast<TkvPolMapTable*>(FMap->GetVentilation()),
                                  static_cast<TkvPolMapTable*>(FMap->GetWalls())})
      for (int i = 0; i < table->GetCount(); ++i)
        if (const std::vector<TkvPolFace*>* faces = FacesOf(table->GetItem(i)))
          for (const TkvPolFace* face : *faces) DrawOutline(scene, face, nullptr);
    TkvPolPlotTable* plots = FMap->GetPlots();
    for (int i = 0; i < plots->GetCount(); ++i) {
      auto* plot = dynamic_cast<TkvPolDBGItem*>(plots->GetItem(i));
      const std::vector<TkvPolFace*>* faces = FacesOf(plot);
      // Also covers a row that failed the cast, so GetLevel is not called on null.
      if (!faces) continue;
      const double level = plot->GetLevel();
      for (const TkvPolFace* face : *faces) DrawOutline(scene, face, &level);
    }
    scene->SetBlending(false);
    scene->SetDepthTest(true);
  }
  if (FDebugTriangles && FDebugTriangles->Visible) FDebugTriangles->Draw(scene);
  if (FShowGrid && !FGrid->IsEmpty()) FGrid->Draw(scene, FOpacity);
  if (!FPrimitives.empty()) {
    for (const TkvPolDbgPrimitive& primitive : FPrimitives) {
      scene->SetPenColorOpaque(primitive.Color);
      scene->SetBrushColorOpaque(primitive.Color);
      // Size means the point size for points and the line width for the other modes.
      if (primitive.Mode == kvpPoints)
        scene->SetPointSize(primitive.Size);
      else
        scene->SetLineWidth(primitive.Size);
      scene->BeginPrimitive(primitive.Mode);
      for (const TPoint3& p : primitive.Points) scene->Vertex3DV(&p);
      scene->EndPrimitive();
    }
    // Both sizes go back to 1, so the last debug primitive does not affect later drawing.
    scene->SetPointSize(1);
    scene->SetLineWidth(1.0);
  }
}

bool TkvPolFreeVolume::CalcPointsBounds(TkvBounds& bounds) {
  bool result = TkvMap::CalcPointsBounds(bounds);
  if (FDebugTriangles) FDebugTriangles->AddBounds(bounds);
  // Locked only when this is not called from within DoDraw. If another thread has the lock or a
  // load is under way, the inherited bounds are returned without the drawing's triangles.
  std::unique_lock<std::mutex> data(FMap->Get3DDataLock(), std::defer_lock);
  if (!FHoldingData && (!data.try_lock() || IsLoading())) return result;
  TkvPolTriangleTable* triangles = FMap->GetTriangleTable();
  if (triangles->Count() == 0) return result;
  for (int i = 0; i < triangles->Count(); ++i) {
    TkvPolDBTriangle* t = triangles->Get(i);
    for (int k = 0; k < 3; ++k)
      if (TkvVertex* v = t->Vertex(k)) bounds.Add(v->GetPoint());
  }
  return true;
}

qint64 TkvPolFreeVolume::GetTickMs() const {
  // One clock for the process, started at the first call, so the membranes of different volumes
  // blink in step.
  static const QElapsedTimer clock = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return clock.elapsed();
}

void TkvPolFreeVolume::BlinkTick() {
  // The timer keeps running while the page is hidden; only the redraw is left out, so the blink
  // goes on once the page shows again.
  if (FTabShown) Invalidate();
}
