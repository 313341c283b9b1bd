// The engine's drawing commands driven through the scene window as a user drives them:
// presses, moves and typed numbers make lines, polylines, rectangles and texts in the work
// layer, and pasted objects are placed, sized and recorded as one undo step.

#include "core/kv_history.h"
#include "graphics/engine/gui/kv_floateditor.h"
#include "graphics/engine/gui/kv_scenecommands.h"
#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/engine/kv_historyitems.h"
#include "graphics/engine/kv_sceneinput.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_textobjects.h"
#include "support/kv_test_errors.h"

#include "kv_scenewindow_testutil.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace kv_scenecommands_test {

using kvscenetest::RasterScene;

// Compares X and Y to within 1e-9; Z is not checked. The count is asserted first, so a wrong
// number of points leaves this helper before GetPoint goes past the end. That assertion ends the
// helper alone, and the calling test runs on.
void ExpectPointsNear(TkvGraphicObject* object, const std::vector<TPoint3>& expected) {
  ASSERT_EQ(object->GetPointCount(), int(expected.size()));
  for (int i = 0; i < int(expected.size()); ++i) {
    SCOPED_TRACE(i);
    const TPoint3 p = object->GetPoint(i)->GetPoint();
    EXPECT_NEAR(p.X, expected[size_t(i)].X, 1e-9);
    EXPECT_NEAR(p.Y, expected[size_t(i)].Y, 1e-9);
  }
}

// The commands put their objects into the work layer of the drawing.
class SceneCommandsFixture : public kvscenetest::SceneWindowTest {
protected:
  // The order matters: the base makes the scene and the drawing, MakeLayer builds on them, and the
  // window is shown last, once there is a layer to draw into.
  void SetUp() override {
    SceneWindowTest::SetUp();
    Layer = MakeLayer();
    ShowFocused();
  }
  // Virtual so that a derived fixture can supply a layer from another drawing; SetUp calls it
  // once, and Start gives its result to the commands as their parent.
  virtual TkvGraphicObject* MakeLayer() {
    auto* layer = KvNewGraphic<TkvGraphicObject>(Drawing);
    Drawing->InsertChild(layer);
    return layer;
  }

  // A command of the scene drawing into the layer; its end is noted.
  template <class T>
  T* Start() {
    // The fixture keeps no pointer to the command. Some commands delete themselves on their last
    // press, so a test may use the result only while the command still runs.
    auto* command = new T(Scene.get());
    command->SetParentObject(Layer);
    command->OnDestroy = [this](TkvSceneCommand*) { ++Destroyed; };
    return command;
  }

  // Types into the shown editor: the first character jumps from the scene window into the
  // first field (the window's activation comes through the event loop), the rest follows
  // there, then Enter; the focus is waited for back in the scene window.
  void Type(TkvFloatEdit2* editor, const QString& text, const QString& second = QString()) {
    // The text must not be empty, and a move over the scene must have brought the editor up
    // before. With "15" the scene window gets "1", which replaces whatever the first field held,
    // and the field itself gets "5".
    QTest::keyClick(Window.get(), text.at(0).toLatin1());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor->GetEdit(); }, 2000));
    QTest::keyClicks(editor->GetEdit(), text.mid(1));
    // The second field is filled directly, without keys, so the focus stays in the first one for
    // the Enter below. Without a second text the field keeps what it shows.
    if (!second.isEmpty()) editor->GetEdit2()->setText(second);
    QTest::keyClick(editor->GetEdit(), Qt::Key_Return);
    EXPECT_TRUE(WaitForSceneFocus());
  }
  // Runs the event loop until the focus is back, for at most two seconds, and returns false on a
  // timeout. An immediate check could come before the activation has been delivered.
  bool WaitForSceneFocus() {
    return QTest::qWaitFor([&] { return Window->hasFocus(); }, 2000);
  }

  // The layer's children of a class, the command's preview left out.
  template <class T>
  std::vector<T*> Made() const {
    // The cast also accepts derived classes: asking for TkvPolyLine finds a TkvPolyLineEx, and
    // asking for TkvGraphicObject finds every direct child, the preview included. The result is a
    // snapshot in child order and has to be fetched again after a click.
    std::vector<T*> found;
    for (int i = 0; i < Layer->GetChildCount(); ++i)
      if (auto* object = dynamic_cast<T*>(Layer->GetChild(i))) found.push_back(object);
    return found;
  }
  TkvCursorSnap* Snap() const { return Scene->GetCursorSnap(); }

  TkvGraphicObject* Layer = nullptr;
  // Counts over the whole test, so a test that runs several commands compares with an earlier
  // value or expects the sum.
  int Destroyed = 0;
};

