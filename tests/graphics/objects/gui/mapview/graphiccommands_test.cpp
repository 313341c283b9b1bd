// The map-editing command framework over a small test command in a real scene window:
// Escape modes, picking, the pick root, the preview and rubber line under the parent,
// the cursor snap while attached, the number input and objects destroyed under a command.

#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/objects/gui/kv_graphiccommands.h"
#include "graphics/objects/kv_lines.h"

#include "kv_mapview_testutil.h"

#include <QTest>

#include <string>

namespace graphiccommands_test {

using kvmapviewtest::OGLWindowFixture;
using kvmapviewtest::TBox;

// Counts its hooks; refuses the objects named "refused".
class TTestCommand : public TkvGraphicCommand {
public:
  using TkvGraphicCommand::TkvGraphicCommand;
  int Cancels = 0;
  int Completes = 0;
  bool CanPick(TkvGraphicObject* object) override { return object->GetName() != QStringLiteral("refused"); }
  void DoCancel() override { ++Cancels; }
  void DoComplete() override {
    ++Completes;
    TkvGraphicCommand::DoComplete();
  }
};

class GraphicCommandTest : public OGLWindowFixture {
protected:
  // A command attached to the window; Destroyed turns true when the window (or anyone) frees it.
  TTestCommand* Attach() {
    auto* command = KvNewSceneEvents<TTestCommand>(Window.get());
    command->OnDestroy = [this](TkvGraphicCommand*) { Destroyed = true; };
    command->SetParentGraphic(Map);
    return command;
  }
  bool Destroyed = false;
};

TEST_F(GraphicCommandTest, EscapeFollowsTheModeAndEndOnEscape) {
  struct TCase {
    qint32 mode;
    bool endOnEscape;
    int cancels, completes;
    bool ends;
  };
  const TCase cases[] = {
      {1, true, 1, 0, true}, {1, false, 1, 0, false}, {2, true, 0, 1, true},
      {2, false, 0, 1, false}, {0, true, 0, 0, true},  {0, false, 0, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.endOnEscape ? " ending" : " staying"));
    Destroyed = false;
    TTestCommand* command = Attach();
    command->EscapeMode = c.mode;
    command->EndOnEscape = c.endOnEscape;
    int cancels = 0, completes = 0;
    command->OnObjectCreated = [&](TkvGraphicObject*) { completes += 100; };
    QTest::keyClick(Window.get(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(Destroyed, c.ends);
    if (!Destroyed) {
      cancels = command->Cancels;
      completes += command->Completes;
      TkvSceneEvents::Free(command);
      EXPECT_EQ(cancels, c.cancels);
      // the base completion fires OnObjectCreated once
      EXPECT_EQ(completes, c.completes * 101);
    } else {
      EXPECT_EQ(completes, c.completes * 100);
    }
  }
}

TEST_F(GraphicCommandTest, PickingRefusesDeselectsAndNeverTwice) {
  TBox* a = AddBox({-50, -50, -40, -40});
  TBox* refused = AddBox({40, 40, 50, 50});
  refused->SetName(QStringLiteral("refused"));
  refused->SetSelected(true);
  TTestCommand* command = Attach();

  EXPECT_FALSE(command->Pick(nullptr));
  EXPECT_TRUE(command->Pick(a));
  EXPECT_TRUE(command->Pick(a));
  EXPECT_EQ(command->GetObjectCount(), 1);
  EXPECT_TRUE(a->GetSelected());
  EXPECT_FALSE(command->Pick(refused));
  EXPECT_FALSE(refused->GetSelected());
  EXPECT_EQ(command->GetObjectCount(), 1);
  // a class test that fails takes nothing
  EXPECT_FALSE(command->Pick(Map, [](TkvGraphicObject* o) { return dynamic_cast<TBox*>(o) != nullptr; }));
  // a list with a null entry raises the type-cast error after the entries before it
  TBox* b = AddBox({0, 0, 5, 5});
  EXPECT_THROW(command->PickList({b, nullptr}), Exception);
  EXPECT_EQ(command->GetObjectCount(), 2);

  // unpicked before completion: OnObjectCreated hears null
  TkvGraphicObject* created = a;
  command->OnObjectCreated = [&](TkvGraphicObject* o) { created = o; };
  command->UnpickAll();
  EXPECT_FALSE(a->GetSelected());
  EXPECT_FALSE(b->GetSelected());
  command->Complete(false);
  EXPECT_EQ(created, nullptr);
  TkvSceneEvents::Free(command);
}

TEST_F(GraphicCommandTest, LockedPickedChangesArriveWhenTheCommandGoes) {
  TBox* box = AddBox({-5, -5, 5, 5});
  TTestCommand* command = Attach();
  command->LockPickedChanges = true;
  ASSERT_TRUE(command->Pick(box));
  const int before = box->Changes;
  box->SetName(QStringLiteral("renamed"));
  EXPECT_EQ(box->Changes, before) << "held while picked";
  TkvSceneEvents::Free(command);
  EXPECT_TRUE(Destroyed);
  EXPECT_GT(box->Changes, before);
  EXPECT_FALSE(box->GetSelected());
}

TEST_F(GraphicCommandTest, PickAtUsesTheRootOrTheParent) {
  TTestCommand* command = Attach();
  // an empty parent answers null without any hit test, even without a scene
  command->SetWindow(nullptr);
  EXPECT_EQ(command->PickAt(Px(0, 0), true), nullptr);
  // neither a root nor a parent: the parent message
  command->SetParentGraphic(nullptr);
  try {
    command->PickAt(Px(0, 0), true);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8(KvgCmdErrNoParent));
  }
  command->SetParentGraphic(Map);
  command->SetWindow(Window.get());
  TBox* box = AddBox({-20, -20, 20, 20});
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window->GetSurfaceChild() != nullptr; }, 5000));
  EXPECT_EQ(command->PickAt(Px(60, 60), true), nullptr);
  EXPECT_EQ(command->PickAt(Px(0, 0), false), box);
  EXPECT_EQ(command->GetObjectCount(), 0);
  EXPECT_EQ(command->PickAt(Px(0, 0), true), box);
  EXPECT_EQ(command->GetFirstObject(), box);
  // a root elsewhere: the box is not under it
  TkvGraphicObject* other = KvNewGraphic<TkvGraphicObject>(Map);
  command->SetPickRoot(other);
  EXPECT_EQ(command->PickAt(Px(0, 0), false), nullptr);
  TkvSceneEvents::Free(command);
}

