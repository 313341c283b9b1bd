// Whole user flows through the site-plan editor: outlines drawn by their commands get the
// kind's next code; the legend set through its dialog; a plan drawn in a new calculation
// (outlines, a substrate picture, the legend moved) saved and opened again from the tree.

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>

#include "calc/kv_calcthread.h"
#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "graphics/objects/gui/kv_drawcommands.h"
#include "graphics/objects/kv_pictures.h"
#include "kv_indplanview_fixture.h"
#include "models/industrial/gui/kv_fr_indriskmodeledit.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/gui/kv_indworkdir_fixture.h"
#include "models/industrial/gui/kv_industrialgui.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "shell/workdir/kv_test_workdir.h"
#include "shell/workdir/u_fr_files_shared.h"
#include "ui/kv_f_errors.h"
#include "models/industrial/gui/kv_fr_indplanlegendedit.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indobject.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_objecteditpoint.h"

namespace kvindplanviewtest {
namespace {

using PlanFlowTest = PlanViewTest;

TEST_F(PlanFlowTest, OutlinesDrawnByTheirCommandsTakeTheKindsNextCode) {
  struct TCase {
    // A pointer to a data member: the table names the action, and the loop applies it to the view
    // with ->*.
    QAction* TIndastrialRiskMap::*Action;
    const char* Layer;
    int Clicks;
    const char* Code;
  };
  const TCase cases[] = {
      {&TIndastrialRiskMap::ActAddBuilding, "Building", 3, "П1"},
      {&TIndastrialRiskMap::ActPipeline, "Pipeline", 2, "Т1"},
      {&TIndastrialRiskMap::ActAddBuilding, "Building", 4, "П2"},
      {&TIndastrialRiskMap::ActPipeline, "Pipeline", 3, "Т2"},
  };
  // Corners of a square with sides of 40, taken from the start: two clicks give its lower edge,
  // three add the upper right corner, four close the round.
  const double xs[] = {-30, 10, 10, -30};
  const double ys[] = {-30, -30, 10, 10};
  int drawn = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    (View.get()->*c.Action)->trigger();
    ASSERT_TRUE(View->CommandRunning());
    // Each outline is shifted by 5 units for every one drawn before it, so the third starts at x =
    // -20 and not on the first one's corner at -30.
    for (int i = 0; i < c.Clicks; ++i) ClickAt(xs[i] + 5 * drawn, ys[i]);
    // Escape ends the outline but keeps what was clicked; the vertex count checked below equals
    // the number of clicks.
    Key(Qt::Key_Escape);
    ASSERT_FALSE(View->CommandRunning());
    ++drawn;
    TkvLayer* layer = Layer(c.Layer);
    // The new object is looked for as the last child of its kind's layer, so this relies on new
    // objects being appended.
    auto* object = dynamic_cast<T_kv_IndastrialObject*>(layer->GetChild(layer->GetChildCount() - 1));
    ASSERT_NE(object, nullptr);
    // Buildings and pipelines alternate in the table, so a number shared between the kinds would
    // show up as a wrong code from the second case on.
    EXPECT_EQ(object->GetCode(), QString::fromUtf8(c.Code));
    EXPECT_EQ(object->GetPoints()->GetCount(), c.Clicks);
    EXPECT_EQ(Plan->GetObjectCount(), drawn);
  }
}

// Acts on the object dialog once its loop runs; closes it if the action did not.
void WhenEditorShown(std::function<void(Tkv_ObjectEditForm*)> act) {
  // The caller must start this before triggering the action: the dialog's modal loop blocks the
  // trigger, and only a timer running inside that loop can reach the form.
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* form = qobject_cast<Tkv_ObjectEditForm*>(QApplication::activeModalWidget());
    if (!form) return;
    // Stopped before the action runs, because clicks and typing may process events and another
    // tick would start the action a second time.
    timer->stop();
    timer->deleteLater();
    act(form);
    // An ASSERT that fails inside the action leaves only the action, so the form may still be open
    // here. Closing it lets the modal loop end instead of hanging the test.
    if (form->isVisible()) form->done(2);
  });
  timer->start(10);
}

// Selecting everything first makes the keys replace the old text. Real key events also pass
// through the field's validator and edit signals, which setText would not do in full.
void TypeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