// --- Lines

TEST_F(SceneCommandsFixture, LinesChainFromTheEndPointAndAPressOnTheStartMakesNothing) {
  auto* command = Start<TkvCommandCreateLine>();
  // The command registers with the cursor snap as it is constructed, before any mouse event.
  EXPECT_EQ(Snap()->GetClientCount(), 1);
  // The first press fixes the start point and takes the command from state 0 to state 1, where it
  // waits for the end.
  ClickAt(0, 0);
  EXPECT_EQ(command->GetState(), 1);
  MoveTo(10, 0);
  ClickAt(10, 0);
  ASSERT_EQ(Made<TkvLine>().size(), 1u);
  ExpectPointsNear(Made<TkvLine>()[0], {{0, 0, 0}, {10, 0, 0}});
  EXPECT_EQ(Made<TkvLine>()[0]->GetOwner(), Layer);
  // the preview now starts at the end
  ExpectPointsNear(command->GetPreviewGraphic(), {{10, 0, 0}, {10, 0, 0}});

  // Start and end coincide here, so a line would have no length. The press is ignored and the
  // chain stays at (10, 0), as the next segment shows.
  ClickAt(10, 0);  // on the start of the next segment
  EXPECT_EQ(Made<TkvLine>().size(), 1u);

  ClickAt(10, 5);
  ASSERT_EQ(Made<TkvLine>().size(), 2u);
  ExpectPointsNear(Made<TkvLine>()[1], {{10, 0, 0}, {10, 5, 0}});
  EXPECT_EQ(Destroyed, 0);  // a line command ends only from outside
  EXPECT_EQ(Snap()->GetClientCount(), 1);  // registered once

  delete command;
  EXPECT_EQ(Destroyed, 1);
  EXPECT_EQ(Snap()->GetClientCount(), 0);
  EXPECT_EQ(Layer->GetChildCount(), 2);  // the preview went with the command
}

TEST_F(SceneCommandsFixture, SecondPointThreePixelsOffTheHorizontalIsPulledOntoIt) {
  Start<TkvCommandCreateLine>();
  ClickAt(0, 0);
  // Three pixels are 0.3 units at 10 pixels per unit. The offset is given in pixels because the
  // pull is a matter of distance on the screen.
  const QPoint off = At(10, 0) + QPoint(0, -3);
  MoveToPixel(off);
  QTest::mouseClick(Window.get(), Qt::LeftButton, {}, off);
  ASSERT_EQ(Made<TkvLine>().size(), 1u);
  const TPoint3 end = Made<TkvLine>()[0]->GetPoint(1)->GetPoint();
  // Compared exactly: the end has to take over the start's Y, not just come close to it. X stays
  // free and may be off by one pixel, 0.1 units.
  EXPECT_EQ(end.Y, 0.0);
  EXPECT_NEAR(end.X, 10, 0.1);
}

TEST_F(SceneCommandsFixture, TypedLengthEndsTheLineAlongTheCursorDirection) {
  auto* command = Start<TkvCommandCreateLine>();
  ClickAt(0, 0);
  MoveTo(3, 4);
  // The editor shows the length of the segment under the cursor: from (0, 0) to (3, 4) it is 5.
  EXPECT_EQ(command->GetLineEditor()->GetEdit()->text(), QStringLiteral("5"));
  Type(command->GetLineEditor(), QStringLiteral("15"));
  ASSERT_EQ(Made<TkvLine>().size(), 1u);
  // The typed length keeps the direction of the cursor: 15 / 5 = 3, so (3, 4) becomes (9, 12). The
  // end may lie outside the visible area, which stops at Y = 10.
  ExpectPointsNear(Made<TkvLine>()[0], {{0, 0, 0}, {9, 12, 0}});
  EXPECT_EQ(command->GetFirstPoint(), command->GetSecondPoint());  // the next one starts there
}

