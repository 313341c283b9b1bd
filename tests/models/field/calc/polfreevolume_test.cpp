// The free volume of a field-model drawing: its build step by step (the drawing's 3D
// flags, the error dialog once and only when not quiet, never inside a paint), its drawing
// call by call in the engine's recording scene, and what it draws while a load holds the
// drawing's 3D data.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/kv_mainthread.h"
#include "core/kv_sharedtexts.h"
#include "../drawing/kv_politems_testutil.h"
#include "kv_test_scenes.h"
#include "support/kv_test_polbuilding.h"
#include "models/field/calc/kv_pol3dgrid.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polsolid.h"
#include "models/field/drawing/kv_polventilation.h"
#include "models/field/primitives/kv_polconsts.h"
#include "platform/sysutils.h"

namespace polfreevolume_test {

using kvscenetest::RecordingScene;

const QString kHead = QStringLiteral("Во время построения 3D модели произошла ошибка:\r\n");

// The modeller and the clock are the test's.
class TTestFreeVolume : public TkvPolFreeVolume {
public:
  using TkvPolFreeVolume::TkvPolFreeVolume;

  // 0 done, 1 stopped, 2 failed; may raise.
  std::function<int(QString& error)> Modeller = [](QString&) { return 0; };
  int Builds = 0;
  bool BuiltOnMainThread = true;
  qint64 Tick = 500;

protected:
  int RunModeller(QString& error) override {
    ++Builds;
    BuiltOnMainThread = BuiltOnMainThread && IsMainThread();
    return Modeller(error);
  }
  qint64 GetTickMs() const override { return Tick; }
};

struct TGraphicFree {
  void operator()(TkvGraphicObject* object) const { TkvGraphicObject::Free(object); }
};

// Serves what the main thread was asked to run later.
void ServeLater() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    ServeMainThreadHandOffs();
  }
}

class FreeVolume : public ::testing::Test {
protected:
  void SetUp() override {
    kvpoltest::EnsureFontManager();
    Map.reset(KvNewGraphic<TkvPolMap>(nullptr, kvPolFieldSchemaName));
    Volume.reset(KvNewGraphic<TTestFreeVolume>(Map.get()));
    Present(false);
  }
  // The dialog notes its text (and raises when asked to).
  void Present(bool raise) {
    TkvPolFreeVolume::SetErrorPresenter([this, raise](const QString& text) {
      Shown << text;
      ShownOnMainThread = ShownOnMainThread && IsMainThread();
      if (raise) throw Exception(QStringLiteral("окно не открылось"));
    });
  }
  void TearDown() override {
    TkvPolFreeVolume::SetErrorPresenter(nullptr);
    ServeLater();
  }

  // The log of one paint of the free volume alone.
  QStringList Paint() {
    Scene.ClearLog();
    Scene.DrawTree(Volume.get());
    return Scene.Log;
  }

  TkvPolDBGItem* AddRow(const char* key, const std::vector<TPoint3>& outline) {
    return kvtest::TPolBuilding(Map.get()).Add(key, outline);
  }
  // A triangle of the drawing's model, its first corner at (x, y, z).
  TkvPolDBTriangle* Triangle(double x, double y, double z, int type) {
    TkvPolVertexTable* vertices = Map->GetVertexTable();
    return Map->GetTriangleTable()->AddTriangle(vertices->AddVertex({x, y, z}, false),
                                                vertices->AddVertex({x + 1, y, z}, false),
                                                vertices->AddVertex({x, y + 1, z}, false), type);
  }

  RecordingScene Scene;
  // the faces the solids show are the test's: they outlive the drawing
  std::vector<std::unique_ptr<TkvPolFace>> Faces;
  std::unique_ptr<TkvPolMap, TGraphicFree> Map;
  std::unique_ptr<TTestFreeVolume, TGraphicFree> Volume;
  QStringList Shown;
  bool ShownOnMainThread = true;
};

TEST_F(FreeVolume, NeedsItsDrawing) {
  try {
    std::unique_ptr<TkvPolFreeVolume, TGraphicFree> none(KvNewGraphic<TkvPolFreeVolume>(nullptr));
    FAIL() << "made without a drawing";
  } catch (const std::exception& e) {
    EXPECT_EQ(ExceptionMessage(e), QStringLiteral("Объект свободного объёма должен быть связан с чертежём."));
  }
}

