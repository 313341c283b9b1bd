// The label editors against the stand-in: drags in the labels tree (refused targets, the
// question, the server's refusal reloading), the expand timer, renaming in place, the
// link editor's self and cycle errors, and the labels of one entry added, edited and
// deleted through the label picker.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "core/kv_errorlist.h"
#include "expert/gui/kv_fr_kblabels.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kblabels.h"
#include "expert/kv_knowledgebase.h"
#include "kbgui_fixture.h"
#include "shell/plugin/kv_framefactory.h"
#include "support/kv_toolbar_fit.h"
#include "support/kv_tree_drag.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_dbtreeview.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_tools.h"

namespace kblabels_test {

using kbguitest::KbGuiTest;
using kbguitest::ModalWatcher;
using kbguitest::TypeText;

using DragSim = kvtest::TreeDragSim;

// The tests seed labels straight into the server's tables with SQL, drive the label widgets over
// them, mostly with synthetic mouse, key and drag events, and compare two views of the outcome:
// the rows read back by SQL and the texts the widget shows. Labels and links are separate tables,
// so one label can stand at several tree nodes, and a top-level label is a link whose parent is
// NULL. The inherited Yes answers a confirmation, while BoxQuestions and BoxErrors collect what
// the message boxes said. Labels a test wants in the tree are made before OpenTree, which loads
// and expands it.
class KbLabelEditors : public KbGuiTest {
protected:
  void TearDown() override {
    // the frames let go of the knowledge base's tables first
    Tree.reset();
    KbGuiTest::TearDown();
  }
  // A label on the server; parent: its link (none: top level).
  QString MakeLabel(const QString& name, const QString& parent = QString()) {
    // The name goes to the server through T(), so later lookups must use T(name) or Named(name),
    // not the bare text. A link row is written even without a parent, because the top level is
    // itself stored, as a NULL parent.
    const QString id = Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_labels (name) VALUES ('%1')").arg(T(name)));
    Link(parent, id);
    return id;
  }
  // Adds a link to those already there and replaces none: MakeLabel("B", a) followed by Link(d, b)
  // leaves B under both A and D. An empty parent is written as a bare NULL, an id in quotes.
  // RETURNING makes the INSERT yield a row, as the SELECTs given to Q do.
  void Link(const QString& from, const QString& to) {
    Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_label_to_label VALUES (%1, '%2') RETURNING 1")
          .arg(from.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + from + QLatin1Char('\''), to));
  }
  // The parents of a label on the server, by name ("-" for the top level).
  QStringList ServerParents(const QString& label) {
    // The left join keeps a row whose parent is NULL, which coalesce then turns into the dash; an
    // inner join would drop the top level. Two parents A and D come back as one text, "A,D" with
    // their tags, and split makes a list of two. A comma inside a label's name would break this.
    return Q(QStringLiteral("SELECT string_agg(coalesce(f.name, '-'), ',' ORDER BY f.name) FROM "
                            "sh_knowledge_base.tbl_sys_label_to_label t LEFT JOIN sh_knowledge_base.tbl_sys_labels f "
                            "ON f.id = t.id_label_from WHERE t.id_label_to = '%1'")
                 .arg(label))
        .split(QLatin1Char(','));
  }
  QString ServerName(const QString& label) {
    return Q(QStringLiteral("SELECT name FROM sh_knowledge_base.tbl_sys_labels WHERE id = '%1'").arg(label));
  }