TEST_F(PlanFlowTest, LegendMovedSetAndHiddenThroughItsDialogKeepsItsState) {
  auto* legend = dynamic_cast<T_kv_Legend*>(Legend());
  ASSERT_NE(legend, nullptr);
  View->ActChangeLegendVisibility->trigger();
  ASSERT_TRUE(legend->GetVisible());
  ASSERT_TRUE(View->ActLegendSetting->isEnabled());

  View->ActMoveLegend->trigger();
  ASSERT_TRUE(View->CommandRunning());
  // A copy of the position, so the targets and the check below still refer to the old place once
  // the legend has moved.
  const TPoint3 anchor = legend->GetPosition()->GetPoint();
  MoveTo(anchor.X - 20, anchor.Y + 10);
  ClickAt(anchor.X - 20, anchor.Y + 10);
  ASSERT_FALSE(View->CommandRunning());
  EXPECT_NEAR(legend->GetPosition()->GetX(), anchor.X - 20, 0.5);

  // The second type is the one to be hidden, so there must be others around it that have to stay
  // visible.
  ASSERT_GT(legend->Types().Count(), 2);
  const QString hiddenKey = legend->Types().GetItem(1)->Key;
  bool shown = false;
  // Capturing by reference works because the trigger below returns only after the dialog has
  // closed, while these locals are still alive.
  WhenEditorShown([&](Tkv_ObjectEditForm* form) {
    auto* frame = qobject_cast<TFr_kv_ia_LegendEdit*>(form->Frame());
    ASSERT_NE(frame, nullptr);
    shown = true;
    // the dialog opens on where the legend was dropped
    EXPECT_NEAR(frame->Position->XEdit()->Edit()->text().toDouble(), legend->GetPosition()->GetX(), 0.01);
    TypeInto(frame->Position->XEdit()->Edit(), QStringLiteral("25"));
    TypeInto(frame->Position->YEdit()->Edit(), QStringLiteral("-15"));
    // Clicks 6 pixels from the left edge, where a radio button has its mark; the middle of a wide
    // button may be blank space that does not react.
    QTest::mouseClick(frame->BtnFromListMode, Qt::LeftButton, {}, QPoint(6, frame->BtnFromListMode->height() / 2));
    frame->Types->setFocus();
    // The space key toggles the current row, so row 1 must be current before the key is sent.
    frame->Types->setCurrentRow(1);
    QTest::keyClick(frame->Types, Qt::Key_Space);
    EXPECT_FALSE(frame->Types->IsChecked(1));
    QTest::mouseClick(form->Buttons->BtnYes, Qt::LeftButton);
  });
  View->ActLegendSetting->trigger();
  // Also catches a failed ASSERT_NE in the dialog's action, which ends only that action and leaves
  // the flag false.
  ASSERT_TRUE(shown);
  EXPECT_EQ(legend->GetMode(), 1);
  EXPECT_EQ(legend->GetPosition()->GetX(), 25.0);
  EXPECT_EQ(legend->GetPosition()->GetY(), -15.0);
  for (int i = 0; i < legend->Types().Count(); ++i) EXPECT_EQ(legend->Types().GetItem(i)->GetVisible(), i != 1) << i;
  // the hidden kind gives no row of the listed ones
  legend->Rebuild();
  // Without at least one row the loop below would pass without checking anything.
  EXPECT_GT(legend->Rows().Count(), 0);
  for (int i = 0; i < legend->Rows().Count(); ++i) EXPECT_NE(legend->Rows().GetItem(i)->Key, hiddenKey) << i;

  // The same action now hides the legend. Its settings action goes disabled with it, while the
  // mode and position set in the dialog stay.
  View->ActChangeLegendVisibility->trigger();
  EXPECT_FALSE(legend->GetVisible());
  EXPECT_FALSE(View->ActLegendSetting->isEnabled());
  EXPECT_EQ(legend->GetMode(), 1);
  EXPECT_EQ(legend->GetPosition()->GetX(), 25.0);
}

}  // namespace
}  // namespace kvindplanviewtest

// ---------------------------------------------------------------- a plan saved and reopened
// (no pipeline: an equipment item is saved only with its substance and process data)

