// The object 3D editor driven by clicks: the tree of the room's solid, each script action
// turning a selection and typed numbers into its command line, the live preview, wrong
// selections and refused values, and the selection kept across the rebuilds.

#include "kv_obj3dedit_fixture.h"

#include "ui/kv_f_inputquery.h"
#include "support/kv_test_waitform.h"

namespace kvobj3dedittest {
namespace {

// Captions serve as path parts for Node and Click. A face's own child groups carry the same
// "Вершины" and "Рёбра" captions as the top rows, so only the full path tells a vertex of the
// solid from the same vertex under a face.
const QString kVertices = QStringLiteral("Вершины");
const QString kFaces = QStringLiteral("Грани");
const QString kEdges = QStringLiteral("Рёбра");

TEST_F(Obj3dEditTest, TreeListsTheSolidsVerticesFacesAndEdgesWithKindsAndNumbers) {
  Open();
  EXPECT_EQ(Frame->LabelObjectName->text(), Room->GetDisplayName());
  EXPECT_EQ(Lines(), QStringList()) << "an empty script: the plain extrusion and no lines";
  // The room's rectangle has four corners, one ring at the floor and one at 2.5 m: 8 vertices, 2
  // horizontal and 4 side faces, and two triangles for each four-cornered face, 12 together.
  EXPECT_EQ(VertexCount(), 8);
  EXPECT_EQ(FaceCount(), 6);
  EXPECT_EQ(Triangles(), 12);

  QTreeWidget* tree = Frame->TreeView;
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  TkvMdlTreeNode* vertices = Node({kVertices});
  TkvMdlTreeNode* faces = Node({kFaces});
  ASSERT_TRUE(vertices && faces);
  EXPECT_EQ(vertices->Kind, 1);
  EXPECT_EQ(faces->Kind, 3);
  EXPECT_TRUE(vertices->isExpanded() && faces->isExpanded());
  ASSERT_EQ(vertices->childCount(), 8);
  ASSERT_EQ(faces->childCount(), 6);

  // coordinates rounded to 4 decimals in the engine's format
  TkvMdlTreeNode* second = Expanded(vertices->ChildNode(1));
  // Captions count from 1 while Number counts from 0, so "Вершина 2" has Number 1. The width
  // 4.123456 is shown as 4.1235; the model keeps the full value, as the bounds checked in later
  // tests show.
  EXPECT_EQ(second->text(0), QStringLiteral("Вершина 2   (4.1235; 0; 0)"));
  EXPECT_EQ(second->Kind, 4);
  EXPECT_EQ(second->Number, 1);
  ASSERT_EQ(second->childCount(), 3);
  const QString values[] = {QStringLiteral("X: 4.1235"), QStringLiteral("Y: 0"), QStringLiteral("Z: 0")};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(second->ChildNode(i)->text(0), values[i]);
    // The coordinate rows have kinds 7, 8 and 9 for X, Y and Z, one step apart in that order.
    EXPECT_EQ(second->ChildNode(i)->Kind, 7 + i);
  }
  // Vertices 1 to 4 are the floor ring and 5 to 8 the top ring in the same order, so vertex 7
  // stands over vertex 3, at x 4.1235 and y 3.
  EXPECT_EQ(vertices->ChildNode(6)->text(0), QStringLiteral("Вершина 7   (4.1235; 3; 2.5)"));