  // Events run once before expandAll, so that whatever the opening queued is done, and once after
  // it, so that the layout is settled when At asks for node positions. Calling it again replaces
  // the previous tree.
  void OpenTree() {
    Tree = std::make_unique<TFr_kv_KnowledgeBaseLabelsTreeView>();
    Tree->resize(320, 480);
    Tree->show();
    Tree->OpenTable();
    QApplication::processEvents();
    View()->expandAll();
    QApplication::processEvents();
  }
  T_kv_DBTreeView* View() const { return Tree->GetTreeView(); }
  // The first node showing the text (the tag is added to the names the test gave).
  TTreeNode* Node(const QString& text) const {
    // The comparison is exact. A label with two parents has two nodes of the same text and only
    // the first is returned; null means no node shows the text, which the tests also use to prove
    // that a name is gone.
    for (int i = 0; i < View()->Items()->Count(); ++i)
      if (View()->Items()->Item(i)->Text() == text) return View()->Items()->Item(i);
    return nullptr;
  }
  // Takes the short name given to MakeLabel. The pseudo nodes carry no tag, so they are looked up
  // with Node instead.
  TTreeNode* Named(const QString& name) const { return Node(T(name)); }
  // The point is in viewport coordinates, the ones that mouse events and drag moves use here. The
  // node has to be visible: under a collapsed parent it has no rectangle to take the centre of.
  QPoint At(TTreeNode* node) const { return View()->visualRect(View()->Items()->IndexOf(node)).center(); }
  // ASSERT_TRUE returns from this helper only. A missing node is recorded as a failure, but the
  // calling test goes on with its next statement.
  void Click(TTreeNode* node) {
    ASSERT_TRUE(node);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, At(node));
  }
  // Every node as the path of texts from its root.
  QStringList Paths() const {
    QStringList paths;
    for (int i = 0; i < View()->Items()->Count(); ++i) {
      QStringList path;
      // Climbs from the node to its root and puts each text in front, so C under B under D gives
      // "D/B/C". The tag is cut out to let expectations use short names. A label with two parents
      // contributes two paths.
      for (TTreeNode* n = View()->Items()->Item(i); n; n = n->Parent()) path.prepend(QString(n->Text()).remove(Tag));
      paths << path.join(QLatin1Char('/'));
    }
    return paths;
  }
  // Keeps the event loop turning in steps of 10 ms, so timers fire during the wait; a plain sleep
  // would hold them back. It may run over by about a step.
  static void Wait(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QTest::qWait(10);
  }

  // Empty until OpenTree, so View() and the helpers built on it may be used only after that call.
  std::unique_ptr<TFr_kv_KnowledgeBaseLabelsTreeView> Tree;
};

// With the chain A, B, C and a lone D, dragging B meets each refusal on its own: B itself, A where
// it already stands, and C below it. D is the one label where the move changes something and
// closes no cycle.
TEST_F(KbLabelEditors, DragRefusesSelfParentDescendantAndPseudoAndMovesAfterTheQuestion) {
  const QString a = MakeLabel("A"), b = MakeLabel("B", a), c = MakeLabel("C", b), d = MakeLabel("D");
  OpenTree();
  ASSERT_TRUE(Named("C")) << Paths().join(QLatin1Char(' ')).toStdString();
  TTreeNode* showAll = Node(T_kv_LabelLinkTable::ShowAllName);
  TTreeNode* noLabel = Node(T_kv_LabelLinkTable::NoLabelName);
  ASSERT_TRUE(showAll && noLabel);

  Click(Named("B"));
  ASSERT_EQ(View()->Selected(), Named("B"));
  {
    DragSim drag(View(), At(Named("B")));
    const struct {
      const char* What;
      TTreeNode* Target;
      bool Accepted;
    } cases[] = {{"itself", Named("B"), false},     {"its parent", Named("A"), false},
                 {"its child", Named("C"), false},  {"show all", showAll, false},
                 {"no label", noLabel, false},      {"another top label", Named("D"), true},
                 {"empty space", nullptr, false}};
    // Inside this loop c is the case and hides the id of label C declared above, which is used
    // again after the loop.
    for (const auto& c : cases) {
      // A null target means empty space: a point 3 pixels above the viewport's bottom edge, which
      // lies below the last row as long as the rows do not fill the widget.
      const QPoint pos = c.Target ? At(c.Target) : QPoint(5, View()->viewport()->height() - 3);
      // The rule is asked twice, through a simulated drag event and through CanDropOn directly, so
      // the event handling and the rule cannot drift apart unnoticed.
      EXPECT_EQ(drag.Move(pos), c.Accepted) << c.What;
      EXPECT_EQ(Tree->CanDropOn(pos), c.Accepted) << c.What;
    }
    // No: nothing written
    Yes = false;
    drag.Drop(At(Named("D")));
  }
  // One question for the whole drag: hovering over the targets asks nothing, only the drop does.
  ASSERT_EQ(BoxQuestions.size(), 1);
  EXPECT_EQ(BoxQuestions[0], QStringLiteral("Вы уверенны, что хотите переместить метку '%1' в метку '%2'").arg(T("B"), T("D")));
  EXPECT_EQ(ServerParents(b), QStringList{T("A")});

  // a pseudo node is never dragged anywhere
  Click(showAll);
  {
    DragSim drag(View(), At(showAll));
    // D accepted B above, so the refusal here comes from the node being dragged and not from the
    // target.
    EXPECT_FALSE(drag.Move(At(Named("D"))));
  }

  Yes = true;
  Click(Named("B"));
  {
    DragSim drag(View(), At(Named("B")));
    ASSERT_TRUE(drag.Move(At(Named("D"))));
    drag.Drop(At(Named("D")));
  }
  QApplication::processEvents();
  EXPECT_EQ(ServerParents(b), QStringList{T("D")});
  // C is still linked to B alone. A move changes the dragged label's own link, and the children
  // follow because their links name B and not a path: A/B/C becomes D/B/C with one link changed.
  EXPECT_EQ(ServerParents(c), QStringList{T("B")});
  View()->expandAll();
  EXPECT_TRUE(Paths().contains(QStringLiteral("D/B/C"))) << Paths().join(QLatin1Char(' ')).toStdString();
  EXPECT_FALSE(Paths().contains(QStringLiteral("A/B")));
  EXPECT_TRUE(BoxErrors.isEmpty()) << BoxErrors.join(QLatin1Char('|')).toStdString();
}