namespace indplanflows_test {

using kvindguitest::TModalSteps;

// Works on the real editor inside the calculations frame, so it has its own mouse helpers.
// ShowSite must come before At, ClickAt and Escape, because they go through the view it stores.
class IndPlanSavedFlow : public kvindguitest::TIndWorkDirTest {
protected:
  static void SetUpTestSuite() {
    KvInstallOGLGraphics();
    KvRegisterBitmapPicture();
  }
  // the program's OpenGL fonts
  void PrepareFonts() override {
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    GetOGLFontManager(true);
  }
  void SetUp() override {
    TIndWorkDirTest::SetUp();
    // A skip or fatal failure in the base only returns from the base's SetUp, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(FFolder.isValid());
    FPng = QDir(FFolder.path()).filePath(QStringLiteral("site.png"));
    // Twice as wide as high and of one colour; it is the substrate that the file dialog's
    // replacement loads later.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(QColor(0, 160, 0));
    ASSERT_TRUE(picture.save(FPng, "PNG"));
  }
  static QString Entries(TkvCalculation* calc) {
    QStringList out;
    for (int i = 0; i < calc->Errors()->Count(); ++i)
      out << QString::number(calc->Errors()->GetItem(i)->Level()) + QLatin1Char(' ') + calc->Errors()->GetItem(i)->Text();
    return out.join(QLatin1Char('\n'));
  }
  // The square of 100 around the origin over the plan's window.
  void ShowSite(TIndastrialRiskMap* view) {
    FView = view;
    view->GetScene()->SetExtents2D(100, 100);
    TkvPoint centre;
    centre.SetXYZ(0, 0, 0);
    view->GetScene()->SetCenterPoint(&centre);
    view->GetSceneWindow()->setFocus();
    QApplication::processEvents();
  }
  // Uses the scene's present extents and centre, so a pixel position is valid only until the view
  // is zoomed or moved.
  QPoint At(double x, double y) const {
    const TPoint3 p(x, y, 0);
    QPoint window;
    FView->GetScene()->SceneToScreen(&p, window);
    return window;
  }
  void ClickAt(double x, double y) {
    TkvSceneWindow* window = FView->GetSceneWindow();
    const QPoint at = At(x, y);
    // QTest::mouseClick sends just the press and release. The move goes first, so a command that
    // follows the cursor already knows the place when the button goes down.
    QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
  void Escape() {
    QTest::keyClick(FView->GetSceneWindow(), Qt::Key_Escape);
    QApplication::processEvents();
  }
  // Kind, code and vertices of every object, in the plan's order.
  static QStringList Outline(T_kv_IndastrialMap* plan) {
    QStringList out;
    for (T_kv_IndastrialObject* object : plan->Objects()) {
      QString row = QString::number(object->GetTypeCode()) + QLatin1Char(' ') + object->GetCode();
      for (int i = 0; i < object->GetPoints()->GetCount(); ++i) {
        // Clicks land on whole pixels, so a vertex may come out as 29.9 instead of 30. Rounding
        // hides that, and a building reads as type, code and then its vertices in brackets.
        const TPoint3 p = object->GetPoints()->GetItem(i)->GetPoint();
        row += QStringLiteral(" (%1 %2)").arg(std::round(p.X)).arg(std::round(p.Y));
      }
      out << row;
    }
    return out;
  }

  QTemporaryDir FFolder;
  QString FPng;
  // Set by ShowSite and not owned. It still points to the first editor's view after the frame is
  // reset, so the reopened half of the test uses none of the mouse helpers.
  TIndastrialRiskMap* FView = nullptr;
};

TEST_F(IndPlanSavedFlow, PlanDrawnInANewCalculationComesBackFromTheTree) {
  MakeFrame();
  FFrame->resize(1000, 800);
  FFrame->show();
  Select(FSub);
  // Selecting the folder starts a delayed display; the new calculation is made only after that
  // timer has run out.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 3000));
  TkvCalculation* made = FFrame->NewCalc(7, QString());
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([made] { return Settled() && made->State() == csReady; }, 20000));
  auto* editor = dynamic_cast<TFr_kv_IndastrialRiskModelEdit*>(made->Control());
  ASSERT_NE(editor, nullptr);
  // The map's page has to be in front before the view can be exposed, and the clicks need a view
  // with its final size.
  editor->Tabs->setCurrentWidget(editor->TabMap);
  TIndastrialRiskMap* view = editor->MapView;
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  ASSERT_FALSE(view->GetReadOnly());
  FFrame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(FFrame.get()));
  ShowSite(view);
  T_kv_IndastrialMap* plan = view->GetMap();
  ASSERT_NE(plan, nullptr);

  view->ActAddBuilding->trigger();
  ASSERT_TRUE(view->CommandRunning());
  for (const TPoint3& p : {TPoint3(-30, -30, 0), TPoint3(0, -30, 0), TPoint3(0, 0, 0)}) ClickAt(p.X, p.Y);
  Escape();
  view->ActAddRiskPoint->trigger();
  ClickAt(-20, 25);
  // One click finishes the risk point with no Escape, unlike the building's outline.
  ASSERT_FALSE(view->CommandRunning());
  // Taken before saving, as the list that the reopened plan must match in kinds, codes, vertices
  // and order.
  const QStringList drawn = Outline(plan);
  ASSERT_EQ(drawn.size(), 2) << drawn.join('\n').toStdString();