// A build ends in the drawing's flags: success clears rebuild3D and error3D; any failure
// sets error3D, keeps its text and shows the dialog once (never when quiet); with error3D
// set the next Rebuild does nothing at all. A dialog that raises changes nothing.
TEST_F(FreeVolume, RebuildReportsAFailureOnce) {
  struct Case {
    const char* Name;
    std::function<int(QString&)> Modeller;
    bool Quiet;
    bool DialogRaises;
    QString Error;  // empty: the build succeeds
  };
  const QString failed = QStringLiteral("Стены-[Execute]\r\nНе удалось вычесть объём");
  const Case cases[] = {
      {"done", [](QString&) { return 0; }, false, false, QString()},
      {"failed with its text", [&](QString& e) { e = failed; return 2; }, false, false, failed},
      {"failed without a text", [](QString&) { return 2; }, false, false, QStringLiteral("Неизвестная ошибка.")},
      {"stopped", [](QString& e) { e = QStringLiteral("x"); return 1; }, false, false,
       QStringLiteral("Моделирование прервано.")},
      {"raise that is no exception object", [](QString&) -> int { throw 42; }, false, false,
       QStringLiteral("Неизвестная ошибка построения 3D модели")},
      {"quiet", [&](QString& e) { e = failed; return 2; }, true, false, failed},
      {"the dialog raises", [&](QString& e) { e = failed; return 2; }, false, true, failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Shown.clear();
    Map->SetError3D(false);
    Map->Invalidate3D(true);
    Volume->Builds = 0;
    Volume->Modeller = c.Modeller;
    Volume->SetQuiet(c.Quiet);
    Present(c.DialogRaises);
    EXPECT_NO_THROW(Volume->Rebuild());
    Volume->Rebuild();
    EXPECT_EQ(Volume->Builds, c.Error.isEmpty() ? 2 : 1);
    EXPECT_EQ(Map->GetError3D(), !c.Error.isEmpty());
    EXPECT_EQ(Map->GetRebuild3D(), !c.Error.isEmpty());
    EXPECT_EQ(Volume->GetErrorText(), c.Error);
    if (c.Error.isEmpty() || c.Quiet) {
      EXPECT_TRUE(Shown.isEmpty()) << Shown.join("|").toStdString();
    } else {
      EXPECT_EQ(Shown, QStringList{kHead + c.Error + "\r\n" + kvsContactSupport});
    }
  }
}

// A build the model asks for from another thread runs on the main thread, as its dialog.
TEST_F(FreeVolume, BuildAndDialogRunOnTheMainThread) {
  Volume->Modeller = [](QString& e) {
    e = QStringLiteral("нет");
    return 2;
  };
  Map->Invalidate3D(true);
  std::thread worker([this] { RunInMainThread([this] { Volume->Rebuild(); }); });
  JoinServing(worker);
  EXPECT_EQ(Volume->Builds, 1);
  EXPECT_TRUE(Volume->BuiltOnMainThread);
  EXPECT_EQ(Shown.size(), 1);
  EXPECT_TRUE(ShownOnMainThread);
}

// A paint that finds a rebuild asked for draws nothing and builds nothing; one rebuild
// runs after it however many paints came, and the next paint draws. A failed build is not
// asked for again by later paints, and none runs while a load fills the drawing.
TEST_F(FreeVolume, PaintQueuesOneRebuild) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "fails" : "succeeds");
    Shown.clear();
    Map->SetError3D(false);
    Map->Invalidate3D(true);
    Volume->Builds = 0;
    Volume->Modeller = [fails](QString& e) {
      e = QStringLiteral("сбой");
      return fails ? 2 : 0;
    };
    EXPECT_TRUE(Paint().isEmpty());
    EXPECT_TRUE(Paint().isEmpty());
    EXPECT_EQ(Volume->Builds, 0);
    ServeLater();
    EXPECT_EQ(Volume->Builds, 1);
    EXPECT_EQ(Map->GetRebuild3D(), fails);
    EXPECT_EQ(Shown.size(), fails ? 1 : 0);
    EXPECT_EQ(Paint().contains("SetDepthTest 0"), !fails);
    ServeLater();
    EXPECT_EQ(Volume->Builds, 1);
  }

  // no build while a load on another thread fills the drawing: one queued before it began
  // waits for a paint after it
  Map->SetError3D(false);
  Map->Invalidate3D(true);
  Volume->Builds = 0;
  Volume->Modeller = [](QString&) { return 0; };
  EXPECT_TRUE(Paint().isEmpty());
  Volume->BeginLoad();
  ServeLater();
  EXPECT_TRUE(Paint().isEmpty());
  ServeLater();
  EXPECT_EQ(Volume->Builds, 0);
  Volume->EndLoad();
  EXPECT_TRUE(Paint().isEmpty());
  ServeLater();
  EXPECT_EQ(Volume->Builds, 1);
}