// Mend for "NaN" and "INF": they read as numbers but are refused like "abc".
TEST_F(SceneCommandsFixture, TextThatIsNoFiniteNumberChangesNothingAndReturnsTheFocus) {
  auto* command = Start<TkvCommandCreateLine>();
  ClickAt(0, 0);
  MoveTo(3, 4);
  // Taken after the move and compared after each refused text, to show that the typed text did not
  // shift the end point.
  const TPoint3 second = command->GetSecondPoint();
  for (const char* text : {"abc", "NaN", "INF", "-INF"}) {
    SCOPED_TRACE(text);
    MoveTo(3, 4);
    // Letters get into the field like digits do; the refusal comes with Enter, when the text is
    // read as a number.
    Type(command->GetLineEditor(), QString::fromLatin1(text));
    EXPECT_EQ(command->GetState(), 1);
    EXPECT_EQ(command->GetSecondPoint(), second);
    EXPECT_TRUE(Made<TkvLine>().empty());
  }
}

TEST_F(SceneCommandsFixture, TypedStartPointNeedsTwoFiniteNumbers) {
  auto* command = Start<TkvCommandCreateLine>();
  // Brings up the editor, which has to be visible before a key can jump into it. In state 0 its
  // two fields are the coordinates of the start.
  MoveTo(1, 1);
  // One unusable field is enough to refuse the pair: the valid 2 is not taken over as X.
  Type(command->GetLineEditor(), QStringLiteral("2"), QStringLiteral("NaN"));  // mend
  EXPECT_EQ(command->GetState(), 0);
  // No new move is needed after the refusal. The first character starts the field afresh, so it
  // reads "2" and not "22".
  Type(command->GetLineEditor(), QStringLiteral("2"), QStringLiteral("-3"));
  EXPECT_EQ(command->GetState(), 1);
  EXPECT_EQ(command->GetFirstPoint(), TPoint3(2, -3, 0));
  EXPECT_EQ(command->GetSecondPoint(), TPoint3(2, -3, 0));
}

TEST_F(SceneCommandsFixture, EscapeInTheEditorOnlyReturnsTheFocus) {
  auto* command = Start<TkvCommandCreateLine>();
  ClickAt(0, 0);
  MoveTo(3, 4);
  // Typed by hand because Type ends with Enter, which would take the 9 as the length and make a
  // line.
  QTest::keyClick(Window.get(), '9');
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == command->GetLineEditor()->GetEdit(); }, 2000));
  QTest::keyClick(command->GetLineEditor()->GetEdit(), Qt::Key_Escape);
  EXPECT_TRUE(WaitForSceneFocus());
  EXPECT_TRUE(Made<TkvLine>().empty());
  EXPECT_EQ(command->GetState(), 1);
}

