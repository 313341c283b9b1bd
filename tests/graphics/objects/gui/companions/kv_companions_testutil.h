#pragma once
// A map view over a drawing under Xvfb (xcb) with the property rows registered, the
// questions and message boxes answered by the test, and modal dialogs acted on once shown.

#include "core/kv_question.h"
#include "graphics/engine/gui/kv_colorpropertyitem.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_standardobjects.h"
#include "graphics/objects/gui/mapview/kv_mapview_fixture.h"
#include "ui/kv_msgbox.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace kvcompaniontest {

// Modal dialogs are acted on as in the map view's tests.
using kvmapviewtest::WhenShown;

// An object without properties.
class TBare : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  QString ClassName() const override { return QStringLiteral("TBare"); }
};

class CompanionFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    KvInstallOGLGraphics();
    RegisterKvPropertyGridRows();
    // what the program registers at start-up: pasted lines are made by class key
    KvgRegisterStandardObjects();
  }

  void SetUp() override {
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    GetOGLFontManager(true);
    FOldQuestion = SetKvQuestionHandler([this](const QString& text, const QString& caption) {
      Questions << caption + ": " + text;
      return Answer;
    });
    FOldAnswerer = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString& caption,
                                               QMessageBox::StandardButtons) {
      Messages << (caption.isEmpty() ? text : caption + ": " + text);
      return int(Answer ? QMessageBox::Yes : QMessageBox::No);
    });
    View = MakeView();
    Map = View->GetMap();
    if (!Map) {
      Map = KvNewGraphic<TkvMap>(nullptr);
      OwnMap = true;
      View->SetMap(Map);
    }
    View->resize(700, 400);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    QApplication::processEvents();
  }

  void TearDown() override {
    View.reset();
    if (OwnMap) TkvGraphicObject::Free(Map);
    SetKvQuestionHandler(FOldQuestion);
    SetKvMessageAnswerer(FOldAnswerer);
  }

  virtual std::unique_ptr<Tfr_kv_MapView> MakeView() { return std::make_unique<Tfr_kv_MapView>(); }

  TkvSceneSelection* Selection() const { return View->GetScene()->GetSelection(); }

  TkvLine* AddLine(double x1, double y1, double x2, double y2, quint32 colour = 0x0000FF) {
    TkvLine* line = KvNewGraphic<TkvLine>(Map);
    line->SetParent(Map);
    line->GetPoints()->SetCount(2);
    line->GetPoints()->GetItem(0)->SetXYZ(x1, y1, 0);
    line->GetPoints()->GetItem(1)->SetXYZ(x2, y2, 0);
    line->SetColor(colour);
    return line;
  }

  std::unique_ptr<Tfr_kv_MapView> View;
  TkvMap* Map = nullptr;
  bool OwnMap = false;
  bool Answer = true;
  QStringList Questions;
  QStringList Messages;

private:
  TkvQuestionHandler FOldQuestion;
  TkvMessageAnswerer FOldAnswerer;
};

}  // namespace kvcompaniontest