// The build clears the drawing's 3D data and marks the membranes for gathering anew; the
// drawing's links and 2D collection are made before the modeller runs.
TEST_F(FreeVolume, BuildStartsFromAClearedModel) {
  TkvPolDBTriangle* t = Triangle(0, 0, 0, pttSurface);
  Volume->GetLinks()->AddTriangleLink(nullptr, t);
  int trianglesSeen = -1;
  int linksSeen = -1;
  Volume->Modeller = [&](QString&) {
    trianglesSeen = Map->GetTriangleTable()->Count();
    linksSeen = Volume->GetLinks()->Count();
    return 0;
  };
  Map->Invalidate3D(true);
  Volume->BuildModel();
  EXPECT_EQ(trianglesSeen, 0);
  EXPECT_EQ(linksSeen, 0);
  EXPECT_FALSE(Map->GetRebuild3D());
  EXPECT_FALSE(Map->GetCollector()->SearchVolume().IsActive());
}

// One paint, call by call: free surfaces, ventilation, sections at their level, the
// blinking membranes, the face outlines; colours by type row, each set only when the row
// changes, every alpha times the opacity (and the blink factor for membranes); then the
// debug triangles and primitives.
TEST_F(FreeVolume, DrawsInOrderWithTheTypeColours) {
  TkvPolDBTriangle* surfaceA = Triangle(0, 0, 0, pttSurface);
  TkvPolDBTriangle* surfaceB = Triangle(2, 0, 0, pttSurface);
  Volume->GetLinks()->AddTriangleLink(nullptr, surfaceA);
  Volume->GetLinks()->AddTriangleLink(nullptr, surfaceB);
  TkvPolDBGItem* vent = AddRow("PolVentHoriz", {{0, 0, 3}, {1, 0, 3}, {1, 1, 3}, {0, 1, 3}});
  vent->GetPolTable()->GetTriangleLinks()->AddTriangleLink(vent, Triangle(0, 0, 3, pttVentilation));
  TkvPolDBGItem* plot = AddRow("PolPlot", {{0, 0, 1.5}, {2, 0, 1.5}, {2, 2, 1.5}, {0, 2, 1.5}});
  plot->GetPolTable()->GetTriangleLinks()->AddTriangleLink(plot, Triangle(0, 0, 0, pttPlot));
  TkvPolDBGItem* door = AddRow("PolEmbrasure", {{4, 0, 0}, {5, 0, 0}, {5, 0.2, 0}, {4, 0.2, 0}});
  TkvPolTriangleLinkTable* doorLinks = door->GetPolTable()->GetTriangleLinks();
  doorLinks->AddTriangleLink(door, Triangle(4, 0, 0, pttDoorMembrane));
  doorLinks->AddTriangleLink(door, Triangle(4, 0, 1, pttSurface));
  doorLinks->AddTriangleLink(door, Triangle(4, 0, 2, pttWindowMembrane));
  // a face outline of the plot's solid, drawn at the plot's level
  Faces.push_back(std::make_unique<TkvPolFace>());
  for (const TPoint3& p : {TPoint3(0, 0, 0), TPoint3(2, 0, 0), TPoint3(2, 2, 0)})
    Faces.back()->Outline.Add(Map->GetVertexTable()->AddVertex(p, false));
  plot->GetSolid()->Faces.push_back(Faces.back().get());
  Volume->SetOpacity(0.5f);
  // as after a build: nothing to rebuild
  Map->Invalidate3D(false);

  const auto colour = [](int type, double factor) {
    const TkvPolTriangleTypeInfo* row = GetTriangleTypeInfo(type, true);
    return QStringLiteral("SetBrushColor %1 %2")
        .arg(quint32(row->Color), 6, 16, QLatin1Char('0'))
        .arg(int(row->Alpha * factor));
  };
  const auto corners = [](double x, double y, double z) {
    return QStringList{QStringLiteral("V3 %1 %2 %3").arg(x).arg(y).arg(z),
                       QStringLiteral("V3 %1 %2 %3").arg(x + 1).arg(y).arg(z),
                       QStringLiteral("V3 %1 %2 %3").arg(x).arg(y + 1).arg(z)};
  };
  struct Case {
    const char* Name;
    qint64 Tick;
    double Blink;
    bool Carcass;
    bool Fill;
  };
  for (const Case c : {Case{"bright", 500, 1.0, false, true}, Case{"dim, outlines only", 1500, 0.25, false, false},
                       Case{"middle, carcass", 0, 0.625, true, true}}) {
    SCOPED_TRACE(c.Name);
    Volume->Tick = c.Tick;
    Volume->SetCarcassView(c.Carcass);
    Volume->SetFillTriangles(c.Fill);
    QStringList expected{"SetDepthTest 0", QStringLiteral("SetPolygonFill %1").arg(c.Fill ? 1 : 0), "SetBlending 1"};
    if (!c.Carcass)
      expected << "Begin 4" << colour(pttSurface, 0.5) << corners(0, 0, 0) << corners(2, 0, 0) << "End";
    expected << "Begin 4" << colour(pttVentilation, 0.5) << corners(0, 0, 3) << "End";
    expected << "Begin 4" << colour(pttPlot, 0.5) << corners(0, 0, 1.5) << "End";
    expected << "Begin 4" << colour(pttDoorMembrane, 0.5 * c.Blink) << corners(4, 0, 0)
             << colour(pttWindowMembrane, 0.5 * c.Blink) << corners(4, 0, 2) << "End";
    expected << "Finish"
             << "SetPenColor ffffff 100"
             << "Begin 2" << "V3 0 0 1.5" << "V3 2 0 1.5" << "V3 2 2 1.5" << "End"
             << "SetBlending 0" << "SetDepthTest 1";
    EXPECT_EQ(Paint(), expected);
    EXPECT_NEAR(Volume->GetBlinkFactor(), c.Blink, 1e-12);
    EXPECT_TRUE(Volume->IsBlinking());
    EXPECT_EQ(Volume->GetGrid()->GetHideType1(), c.Carcass);
  }

  // the debug display after the model: triangles scaled, then the primitives
  TkvPolDebugTriangles* debug = Volume->GetDebugTriangles();
  debug->ScaleX = 2;
  Volume->DebugPrimitives().push_back({0, 0x0000FF, 4.0f, {{1, 2, 3}}});
  Volume->DebugPrimitives().push_back({1, 0x00FF00, 2.0f, {{0, 0, 0}, {1, 1, 1}}});
  Volume->SetShowModel(false);
  EXPECT_EQ(Paint(), (QStringList{"PushMatrix", "Scale 2 1 1", "SetBrushColor 008000 200", "SetPenColor 008000 200",
                                  "SetBrushColor ff0000 200", "SetPenColor ff0000 200", "SetBrushColor 0000ff 200",
                                  "SetPenColor 0000ff 200", "PopMatrix", "SetPenColor 0000ff 255",
                                  "SetBrushColor 0000ff 255", "SetPointSize 4", "Begin 0", "V3 1 2 3", "End",
                                  "SetPenColor 00ff00 255", "SetBrushColor 00ff00 255", "SetLineWidth 2", "Begin 1",
                                  "V3 0 0 0", "V3 1 1 1", "End", "SetPointSize 1", "SetLineWidth 1"}));
}