TEST_F(SceneCommandsFixture, EditorCaptionsFollowTheState) {
  const struct {
    const char* Name;
    // The three commands share this base class, which gives access to the editor, so one loop can
    // drive them all.
    std::function<TkvCustomCmdCreateLine*()> Start;
    const char* Captions0[2];
    const char* Captions1[2];  // empty second: hidden
  } cases[] = {
      {"line", [this] { return Start<TkvCommandCreateLine>(); }, {"Начало X", "Y"}, {"Длина", ""}},
      {"rectangle", [this] { return Start<TkvCommandCreateRectPolyLine>(); }, {"Начало X", "Y"}, {"Длина", "Ширина"}},
      {"paste", [this] { return Start<TkvCommandPasteObject>(); }, {"Позиция X", "Y"}, {"Длина", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvCustomCmdCreateLine* command = c.Start();
    TkvFloatEdit2* editor = command->GetLineEditor();
    // The editor's window is built by the first move over the scene, so the labels are looked at
    // after it.
    MoveTo(-5, -5);
    EXPECT_EQ(editor->GetLabel()->text(), QString::fromUtf8(c.Captions0[0]));
    EXPECT_EQ(editor->GetLabel2()->text(), QString::fromUtf8(c.Captions0[1]));
    EXPECT_TRUE(editor->GetEdit2()->isVisible());
    ClickAt(-5, -5);
    EXPECT_EQ(editor->GetLabel()->text(), QString::fromUtf8(c.Captions1[0]));
    const bool second = *c.Captions1[1] != 0;
    EXPECT_EQ(editor->GetEdit2()->isVisible(), second);
    if (second) {
      EXPECT_EQ(editor->GetLabel2()->text(), QString::fromUtf8(c.Captions1[1]));
    }
    // The command has to go before the next round; otherwise two commands would answer the same
    // moves and clicks.
    delete command;
  }
}

// --- Polyline and rectangle

TEST_F(SceneCommandsFixture, PolylineGrowsOneVertexAClick) {
  auto* command = Start<TkvCommandCreatePolyLine>();
  ClickAt(0, 0);
  ClickAt(5, 5);
  // The third press extends the polyline already in the layer: three clicks give one object with
  // three vertices, not two objects.
  ClickAt(-5, 8);
  ASSERT_EQ(Made<TkvPolyLine>().size(), 1u);
  TkvPolyLine* polyLine = Made<TkvPolyLine>()[0];
  EXPECT_EQ(polyLine, command->GetPolyLine());
  EXPECT_EQ(polyLine->ClassName(), QStringLiteral("TkvPolyLineEx"));
  EXPECT_FALSE(polyLine->HasOption(goClosed));
  ExpectPointsNear(polyLine, {{0, 0, 0}, {5, 5, 0}, {-5, 8, 0}});
  EXPECT_EQ(Destroyed, 0);
}

TEST_F(SceneCommandsFixture, RectangleMakesOneClosedPolylineAndEnds) {
  // The pointer is not kept, since the second press destroys the command.
  Start<TkvCommandCreateRectPolyLine>();
  ClickAt(0, 0);
  ClickAt(4, 3);
  ASSERT_EQ(Made<TkvPolyLine>().size(), 1u);
  TkvPolyLine* rect = Made<TkvPolyLine>()[0];
  EXPECT_EQ(rect->ClassName(), QStringLiteral("TkvPolyLineEx"));
  EXPECT_TRUE(rect->HasOption(goClosed));
  EXPECT_EQ(rect->GetOwner(), Layer);
  // From the first corner the outline runs along X, then along Y. Four vertices are enough, as the
  // closed option supplies the last edge without repeating the first point.
  ExpectPointsNear(rect, {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}});
  EXPECT_EQ(Destroyed, 1);
  EXPECT_EQ(Scene->GetInput()->GetCount(), 0);
  EXPECT_EQ(Snap()->GetClientCount(), 0);
  EXPECT_EQ(Layer->GetChildCount(), 1);  // no preview left behind
}

TEST_F(SceneCommandsFixture, ObjectOfTheWrongClassIsDestroyedAndNamed) {
  auto* command = Start<TkvCommandCreatePolyLine>();
  // A weak reference declared outside the handler can still be asked after the command has
  // destroyed the object; a plain pointer would dangle.
  TkvWeakRef<TkvGraphicObject> supplied;
  command->OnCreateObject = [&](TkvSceneCommand*, TkvGraphicObject*& object) {
    object = KvNewGraphic<TkvLine>();
    supplied = object;
  };
  // straight through the root handler: the error goes to the caller
  TkvSceneInput* root = Scene->GetInput();
  // No window fills in the event data on this path, so the button and the scene point are set
  // before each call.
  root->Button = mbLeft;
  root->ScenePoint = TPoint3(0, 0, 0);
  root->MouseDown();
  root->ScenePoint = TPoint3(5, 5, 0);
  // The move carries the second point to (5, 5) before the press, as the mouse would.
  root->MouseMove();
  EXPECT_EQ(kvtest::ErrorOf([&] { root->MouseDown(); }),
            QStringLiteral("Ошибочный класс объекта (Передан: 'TkvLine'  Ожидается: 'TkvPolyLine'  )"));
  EXPECT_FALSE(supplied);
  EXPECT_TRUE(Made<TkvGraphicObject>().size() == 1u);  // the preview only
}

TEST_F(SceneCommandsFixture, ConstraintModesPerAxis) {
  auto* command = Start<TkvCommandCreateLine>();
  // CorrectPoint treats each axis by its own mode: 0 passes the value through, 1 adds the
  // constraint, 2 replaces the value by it. In the last row (1, 2, 3) becomes 1 + 10 = 11, then 2
  // unchanged, then 30.
  command->ConstraintPoint = TPoint3(10, 20, 30);
  const struct {
    qint32 X, Y, Z;
    TPoint3 Expected;
  } cases[] = {
      {0, 0, 0, {1, 2, 3}},
      {1, 1, 1, {11, 22, 33}},
      {2, 2, 2, {10, 20, 30}},
      {1, 0, 2, {11, 2, 30}},
  };
  for (const auto& c : cases) {
    command->ConstraintModeX = c.X;
    command->ConstraintModeY = c.Y;
    command->ConstraintModeZ = c.Z;
    TPoint3 out;
    command->CorrectPoint(out, TPoint3(1, 2, 3));
    EXPECT_EQ(out, c.Expected) << c.X << c.Y << c.Z;
  }
}

// --- Multi-line text

TEST_F(SceneCommandsFixture, TextNeedsBothSidesAndAnAcceptingEditor) {
  const struct {
    const char* Name;
    double X2, Y2;
    int Accept;  // -1: no event
    bool Made;
  } cases[] = {
      {"frame", 4, 3, -1, true},
      {"zero width", 0, 3, -1, false},
      {"zero height", 4, 0, -1, false},
      {"refused", 4, 3, 0, false},
      {"accepted", 4, 3, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* command = Start<TkvCommandCreateMultiLineText>();
    int asked = 0;
    if (c.Accept >= 0)
      command->OnTextCreated = [&](TkvSceneCommand*, TkvMultiLineText*, bool& accept) {
        // Called at most once per command, and the flag decides whether the text stays. With no
        // handler set, a text that has both sides is kept.
        ++asked;
        accept = c.Accept == 1;
      };
    // The count carries over from the earlier rows. The second press ends the command in every
    // row, also when no text results.
    const int before = Destroyed;
    ClickAt(0, 0);
    ClickAt(c.X2, c.Y2);
    EXPECT_EQ(Destroyed, before + 1);
    EXPECT_EQ(asked, c.Accept >= 0 ? 1 : 0);
    const std::vector<TkvMultiLineText*> texts = Made<TkvMultiLineText>();
    ASSERT_EQ(texts.size(), c.Made ? 1u : 0u);
    if (!c.Made) continue;
    TkvMultiLineText* text = texts[0];
    EXPECT_EQ(text->GetText(), QStringLiteral("Ваш текст"));
    // The frame runs from (0, 0) to (4, 3) with Y pointing up, so its top-left corner is (0, 3),
    // which is neither of the two clicked points.
    EXPECT_EQ(text->GetPosition()->GetPoint(), TPoint3(0, 3, 0));  // the top-left corner
    EXPECT_DOUBLE_EQ(text->GetWidth(), 4);
    EXPECT_DOUBLE_EQ(text->GetHeight(), 3);
    // Removed so that the next row again finds exactly its own text in the layer.
    TkvGraphicObject::Free(text);
  }
}

// --- Paste

class PasteFixture : public SceneCommandsFixture {
protected:
  void SetUp() override {
    SceneCommandsFixture::SetUp();
    // The two lines together have bounds of 4 × 2 with the minimum at (0, 0). The expected points
    // of the paste tests are worked out from these numbers.
    AddLine({0, 0, 0}, {2, 1, 0});
    AddLine({3, 0, 0}, {4, 2, 0});
  }
  TkvLine* AddLine(const TPoint3& a, const TPoint3& b) {
    auto* line = KvNewGraphic<TkvLine>(Layer);
    // The line is in the layer before the command hears of it: the command places objects that are
    // already inserted and does not insert them itself.
    Layer->InsertChild(line);
    line->GetPoint(0)->SetPoint(a);
    line->GetPoint(1)->SetPoint(b);
    Lines.push_back(line);
    return line;
  }
  TkvCommandPasteObject* StartPaste(bool sizeByRect, bool keepAspect) {
    auto* command = Start<TkvCommandPasteObject>();
    // History() is virtual, so the same call records into the layered drawing's history in the
    // fixtures built on one.
    command->SetHistory(History());
    command->SizeByRect = sizeByRect;
    command->KeepAspect = keepAspect;
    command->AddObjects(std::vector<TkvGraphicObject*>(Lines.begin(), Lines.end()));
    return command;
  }
  // Plain pointers that do not notice a destroyed line. A test that frees lines clears the list
  // before the next StartPaste, which would otherwise hand over dead objects.
  std::vector<TkvLine*> Lines;
};

TEST_F(PasteFixture, OnePressPlacesTheSetAndRecordsOneBlock) {
  auto* command = StartPaste(false, true);
  // Both objects are left out of snapping while they move, so the set cannot snap to its own
  // points.
  EXPECT_EQ(Snap()->ExcludedObjects().size(), 2u);
  MoveTo(5, 5);
  // the set follows the cursor with its bounds' minimum on it
  ExpectPointsNear(Lines[0], {{5, 5, 0}, {7, 6, 0}});
  (void)command;
  // The bounds' minimum lands on (6, 5), and the lines keep their distance: the second, 3 to the
  // right in the set, starts at (9, 5).
  ClickAt(6, 5);
  EXPECT_EQ(Destroyed, 1);
  ExpectPointsNear(Lines[0], {{6, 5, 0}, {8, 6, 0}});
  ExpectPointsNear(Lines[1], {{9, 5, 0}, {10, 7, 0}});
  EXPECT_EQ(Lines[0]->GetParent(), Layer);  // placed, not freed
  EXPECT_TRUE(Snap()->ExcludedObjects().empty());

  ASSERT_EQ(History()->GetItems()->GetUndoCount(), 1);
  // The single undo step is a block with one add item per object, in the order in which the
  // objects were given to the command.
  auto* block = dynamic_cast<TkvHistoryBlock*>(History()->GetItems()->GetUndoItem(0));
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->GetItems()->GetUndoCount(), 2);
  for (int i = 0; i < 2; ++i) {
    auto* add = dynamic_cast<TkvHistoryAddGraphic*>(block->GetItems()->GetUndoItem(i));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->GetGraphic(), Lines[size_t(i)]);
  }
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(Made<TkvLine>().size(), 0u);
  ASSERT_TRUE(History()->Redo());
  EXPECT_EQ(Made<TkvLine>().size(), 2u);
}

