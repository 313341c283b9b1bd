#pragma once
// The map-view frame under Xvfb (xcb) over a field-model drawing with two floors (0 and 3 m,
// the second current), the object tables recording into the frame's history as the editor
// binds them: (-15, -15) .. (15, 15) over the scene window, clicks at drawing coordinates,
// object dialogs answered by the test, message boxes and questions recorded.

#include "../drawing/kv_politems_testutil.h"
#include "core/kv_history.h"
#include "core/kv_question.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/graphic/kv_polmapsettings.h"
#include "models/field/graphic/kv_polmapsettingsmaker.h"
#include "models/field/ui/kv_polcreators.h"
#include "models/field/ui/kv_polsensorcommands.h"
#include "support/kv_test_messages.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_f_objectedit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace kvmapcreatorstest {

// What the object dialog showed.
struct TDialogSeen {
  int Shown = 0;
  QString Caption;
  QString Frame;
};

// Base: ::testing::Test, or a server fixture for a drawing loaded from the stand-in.
template <class Base>
class TMapCreatorsT : public Base {
protected:
  template <class... A>
  explicit TMapCreatorsT(A&&... args) : Base(std::forward<A>(args)...) {}

  static void SetUpTestSuite() {
    Base::SetUpTestSuite();
    KvInstallOGLGraphics();
    InstallKvPolMapSettings();
    // the OpenGL font manager before a server fixture installs a plain one
    if (CreateSharedGLContext()) GetOGLFontManager(true);
  }

  // The drawing's calculation with its floors; Upper current.
  virtual std::unique_ptr<TkvPolModel> MakeModel() {
    auto model = std::make_unique<TkvPolModel>();
    TkvPolLayerTable* floors = model->GetMap()->GetFloors();
    Ground = static_cast<TkvPolLayer*>(floors->AddItem());
    Ground->SetLevel(0);
    Upper = static_cast<TkvPolLayer*>(floors->AddItem());
    Upper->SetLevel(3);
    Upper->Defaults.DefRoomHeight = 2.8;
    Upper->Defaults.DefEmbrasureHeight = 2.1;
    Upper->Defaults.DefPlotLevel = 1.5;
    floors->SetCurrent(Upper);
    return model;
  }

  void SetUp() override {
    Base::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    GetOGLFontManager(true);
    kvpoltest::EnsureFontManager();
    FOldQuestion = SetKvQuestionHandler([this](const QString& text, const QString&) {
      Questions << text;
      return AnswerYes;
    });
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    Model = MakeModel();
    ASSERT_NE(Model, nullptr);
    View = std::make_unique<Tfr_kv_MapView>();
    View->resize(400, 400);
    View->SetMap(Map());
    for (TkvPolMapTable* table : Map()->GetObjectTables()) table->SetHistory(History());
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    View->activateWindow();
    QApplication::processEvents();
    Scene()->SetExtents2D(30, 30);
    TkvPoint centre;
    centre.SetXYZ(0, 0, 0);
    Scene()->SetCenterPoint(&centre);
    Window()->setFocus();
    QApplication::processEvents();
    // nothing shown yet: the creators add their kinds
    Settings()->ObjectKinds().SetValue(0);
  }

  // The drawing and the view are gone; the base's own end comes next.
  virtual void BeforeBaseTearDown() {}

  void TearDown() override {
    for (const QPointer<QTimer>& timer : FTimers) delete timer.data();
    FTimers.clear();
    if (View) {
      View->EndCommand();
      QApplication::processEvents();
      View->SetMap(nullptr);
      View.reset();
    }
    Model.reset();
    SetKvQuestionHandler(FOldQuestion);
    SetKvMessageAnswerer(FOldAnswerer);
    BeforeBaseTearDown();
    Base::TearDown();
  }

  TkvPolMap* Map() const { return Model->GetMap(); }
  TkvPolMapSettings* Settings() const { return dynamic_cast<TkvPolMapSettings*>(Map()->GetSettings()); }
  TkvScene* Scene() const { return View->GetScene(); }
  TkvSceneWindow* Window() const { return View->GetSceneWindow(); }
  TkvEditHistory* History() const { return View->GetMapHistory(); }
  int UndoCount() const { return History()->GetItems()->GetUndoCount(); }

  // Starts the command on the drawing as the editor does.
  template <class C>
  C* Start(C* command) {
    FocusScene();
    command->SetDrawing(Map());
    View->SetGraphicCommand(command);
    QApplication::processEvents();
    return command;
  }
  // The scene window takes moves only with the focus, which a closed dialog gives back late.
  void FocusScene() {
    if (!View->isActiveWindow()) {
      View->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(View.get()));
    }
    Window()->setFocus();
    QApplication::processEvents();
  }
  TkvPolCommandAddPolyLineObject* StartOutline(TkvPolObjectCreator* creator) {
    return Start(new TkvPolCommandAddPolyLineObject(creator));
  }
  bool CommandRunning() const { return View->CommandRunning(); }

  QPoint At(double x, double y) const {
    const TPoint3 p(x, y, 0);
    QPoint window;
    Scene()->SceneToScreen(&p, window);
    return window;
  }
  void MoveTo(double x, double y) {
    const QPoint at = At(x, y);
    QMouseEvent move(QEvent::MouseMove, at, Window()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &move);
  }
  void ClickAt(double x, double y, Qt::MouseButton button = Qt::LeftButton) {
    MoveTo(x, y);
    QTest::mouseClick(Window(), button, {}, At(x, y));
    QApplication::processEvents();
  }
  void ClickAll(const std::vector<std::pair<double, double>>& points) {
    for (const auto& [x, y] : points) ClickAt(x, y);
  }
  void Esc() {
    QTest::keyClick(Window(), Qt::Key_Escape);
    QApplication::processEvents();
  }

  // The next object dialog: what it shows is noted, then `act` runs; OK when it returns true,
  // "No" otherwise.
  void AnswerDialog(bool ok, std::function<void(Tkv_ObjectEditForm*)> act = {}) {
    auto* timer = new QTimer();
    FTimers.emplace_back(timer);
    QObject::connect(timer, &QTimer::timeout, [this, timer, ok, act] {
      auto* form = qobject_cast<Tkv_ObjectEditForm*>(QApplication::activeModalWidget());
      if (!form) return;
      timer->stop();
      timer->deleteLater();
      ++Dialog.Shown;
      Dialog.Caption = form->windowTitle();
      Dialog.Frame = form->Frame() ? QString::fromLatin1(form->Frame()->metaObject()->className()) : QString();
      if (act) act(form);
      if (ok) QTest::mouseClick(form->Buttons->BtnYes, Qt::LeftButton);
      if (form->isVisible()) form->done(2);
    });
    timer->start(10);
  }

  static TPoint3 Vertex(TkvDBGItem* item, int index) { return item->GetPoints()->GetItem(index)->GetPoint(); }
  static int VertexCount(TkvDBGItem* item) { return item->GetPoints()->GetCount(); }

  std::unique_ptr<TkvPolModel> Model;
  std::unique_ptr<Tfr_kv_MapView> View;
  TkvPolLayer* Ground = nullptr;
  TkvPolLayer* Upper = nullptr;
  TDialogSeen Dialog;
  bool AnswerYes = true;
  QStringList Errors;
  QStringList Infos;
  QStringList Questions;

private:
  std::vector<QPointer<QTimer>> FTimers;
  TkvQuestionHandler FOldQuestion;
  TkvMessageAnswerer FOldAnswerer;
};

using MapCreators = TMapCreatorsT<::testing::Test>;

}  // namespace kvmapcreatorstest