// Without closed openings nothing blinks; with error3D set nothing at all is drawn.
TEST_F(FreeVolume, NothingBlinksOrDrawsWithoutCause) {
  Volume->GetLinks()->AddTriangleLink(nullptr, Triangle(0, 0, 0, pttSurface));
  QStringList log = Paint();
  EXPECT_EQ(log.count("Begin 4"), 1);
  EXPECT_FALSE(Volume->IsBlinking());
  EXPECT_TRUE(Volume->GetBlinkingTriangles().empty());
  Map->SetError3D(true);
  EXPECT_TRUE(Paint().isEmpty());
}

// A load or clear on another thread holds the drawing's 3D data, or a load is between its
// steps: the paint draws nothing and does not wait; afterwards it draws again.
TEST_F(FreeVolume, PaintDuringALoadDrawsNothing) {
  Volume->GetLinks()->AddTriangleLink(nullptr, Triangle(0, 0, 0, pttSurface));
  enum class THold { None, LockOnAnotherThread, LoadBetweenSteps };
  for (const THold hold : {THold::None, THold::LockOnAnotherThread, THold::LoadBetweenSteps, THold::None}) {
    SCOPED_TRACE(int(hold));
    std::mutex step;
    std::unique_lock<std::mutex> held(step);
    std::thread loader;
    std::atomic<bool> locked{false};
    if (hold == THold::LockOnAnotherThread) {
      loader = std::thread([&] {
        const std::lock_guard<std::mutex> data(Map->Get3DDataLock());
        locked = true;
        WakeMainThreadWaiters();
        const std::lock_guard<std::mutex> wait(step);
      });
      EXPECT_TRUE(WaitServing([&] { return locked.load(); }, 10000));
    }
    if (hold == THold::LoadBetweenSteps) Volume->BeginLoad();
    const QStringList log = Paint();
    EXPECT_EQ(log.isEmpty(), hold != THold::None);
    held.unlock();
    if (loader.joinable()) loader.join();
    if (hold == THold::LoadBetweenSteps) Volume->EndLoad();
  }
}