TEST_F(PasteFixture, SizingScalesTheSetToTheRectangle) {
  const struct {
    const char* Name;
    bool KeepAspect;
    double X2, Y2;  // second corner from (5, 5)
    std::vector<TPoint3> First, Second;
  } cases[] = {
      // bounds 4 × 2 into 8 × 5: each axis on its own
      {"free", false, 13, 10, {{5, 5, 0}, {9, 7.5, 0}}, {{11, 5, 0}, {13, 10, 0}}},
      // 3 × 4 is at least as high as wide: the height doubles both
      {"keep aspect", true, 8, 9, {{5, 5, 0}, {9, 7, 0}}, {{11, 5, 0}, {13, 9, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The previous row left the lines moved and scaled; without the reset the bounds would no
    // longer be 4 × 2 and the expected numbers would not hold.
    Lines[0]->GetPoint(0)->SetPoint({0, 0, 0});
    Lines[0]->GetPoint(1)->SetPoint({2, 1, 0});
    Lines[1]->GetPoint(0)->SetPoint({3, 0, 0});
    Lines[1]->GetPoint(1)->SetPoint({4, 2, 0});
    StartPaste(true, c.KeepAspect);
    ClickAt(5, 5);
    // If the scale of this first move were carried into the next, the set would end up too large.
    // The result must follow from the last corner alone.
    MoveTo(c.X2 - 1, c.Y2 - 1);  // repeated moves re-fit the set
    MoveTo(c.X2, c.Y2);
    // Free: the factors are 8 / 4 = 2 and 5 / 2 = 2.5, so (2, 1) goes to (5 + 4, 5 + 2.5) = (9,
    // 7.5). With the aspect kept, 4 / 2 = 2 applies to both axes, and the set becomes 8 wide,
    // beyond the rectangle's 3.
    ExpectPointsNear(Lines[0], c.First);
    ExpectPointsNear(Lines[1], c.Second);
    ClickAt(c.X2, c.Y2);
    ExpectPointsNear(Lines[1], c.Second);
    EXPECT_EQ(Made<TkvLine>().size(), 2u);
  }
  // Both rows ran in one test, so two commands have ended and each has left its own undo step.
  EXPECT_EQ(Destroyed, 2);
  EXPECT_EQ(History()->GetItems()->GetUndoCount(), 2);
}

// Mend: a zero extent of the bounds no longer scales the set to infinity.
TEST_F(PasteFixture, ZeroExtentOfTheBoundsKeepsTheScaleFinite) {
  const struct {
    const char* Name;
    TPoint3 A, B;  // the only object
    double X2, Y2;
    TPoint3 EndA, EndB;
  } cases[] = {
      // 2 × 0 into 1 × 3: the width decides
      {"horizontal line", {0, 0, 0}, {2, 0, 0}, 6, 8, {5, 5, 0}, {6, 5, 0}},
      // 0 × 2 into 3 × 1: the height decides
      {"vertical line", {0, 0, 0}, {0, 2, 0}, 8, 6, {5, 5, 0}, {5, 6, 0}},
      // a point: nothing to scale
      {"point", {1, 1, 0}, {1, 1, 0}, 8, 9, {5, 5, 0}, {5, 5, 0}},
  };
  // The fixture's lines would widen the bounds; each row needs a set made of its one line.
  for (TkvLine* line : Lines) TkvGraphicObject::Free(line);
  Lines.clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvLine* line = AddLine(c.A, c.B);
    StartPaste(true, true);
    ClickAt(5, 5);
    ClickAt(c.X2, c.Y2);
    // The side that would normally decide has no extent to divide by, so the other one does: 1 / 2
    // = 0.5 takes the horizontal line's end from 2 to 1 unit, that is to (6, 5). The point is only
    // moved.
    ExpectPointsNear(line, {c.EndA, c.EndB});
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(std::isfinite(line->GetPoint(i)->GetX()));
      EXPECT_TRUE(std::isfinite(line->GetPoint(i)->GetY()));
    }
    TkvGraphicObject::Free(line);
    Lines.clear();
  }
}

TEST_F(PasteFixture, CommandEndedEarlyRemovesOrHandsBackWhatItDidNotPlace) {
  std::vector<TkvWeakRef<TkvGraphicObject>> watch(Lines.begin(), Lines.end());
  auto* command = StartPaste(true, true);
  ClickAt(5, 5);
  // One press has set the first corner only, so nothing is placed yet. Without a handler the
  // command frees its objects and records nothing.
  delete command;
  EXPECT_FALSE(watch[0]);
  EXPECT_FALSE(watch[1]);
  EXPECT_TRUE(Made<TkvLine>().empty());
  EXPECT_TRUE(Snap()->ExcludedObjects().empty());
  EXPECT_EQ(History()->GetItems()->GetUndoCount(), 0);

  Lines.clear();
  AddLine({0, 0, 0}, {1, 1, 0});
  command = StartPaste(true, true);
  std::vector<TkvGraphicObject*> handed;
  // With a handler set, each unplaced object is passed to it and the command no longer frees it;
  // what becomes of the object is up to the handler.
  command->OnFreeObject = [&](TkvSceneCommand*, TkvGraphicObject* object) { handed.push_back(object); };
  delete command;
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], Lines[0]);
  EXPECT_EQ(Made<TkvLine>().size(), 1u);  // still alive: the event took it
}