// The tree still shows D at the top level, so the client has no ground to refuse A on D. On the
// server the chain is already A, B, D, and A under D would close it into A, B, D, A. The links are
// therefore changed only after OpenTree.
TEST_F(KbLabelEditors, AMoveTheServerRefusesIsShownAndTheTreeReloadsLater) {
  const QString a = MakeLabel("A"), b = MakeLabel("B", a), d = MakeLabel("D");
  OpenTree();
  // meanwhile D went under B on the server: A under D closes a cycle there
  Q(QStringLiteral("DELETE FROM sh_knowledge_base.tbl_sys_label_to_label WHERE id_label_to = '%1' RETURNING 1").arg(d));
  Link(b, d);
  Click(Named("A"));
  {
    DragSim drag(View(), At(Named("A")));
    ASSERT_TRUE(drag.Move(At(Named("D"))));
    drag.Drop(At(Named("D")));
  }
  ASSERT_EQ(BoxErrors.size(), 1);
  // The text is matched in two pieces, the fixed heading at its start and one word of the reason
  // after it, which leaves the rest of the wording free.
  EXPECT_TRUE(BoxErrors[0].startsWith(QStringLiteral("Ошибка перемещения метки.\r\n"))) << BoxErrors[0].toStdString();
  EXPECT_TRUE(BoxErrors[0].contains(QStringLiteral("зацикленную"))) << BoxErrors[0].toStdString();
  EXPECT_EQ(ServerParents(a), QStringList{QStringLiteral("-")});
  // the reload waits for the event loop: a queued call, not one made inside the drop
  EXPECT_TRUE(View()->RefreshPosted());
  QApplication::processEvents();
  // Delivering the queued call clears the flag, and the reloaded tree shows the link that was
  // added behind its back.
  EXPECT_FALSE(View()->RefreshPosted());
  View()->expandAll();
  EXPECT_TRUE(Paths().contains(QStringLiteral("A/B/D"))) << Paths().join(QLatin1Char(' ')).toStdString();
}

// All nodes start collapsed. F has no children and is the label dragged, while A and D are
// acceptable targets that each have a child to reveal.
TEST_F(KbLabelEditors, HoveringACollapsedNodeExpandsItAndOnlyANewNodeRestartsTheTimer) {
  const QString a = MakeLabel("A"), b = MakeLabel("B", a), d = MakeLabel("D"), e = MakeLabel("E", d);
  MakeLabel("F");
  OpenTree();
  View()->collapseAll();
  QApplication::processEvents();
  Click(Named("F"));
  DragSim drag(View(), At(Named("F")));
  ASSERT_TRUE(drag.Move(At(Named("A"))));
  EXPECT_TRUE(Tree->ExpandDargTimer->isActive());
  EXPECT_EQ(Tree->ExpandNode(), Named("A"));
  Wait(400);
  // the same node again: the time already waited counts
  ASSERT_TRUE(drag.Move(At(Named("A")) + QPoint(2, 0)));
  // With 400 ms already spent, less than 600 may be left, which only a timer that kept running can
  // meet. The move to D then has to show more than 650 ms left, which a timer carried over from A
  // could not. The bounds fit an interval between about 650 and 1000 ms, so a change of the
  // interval means changing these numbers and the waits too.
  EXPECT_LT(Tree->ExpandDargTimer->remainingTime(), 600);
  // another node starts over
  ASSERT_TRUE(drag.Move(At(Named("D"))));
  EXPECT_EQ(Tree->ExpandNode(), Named("D"));
  EXPECT_GT(Tree->ExpandDargTimer->remainingTime(), 650);
  EXPECT_FALSE(Named("D")->Expanded());
  // Long enough for the timer to fire for D. A, left before its time was up, stays closed, and the
  // timer does not go on running after the expansion.
  Wait(1000);
  EXPECT_TRUE(Named("D")->Expanded());
  EXPECT_FALSE(Named("A")->Expanded());
  EXPECT_FALSE(Tree->ExpandDargTimer->isActive());
  // a refused node stops the timer
  View()->collapseAll();
  ASSERT_TRUE(drag.Move(At(Named("A"))));
  EXPECT_TRUE(Tree->ExpandDargTimer->isActive());
  // F is the dragged label itself, so it is refused as a target, and the pending expansion of A is
  // dropped with it.
  EXPECT_FALSE(drag.Move(At(Named("F"))));
  EXPECT_FALSE(Tree->ExpandDargTimer->isActive());
  (void)b;
  (void)e;
}