TEST_F(GraphicCommandTest, PreviewAndRubberLineAreServiceObjectsUnderTheParent) {
  TTestCommand* command = Attach();
  int drawn = 0;
  struct TDrawing : TTestCommand {
    using TTestCommand::TTestCommand;
    int* Count = nullptr;
    void DrawPreview(TkvScene*) override { ++*Count; }
  };
  TKvCommandGraphic* preview = command->GetCommandGraphic();
  EXPECT_EQ(preview->GetParent(), Map);
  EXPECT_TRUE(preview->HasOption(goService));
  EXPECT_EQ(preview->GetCommand(), command);
  // a second preview for the same command, or one for none, is refused
  try {
    KvNewGraphic<TKvCommandGraphic>(command);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8(KvgCmdErrGraphicTwice));
  }
  try {
    KvNewGraphic<TKvCommandGraphic>(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8(KvgCmdErrGraphicNoCommand));
  }
  command->ScenePoint = TPoint3(3, 4, 0);
  command->AddPoints(2);
  EXPECT_EQ(command->GetPointCount(), 2);
  command->ClearPoints();
  EXPECT_EQ(command->GetPointCount(), 0);

  command->ShowRubberLine(TPoint3(1, 2, 0));
  TkvLine* line = command->GetRubberLine();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetParent(), Map);
  EXPECT_TRUE(line->HasOption(goService));
  EXPECT_FALSE(line->HasOption(goSnapToPoints));
  EXPECT_EQ(line->GetPoints()->GetCount(), 2);

  // another parent takes the preview along; the same one changes nothing
  TkvGraphicObject* layer = KvNewGraphic<TkvGraphicObject>(Map);
  layer->SetParent(Map);
  command->SetParentGraphic(Map);
  EXPECT_EQ(preview->GetParent(), Map);
  command->SetParentGraphic(layer);
  EXPECT_EQ(preview->GetParent(), layer);
  const int children = Map->GetChildCount();
  TkvSceneEvents::Free(command);
  EXPECT_EQ(Map->GetChildCount(), children - 1) << "the rubber line left with the command";
  EXPECT_EQ(layer->GetChildCount(), 0);

  // the preview draws through the command
  auto* drawing = KvNewSceneEvents<TDrawing>(Window.get());
  drawing->Count = &drawn;
  drawing->SetParentGraphic(Map);
  drawing->GetCommandGraphic();
  Window->update();
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawn > 0; }, 5000));
  TkvSceneEvents::Free(drawing);
}