// Mend: the drawing may free pasted objects first; the command neither frees them again
// nor records them.
TEST_F(PasteFixture, ObjectsFreedByTheDrawingFirstAreSkipped) {
  auto* command = StartPaste(true, true);
  ClickAt(5, 5);
  // Freed between the two presses, while the command still has the object in its set.
  TkvGraphicObject::Free(Lines[0]);
  MoveTo(9, 9);  // sizing what is left
  ClickAt(9, 9);
  EXPECT_EQ(Destroyed, 1);
  ASSERT_EQ(History()->GetItems()->GetUndoCount(), 1);
  auto* block = dynamic_cast<TkvHistoryBlock*>(History()->GetItems()->GetUndoItem(0));
  ASSERT_NE(block, nullptr);
  // Only the surviving line is recorded; an add item for the freed one would make undo work on a
  // dead object.
  EXPECT_EQ(block->GetItems()->GetUndoCount(), 1);

  Lines.clear();
  AddLine({0, 0, 0}, {1, 1, 0});
  command = StartPaste(true, true);
  Layer->Clear();  // the drawing cleared while the command runs
  delete command;  // would free the lines a second time
  EXPECT_TRUE(Snap()->ExcludedObjects().empty());
}

// --- Over a drawing with layers

// Tells which objects the drawing announced as inserted.
class TInsertedLog : public IMapNotificationClient {
public:
  void SetMap(TkvMap* /*map*/) override {}
  void MapCleared() override {}
  void MapNotify(TkvGraphicObject* object, int kind) override {
    // Just the insertions are noted; other kinds of notification pass by.
    if (kind == gnChildInserted) Inserted.push_back(object);
  }
  bool Heard(TkvGraphicObject* object) const { return std::find(Inserted.begin(), Inserted.end(), object) != Inserted.end(); }
  // Objects may be destroyed after they were noted, so the pointers are good for comparing and
  // must not be dereferenced.
  std::vector<TkvGraphicObject*> Inserted;
};