TEST_F(KbLabelEditors, RenamingInPlaceWritesOnlyARealChangeAndEveryNodeShowsIt) {
  const QString a = MakeLabel("A"), d = MakeLabel("D"), b = MakeLabel("B", a);
  Link(d, b);  // B stands under two parents
  OpenTree();
  // Selects the node, opens the editor with F2, replaces the text and leaves with Return or
  // Escape. False means F2 opened no editor, which tells a refused node from a rename that ran.
  // The editor pointer is not used after the closing key, since the widget may be gone by then,
  // and events run so that queued work is done before the caller checks.
  const auto rename = [&](TTreeNode* node, const QString& text, bool escape = false) {
    Click(node);
    QTest::keyClick(View(), Qt::Key_F2);
    QLineEdit* editor = Tree->LabelEditor();
    if (!editor) return false;
    editor->clear();
    TypeText(editor, text);
    QTest::keyClick(editor, escape ? Qt::Key_Escape : Qt::Key_Return);
    QApplication::processEvents();
    return true;
  };
  // pseudo nodes keep their names
  EXPECT_FALSE(rename(Node(T_kv_LabelLinkTable::ShowAllName), QStringLiteral("x")));
  EXPECT_FALSE(Tree->LabelEditor());

  struct Case {
    const char* What;
    QString Text;
    bool Escape;
  };
  // Three ways to finish without a change: only blanks, the very text already there, and a new
  // text given up with Escape. None may ask anything, so the question list is still empty when the
  // next rename expects exactly one.
  for (const Case& c : {Case{"blanks", QStringLiteral("   "), false}, Case{"the same text", T("B"), false},
                        Case{"cancelled", T("X"), true}}) {
    ASSERT_TRUE(rename(Named("B"), c.Text, c.Escape)) << c.What;
    EXPECT_TRUE(BoxQuestions.isEmpty()) << c.What;
    EXPECT_EQ(ServerName(b), T("B")) << c.What;
    EXPECT_TRUE(Named("B")) << c.What;
  }
  // refused at the question: the node takes its name back
  Yes = false;
  ASSERT_TRUE(rename(Named("B"), T("N")));
  // The count is cumulative, as nothing clears the list in this test; the next rename therefore
  // adds the second question, at index 1.
  EXPECT_EQ(BoxQuestions.size(), 1);
  EXPECT_EQ(ServerName(b), T("B"));
  EXPECT_FALSE(Named("N"));

  Yes = true;
  ASSERT_TRUE(rename(Named("B"), T("Новое")));
  ASSERT_EQ(BoxQuestions.size(), 2);
  EXPECT_EQ(BoxQuestions[1],
            QStringLiteral("Вы уверенны, что хотите переименовать метку '%1' в '%2'").arg(T("B"), T("Новое")));
  EXPECT_EQ(ServerName(b), T("Новое"));
  QApplication::processEvents();
  View()->expandAll();
  // The edit went through the first of B's two nodes only. Both paths must carry the new name, and
  // no path may still contain "/B".
  const QStringList paths = Paths();
  EXPECT_TRUE(paths.contains(QStringLiteral("A/Новое")) && paths.contains(QStringLiteral("D/Новое")))
      << paths.join(QLatin1Char(' ')).toStdString();
  EXPECT_FALSE(paths.join(QLatin1Char(' ')).contains(QStringLiteral("/B")));
  EXPECT_TRUE(BoxErrors.isEmpty()) << BoxErrors.join(QLatin1Char('|')).toStdString();
}