// The bounds take in the drawing's triangles and the debug triangles.
TEST_F(FreeVolume, BoundsTakeInTrianglesAndDebugTriangles) {
  Triangle(-3, 0, 0, pttSurface);
  Volume->GetDebugTriangles();
  QByteArray bytes(4, '\0');
  bytes[0] = 3;
  for (const double v : {0., 0., 0., 1., 0., 0., 0., 1., 0., 0., 0., 0., 1., 0., 0., 0., 1., 0., 0., 0., 0., 1., 0.,
                         0., 0., 1., 9.})
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  Volume->GetDebugTriangles()->LoadFromStream(&buffer);
  Volume->UpdateBounds(true);
  const TkvBounds& bounds = Volume->GetBounds();
  ASSERT_FALSE(bounds.Empty);
  EXPECT_EQ(bounds.Min.X, -3);
  EXPECT_EQ(bounds.Max.Z, 9);
}

}  // namespace polfreevolume_test

namespace polfreevolume_test {

// The model's own build, as the save and the editor ask for it from any thread: on the
// main thread, with the dialog only when not quiet; the free volume's quiet flag is its
// own again afterwards.
TEST(PolModelBuild3D, QuietShowsNothing) {
  kvpoltest::EnsureFontManager();
  for (const bool quiet : {true, false}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    TkvPolModel model;
    QStringList shown;
    TkvPolFreeVolume::SetErrorPresenter([&](const QString& text) { shown << text; });
    TkvPolMap* map = model.GetMap();
    map->GetFloors()->AddItem();
    kvtest::TPolBuilding building(map);
    building.Build({1, 1, 1, 4, 3, false});
    static_cast<TkvPolDBGItem*>(map->GetRooms()->GetItem(0))->SetBuild3DScript(QStringLiteral("это не сценарий"));
    ASSERT_TRUE(map->GetRebuild3D());
    std::thread worker([&] { model.Build3D(quiet); });
    JoinServing(worker);
    TkvPolFreeVolume::SetErrorPresenter(nullptr);
    EXPECT_TRUE(map->GetError3D());
    EXPECT_FALSE(model.GetFreeVolume()->GetQuiet());
    // the failing action's caption, the step and its message
    const QString error = model.GetFreeVolume()->GetErrorText();
    EXPECT_TRUE(error.startsWith(QStringLiteral("Создание 3D объекта 'Помещение 1'-[Execute]\r\n")))
        << error.toStdString();
    if (quiet)
      EXPECT_TRUE(shown.isEmpty());
    else
      EXPECT_EQ(shown, QStringList{kHead + error + "\r\n" + kvsContactSupport});
  }
}

}  // namespace polfreevolume_test