// The fixture with a drawing with layers as the scene's model: the commands draw into its
// work layer and record into its history.
template <class TBase>
class OnAMap : public TBase {
protected:
  TkvGraphicObject* MakeLayer() override {
    // Takes the plain drawing's place as the scene's model. That drawing stays alive without being
    // shown, so tests can check that nothing reached it.
    OnMap = std::make_unique<kvscenetest::TMapOnScene>(this->Scene.get());
    // Added after the layers were made, so the log starts without them.
    OnMap->Map->AddClient(&Log);
    return OnMap->Work;
  }
  void TearDown() override {
    // The map goes before the base tears down the scene, because its holder detaches it from the
    // scene first. The log is taken off while the map still exists.
    OnMap->Map->RemoveClient(&Log);
    OnMap.reset();
    TBase::TearDown();
  }
  TkvEditHistory* History() const override { return OnMap->Map->History.get(); }
  // The drawing holds its layers alone, and only the work layer holds anything.
  void ExpectOnlyLayersAndTheWorkLayerFilled() const {
    ASSERT_EQ(OnMap->Map->GetChildCount(), 2);
    EXPECT_EQ(OnMap->Map->GetChild(0), OnMap->Other);
    EXPECT_EQ(OnMap->Map->GetChild(1), OnMap->Work);
    EXPECT_EQ(OnMap->Map->GetWorkLayer(), OnMap->Work);
    EXPECT_EQ(OnMap->Other->GetChildCount(), 0);
  }