TEST_F(GraphicCommandTest, CursorSnapIsActiveOnlyWhileAttached) {
  auto* command = new TTestCommand(nullptr);
  command->UseCursorSnap = true;
  EXPECT_FALSE(Scene->GetCursorSnap()->IsActive());
  command->SetWindow(Window.get());
  EXPECT_TRUE(Scene->GetCursorSnap()->IsActive());
  command->SetWindow(nullptr);
  EXPECT_FALSE(Scene->GetCursorSnap()->IsActive());
  command->SetWindow(Window.get());
  TkvSceneEvents::Free(command);
  EXPECT_FALSE(Scene->GetCursorSnap()->IsActive());
}

TEST_F(GraphicCommandTest, InputCreationAndPromptRules) {
  TTestCommand* command = Attach();
  int prompts = 0;
  command->OnPromptChanged = [&](TkvGraphicCommand*) { ++prompts; };
  command->SetPrompt(QStringLiteral("Укажите точку"));
  command->SetPrompt(QStringLiteral("Укажите точку"));
  EXPECT_EQ(prompts, 1);

  // the number input goes to OnInputValue in place of the dialog
  QString asked;
  command->OnInputValue = [&](TkvGraphicCommand*, const QString& prompt, double& value) {
    asked = prompt;
    value = 12.5;
    return true;
  };
  double value = 0;
  EXPECT_TRUE(command->InputValue(QStringLiteral("Угол"), value));
  EXPECT_EQ(asked, QStringLiteral("Угол"));
  EXPECT_EQ(value, 12.5);

  // no creator: the message, nothing made
  const int owned = Map->GetOwnedCount();
  try {
    command->CreateObject();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8(KvgCmdErrNoCreator));
  }
  EXPECT_EQ(Map->GetOwnedCount(), owned);
  command->CreateObjectProc = [] { return KvNewGraphic<TBox>(nullptr); };
  TkvGraphicObject* made = command->CreateObject();
  EXPECT_EQ(made->GetOwner(), Map);
  EXPECT_EQ(made->GetParent(), nullptr) << "ownership only";

  // a step that needs the scene, detached
  command->SetWindow(nullptr);
  try {
    command->CheckScene();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8(KvgCmdErrNoScene));
  }
  TkvSceneEvents::Free(command);
}

// Objects destroyed while the command runs leave it: no dangling picks, parent or root.
TEST_F(GraphicCommandTest, DestroyedPickedObjectsAndParentLeaveTheCommand) {
  TkvGraphicObject* layer = KvNewGraphic<TkvGraphicObject>(Map);
  layer->SetParent(Map);
  TBox* a = KvNewGraphic<TBox>(layer);
  a->SetParent(layer);
  TBox* b = AddBox({0, 0, 5, 5});
  TTestCommand* command = Attach();
  command->LockPickedChanges = true;
  command->SetParentGraphic(layer);
  command->SetPickRoot(layer);
  command->GetCommandGraphic();
  command->ShowRubberLine(TPoint3(0, 0, 0));
  ASSERT_TRUE(command->Pick(a));
  ASSERT_TRUE(command->Pick(b));
  TkvGraphicObject::Free(b);
  EXPECT_EQ(command->GetObjectCount(), 1);
  EXPECT_EQ(command->GetFirstObject(), a);
  TkvGraphicObject::Free(layer);  // and a with it
  EXPECT_EQ(command->GetObjectCount(), 0);
  EXPECT_EQ(command->GetParentGraphic(), nullptr);
  EXPECT_EQ(command->GetPickRoot(), nullptr);
  EXPECT_EQ(command->GetCommandGraphic()->GetParent(), nullptr);
  command->Complete(false);
  QTest::keyClick(Window.get(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(Destroyed);
}

}  // namespace graphiccommands_test