  // Stands in for the file dialog, which would otherwise block the test, and loads the prepared
  // picture.
  view->OnOpenImage = [this](TkvImage* image) { return LoadImageFile(image, true, FPng); };
  view->ActSetSubstrate->trigger();
  ClickAt(-40, -40);
  // The second click is 20 units right of the first, which gives the picture the width of 20
  // checked after reopening.
  ClickAt(-20, -40);
  ASSERT_FALSE(view->CommandRunning());
  ASSERT_EQ(plan->GetBackgroundLayer()->GetChildCount(), 1);

  // The action toggles, so it is triggered only when the legend is hidden; otherwise it would hide
  // it.
  if (!plan->GetLegend()->GetVisible()) view->ActChangeLegendVisibility->trigger();
  ASSERT_TRUE(plan->GetLegend()->GetVisible());
  const TPoint3 anchor = plan->GetLegend()->GetPosition()->GetPoint();
  view->ActMoveLegend->trigger();
  ClickAt(anchor.X + 12, anchor.Y - 8);
  ASSERT_FALSE(view->CommandRunning());
  const TPoint3 legendAt = plan->GetLegend()->GetPosition()->GetPoint();
  EXPECT_NEAR(legendAt.X, anchor.X + 12, 0.5);

  editor->ShowPage(editor->TabCalculationInfo);
  editor->CalcName->Edit()->setFocus();
  editor->CalcName->Edit()->selectAll();
  QTest::keyClicks(editor->CalcName->Edit(), QStringLiteral("Site plan"));
  editor->ShowPage(editor->TabCalcMainParams);
  for (TFr_kv_Edit* field : {editor->AverageWindSpeed, editor->WindDirection}) {
    field->Edit()->setFocus();
    field->Edit()->selectAll();
    QTest::keyClicks(field->Edit(), QStringLiteral("4"));
  }
  {
    // Saving may bring up the message dialog. It is answered with Continue where that button is
    // shown and with the close button otherwise, so the save can go on.
    TModalSteps steps({[](QWidget* w) {
      if (auto* dialog = qobject_cast<TKv_ErrorDialog*>(w))
        QTest::mouseClick(dialog->BtnContinue->isVisible() ? dialog->BtnContinue : dialog->CloseBtn, Qt::LeftButton);
    }});
    QTest::mouseClick(editor->EditButtons->bb_yes, Qt::LeftButton);
    // Leaving the editing state marks the end of the save; on a timeout the calculation's own
    // error list is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && !made->Editing(); }, 20000)) << Entries(made).toStdString();
  }
  ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  // The id is copied now, because the calculation belongs to the session that is taken down next
  // and must not be reached through this pointer later.
  const QString id = made->ID();

  FFrame.reset();
  ASSERT_TRUE(QTest::qWaitFor([] { return Settled(); }, 20000));
  // The order matters: the frame goes first, running work settles, and the application lets go of
  // the old collection before the assignment below destroys it.
  KvApplication()->SetCalculationsService(nullptr);
  // A fresh collection holds none of the objects made above, so the plan opened from it has to
  // come from what was saved.
  FCalcs = std::make_unique<TkvCalcCollection>();
  FCalcs->SetConnection(FConnection.get());
  KvApplication()->SetCalculationsService(FCalcs.get());
  MakeFrame();
  FFrame->resize(1000, 800);
  FFrame->show();
  TFr_kv_IndastrialRiskModelEdit* again = Open(id);
  ASSERT_NE(again, nullptr);
  T_kv_IndastrialMap* back = again->Calculation()->Map();
  EXPECT_EQ(Outline(back), drawn);
  ASSERT_EQ(back->GetBackgroundLayer()->GetChildCount(), 1);
  auto* picture = dynamic_cast<TkvImage*>(back->GetBackgroundLayer()->GetChild(0));
  ASSERT_NE(picture, nullptr);
  EXPECT_NEAR(picture->GetWidth(), 20, 0.5);
  EXPECT_TRUE(back->GetLegend()->GetVisible());
  // Both values are stored positions, not clicks, so the tolerance is 0.01 and not the 0.5 allowed
  // for a pixel's rounding.
  EXPECT_NEAR(back->GetLegend()->GetPosition()->GetX(), legendAt.X, 0.01);
  EXPECT_NEAR(back->GetLegend()->GetPosition()->GetY(), legendAt.Y, 0.01);
}

}  // namespace indplanflows_test