  std::unique_ptr<kvscenetest::TMapOnScene> OnMap;
  TInsertedLog Log;
};

using MapCommandsFixture = OnAMap<SceneCommandsFixture>;
using MapPasteFixture = OnAMap<PasteFixture>;

TEST_F(MapCommandsFixture, ChainedLinesAndARectangleLandOnTheWorkLayer) {
  ASSERT_EQ(Scene->GetModelObject(), OnMap->Map);
  ASSERT_EQ(OnMap->Map->GetMapScene(), Scene.get());
  auto* lines = Start<TkvCommandCreateLine>();
  ClickAt(0, 0);
  ClickAt(10, 0);
  ClickAt(10, 5);
  // The line command would go on taking presses, so it has to end before the rectangle's clicks.
  delete lines;
  Start<TkvCommandCreateRectPolyLine>();
  ClickAt(-5, -5);
  ClickAt(-1, -2);
  // One end comes from the delete above, the other from the rectangle command ending itself.
  EXPECT_EQ(Destroyed, 2);

  const std::vector<TkvLine*> made = Made<TkvLine>();
  ASSERT_EQ(made.size(), 2u);
  ExpectPointsNear(made[0], {{0, 0, 0}, {10, 0, 0}});
  ExpectPointsNear(made[1], {{10, 0, 0}, {10, 5, 0}});
  ASSERT_EQ(Made<TkvPolyLine>().size(), 1u);
  TkvPolyLine* rect = Made<TkvPolyLine>()[0];
  EXPECT_TRUE(rect->HasOption(goClosed));
  ExpectPointsNear(rect, {{-5, -5, 0}, {-1, -5, 0}, {-1, -2, 0}, {-5, -2, 0}});

  ExpectOnlyLayersAndTheWorkLayerFilled();
  EXPECT_EQ(Layer->GetChildCount(), 3);  // no preview left behind
  for (TkvGraphicObject* object : {static_cast<TkvGraphicObject*>(made[0]), static_cast<TkvGraphicObject*>(made[1]),
                                   static_cast<TkvGraphicObject*>(rect)}) {
    EXPECT_EQ(object->GetOwner(), OnMap->Work);
    EXPECT_EQ(object->GetParent(), OnMap->Work);
    EXPECT_EQ(object->FindScene(), Scene.get());
    EXPECT_TRUE(Log.Heard(object)) << object->ClassName().toStdString();
  }
  EXPECT_EQ(Drawing->GetChildCount(), 0);  // the drawing the map replaced got nothing
}

TEST_F(MapPasteFixture, PlacedSetIsOneUndoStepOfTheDrawing) {
  StartPaste(false, true);
  ClickAt(6, 5);
  EXPECT_EQ(Destroyed, 1);
  ExpectPointsNear(Lines[0], {{6, 5, 0}, {8, 6, 0}});
  ExpectPointsNear(Lines[1], {{9, 5, 0}, {10, 7, 0}});
  EXPECT_EQ(History()->GetItems()->GetUndoCount(), 1);
  // The replaced drawing has a history of its own, which must stay empty: the step belongs to the
  // drawing that got the objects.
  EXPECT_EQ(Drawing->History->GetItems()->GetUndoCount(), 0);

  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(Made<TkvLine>().size(), 0u);
  ASSERT_TRUE(History()->Redo());
  ASSERT_EQ(Made<TkvLine>().size(), 2u);
  // Redo puts the same objects back, not copies, so the pointers from before the undo are still
  // the ones in the work layer.
  EXPECT_EQ(Lines[0]->GetParent(), OnMap->Work);
  ExpectOnlyLayersAndTheWorkLayerFilled();
}

}  // namespace kv_scenecommands_test