  TkvMdlTreeNode* bottom = Expanded(faces->ChildNode(0));
  EXPECT_EQ(bottom->text(0), QStringLiteral("Грань 1"));
  EXPECT_EQ(bottom->Kind, 6);
  EXPECT_EQ(bottom->Number, 0);
  ASSERT_EQ(bottom->childCount(), 2);
  EXPECT_EQ(bottom->ChildNode(0)->text(0), kVertices);
  EXPECT_EQ(bottom->ChildNode(0)->Kind, 1);
  EXPECT_EQ(bottom->ChildNode(1)->text(0), kEdges);
  EXPECT_EQ(bottom->ChildNode(1)->Kind, 2);
  // The edge group is empty until its children are made, so Expanded has to run before the count
  // and before ChildNode reaches into it.
  ASSERT_EQ(Expanded(bottom->ChildNode(1))->childCount(), 4);
  TkvMdlTreeNode* edge = Expanded(bottom->ChildNode(1)->ChildNode(1));
  EXPECT_EQ(edge->text(0), QStringLiteral("Ребро 2"));
  EXPECT_EQ(edge->Kind, 5);
  EXPECT_EQ(edge->Number, 1);
  ASSERT_EQ(edge->childCount(), 2);
  EXPECT_EQ(edge->ChildNode(0)->text(0), QStringLiteral("Начало   (4.1235; 0; 0)"));
  EXPECT_EQ(edge->ChildNode(0)->Number, 0);
  EXPECT_EQ(edge->ChildNode(1)->text(0), QStringLiteral("Конец   (4.1235; 3; 0)"));
  EXPECT_EQ(edge->ChildNode(1)->Number, 1);
  EXPECT_EQ(edge->ChildNode(1)->Kind, 4);
  EXPECT_EQ(Expanded(edge->ChildNode(1))->childCount(), 3);
  // rows are made as the user opens them: a face never opened shows its indicator only
  TkvMdlTreeNode* sixth = faces->ChildNode(5);
  // This row is fetched without Expanded, which would make its children and spoil the check. The
  // indicator policy matters because Qt by default draws no expand mark on a row without children.
  EXPECT_EQ(sixth->childCount(), 0);
  EXPECT_EQ(sixth->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  // Expanding through the tree widget, not through the helper's EnsureChildren, checks that the
  // widget's own expansion makes the rows.
  tree->expandItem(sixth);
  ASSERT_EQ(sixth->childCount(), 2);
  EXPECT_EQ(sixth->ChildNode(1)->text(0), kEdges);
  // the last edge closes the outline
  TkvMdlTreeNode* last = bottom->ChildNode(1)->ChildNode(3);
  // Vertices are compared by pointer: edge 4 runs from the outline's vertex 3 back to its vertex
  // 0, and both nodes must refer to the model's own objects, not to equal coordinates.
  EXPECT_EQ(last->Vertex, bottom->Face->Vertices.Get(3));
  EXPECT_EQ(last->SecondVertex, bottom->Face->Vertices.Get(0));
}

// One case per action of the table: the rows clicked, the values typed, the line made.
TEST_F(Obj3dEditTest, EachScriptActionMakesItsCommandLineFromClicksAndTypedValues) {
  struct TCase {
    const char* Name;
    // A pointer to member and not a QAction pointer, because each case opens a new frame and the
    // action is looked up on that frame when it is clicked.
    QAction* Tfr_kv_PolObject3dEdit::*Action;
    std::vector<QStringList> Rows;  // the first clicked, the others with Ctrl
    QStringList Offset;             // X/Y/Z texts; empty for the split panel
    QString Distance;
    int Direction = 0;
    // The expected script line, compared twice: as the pending text while the dialog is open and
    // as the listed line after Yes.
    QString Line;
  };
  const QString bottom = QStringLiteral("Грань 1");
  // Arguments are zero-based: clicks on "Вершина 3" and "Вершина 1" give 2, 0 at the end of a
  // vertex move. Face and edge commands start with the face, then the edge within that face, so
  // "Грань 1" with "Ребро 2" gives 0, 1. A split ends with the distance and the direction index,
  // as in 1.25, 1.
  const TCase cases[] = {
      // the X row of vertex 3 and the start of the edge from vertex 3 are one vertex
      {"vertex move",
       &Tfr_kv_PolObject3dEdit::ActVertexMove,
       {{kVertices, QStringLiteral("Вершина 3"), QStringLiteral("X: 4.1235")},
        {kFaces, bottom, kEdges, QStringLiteral("Ребро 3"), QStringLiteral("Начало")},
        {kVertices, QStringLiteral("Вершина 1")}},
       {QStringLiteral("1.5"), QStringLiteral("0"), QStringLiteral("-0.25")},
       {},
       0,
       QStringLiteral("СместитьВершины(1.5, 0, -0.25, 2, 0);")},
      // the vertices in the order they were chosen, not in the rows' order
      {"vertex move, order of the clicks",
       &Tfr_kv_PolObject3dEdit::ActVertexMove,
       {{kVertices, QStringLiteral("Вершина 5")}, {kVertices, QStringLiteral("Вершина 2")}},
       {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")},
       {},
       0,
       QStringLiteral("СместитьВершины(0, 0, 1, 4, 1);")},
      // an edge among other chosen rows is the edge the command takes
      {"edge move, the edge among other rows",
       &Tfr_kv_PolObject3dEdit::ActMoveEdge,
       {{kVertices, QStringLiteral("Вершина 1")},
        {kFaces, QStringLiteral("Грань 1"), kEdges, QStringLiteral("Ребро 2")},
        {kVertices, QStringLiteral("Вершина 2")}},
       {QStringLiteral("0"), QStringLiteral("0.5"), QStringLiteral("0")},
       {},
       0,
       QStringLiteral("СместитьРебро(0, 1, 0, 0.5, 0);")},
      {"edge move",
       &Tfr_kv_PolObject3dEdit::ActMoveEdge,
       {{kFaces, QStringLiteral("Грань 3"), kEdges, QStringLiteral("Ребро 2"), QStringLiteral("Конец"), QStringLiteral("Y: 0")}},
       {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0.5")},
       {},
       0,
       QStringLiteral("СместитьРебро(2, 1, 0, 0, 0.5);")},
      // a component below 1e-6 is written 0
      {"face move",
       &Tfr_kv_PolObject3dEdit::ActMoveFace,
       {{kFaces, QStringLiteral("Грань 2"), kVertices, QStringLiteral("Вершина 1")}},
       {QStringLiteral("0.0000004"), QStringLiteral("0"), QStringLiteral("1")},
       {},
       0,
       QStringLiteral("СместитьГрань(1, 0, 0, 1);")},
      {"add vertex",
       &Tfr_kv_PolObject3dEdit::ActAddNewVertex,
       {{kFaces, bottom, kEdges, QStringLiteral("Ребро 1")}},
       {QStringLiteral("0.5"), QStringLiteral("-1"), QStringLiteral("0")},
       {},
       0,
       QStringLiteral("ДобавитьВершину(0, 0, 0.5, -1, 0);")},
      {"add face",
       &Tfr_kv_PolObject3dEdit::AddNewFace,
       {{kFaces, bottom, kEdges, QStringLiteral("Ребро 4")}},
       {QStringLiteral("-0.5"), QStringLiteral("0"), QStringLiteral("0")},
       {},
       0,
       QStringLiteral("ДобавитьГрань(0, 3, -0.5, 0, 0);")},
      // blanks before, between and after the number and its percent sign are dropped
      {"split edge, percent",
       &Tfr_kv_PolObject3dEdit::ActSplitEdge,
       {{kFaces, bottom, kEdges, QStringLiteral("Ребро 1")}},
       {},
       QStringLiteral("  25  %  "),
       0,
       QStringLiteral("РазрезатьРебро(0, 0, 25%, 0);")},
      {"split edge, from the end",
       &Tfr_kv_PolObject3dEdit::ActSplitEdge,
       {{kFaces, bottom, kEdges, QStringLiteral("Ребро 2"), QStringLiteral("Конец")}},
       {},
       QStringLiteral("1.25"),
       1,
       QStringLiteral("РазрезатьРебро(0, 1, 1.25, 1);")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open();
    // The first click is plain and so replaces the selection; the rest hold Ctrl and join it. The
    // order of Rows is thus the order of choosing, which the vertex move writes into its line.
    for (size_t i = 0; i < c.Rows.size(); ++i) Click(c.Rows[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    // Counted before the action starts, since the preview changes the solid as soon as values are
    // typed.
    const int triangles = Triangles();
    ClickAction(Frame.get()->*c.Action);
    ASSERT_NE(Dialog(), nullptr);
    ASSERT_TRUE(Dialog()->isVisible());
    EXPECT_FALSE(Frame->ActVertexMove->isEnabled()) << "no second command while one runs";
    // An empty Offset marks the split cases, whose command shows the distance and direction panel;
    // the cast in the other helper would give null there and fail the test.
    if (c.Offset.isEmpty())
      TypeSplit(c.Distance, c.Direction);
    else
      TypeOffset(c.Offset[0], c.Offset[1], c.Offset[2]);
    EXPECT_EQ(Command()->GetPendingText(), c.Line) << "the preview is the line itself";
    // Only lines that add or split are checked for a new triangle count. A move shifts existing
    // vertices, so the count may stay the same even though the preview works.
    if (c.Line.contains(QStringLiteral("Добавить")) || c.Line.contains(QStringLiteral("Разрезать"))) {
      EXPECT_NE(Triangles(), triangles) << "the solid shows the command applied";
    }
    // Answer also serves posted events, which is what lets the command end; checked straight after
    // the mouse click, the scene command could still be set.
    Answer(true);
    EXPECT_EQ(Lines(), QStringList{c.Line});
    EXPECT_EQ(Frame->GetSceneCommand(), nullptr) << "the dialog's close ends the command";
    EXPECT_TRUE(Frame->ActVertexMove->isEnabled());
    EXPECT_EQ(Errors, QStringList());
    Errors.clear();
    // The old frame goes before the next Open. Assigning a new one there would construct the
    // second editor while the first still existed, both bound to the same room.
    Frame.reset();
  }
}

TEST_F(Obj3dEditTest, ChoosingAnotherRowWhileACommandRunsMovesItsPreview) {
  Open();
  Click({kFaces, QStringLiteral("Грань 2")});
  ClickAction(Frame->ActMoveFace);
  TypeOffset(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"));
  EXPECT_EQ(Command()->GetPendingText(), QStringLiteral("СместитьГрань(1, 0, 0, 1);"));
  // The top face stands at 2.5 and moves up by 1, giving 3.5.
  EXPECT_DOUBLE_EQ(Frame->GetSolid()->GetBounds().Max.Z, 3.5);
  // The row clicked is an edge, yet the face command accepts it and takes the face above it in the
  // tree, "Грань 1", written as 0. The typed offset stays in force.
  Click({kFaces, QStringLiteral("Грань 1"), kEdges, QStringLiteral("Ребро 2")});
  EXPECT_EQ(Command()->GetPendingText(), QStringLiteral("СместитьГрань(0, 0, 0, 1);"));
  // The top is back at 2.5 because the new preview replaces the earlier one instead of adding to
  // it; the bottom goes from 0 to 1.
  EXPECT_DOUBLE_EQ(Frame->GetSolid()->GetBounds().Max.Z, 2.5) << "the bottom moved, not the top";
  EXPECT_DOUBLE_EQ(Frame->GetSolid()->GetBounds().Min.Z, 1);
  Answer(true);
  EXPECT_EQ(Lines(), QStringList{QStringLiteral("СместитьГрань(0, 0, 0, 1);")});
}

// A row joined with Ctrl while the command runs is the one its preview and its line take,
// also after the preview's rebuild made the tree anew.
TEST_F(Obj3dEditTest, ARowJoinedWhileACommandRunsIsTheOneYesAdds) {
  Open();
  Click({kFaces, QStringLiteral("Грань 1")});
  ClickAction(Frame->ActMoveFace);
  TypeOffset(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"));
  EXPECT_EQ(Command()->GetPendingText(), QStringLiteral("СместитьГрань(0, 0, 0, 1);"));
  // Both faces are now selected, and the one joined last wins: "Грань 3" gives index 2, although
  // "Грань 1" comes first in the tree.
  Click({kFaces, QStringLiteral("Грань 3")}, Qt::ControlModifier);
  EXPECT_EQ(Command()->GetPendingText(), QStringLiteral("СместитьГрань(2, 0, 0, 1);"));
  // The preview has rebuilt the tree by now, so two selected rows mean that both were found again
  // among the new nodes.
  EXPECT_EQ(SelectedTexts().size(), 2);
  Answer(true);
  EXPECT_EQ(Lines(), QStringList{QStringLiteral("СместитьГрань(2, 0, 0, 1);")});
  EXPECT_EQ(Errors, QStringList());
}

// A preview the engine refuses is not reported at each keystroke; Yes adds the line and
// reports the engine's message then, the line kept for an edit.
TEST_F(Obj3dEditTest, APreviewTheEngineRefusesIsReportedOnlyOnYes) {
  Open();
  Click({kFaces, QStringLiteral("Грань 2")});
  ClickAction(Frame->ActMoveFace);
  // too far for the engine's triangulation
  TypeOffset(QStringLiteral("2e150"), QStringLiteral("0"), QStringLiteral("0"));
  // The number is accepted as text and written in the engine's format, 2e150 becoming 2E150; it is
  // the geometry that gets refused, not the typing.
  EXPECT_EQ(Command()->GetPendingText(), QStringLiteral("СместитьГрань(1, 2E150, 0, 0);"));
  EXPECT_EQ(Errors, QStringList());
  Answer(true);
  // Exactly one message: neither the keystrokes before Yes nor the end of the command after it may
  // report the failure again.
  EXPECT_EQ(Errors.size(), 1);
  EXPECT_EQ(Lines(), QStringList{QStringLiteral("СместитьГрань(1, 2E150, 0, 0);")});
}

TEST_F(Obj3dEditTest, SplitFaceAppendsItsLineAtOnceForTwoVerticesOfOneFace) {
  Open();
  const QString side = QStringLiteral("Грань 3");
  Click({kFaces, side, kVertices, QStringLiteral("Вершина 1")});
  // A coordinate row stands for the vertex it belongs to. The end of the face's edge 2 is its
  // vertex 2 counted from 0, and the first click gave vertex 0, hence the arguments 2, 0, 2 with
  // the face in front.
  Click({kFaces, side, kEdges, QStringLiteral("Ребро 2"), QStringLiteral("Конец"), QStringLiteral("Z: 2.5")},
        Qt::ControlModifier);
  ClickAction(Frame->ActSplitFace);
  EXPECT_EQ(Dialog(), nullptr) << "no dialog";
  EXPECT_EQ(Lines(), QStringList{QStringLiteral("РазрезатьГрань(2, 0, 2);")});
  // The cut turns one face of the six into two, so 7.
  EXPECT_EQ(FaceCount(), 7) << "rebuilt at once";
  EXPECT_EQ(Errors, QStringList());
}

TEST_F(Obj3dEditTest, ASelectionThatDoesNotFitShowsItsMessageAndStartsNothing) {
  struct TCase {
    QAction* Tfr_kv_PolObject3dEdit::*Action;
    QStringList Row;  // empty: nothing selected
    QString Message;
  };
  const TCase cases[] = {
      {&Tfr_kv_PolObject3dEdit::ActVertexMove, {}, QStringLiteral("Выберите одну или несколько вершин.")},
      {&Tfr_kv_PolObject3dEdit::ActVertexMove, {kFaces, QStringLiteral("Грань 1")}, QStringLiteral("Выберите одну или несколько вершин.")},
      {&Tfr_kv_PolObject3dEdit::ActMoveEdge, {kFaces, QStringLiteral("Грань 1")}, QStringLiteral("Выберите ребро грани.")},
      {&Tfr_kv_PolObject3dEdit::ActAddNewVertex, {kVertices, QStringLiteral("Вершина 1")}, QStringLiteral("Выберите ребро грани.")},
      {&Tfr_kv_PolObject3dEdit::AddNewFace, {}, QStringLiteral("Выберите ребро грани.")},
      {&Tfr_kv_PolObject3dEdit::ActSplitEdge, {kFaces}, QStringLiteral("Выберите ребро грани.")},
      {&Tfr_kv_PolObject3dEdit::ActMoveFace, {kVertices, QStringLiteral("Вершина 2")}, QStringLiteral("Выберите грань.")},
      {&Tfr_kv_PolObject3dEdit::ActSplitFace, {kFaces, QStringLiteral("Грань 1"), kVertices, QStringLiteral("Вершина 1")},
       QStringLiteral("Выберите две вершины одной грани.")},
  };
  // One frame serves all the cases, since a refused action adds no line and starts no command that
  // the next case would have to end.
  Open();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message.toStdString() + " " + c.Row.join(QLatin1Char('/')).toStdString());
    // Needed for the cases with an empty Row, which make no click and would otherwise run on the
    // row left selected by the case before.
    Frame->TreeView->clearSelection();
    if (!c.Row.isEmpty()) Click(c.Row);
    // Cleared after the click and before the action, so the single expected message can only come
    // from the action.
    Errors.clear();
    ClickAction(Frame.get()->*c.Action);
    EXPECT_EQ(Errors, QStringList{c.Message});
    EXPECT_EQ(Frame->GetSceneCommand(), nullptr);
    EXPECT_EQ(Lines(), QStringList());
  }
  // two vertices of different faces do not split one
  Frame->TreeView->clearSelection();
  Click({kFaces, QStringLiteral("Грань 1"), kVertices, QStringLiteral("Вершина 1")});
  // Two vertices are selected, so the number fits; the refusal comes from their faces, "Грань 1"
  // and "Грань 2", being different.
  Click({kFaces, QStringLiteral("Грань 2"), kVertices, QStringLiteral("Вершина 1")}, Qt::ControlModifier);
  Errors.clear();
  ClickAction(Frame->ActSplitFace);
  EXPECT_EQ(Errors, QStringList{QStringLiteral("Выберите две вершины одной грани.")});
}

TEST_F(Obj3dEditTest, AZeroOrTinyOffsetAddsNoLineAndNoDropsThePreview) {
  Open();
  // Taken from the plain extrusion, this is what the solid must return to after each case, whether
  // it ended by Yes or by No.
  const TkvBounds before = Frame->GetSolid()->GetBounds();
  struct TCase {
    const char* Name;
    QString X;
    bool Yes;
  };
  // 0.0000004 is below the 1e-6 limit and is written as 0, so with Yes it must behave just like a
  // typed zero: the command ends and no line appears.
  const TCase cases[] = {{"tiny offset, Yes", QStringLiteral("0.0000004"), true},
                         {"zero offset, Yes", QStringLiteral("0"), true},
                         {"a real offset, No", QStringLiteral("2"), false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Click({kVertices, QStringLiteral("Вершина 2")});
    ClickAction(Frame->ActVertexMove);
    // Only X is typed; the empty Y and Z arguments leave those two fields of the panel untouched.
    TypeOffset(c.X);
    if (c.X == QStringLiteral("2")) {
      // Vertex 2 lies on the side at x 4.123456, so moving it alone by 2 is enough to push the
      // upper bound to 6.123456.
      EXPECT_DOUBLE_EQ(Frame->GetSolid()->GetBounds().Max.X, 6.123456) << "the preview moves the vertex";
    }
    Answer(c.Yes);
    EXPECT_EQ(Lines(), QStringList());
    EXPECT_EQ(Frame->GetSceneCommand(), nullptr);
    EXPECT_DOUBLE_EQ(Frame->GetSolid()->GetBounds().Max.X, before.Max.X) << "no preview left";
  }
  EXPECT_EQ(Errors, QStringList());
}

TEST_F(Obj3dEditTest, YesRefusesValuesThatDoNotParseAndTheDialogStaysOpen) {
  Open();
  Click({kVertices, QStringLiteral("Вершина 1")});
  ClickAction(Frame->ActVertexMove);
  TypeOffset(QStringLiteral("-"));
  Answer(true);
  // A lone minus is what a user has typed halfway to a negative number. The list holds exactly one
  // message, so typing it reported nothing and only Yes did.
  EXPECT_EQ(Errors, QStringList{QStringLiteral("'-' не является числом с плавающей точкой.")});
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_TRUE(Dialog()->isVisible());
  // No ends the command here; while it runs the script actions are disabled, and ClickAction for
  // the split below would fail on its enabled check.
  Answer(false);

  Errors.clear();
  Click({kFaces, QStringLiteral("Грань 1"), kEdges, QStringLiteral("Ребро 1")});
  ClickAction(Frame->ActSplitEdge);
  // With blanks and the percent sign dropped, neither text leaves a number, so both must be
  // treated as an empty distance.
  for (const QString& empty : {QStringLiteral("   "), QStringLiteral(" % ")}) {
    // Cleared in each round, because the dialog stays open and the second Yes would add its
    // message to the first.
    Errors.clear();
    TypeSplit(empty, 0);
    Answer(true);
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Введите расстояние.")}) << empty.toStdString();
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(Dialog()->isVisible());
  }
  Answer(false);
  EXPECT_EQ(Lines(), QStringList());
}

TEST_F(Obj3dEditTest, TheSelectionIsRestoredByPathAfterEveryRebuild) {
  Open();
  const QStringList edge = {kFaces, QStringLiteral("Грань 3"), kEdges, QStringLiteral("Ребро 2")};
  Click(edge);
  Click({kVertices, QStringLiteral("Вершина 5"), QStringLiteral("Z: 2.5")}, Qt::ControlModifier);
  // a split of another face rebuilds the whole tree
  Frame->AddCommands(QStringLiteral("РазрезатьГрань(0, 0, 2);"));
  EXPECT_EQ(FaceCount(), 7);
  EXPECT_EQ(SelectedTexts(), (QStringList{QStringLiteral("Ребро 2"), QStringLiteral("Z: 2.5")}));
  // Node walks the tree as it is now, so equal pointers show that the selection holds the new row
  // on the same path and not merely one with the same caption.
  EXPECT_EQ(Frame->TreeView->selectedItems().value(0), Node(edge));
  EXPECT_TRUE(Node(edge)->parent()->isExpanded() && Node(edge)->parent()->parent()->isExpanded()) << "shown, not hidden in closed rows";

  // a node of the new face, dropped when the face goes with its line
  Frame->TreeView->clearSelection();
  // The split has raised the faces to 7 and the new one is last, so this path exists only as long
  // as the split line does.
  const QStringList newEdge = {kFaces, QStringLiteral("Грань 7"), kEdges, QStringLiteral("Ребро 2")};
  Click(newEdge);
  Frame->Commands->setCurrentRow(0);
  ClickAction(Frame->ActDeleteCommand, Frame->CommandsToolBar);
  EXPECT_EQ(FaceCount(), 6);
  const QList<QTreeWidgetItem*> selected = Frame->TreeView->selectedItems();
  ASSERT_EQ(selected.size(), 1);
  // Kind 3 is the top "Грани" row: the first part of the path is found, "Грань 7" is not, so the
  // selection stops one level up.
  EXPECT_EQ(static_cast<TkvMdlTreeNode*>(selected[0])->Kind, 3) << "the path stops at the deepest node still there";
}

TEST_F(Obj3dEditTest, EditingALineRebuildsAndAnArgumentCountTheEngineRefusesIsShownWithTheLineKept) {
  // The two lines are parted by a carriage return and a line feed; the next test uses a line feed
  // alone, and both must give separate rows.
  Open(QStringLiteral("СместитьГрань(1, 0, 0, 1);\r\nРазрезатьГрань(0, 0, 2);"));
  ASSERT_EQ(Lines().size(), 2);
  Click({kFaces, QStringLiteral("Грань 2"), kEdges, QStringLiteral("Ребро 2")});
  EXPECT_DOUBLE_EQ(Frame->GetSolid()->GetBounds().Max.Z, 3.5);
  struct TCase {
    QString Asked;
    QString Arguments;
    QString Line;
    QString Error;  // empty: none
    // The expected top of the solid, as 2.5 + 2 = 4.5 for the first edit; a negative value skips
    // the check, since the refused line gives no height to compare.
    double Top;
  };
  // The order matters: both cases edit row 0, and the arguments offered to the second are those
  // the first one left there.
  const TCase cases[] = {
      {QStringLiteral("1, 0, 0, 1"), QStringLiteral("1, 0, 0, 2"), QStringLiteral("СместитьГрань(1, 0, 0, 2);"), {}, 4.5},
      {QStringLiteral("1, 0, 0, 2"), QStringLiteral("1,2"), QStringLiteral("СместитьГрань(1,2);"), QStringLiteral("Ошибочное количество аргументов 2, ожидается 4"), -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line.toStdString());
    Errors.clear();
    // The list is on the second page, which has to be shown before its row can be measured and
    // clicked.
    Frame->Pages->setCurrentIndex(1);
    const QRect row = Frame->Commands->visualItemRect(Frame->Commands->item(0));
    QTest::mouseClick(Frame->Commands->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QString asked;
    // Set up before the action, because the query runs its own modal loop and ClickAction returns
    // only when that ends. The fixture's timer answers from inside the loop, so the locals
    // captured by reference are still alive.
    WhenQueryShown([&](Tf_input_query* form) {
      asked = form->e_text->text();
      form->e_text->setText(c.Arguments);
      QTest::mouseClick(form->BtnYes, Qt::LeftButton);
    });
    ClickAction(Frame->ActEditCommandParams, Frame->CommandsToolBar);
    EXPECT_EQ(asked, c.Asked) << "the line's own arguments are offered";
    // value(0) gives an empty string if the list has lost its lines, so the test reports a
    // mismatch instead of stopping on a bad index.
    EXPECT_EQ(Lines().value(0), c.Line);
    EXPECT_EQ(Lines().size(), 2) << "the line stays listed";
    if (c.Error.isEmpty()) {
      EXPECT_EQ(Errors, QStringList());
    } else {
      ASSERT_EQ(Errors.size(), 1);
      EXPECT_TRUE(Errors[0].contains(c.Error)) << Errors[0].toStdString();
    }
    if (c.Top > 0) {
      EXPECT_DOUBLE_EQ(Frame->GetSolid()->GetBounds().Max.Z, c.Top);
    }
  }
  // mend: the tree is made anew also after a refused line, so no node keeps a vertex or
  // face of the model the rebuild freed (the selection's highlight draws them)
  EXPECT_EQ(Node({kVertices})->ChildNode(0)->Vertex, Frame->GetModel()->BaseVertices()->Get(0));
  EXPECT_EQ(Node({kFaces})->ChildNode(0)->Face, Frame->GetModel()->Faces()->Get(0));
  // The row chosen before the edits is still the only one selected after two rebuilds, the second
  // of them with a refused line.
  EXPECT_EQ(SelectedTexts(), QStringList{QStringLiteral("Ребро 2")});
  // Grabbing forces a paint while an edge is selected, so the highlight is drawn from the nodes'
  // vertices after the failed rebuild.
  EXPECT_FALSE(GrabScene().isNull());
}

TEST_F(Obj3dEditTest, DeletingALineDropsItAndEveryLaterOneAfterTheQuestion) {
  Open(QStringLiteral("СместитьГрань(1, 0, 0, 1);\nРазрезатьГрань(0, 0, 2);\nСместитьГрань(0, 0, 0, -1);"));
  Frame->Pages->setCurrentIndex(1);
  // Rows are clicked by their place in the viewport, so the commands page must already be showing.
  const auto clickRow = [this](int row) {
    QTest::mouseClick(Frame->Commands->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Frame->Commands->visualItemRect(Frame->Commands->item(row)).center());
  };
  clickRow(1);
  // The answerer was installed in SetUp together with this flag, so changing it here decides the
  // next question.
  AnswerYes = false;
  ClickAction(Frame->ActDeleteCommand, Frame->CommandsToolBar);
  EXPECT_EQ(Questions, QStringList{QStringLiteral("Вы действительно хотите удалить выбранную и все последующие команды?")});
  EXPECT_EQ(Lines().size(), 3) << "No keeps them";

  AnswerYes = true;
  // No second click on the row is needed: the refusal left row 1 selected. Yes then drops rows 1
  // and 2.
  ClickAction(Frame->ActDeleteCommand, Frame->CommandsToolBar);
  EXPECT_EQ(Lines(), QStringList{QStringLiteral("СместитьГрань(1, 0, 0, 1);")});
  EXPECT_EQ(Frame->Commands->currentRow(), 0) << "the line before is selected";
  EXPECT_EQ(FaceCount(), 6);
  // Only the first move remains, 2.5 + 1 = 3.5; the third line, which acted on the bottom face,
  // went along with the split.
  EXPECT_DOUBLE_EQ(Frame->GetSolid()->GetBounds().Max.Z, 3.5);

  // This works on the row the previous deletion selected, so repeated clicks on the button take
  // the script back step by step.
  ClickAction(Frame->ActDeleteCommand, Frame->CommandsToolBar);
  EXPECT_EQ(Lines(), QStringList());
  EXPECT_TRUE(Frame->Commands->selectedItems().isEmpty());
  EXPECT_FALSE(Frame->ActDeleteCommand->isEnabled()) << "nothing selected";
  EXPECT_FALSE(Frame->ActEditCommandParams->isEnabled());
  EXPECT_DOUBLE_EQ(Frame->GetSolid()->GetBounds().Max.Z, 2.5);
}

TEST_F(Obj3dEditTest, ReadOnlyDisablesEveryActionAndARunningCommandTheScriptActions) {
  Open(QStringLiteral("СместитьГрань(1, 0, 0, 1);"));
  // The delete and edit actions need a chosen line. Without this row they would be disabled anyway
  // and the read-only check would prove nothing.
  Frame->Commands->setCurrentRow(0);
  EXPECT_TRUE(Frame->ActDeleteCommand->isEnabled());
  Frame->SetReadOnly(true);
  for (QAction* action : Frame->ScriptActions()) EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  EXPECT_FALSE(Frame->ActDeleteCommand->isEnabled());
  EXPECT_FALSE(Frame->ActEditCommandParams->isEnabled());
  Frame->SetReadOnly(false);
  // Leaving read-only must make the script actions usable again, which ClickAction asserts before
  // it presses the button.
  Click({kVertices, QStringLiteral("Вершина 1")});
  ClickAction(Frame->ActVertexMove);
  for (QAction* action : Frame->ScriptActions()) EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  Answer(false);
  for (QAction* action : Frame->ScriptActions()) EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
}

// A pasted script of many lines replays under the wait form, which ends at its last line
// and closes; the object is built as from a short script, every line applied. A short
// script shows no form.
TEST_F(Obj3dEditTest, ALongScriptReplaysUnderTheWaitFormAndBuildsEveryLine) {
  struct Case {
    int Lines;
    bool Waits;
  };
  // 50 lines must stay without the form, and five past LongScriptLines must show it. Using the
  // editor's own constant keeps the second case long if the limit is changed.
  for (const Case c : {Case{50, false}, Case{Tfr_kv_PolObject3dEdit::LongScriptLines + 5, true}}) {
    SCOPED_TRACE(c.Lines);
    QString script;
    // Each line lifts vertex 0 by 0.00001, so the final height counts the lines applied: 50 of
    // them give 0.0005, while the solid hardly changes shape.
    for (int k = 0; k < c.Lines; ++k) script += QStringLiteral("СместитьВершину(0, 0, 0, 0.00001)\r\n");
    // The watch must exist before Open, because the replay and its wait form come and go inside
    // that call.
    kvtest::TWaitFormWatch watch;
    Open(script);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(watch.Shown, c.Waits ? 1 : 0);
    if (c.Waits) {
      // The form's range is the number of script lines, and its last position equals it, so
      // progress reached the end and did not stop short.
      EXPECT_EQ(watch.Maximum, c.Lines);
      EXPECT_EQ(watch.Position, c.Lines);
    }
    TkvObject3dModel* model = Frame->GetModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->BaseVertices()->Count(), 8);
    // The tolerance of 1e-9 is far below one step of 0.00001, so a single line skipped or applied
    // twice fails the check, while rounding from the repeated additions does not.
    EXPECT_NEAR(model->BaseVertices()->Get(0)->GetZ(), c.Lines * 0.00001, 1e-9);
    EXPECT_FALSE(Frame->GetSolid()->Mesh().IsEmpty());
    Frame.reset();
  }
}

}  // namespace
}  // namespace kvobj3dedittest