// A click on the selected node opens the editor only after a delay, which leaves time for a double
// click to call it off. The first half sends such a click followed by a double click, the second
// leaves the click alone.
TEST_F(KbLabelEditors, AClickOnTheSelectedNodeEditsItButADoubleClickDoesNot) {
  MakeLabel("A");
  OpenTree();
  Click(Named("A"));
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, At(Named("A")));
  QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, At(Named("A")));
  // The 150 ms beyond the double-click interval allow for a timer that fires late, so a missing
  // editor means the edit was cancelled and not merely pending.
  Wait(QApplication::doubleClickInterval() + 150);
  EXPECT_FALSE(Tree->LabelEditor());
  // A is still selected from the first half, so this single click counts as one on the selected
  // node. Nothing may open at once, or a double click could no longer prevent it.
  Click(Named("A"));
  EXPECT_FALSE(Tree->LabelEditor());
  Wait(QApplication::doubleClickInterval() + 150);
  ASSERT_TRUE(Tree->LabelEditor());
  EXPECT_EQ(Tree->LabelEditor()->text(), T("A"));
  QTest::keyClick(Tree->LabelEditor(), Qt::Key_Escape);
  EXPECT_FALSE(Tree->LabelEditor());
  EXPECT_TRUE(BoxQuestions.isEmpty());
}

TEST_F(KbLabelEditors, AddingFromTheTreeLinksUnderTheSelectedLabel) {
  const QString a = MakeLabel("A"), d = MakeLabel("D");
  OpenTree();
  Click(Named("A"));
  QString preset;
  bool confirm = false;
  // Acts from inside the dialog's event loop and ignores any modal that does not hold the link
  // editor. It notes the preselected parent, picks D as the child and presses the button that
  // confirm asks for, so one handler serves both passes. The lambda captures by reference, so
  // preset and confirm are declared before the watcher and outlive it.
  ModalWatcher watcher([&](QWidget* modal) {
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(modal);
    auto* edit = dialog ? qobject_cast<TFr_kv_KnowledgeLabelLinkEdit*>(dialog->Editor()) : nullptr;
    if (!edit) return;
    preset = edit->ParentLabels->GetSelectedId();
    edit->Labels->LocateId(d);
    QTest::mouseClick(confirm ? dialog->GetYesButton() : dialog->GetNoButton(), Qt::LeftButton);
  });
  // cancelled: nothing written, the tree as it was
  const int nodes = View()->Items()->Count();
  // The click is queued so that it fires within qWait's event loop, which also serves whatever the
  // closing dialog leaves queued.
  QTimer::singleShot(0, [this] { QTest::mouseClick(Tree->BtnAdd, Qt::LeftButton); });
  QTest::qWait(400);
  EXPECT_EQ(preset, a);
  EXPECT_EQ(ServerParents(d), QStringList{QStringLiteral("-")});
  EXPECT_EQ(View()->Items()->Count(), nodes);

  confirm = true;
  // Cleared so that the value left from the first pass cannot satisfy the check after the second.
  preset.clear();
  Click(Named("A"));
  QTimer::singleShot(0, [this] { QTest::mouseClick(Tree->BtnAdd, Qt::LeftButton); });
  QTest::qWait(400);
  EXPECT_EQ(preset, a);
  // The top-level link was replaced and not joined by another one; otherwise the list would hold
  // two entries, the dash and A.
  EXPECT_EQ(ServerParents(d), QStringList{T("A")});
  QApplication::processEvents();
  View()->expandAll();
  EXPECT_TRUE(Paths().contains(QStringLiteral("A/D"))) << Paths().join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(watcher.Errors.isEmpty()) << watcher.Errors.join(QLatin1Char('|')).toStdString();
}

