// Pasting in the field model's 2D editor under Xvfb (xcb): 500 rooms of the ground floor
// selected and copied, then on the upper floor "Вставить" and the clicks that place them, as
// the user does it, until the paste has ended and the objects stand on that floor (goal:
// under 1 s). Each paste is undone untimed, so every one starts from the same drawing.
// "placed" counts the objects the last paste left on the upper floor.

#include "core/kv_history.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/graphic/kv_polmapsettingsmaker.h"
#include "models/field/ui/kv_fr_polmapview2d.h"
#include "platform/sysutils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWindow>

#include <benchmark/benchmark.h>

#include "kv_bench_glframe.h"

#include <memory>
#include <string>
#include <vector>

namespace bench_field_paste2d {

// Drives a shown editor window through its own actions and synthetic mouse events, and times the
// paste alone. The static TEditor is built once: it makes a model with two floors, lays the grid
// of rooms, shows the frame, copies the rooms and switches to the upper floor. Each iteration
// calls Paste under the timer, then, with the timer paused, counts the result with OnUpper and
// undoes it. A failed set-up leaves its text in Error, and the benchmark is skipped with it.
constexpr int KColumns = 25;
constexpr int KRows = 20;
// With 25 columns and 20 rows the grid covers 50 by 40 m.
constexpr double KRoom = 2;

struct TEditor {
  std::unique_ptr<TkvPolModel> Model;
  std::unique_ptr<Tfr_kv_PolMapView2D> Frame;
  // Ground and Upper are plain pointers to rows of the model's floor table; TEditor does not
  // delete them itself.
  TkvPolLayer* Ground = nullptr;
  TkvPolLayer* Upper = nullptr;
  // Empty means the set-up ran to its end. Check it before using the other members, as Frame may
  // still be null otherwise.
  std::string Error;

