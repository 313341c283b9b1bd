// The map-view frame under Xvfb, driven by mouse and keys at drawing coordinates over a
// drawing bound without a history: drawing actions, rotation, deletion, rebinding,
// copy and paste, the selector's gestures, Space, object dialogs and a band screenshot.

#include "core/kv_classfactory.h"
#include "core/kv_history.h"
#include "core/kv_question.h"
#include "graphics/engine/gui/kv_scenecommands.h"
#include "graphics/engine/kv_historyitems.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "db/kv_dbitem.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/objects/gui/kv_graphiccommands.h"
#include "graphics/objects/gui/kv_transformcommands.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/kv_lines.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_objectedit.h"
#include "ui/kv_msgbox.h"

#include "kv_mapview_fixture.h"
#include "kv_mapview_testutil.h"
#include "support/kv_test_widgets.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace mapview_test {

using kvmapviewtest::ExpectNear;
using kvmapviewtest::MapViewTest;
using kvmapviewtest::TPasteMap;
using kvmapviewtest::WhenShown;

// A drawing with its own history.
class TOwnHistoryMap : public TkvMap {
public:
  using TkvMap::TkvMap;
  TkvEditHistory* GetHistory() const override { return History.get(); }
  std::unique_ptr<TkvEditHistory> History = std::make_unique<TkvEditHistory>();
};

// A row in no table that owns its line; deleting the row takes the line off the drawing.
class TLineRow : public TkvDBItem {
public:
  TLineRow() { AfterConstruction(); }
  ~TLineRow() override { TkvGraphicObject::Free(Line); }
  void DoDeleting() override {
    ++Deletions;
    TkvGraphicObject::Free(std::exchange(Line, nullptr));
  }
  TkvGraphicObject* Line = nullptr;
  static inline int Deletions = 0;
};

class TDBLine : public TkvLine, public IkvDBGraphic {
public:
  using TkvLine::TkvLine;
  TkvDBItem* GetDBItem() const override { return Row; }
  void SetDBItem(TkvDBItem* item) override { Row = static_cast<TLineRow*>(item); }
  void DBItemChanged() override {}
  TLineRow* Row = nullptr;
};

// Notes what it was shown and in which mode.
class TLineEditFrame : public TFr_kv_ObjectEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TLineEditFrame(QWidget* parent = nullptr) : TFr_kv_ObjectEdit(parent) {}
  void LoadFromObject() override {
    ++Shown;
    auto* target = Object().As<TkvGraphicEditTarget>();
    LastGraphic = target ? target->Graphic() : nullptr;
    LastReadOnly = ReadOnly();
  }
  static inline int Shown = 0;
  static inline TkvGraphicObject* LastGraphic = nullptr;
  static inline bool LastReadOnly = false;
};

// Notes the row it was shown.
class TRowEditFrame : public TFr_kv_ObjectEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TRowEditFrame(QWidget* parent = nullptr) : TFr_kv_ObjectEdit(parent) {}
  void LoadFromObject() override { LastRow = Object().AsItem(); }
  static inline TCollectionItem* LastRow = nullptr;
};

// A form without frame for a type code: confirming rotates the graphic, recorded in the history.
class TRotateForm : public Tkv_ObjectEditForm {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TRotateForm(QObject* owner) : Tkv_ObjectEditForm(qobject_cast<QWidget*>(owner)) {}
  void ShowWithoutFrame(const TkvEditObject& object) override {
    auto* target = object.As<TkvGraphicEditTarget>();
    Graphic = target ? target->Graphic() : nullptr;
    WasReadOnly = ReadOnly();
  }
  void ApplyWithoutFrame(const TkvEditObject&) override {
    TkvEditHistory* history = Graphic->GetHistory();
    auto* item = new TkvHistoryRotateObjects(history);
    item->SetAngle(90);
    item->AddObject(Graphic);
    Graphic->Rotate(TPoint3(0, 0, 0), TPoint3(0, 0, 1), true, 90);
  }
  static inline TkvGraphicObject* Graphic = nullptr;
  static inline bool WasReadOnly = false;
};