TEST_F(KbLabelEditors, LinkEditorRefusesSelfAndCycleLinks) {
  const QString a = MakeLabel("A"), b = MakeLabel("B", a), c = MakeLabel("C", b), d = MakeLabel("D");
  T_kv_LabelLinkTable* tree = KnowledgeBase()->LabelLinks();
  tree->Open(false);
  // The link table is searched with the label's id and gives the link from B to C, as the two
  // preselected ids below confirm.
  auto* link = dynamic_cast<T_kv_LabelLink*>(tree->FindByID(c));
  ASSERT_TRUE(link);
  TFr_kv_KnowledgeLabelLinkEdit edit;
  edit.show();
  edit.SetItem(link);
  edit.LoadFromItem();
  EXPECT_EQ(edit.ParentLabels->GetSelectedId(), b);
  EXPECT_EQ(edit.Labels->GetSelectedId(), c);
  // the two lists share the width half and half
  edit.resize(700, 400);
  QApplication::processEvents();
  EXPECT_NEAR(edit.ParentLabels->width(), edit.Labels->width(), 8);
  // Saving a picture does not create missing directories, so the path is made first.
  QDir().mkpath(QStringLiteral("/work/briefs/shots-lab85"));
  edit.grab().save(QStringLiteral("/work/briefs/shots-lab85/link-editor.png"));
  // The links are A to B to C, with D alone. A under C would close A, B, C, A, and A under B would
  // close A, B, A, while C under D closes nothing. An empty Error marks the pair that must pass.
  const struct {
    const char* What;
    QString Parent, Child;
    QString Error;
  } cases[] = {{"a new parent", d, c, QString()},
               {"itself", c, c, TFr_kv_KnowledgeLabelLinkEdit::SelfLink},
               {"under its own descendant", c, a, TFr_kv_KnowledgeLabelLinkEdit::CycleLink},
               {"under its child", b, a, TFr_kv_KnowledgeLabelLinkEdit::CycleLink},
               {"no parent", QString(), c, QStringLiteral("Не выбрана родительская метка")}};
  for (const auto& k : cases) {
    // The choice is made through the data links, without clicking rows; a null current item is how
    // "no parent" is expressed.
    edit.ParentLabels->GetDataLink()->SetCurrent(k.Parent.isEmpty() ? nullptr : KnowledgeBase()->Labels()->FindByID(k.Parent));
    edit.Labels->GetDataLink()->SetCurrent(KnowledgeBase()->Labels()->FindByID(k.Child));
    // A fresh list for each case, or an error left from an earlier one could satisfy the next.
    TkvErrorList errors;
    const bool ok = edit.CheckErrors(&errors);
    EXPECT_EQ(ok, k.Error.isEmpty()) << k.What;
    QStringList texts;
    for (int i = 0; i < errors.Count(); ++i) texts << errors.GetItem(i)->Text();
    // The expected text only has to be among the errors, so a case may report others as well.
    if (!k.Error.isEmpty()) {
      EXPECT_TRUE(texts.contains(k.Error)) << k.What << ": " << texts.join('|').toStdString();
    }
  }
  edit.SetItem(nullptr);
}