  TEditor() {
    try {
      if (!kvbench::SharedGLAppWithFonts<QApplication>())
        throw Exception(QStringLiteral("no shared OpenGL context (run under Xvfb)"));
      KvInstallOGLGraphics();
      InstallKvPolMapSettings();
      KvgRegisterEngineClasses();
      Model = std::make_unique<TkvPolModel>();
      TkvPolMap* map = Model->GetMap();
      Ground = static_cast<TkvPolLayer*>(map->GetFloors()->AddItem());
      Ground->SetLevel(0);
      Upper = static_cast<TkvPolLayer*>(map->GetFloors()->AddItem());
      Upper->SetLevel(3);
      // The ground floor stays current while the rooms are made, selected and copied; Upper takes
      // over only after the copy.
      map->GetFloors()->SetCurrent(Ground);
      for (int r = 0; r < KRows; ++r)
        for (int c = 0; c < KColumns; ++c) {
          const double x = c * KRoom, y = r * KRoom;
          TkvCreateDesc desc;
          desc.ClassKey = QStringLiteral("PolRoom");
          auto* row = dynamic_cast<TkvPolDBGItem*>(KvDBGraphicOf(map->CreateObject(desc))->GetDBItem());
          row->SetOutline({{x, y, 0}, {x + KRoom, y, 0}, {x + KRoom, y + KRoom, 0}, {x, y + KRoom, 0}}, 1);
          if (auto* volume = dynamic_cast<TkvPolVolume*>(row)) volume->SetHeight(3);
        }
      Frame = std::make_unique<Tfr_kv_PolMapView2D>();
      Frame->resize(1100, 700);
      Frame->SetModel(Model.get());
      Frame->SetMap(map);
      Frame->show();
      QElapsedTimer waited;
      waited.start();
      // Exposure arrives as an event, so the wait has to pump events, for 5 s at most.
      // windowHandle() is tested first because it is null until the native window exists.
      while (!(Frame->windowHandle() && Frame->windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
      if (!Frame->windowHandle() || !Frame->windowHandle()->isExposed())
        throw Exception(QStringLiteral("the editor was not shown"));
      // the scene window takes moves only with the focus
      Frame->activateWindow();
      // Activation gets 5 s of its own. Unlike exposure, running out of time here is no error and
      // the set-up goes on.
      waited.restart();
      while (!Frame->isActiveWindow() && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
      Frame->GetSceneWindow()->setFocus();
      QApplication::processEvents();
      TkvScene* scene = Frame->GetScene();
      // 54 by 54: the longer side of the grid plus 4. ClickAt turns model points into pixels
      // through this view, so it is set before any paste.
      scene->SetExtents2D(KColumns * KRoom + 4, KColumns * KRoom + 4);
      TkvPoint centre;
      centre.SetXYZ(KColumns * KRoom / 2, KRows * KRoom / 2, 0);
      scene->SetCenterPoint(&centre);
      // every room of the ground floor selected and copied
      for (int i = 0; i < map->GetRoomsLayer()->GetChildCount(); ++i)
        map->GetRoomsLayer()->GetChild(i)->SetSelected(true);
      // Guards the measurement: with a smaller selection the copy would hold fewer than 500 rooms
      // and the times would mean something else.
      if (scene->GetSelection()->GetCount() != KColumns * KRows)
        throw Exception(QStringLiteral("the rooms were not selected"));
      // Copied once; each later paste works from this one copy.
      Frame->ActCopy->trigger();
      map->GetFloors()->SetCurrent(Upper);
      QApplication::processEvents();
    } catch (const std::exception& e) {
      // Keeping the error here lets the static object count as constructed, so a failed set-up is
      // reported and not tried again on a later call.
      Error = e.what();
    }
  }
  ~TEditor() {
    // A command still running is ended while both frame and model exist; then the frame goes
    // before the model it was given by raw pointer. Frame is null if the set-up failed early.
    if (Frame) Frame->EndCommand();
    Frame.reset();
    Model.reset();
  }

  // Takes model coordinates. sendEvent delivers move, press and release synchronously to the scene
  // window, so the real pointer plays no part; work they queue runs in the closing processEvents.
  void ClickAt(double x, double y) {
    const TPoint3 p(x, y, 0);
    QPoint at;
    Frame->GetScene()->SceneToScreen(&p, at);
    QWidget* window = Frame->GetSceneWindow();
    QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    const QPointF global = window->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    // Qt's buttons state is the one after the event, so a release of the only pressed button
    // carries NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &release);
    QApplication::processEvents();
  }
  // "Вставить", then clicks until the paste has ended.
  void Paste() {
    Frame->ActPaste->trigger();
    QApplication::processEvents();

    // Clicks at (25, 20), (26, 21) and (27, 22), stopping once the command has ended. The cap
    // keeps a command that never ends from hanging the benchmark.
    for (int click = 0; click < 3 && Frame->CommandRunning(); ++click)
      ClickAt(KColumns * KRoom / 2 + click, KRows * KRoom / 2 + click);
  }
  // Looks through both the user layer and the rooms layer, so a pasted object is counted in either
  // one.
  int OnUpper() const {
    TkvPolMap* map = Model->GetMap();
    int count = 0;
    for (int i = 0; i < map->GetUserLayer()->GetChildCount(); ++i)
      if (Upper->ContainsGraphic(map->GetUserLayer()->GetChild(i), false)) ++count;
    for (int i = 0; i < map->GetRoomsLayer()->GetChildCount(); ++i)
      if (Upper->ContainsGraphic(map->GetRoomsLayer()->GetChild(i), false)) ++count;
    return count;
  }
};

void BM_PasteRooms(benchmark::State& state) {
  static TEditor editor;
  if (!editor.Error.empty()) return state.SkipWithError(editor.Error.c_str());
  int placed = 0;
  for (auto _ : state) {
    editor.Paste();
    state.PauseTiming();
    // Must be read before the undo, which empties the floor again.
    placed = editor.OnUpper();
    // One paste may take several undo steps. Stopping as soon as the upper floor is empty leaves
    // earlier history alone; the undo count ends the loop if objects remain with nothing left to
    // undo.
    while (editor.Frame->GetMapHistory()->GetItems()->GetUndoCount() > 0 && editor.OnUpper() > 0)
      editor.Frame->GetMapHistory()->Undo();
    // Handles events left by the undo while the timer is paused, so they are not charged to the
    // next paste.
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["copied"] = KColumns * KRows;
  state.counters["placed"] = placed;
}
// Wall time is reported because work done by the X server does not show in this process's CPU
// time.
BENCHMARK(BM_PasteRooms)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace bench_field_paste2d