TEST_F(MapViewTest, ActionsCarryTheirCaptionsHintsAndShortcuts) {
  struct TCase {
    QAction* action;
    const char* caption;
    const char* hint;
    QKeySequence key;
  };
  const TCase cases[] = {
      {View->ActDeleteSelectedObjects, "Удалить выделенные", "Удалить выделенные объекты", QKeySequence(Qt::Key_Delete)},
      {View->ActSelectAll, "Выделить всё", "Выделить все объекты", QKeySequence(Qt::CTRL | Qt::Key_A)},
      {View->ActCopy, "Копировать", "Копировать", QKeySequence(Qt::CTRL | Qt::Key_C)},
      {View->ActCut, "Вырезать", "Вырезать", QKeySequence(Qt::CTRL | Qt::Key_X)},
      {View->ActPaste, "Вставить", "Вставить", QKeySequence(Qt::CTRL | Qt::Key_V)},
      {View->ActSearch, "Поиск", "Поиск на чертеже", QKeySequence(Qt::CTRL | Qt::Key_F)},
      {View->ActRotateByPresetAngle, "Повернуть на указанный угол", "Повернуть на указанный угол", {}},
      {View->ActDrawRect, "Прямоугольник", "Прямоугольник", {}},
      {View->ActUndo, "Отменить", "Отменить", QKeySequence(Qt::CTRL | Qt::Key_Z)},
      {View->ActRedo, "Восстановить", "Восстановить", QKeySequence(Qt::CTRL | Qt::Key_Y)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.action->text(), QString::fromUtf8(c.caption));
    EXPECT_EQ(c.action->toolTip(), QString::fromUtf8(c.hint));
    EXPECT_EQ(c.action->shortcut(), c.key);
  }
  // the second key of redo, as the platform's editors have it
  EXPECT_EQ(View->ActRedo->shortcuts(),
            (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
  EXPECT_EQ(View->MapViewActions().size(), 22u);
}

TEST_F(MapViewTest, ALineAndARectangleFromTheActionsAreOneUndoStepEach) {
  ASSERT_NE(View->GetOwnHistory(), nullptr) << "the drawing had none: the frame lends one";
  EXPECT_EQ(Map->GetHistory(), View->GetOwnHistory());
  View->ActDrawLine->trigger();
  ASSERT_NE(View->GetSceneCommand(), nullptr);
  ClickAt(-5, -5);
  ClickAt(5, 5);
  // the line command goes on with the next segment until another command starts
  View->EndCommand();
  ASSERT_EQ(Map->GetChildCount(), 1);
  TkvGraphicObject* line = Map->GetChild(0);
  ASSERT_NE(dynamic_cast<TkvLine*>(line), nullptr);
  // clicked points: within a pixel
  const double pixel = Scene()->PixelsToScene(1.0);
  ExpectNear(Vertex(line, 0), -5, -5, pixel);
  ExpectNear(Vertex(line, 1), 5, 5, pixel);
  EXPECT_EQ(UndoCount(), 1);

  View->ActDrawRect->trigger();
  ClickAt(-8, 2);
  ClickAt(-2, 8);
  QApplication::processEvents();
  ASSERT_EQ(Map->GetChildCount(), 2);
  TkvGraphicObject* rect = Map->GetChild(1);
  EXPECT_TRUE(rect->HasOption(goClosed));
  EXPECT_EQ(rect->GetPoints()->GetCount(), 4);
  EXPECT_EQ(UndoCount(), 2);
  EXPECT_EQ(View->GetSceneCommand(), nullptr) << "the rectangle command ends with its rectangle";

  ASSERT_TRUE(View->ActUndo->isEnabled());
  View->ActUndo->trigger();
  EXPECT_EQ(Map->GetChildCount(), 1);
  View->ActUndo->trigger();
  EXPECT_EQ(Map->GetChildCount(), 0);
  EXPECT_FALSE(View->ActUndo->isEnabled());
  View->ActRedo->trigger();
  ASSERT_EQ(Map->GetChildCount(), 1);
  EXPECT_EQ(Map->GetChild(0), line);
}

TEST_F(MapViewTest, RotationByAnEnteredAngleIsOneUndoStep) {
  TkvLine* line = AddLine({0, 0, 0}, {10, 0, 0});
  // nothing selected: the message, nothing asked
  View->ActRotateByPresetAngle->trigger();
  EXPECT_EQ(Messages, QStringList{QStringLiteral("Выберите объекты для редактирования")});
  line->SetSelected(true);
  // angle 0 changes and records nothing
  WhenShown<Tf_input_query>([](Tf_input_query* f) {
    f->SetText(QStringLiteral("0"));
    QTest::mouseClick(f->BtnYes, Qt::LeftButton);
  });
  View->ActRotateByPresetAngle->trigger();
  EXPECT_EQ(UndoCount(), 0);
  QString caption;
  WhenShown<Tf_input_query>([&](Tf_input_query* f) {
    caption = f->windowTitle();
    f->SetText(QStringLiteral("90"));
    QTest::mouseClick(f->BtnYes, Qt::LeftButton);
  });
  View->ActRotateByPresetAngle->trigger();
  EXPECT_EQ(caption, QStringLiteral("Поворот выбранных объектов"));
  ExpectNear(Vertex(line, 0), 5, -5);
  ExpectNear(Vertex(line, 1), 5, 5);
  EXPECT_EQ(UndoCount(), 1);
  View->ActUndo->trigger();
  ExpectNear(Vertex(line, 0), 0, 0);
  ExpectNear(Vertex(line, 1), 10, 0);
  EXPECT_EQ(UndoCount(), 0);
  View->ActRedo->trigger();
  ExpectNear(Vertex(line, 1), 5, 5);
  EXPECT_EQ(UndoCount(), 1);
}

TEST_F(MapViewTest, DeletionAsksThenDeletesInOneUndoStep) {
  TkvLine* a = AddLine({-5, 0, 0}, {-1, 0, 0});
  TkvLine* b = AddLine({1, 0, 0}, {5, 0, 0});
  // nothing selected: no question
  View->DeleteObjects(nullptr);
  EXPECT_TRUE(Questions.isEmpty());
  View->ActSelectAll->trigger();
  ASSERT_EQ(SelectedCount(), 2);
  ASSERT_TRUE(View->ActDeleteSelectedObjects->isEnabled());
  Answer = false;
  Key(Qt::Key_Delete);
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_EQ(Questions[0], QStringLiteral("Удаление объектов: Вы действительно хотите удалить выделенные объекты?"));
  EXPECT_EQ(Map->GetChildCount(), 2);
  EXPECT_EQ(SelectedCount(), 2) << "No leaves the selection";
  Answer = true;
  Key(Qt::Key_Delete);
  EXPECT_EQ(Map->GetChildCount(), 0);
  EXPECT_EQ(SelectedCount(), 0);
  EXPECT_EQ(UndoCount(), 1);
  EXPECT_FALSE(View->ActDeleteSelectedObjects->isEnabled());
  View->ActUndo->trigger();
  EXPECT_EQ(Map->GetChildCount(), 2);
  // one object: selected first, its name in the question
  a->SetName(QStringLiteral("Отрезок А"));
  View->DeleteObjects(a);
  EXPECT_TRUE(Questions.last().contains(QStringLiteral("\"%1\"").arg(a->GetDisplayName()))) << Questions.last().toStdString();
  EXPECT_EQ(Map->GetChildCount(), 1);
  EXPECT_EQ(Map->GetChild(0), b);
}

TEST_F(MapViewTest, RowsAreDeletedThroughTheirTableAndChildrenOnlyWithTheirParent) {
  // a graphic bound to a row goes with its row, outside the undo block
  auto* row = new TLineRow();
  auto* bound = KvNewGraphic<TDBLine>(nullptr);
  bound->GetPoints()->SetCount(2);
  bound->GetPoints()->GetItem(1)->SetPoint(TPoint3(1, 1, 0));
  bound->SetParent(Map);
  row->Line = bound;
  bound->Row = row;
  TkvLine* plain = AddLine({2, 2, 0}, {3, 3, 0});
  // a parent and its selected child: the child goes with the parent, not on its own
  auto* parent = KvNewGraphic<TkvGraphicObject>(Map);
  parent->SetParent(Map);
  TkvLine* child = KvNewGraphic<TkvLine>(parent);
  child->SetParent(parent);
  for (TkvGraphicObject* o : std::initializer_list<TkvGraphicObject*>{bound, plain, parent, child}) o->SetSelected(true);
  TLineRow::Deletions = 0;
  View->DeleteObjects(nullptr);
  EXPECT_EQ(TLineRow::Deletions, 1);
  EXPECT_EQ(Map->GetChildCount(), 0);
  EXPECT_EQ(child->GetParent(), parent);
  EXPECT_EQ(UndoCount(), 1);
  View->ActUndo->trigger();
  EXPECT_EQ(Map->GetChildCount(), 2) << "the plain line and the parent come back; the row's line is gone";
  EXPECT_EQ(plain->GetParent(), Map);
  EXPECT_EQ(parent->GetParent(), Map);
}

TEST_F(MapViewTest, RebindingDropsTheLentHistoryAndKeepsADrawingsOwn) {
  QPointer<TkvEditHistory> lent = View->GetOwnHistory();
  ASSERT_TRUE(lent);
  auto* own = KvNewGraphic<TOwnHistoryMap>(nullptr);
  View->SetMap(own);
  EXPECT_TRUE(lent.isNull());
  EXPECT_EQ(Map->GetHistory(), nullptr);
  EXPECT_EQ(View->GetOwnHistory(), nullptr);
  EXPECT_EQ(View->GetMapHistory(), own->History.get());
  View->SetMap(nullptr);
  EXPECT_NE(own->GetHistory(), nullptr);
  EXPECT_EQ(View->GetMapHistory(), nullptr);
  TkvGraphicObject::Free(own);
  View->SetMap(Map);
  EXPECT_NE(View->GetOwnHistory(), nullptr);
}

// What another path records (a handle dragged in the scene, say) or undoes reaches the
// Undo and Redo states too, and a drawing's own history no longer reaches a frame that let
// it go.
TEST_F(MapViewTest, UndoAndRedoFollowHistoryChangesMadeElsewhere) {
  struct TMark : TkvHistoryItem {
    using TkvHistoryItem::TkvHistoryItem;
    bool Undo() override { return true; }
    bool Redo() override { return true; }
  };
  ASSERT_FALSE(View->ActUndo->isEnabled());
  new TMark(History());
  QApplication::processEvents();
  EXPECT_TRUE(View->ActUndo->isEnabled());
  EXPECT_FALSE(View->ActRedo->isEnabled());
  ASSERT_TRUE(History()->Undo());
  QApplication::processEvents();
  EXPECT_FALSE(View->ActUndo->isEnabled());
  EXPECT_TRUE(View->ActRedo->isEnabled());

  auto* own = KvNewGraphic<TOwnHistoryMap>(nullptr);
  View->SetMap(own);
  new TMark(own->History.get());
  QApplication::processEvents();
  EXPECT_TRUE(View->ActUndo->isEnabled());
  View->SetMap(Map);
  QApplication::processEvents();
  EXPECT_FALSE(View->ActUndo->isEnabled());
  // recorded into the history of a drawing the frame let go: the frame's states stay
  new TMark(own->History.get());
  QApplication::processEvents();
  EXPECT_FALSE(View->ActUndo->isEnabled());
  TkvGraphicObject::Free(own);
}

TEST_F(MapViewTest, PasteOffsetsByFiftyPixelsACountAndIsOneUndoStep) {
  TkvLine* line = AddLine({0, 0, 0}, {2, 0, 0});
  line->SetSelected(true);
  View->ActCopy->trigger();
  EXPECT_TRUE(View->ActPaste->isEnabled());
  const double px = Scene()->PixelsToScene(1.0);
  struct TCase {
    int count;
    double pixels;
  };
  for (const TCase c : {TCase{0, 50}, TCase{1, 50}, TCase{3, 150}}) {
    SCOPED_TRACE(c.count);
    const int before = Map->GetChildCount();
    View->PasteObjects(TMapClipboard::Instance().Objects(), false, c.count);
    ASSERT_EQ(Map->GetChildCount(), before + 1);
    TkvGraphicObject* pasted = Map->GetChild(before);
    ExpectNear(Vertex(pasted, 0), c.pixels * px, c.pixels * px);
  }
  const int undo = UndoCount();
  View->ActUndo->trigger();
  EXPECT_EQ(Map->GetChildCount(), 3);
  EXPECT_EQ(UndoCount(), undo - 1);

  // the base drawing makes nothing: nothing pasted, nothing recorded
  auto* plain = KvNewGraphic<TkvMap>(nullptr);
  View->SetMap(plain);
  View->PasteObjects(TMapClipboard::Instance().Objects(), false, 0);
  EXPECT_EQ(plain->GetChildCount(), 0);
  EXPECT_FALSE(View->GetMapHistory()->CanUndo());
  View->SetMap(Map);
  TkvGraphicObject::Free(plain);
}

// Copies of objects deleted undoably and then gone with their drawing paste nothing;
// copies of living ones still paste (ASan watches the freed ones).
TEST_F(MapViewTest, APasteAfterTheCopiedObjectsWentPastesOnlyTheLivingOnes) {
  TkvLine* gone = AddLine({0, 0, 0}, {2, 0, 0});
  gone->SetSelected(true);
  View->ActCopy->trigger();
  View->DeleteObjects(nullptr);
  ASSERT_EQ(Map->GetChildCount(), 0);
  // the drawing closes: the deleted object goes with it
  auto* next = KvNewGraphic<TPasteMap>(nullptr);
  View->SetMap(next);
  TkvGraphicObject::Free(Map);
  Map = next;
  View->PasteObjects(TMapClipboard::Instance().Objects(), false, 0);
  EXPECT_EQ(Map->GetChildCount(), 0);
  View->UpdateActions();
  EXPECT_FALSE(View->ActPaste->isEnabled());

  TkvLine* living = AddLine({1, 1, 0}, {3, 1, 0});
  living->SetSelected(true);
  View->ActCopy->trigger();
  View->ActPaste->trigger();
  // the copy follows the mouse until a click places it
  ASSERT_NE(dynamic_cast<TkvCommandPasteObjects*>(View->GetGraphicCommand()), nullptr);
  ClickAt(5, 5);
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  EXPECT_EQ(Map->GetChildCount(), 2);
}

TEST_F(MapViewTest, SelectorClicksBandsAndEscape) {
  TkvLine* a = AddLine({-6, -6, 0}, {-4, -4, 0});
  TkvLine* b = AddLine({4, 4, 0}, {6, 6, 0});
  QApplication::processEvents();
  // without edit handles: a click on a selected object would take its handle
  View->SetReadOnly(true);
  // a click on the object selects it, Shift-click deselects
  ClickAt(-5, -5);
  EXPECT_TRUE(a->GetSelected());
  QTest::qWait(600);
  ClickAt(-5, -5, Qt::ShiftModifier);
  EXPECT_FALSE(a->GetSelected());
  // a click on empty space starts a band that the next press finishes
  ClickAt(-9, -9);
  EXPECT_TRUE(View->GetSelector()->GetBandActive());
  MoveTo(At(0, 0));
  ClickAt(0, 0);
  EXPECT_FALSE(View->GetSelector()->GetBandActive());
  EXPECT_TRUE(a->GetSelected());
  EXPECT_FALSE(b->GetSelected());
  // Escape with a band cancels only the band; without one it clears the selection
  ClickAt(9, 9);
  ASSERT_TRUE(View->GetSelector()->GetBandActive());
  Key(Qt::Key_Escape);
  EXPECT_FALSE(View->GetSelector()->GetBandActive());
  EXPECT_TRUE(a->GetSelected());
  Key(Qt::Key_Escape);
  EXPECT_FALSE(a->GetSelected());
  // a drag of more than 3 pixels draws a band that ends on release
  const QPoint from = At(2, 2), to = At(8, 8);
  MoveTo(from);
  QTest::mousePress(Window(), Qt::LeftButton, {}, from);
  MoveTo(from + QPoint(3, 0), Qt::LeftButton);
  EXPECT_FALSE(View->GetSelector()->GetBandActive()) << "3 pixels are still a click";
  MoveTo(to, Qt::LeftButton);
  EXPECT_TRUE(View->GetSelector()->GetBandActive());
  QTest::mouseRelease(Window(), Qt::LeftButton, {}, to);
  QApplication::processEvents();
  EXPECT_FALSE(View->GetSelector()->GetBandActive());
  EXPECT_TRUE(b->GetSelected());
}

TEST_F(MapViewTest, SpaceRepeatsTheLastActionUnlessAModifierOrACommand) {
  TkvLine* line = AddLine({0, 0, 0}, {2, 0, 0});
  View->ActSelectAll->trigger();
  EXPECT_EQ(View->GetLastAction(), View->ActSelectAll);
  Map->DeselectAll();
  Key(Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_FALSE(line->GetSelected());
  Key(Qt::Key_Space);
  EXPECT_TRUE(line->GetSelected());
  // after the polyline action Space starts a new polyline command
  View->ActAddPolyLine->trigger();
  TkvSceneCommand* first = View->GetSceneCommand();
  ASSERT_NE(first, nullptr);
  Map->DeselectAll();
  Key(Qt::Key_Space);
  EXPECT_EQ(View->GetSceneCommand(), first) << "nothing repeats while a command runs";
  View->EndCommand();
  Key(Qt::Key_Space);
  EXPECT_NE(View->GetSceneCommand(), nullptr);
}

TEST_F(MapViewTest, UndoEndsTheRunningCommandFirst) {
  AddLine({0, 0, 0}, {2, 0, 0})->SetSelected(true);
  View->DeleteObjects(nullptr);
  auto* command = new TkvGraphicCommand(nullptr);
  TkvGraphicObject* undone = Map->GetOwned(0);
  View->SetGraphicCommand(command);
  command->Pick(undone);
  ASSERT_TRUE(View->ActUndo->isEnabled());
  View->ActUndo->trigger();
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  EXPECT_EQ(Map->GetChildCount(), 1);
}

TEST_F(MapViewTest, UndoAndRedoByTheirKeys) {
  TkvLine* line = AddLine({-5, 0, 0}, {5, 0, 0});
  QApplication::processEvents();
  ClickAt(0, 0);
  ASSERT_EQ(SelectedCount(), 1);
  Key(Qt::Key_Delete);
  ASSERT_EQ(Map->GetChildCount(), 0);
  struct TStep {
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
    int lines;
  };
  const TStep steps[] = {
      {Qt::ControlModifier, Qt::Key_Z, 1},
      {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z, 0},
      {Qt::ControlModifier, Qt::Key_Z, 1},
      {Qt::ControlModifier, Qt::Key_Y, 0},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(QKeySequence(step.modifiers | step.key).toString().toStdString());
    Key(step.key, step.modifiers);
    EXPECT_EQ(Map->GetChildCount(), step.lines);
  }
  Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(Map->GetChildCount(), 1);
  EXPECT_EQ(Map->GetChild(0), line) << "the deleted line itself comes back";
}

// Where a point of the drawing is on the frame, in the frame's pixels, unrounded.
QPointF OnFrame(Tfr_kv_MapView* view, double x, double y) {
  TkvScene* scene = view->GetScene();
  const QPointF window((x - scene->GetVisibleMin().X) * scene->GetPixelsPerUnitX(),
                       scene->GetHeight() - (y - scene->GetVisibleMin().Y) * scene->GetPixelsPerUnitY());
  return window + QPointF(view->GetSceneWindow()->mapTo(view, QPoint(0, 0)));
}

::testing::AssertionResult SamePlace(const QPointF& a, const QPointF& b) {
  // a hundredth of a pixel: the scale goes through the scene's float matrices
  if (std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ") is not (" << b.x() << ", " << b.y() << ")";
}

TEST_F(MapViewTest, ThePlanStaysPutWhileTheCommandHintComesChangesAndGoes) {
  AddLine({-10, -10, 0}, {10, 10, 0});
  QApplication::processEvents();
  const QPointF corner = OnFrame(View.get(), 10, 10), other = OnFrame(View.get(), -10, -10);
  const double scale = Scene()->GetPixelsPerUnitX();
  const auto stays = [&](const char* when) {
    SCOPED_TRACE(when);
    QApplication::processEvents();
    EXPECT_TRUE(SamePlace(OnFrame(View.get(), 10, 10), corner));
    EXPECT_TRUE(SamePlace(OnFrame(View.get(), -10, -10), other));
    EXPECT_NEAR(Scene()->GetPixelsPerUnitX(), scale, scale * 1e-6);
  };
  View->ActMeasereDistance->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(View->HintPanel->isVisible());
  ASSERT_GT(View->HintPanel->height(), 0);
  const int shown = View->GetSceneWindow()->height();
  stays("the hint shown");
  View->GetGraphicCommand()->SetPrompt(QStringLiteral("Первая строка\nвторая строка\nтретья строка"));
  QApplication::processEvents();
  ASSERT_LT(View->GetSceneWindow()->height(), shown) << "the hint grew";
  stays("the hint grown");
  Key(Qt::Key_Escape);
  ASSERT_FALSE(View->HintPanel->isVisible());
  stays("the hint gone");
  // the corner aimed at from the picture before the command is the point the command gets
  View->ActMeasereDistance->trigger();
  QApplication::processEvents();
  const QPoint inWindow = View->GetSceneWindow()->mapFrom(View.get(), corner.toPoint());
  ExpectNear(Scene()->ScreenToScenePoint(inWindow.x(), inWindow.y()), 10, 10, Scene()->PixelsToScene(1));
  Key(Qt::Key_Escape);
  // the frame's own resize still fits the drawing to the new height
  View->resize(View->width(), View->height() + 60);
  QApplication::processEvents();
  EXPECT_NE(Scene()->GetPixelsPerUnitX(), scale);
}

TEST_F(MapViewTest, SetCommandRules) {
  QString hint;
  auto* command = new TkvGraphicCommand(nullptr);
  command->SetPrompt(QStringLiteral("Укажите объект"));
  View->SetGraphicCommand(command);
  EXPECT_EQ(command->GetParentGraphic(), Map);
  EXPECT_TRUE(View->HintPanel->isVisible());
  EXPECT_EQ(View->CommandHintLabel->text(), QStringLiteral("Укажите объект\r\nДля завершения редактирования нажмите ESC"));
  EXPECT_FALSE(View->ActDeleteSelectedObjects->isEnabled());
  // the same drawing again leaves the command alone; another ends it
  View->SetMap(Map);
  EXPECT_EQ(View->GetGraphicCommand(), command);
  Key(Qt::Key_Escape);
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  EXPECT_FALSE(View->HintPanel->isVisible());
  // without a drawing: the message, the command left to the caller
  View->SetMap(nullptr);
  auto* orphan = new TkvGraphicCommand(nullptr);
  try {
    View->SetGraphicCommand(orphan);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Отсутствует объект чертежа"));
  }
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  TkvSceneEvents::Free(orphan);
  // the rectangle starts even in read-only mode
  View->SetMap(Map);
  View->SetReadOnly(true);
  View->ActDrawLine->trigger();
  EXPECT_EQ(View->GetSceneCommand(), nullptr);
  View->ActDrawRect->trigger();
  EXPECT_NE(View->GetSceneCommand(), nullptr);
}

TEST_F(MapViewTest, ADoubleClickOpensTheEditorOfTheClassReadOnlyInReadOnlyMode) {
  View->ObjectEditors()->RegisterClass(&TLineEditFrame::staticMetaObject, QStringLiteral("TkvLine"));
  TkvLine* line = AddLine({-5, -5, 0}, {5, 5, 0});
  QApplication::processEvents();
  for (bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "editable");
    View->SetReadOnly(readOnly);
    TLineEditFrame::Shown = 0;
    WhenShown<Tkv_ObjectEditForm>([](Tkv_ObjectEditForm* f) { f->done(2); });
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    MoveTo(At(2, 2));
    QTest::mouseDClick(Window(), Qt::LeftButton, {}, At(2, 2));
    ASSERT_TRUE(QTest::qWaitFor([] { return TLineEditFrame::Shown > 0; }, 5000));
    EXPECT_EQ(TLineEditFrame::LastGraphic, line);
    EXPECT_EQ(TLineEditFrame::LastReadOnly, readOnly);
    QApplication::processEvents();
  }
  // empty space opens nothing; an object gone before the posted call opens nothing
  TLineEditFrame::Shown = 0;
  QTest::mouseDClick(Window(), Qt::LeftButton, {}, At(10, 10));
  View->PostEditObject(line, false);
  TkvGraphicObject::Free(line);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(TLineEditFrame::Shown, 0);
  // a graphic bound to a row: the row takes its place, looked up by the row's class name
  auto* row = new TLineRow();
  auto* bound = KvNewGraphic<TDBLine>(nullptr);
  row->Line = bound;
  bound->Row = row;
  bound->SetParent(Map);
  View->ObjectEditors()->RegisterClass(&TRowEditFrame::staticMetaObject, QStringLiteral("mapview_test::TLineRow"));
  TRowEditFrame::LastRow = nullptr;
  WhenShown<Tkv_ObjectEditForm>([](Tkv_ObjectEditForm* f) { f->done(2); });
  EXPECT_FALSE(View->EditObject(bound, false));
  EXPECT_EQ(TRowEditFrame::LastRow, row);
  delete row;
  // no editor registered: false, nothing shown
  TkvLine* other = AddLine({0, 0, 0}, {1, 1, 0});
  View->ObjectEditors()->Items().Clear();
  EXPECT_FALSE(View->EditObject(other, false));
}

TEST_F(MapViewTest, AFormByTypeCodeEditsInOneBlockAndOtherClassesAreRefused) {
  TkvLine* line = AddLine({1, 0, 0}, {2, 0, 0});
  View->ObjectEditForms()->RegisterKey(&TRotateForm::staticMetaObject, line->GetTypeCode());
  // confirmed: what the form recorded is one undo step
  WhenShown<TRotateForm>([](TRotateForm* f) { f->ExOkClick(); });
  EXPECT_TRUE(View->EditObject(line, false));
  EXPECT_EQ(TRotateForm::Graphic, line);
  EXPECT_FALSE(TRotateForm::WasReadOnly);
  ExpectNear(Vertex(line, 0), 0, 1);
  EXPECT_EQ(UndoCount(), 1);
  View->ActUndo->trigger();
  ExpectNear(Vertex(line, 0), 1, 0);
  // not confirmed, read-only: nothing recorded
  View->SetReadOnly(true);
  WhenShown<TRotateForm>([](TRotateForm* f) { f->done(2); });
  EXPECT_FALSE(View->EditObject(line, false));
  EXPECT_TRUE(TRotateForm::WasReadOnly);
  EXPECT_EQ(UndoCount(), 0);
  // a registered class that is no object-edit form: the type-cast error
  View->ObjectEditForms()->RegisterKey(&T_kv_ClassFactory::staticMetaObject, line->GetTypeCode());
  EXPECT_THROW(View->EditObject(line, false), Exception);
}

TEST_F(MapViewTest, AScreenshotWithARubberBand) {
  AddLine({-10, -10, 0}, {10, 10, 0});
  AddLine({-10, 10, 0}, {10, -10, 0});
  ClickAt(-12, -5);
  MoveTo(At(5, 12));
  ASSERT_TRUE(View->GetSelector()->GetBandActive());
  const QImage picture = kvtest::Snapshot(View.get());
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(kvtest::ScreenshotDir() + QStringLiteral("/mapview_band.png")));
  Key(Qt::Key_Escape);
}

}  // namespace mapview_test

#include "mapview_test.moc"