TEST_F(KbLabelEditors, AnEntrysLabelsAreAddedEditedAndDeletedThroughThePicker) {
  const QString a = MakeLabel("A"), b = MakeLabel("B"), d = MakeLabel("D");
  const QString var = MakeVariable(T("v"));
  Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_label_to_ev VALUES ('%1', '%2') RETURNING 1").arg(a, var));
  // Queries the server anew on each call and returns the names sorted, as one comma-separated
  // text.
  const auto serverLabels = [&] {
    return Q(QStringLiteral("SELECT string_agg(l.name, ',' ORDER BY l.name) FROM sh_knowledge_base.tbl_sys_label_to_ev t "
                            "JOIN sh_knowledge_base.tbl_sys_labels l ON l.id = t.id_label WHERE t.id_object = '%1'")
                 .arg(var));
  };
  T_kv_VariableTable* vars = KnowledgeBase()->Variables();
  vars->Open(false);
  auto* item = dynamic_cast<T_kv_LabelOwnedItem*>(vars->FindByID(var));
  ASSERT_TRUE(item);
  item->Labels()->Open(false);
  TFr_kv_KnowledgeBaseOwnerLabelsTableView view;
  view.resize(400, 300);
  view.SetTable(item->Labels());
  view.show();
  QApplication::processEvents();
  EXPECT_TRUE(view.BtnCopy->isHidden() && view.BtnPaste->isHidden());

  // picks `choose` in the dialog and lists what it offered
  QStringList offered;
  QString choose;
  // The offered rows are read before a button is pressed, since the press closes the dialog and
  // its grid. Blank texts are dropped and the tag is cut out. An empty choose means cancel;
  // otherwise it is the id of the label to pick.
  ModalWatcher watcher([&](QWidget* modal) {
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(modal);
    if (!dialog) return;
    offered.clear();
    auto* grid = qobject_cast<QAbstractItemView*>(dialog->ViewControl());
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      offered << grid->model()->index(r, 0).data().toString().remove(Tag);
    offered.removeAll(QString());
    if (choose.isEmpty()) {
      QTest::mouseClick(dialog->GetNoButton(), Qt::LeftButton);
      return;
    }
    dialog->Link()->Locate(choose);
    QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
  });
  const auto pressAndWait = [&](QAbstractButton* button) {
    offered.clear();
    QTimer::singleShot(0, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    QTest::qWait(300);
  };

  choose = b;
  pressAndWait(view.BtnAdd);
  // A is already attached to the entry, so the picker leaves it out; B and D remain.
  EXPECT_FALSE(offered.contains(QStringLiteral("A"))) << offered.join(',').toStdString();
  EXPECT_TRUE(offered.contains(QStringLiteral("B")) && offered.contains(QStringLiteral("D")));
  EXPECT_EQ(serverLabels(), T("A") + QLatin1Char(',') + T("B"));

  // a cancelled add leaves no row behind
  choose.clear();
  // The client's row count is compared as well, because a row added for the dialog and never sent
  // would not show on the server.
  const int rows = item->Labels()->GetCount();
  pressAndWait(view.BtnAdd);
  EXPECT_EQ(item->Labels()->GetCount(), rows);
  EXPECT_EQ(serverLabels(), T("A") + QLatin1Char(',') + T("B"));

  // editing offers the row's own label, not the entry's other one
  view.LocateId(b);
  choose = d;
  pressAndWait(view.BtnEdit);
  EXPECT_TRUE(offered.contains(QStringLiteral("B")) && offered.contains(QStringLiteral("D")));
  EXPECT_FALSE(offered.contains(QStringLiteral("A"))) << offered.join(',').toStdString();
  // The edit changes the label of the existing row and adds none: A,B becomes A,D.
  EXPECT_EQ(serverLabels(), T("A") + QLatin1Char(',') + T("D"));

  // The row that was found under B's id now goes by D's.
  view.LocateId(d);
  pressAndWait(view.BtnDelete);
  // Only the deletion asks; the two adds and the edit left no question behind.
  ASSERT_EQ(BoxQuestions.size(), 1);
  EXPECT_EQ(BoxQuestions[0], QStringLiteral("Вы уверенны, что хотите удалить метку %1 из списка владеющих меток %2")
                                 .arg(T("D"), T("v")));
  EXPECT_EQ(serverLabels(), T("A"));
  EXPECT_TRUE(BoxErrors.isEmpty()) << BoxErrors.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(watcher.Errors.isEmpty()) << watcher.Errors.join(QLatin1Char('|')).toStdString();
}

TEST_F(KbLabelEditors, TheMenuPageListsTheLabelsAndTheTreeShowsThem) {
  const QString a = MakeLabel("Пожарная безопасность"), b = MakeLabel("Эвакуация", a);
  MakeLabel("Расчёт риска", a);
  MakeLabel("Нормативы");
  QWidget tab;
  tab.resize(560, 360);
  // The page is placed inside tab, and the cast below confirms which class this key yields.
  QWidget* page = TkvFrameFactory::Instance().Make(KvFrameKey::KnowledgeBaseLabels, &tab, QStringLiteral("Метки"));
  auto* list = qobject_cast<TFr_kv_KnowledgeBaseLabelTableView*>(page);
  ASSERT_TRUE(list);
  // The test never opens the label table itself: making the page does it.
  EXPECT_TRUE(KnowledgeBase()->Labels()->GetActive());
  tab.show();
  QApplication::processEvents();
  tab.resize(kvtest::ToolBarFittingWidth(list, 400), 360);
  // At least four and not exactly four, since the table may hold rows besides the labels made
  // here.
  EXPECT_GE(list->GetGrid()->model()->rowCount(), 4);
  OpenTree();
  Tree->resize(kvtest::ToolBarFittingWidth(Tree.get(), 300), 360);
  Click(Named("Эвакуация"));
  const QString dir = QStringLiteral("/work/briefs/shots-lab85");
  QDir().mkpath(dir);
  tab.grab().save(dir + QStringLiteral("/label-list.png"));
  Tree->grab().save(dir + QStringLiteral("/label-tree.png"));
  (void)b;
}

}  // namespace kblabels_test
