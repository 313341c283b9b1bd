// The knowledge-base workspace against the stand-in, opened through the main window's
// menu on the test's own rows: what it loads at once and on each choice, the labels of
// the current entries loaded in the background, and its loader at close and while the
// lists are refreshed.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

#include "core/kv_mainthread.h"
#include "expert/gui/kv_fr_kbfunctionedit.h"
#include "expert/gui/kv_fr_kblabels.h"
#include "expert/gui/kv_fr_kbquestionedit.h"
#include "expert/gui/kv_fr_kbsolutionedit.h"
#include "expert/gui/kv_fr_kbtestexperts.h"
#include "expert/gui/kv_fr_kbvariableedit.h"
#include "expert/gui/kv_fr_kbview.h"
#include "expert/kb_fake_table.h"
#include "expert/kv_downloadtablesthread.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kblabels.h"
#include "expert/kv_kbtestruns.h"
#include "expert/kv_knowledgebase.h"
#include "kbgui_fixture.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_dbtreeview.h"
#include "ui/kv_dbtreeviewlink.h"

namespace kbview_test {

using kbfake::TFakeTable;
using kbfake::TGate;
using kbguitest::ClickRow;

// Opens the knowledge-base workspace from the main window's menu and watches which tables become
// active, which lists are bound and what its background loader does. OpenWorkspace builds the
// window and Trigger picks the menu row; rows made by the Make helpers and Own are inserted before
// that, so the first load finds them. Choosing a tree node binds the entry lists, while choosing
// an entry hands its label list to the loader. The later tests hold the loader at a gate, or race
// it with refreshes and closing, to check the order of queueing, waiting and release.
constexpr int KnowledgeBaseRow = 31;

class KbWorkspace : public kbguitest::KbGuiTest {
protected:
  void TearDown() override {
    // Destroys the main window, and with it the workspace and its loader, before the fixture is
    // taken down.
    Form.reset();
    kbguitest::KbGuiTest::TearDown();
  }
  // The main window with the knowledge-base row as the server gives it to the demo user;
  // the workspace opened through it.
  TFr_kv_KnowledgeBaseView* OpenWorkspace() {
    Form = kbguitest::MakeExpertMainForm(
        {{KnowledgeBaseRow, QStringLiteral("База знаний"), QStringLiteral("FF_EXPERT_SYSTEM_KNOWLEDGE_BASE")}});
    Form->resize(1400, 860);
    Form->show();
    return Trigger();
  }
  // Picks the menu row and keeps the workspace it gives. Called again on the same window it must
  // return the same object.
  TFr_kv_KnowledgeBaseView* Trigger() {
    View = kbguitest::OpenMenuRow<TFr_kv_KnowledgeBaseView>(Form.get(), KnowledgeBaseRow);
    return View;
  }
  // Makes a label and a link row with NULL on its other side, which places it in the tree without
  // a parent label. The tree shows link rows, so the label row alone would not be enough.
  QString MakeLabel(const QString& name) {
    const QString id =
        Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_labels (name) VALUES ('%1')").arg(T(name)));
    Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_label_to_label VALUES (NULL, '%1') RETURNING 1").arg(id));
    return id;
  }
  // The kind completes the name of the link table: "ev" gives tbl_sys_label_to_ev for variables
  // and "func" gives tbl_sys_label_to_func for functions.
  void Own(const char* kind, const QString& label, const QString& entry) {
    Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_label_to_%1 VALUES ('%2', '%3') RETURNING 1")
          .arg(QLatin1String(kind), label, entry));
  }
  QString MakeFunction(const QString& name) {
    return Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_functions_c (name, alg_in, alg_exec) "
                                 "VALUES ('%1', 'PERFORM 1;', 'PERFORM 1;')")
                      .arg(T(name)));
  }

  T_kv_DBTreeView* Tree() const { return View->Labels->GetTreeView(); }
  void ClickNode(const QString& text) {
    T_kv_DBTreeView* tree = Tree();
    // A node under a collapsed parent has no rectangle to click, so the tree is expanded first.
    tree->expandAll();
    QApplication::processEvents();
    // Clicks the first node with this text. When none is found the helper fails, but the calling
    // test runs on.
    for (int i = 0; i < tree->Items()->Count(); ++i)
      if (tree->Items()->Item(i)->Text() == text) {
        const QRect rect = tree->visualRect(tree->Items()->IndexOf(tree->Items()->Item(i)));
        ASSERT_TRUE(rect.isValid()) << text.toStdString();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        QApplication::processEvents();
        return;
      }
    FAIL() << "no node " << text.toStdString();
  }
  // Clicks the tab itself, so the page change takes the same path as for a user.
  void ClickTab(QWidget* page) {
    QTabBar* bar = View->Tabs->tabBar();
    const QRect rect = bar->tabRect(View->Tabs->indexOf(page));
    QTest::mouseClick(bar, Qt::LeftButton, {}, rect.center());
    QApplication::processEvents();
  }
  // The names in the list, in the order shown, with the tag taken off.
  static QStringList Names(TFr_kv_DataBaseTableView* view) {
    QStringList names;
    TkvDataLink* link = view->GetDataLink();
    // A list bound to no table counts as empty.
    if (!link->Table()) return names;
    for (int i = 0; i < link->Table()->GetCount(); ++i) {
      TkvDBItem* item = link->Table()->GetItem(i);
      // Leaves out items that the table holds but the list does not show.
      if (!view->GetDataLink()->FindRow(item)) continue;
      names << item->GetName();
    }
    return names;
  }
  // Keeps the names that start with this test's tag and cuts it off, so rows from elsewhere in the
  // database do not disturb the comparison.
  QStringList Tagged(const QStringList& names) const {
    QStringList mine;
    for (const QString& name : names)
      if (name.startsWith(Tag)) mine << name.mid(Tag.size());
    return mine;
  }
  // The waiting has to serve the main thread: a load hands its rows over to it and could not end
  // if this thread merely slept.
  static bool Until(const std::function<bool()>& done) { return WaitServing(done, 10000); }

  std::unique_ptr<Tf_kv_MainForm> Form;
  // Owned by the main window, so it dangles once Form is reset.
  TFr_kv_KnowledgeBaseView* View = nullptr;
};

TEST_F(KbWorkspace, OpensFromItsMenuItemWithTheLabelTreeAndEveryVariableShown) {
  // Made before the workspace opens, so the first load of the tree must bring it.
  MakeLabel("A");
  ASSERT_TRUE(OpenWorkspace());
  EXPECT_EQ(Form->MainTabs->tabText(Form->MainTabs->currentIndex()), QStringLiteral("Экспертная система"));
  QStringList captions;
  for (int i = 0; i < View->Tabs->count(); ++i) captions << View->Tabs->tabText(i);
  EXPECT_EQ(captions, (QStringList{"Переменные", "Экспертные решения", "Вопросы", "Функции", "Тестирование"}));
  EXPECT_EQ(View->Tabs->currentWidget(), View->TabVariables);
  TKnowledgeBase* kb = KnowledgeBase();
  EXPECT_TRUE(kb->LabelLinks()->GetActive());
  EXPECT_EQ(View->Labels->GetTable(), kb->LabelLinks());
  // "Показать всё" is chosen: the variables page lists them without a click, the other
  // pages load when shown
  auto* chosen = dynamic_cast<T_kv_LabelLink*>(View->Labels->GetDataLink()->GetCurrent());
  ASSERT_NE(chosen, nullptr);
  EXPECT_TRUE(chosen->ShowAll);
  EXPECT_EQ(View->Variables->GetTable(), kb->Variables());
  EXPECT_TRUE(kb->Variables()->GetActive());
  // The list names the base type because the tables are of different classes. None of them may be
  // loaded at this point, as their pages have not been shown.
  for (TkvTable* table : std::initializer_list<TkvTable*>{kb->LabelVariables(), kb->Functions(), kb->LabelFunctions(),
                                                          kb->Questions(), kb->LabelQuestions(), kb->ExpertSolutions(),
                                                          kb->LabelExpertSolutions(), kb->TestExperts()})
    EXPECT_FALSE(table->GetActive()) << table->metaObject()->className();
  // the label is a node of the tree
  Tree()->expandAll();
  bool found = false;
  for (int i = 0; i < Tree()->Items()->Count(); ++i) found |= Tree()->Items()->Item(i)->Text() == T("A");
  EXPECT_TRUE(found);

  // the item again shows the same workspace
  TFr_kv_KnowledgeBaseView* first = View;
  // With no tab current, the menu row has to bring the workspace back rather than leave it as it
  // was.
  Form->MainTabs->setCurrentIndex(-1);
  EXPECT_EQ(Trigger(), first);
}

TEST_F(KbWorkspace, ChoosingANodeBindsTheListsAndLoadsOnlyTheVisibleOne) {
  const QString a = MakeLabel("A");
  // One variable gets the label and one stays without; the functions fa and fnone are split the
  // same way, so each node has its own expected names.
  const QString labelled = MakeVariable(T("labelled")), free = MakeVariable(T("free"));
  Own("ev", a, labelled);
  const QString fa = MakeFunction("fa");
  Own("func", a, fa);
  MakeFunction("fnone");
  ASSERT_TRUE(OpenWorkspace());
  TKnowledgeBase* kb = KnowledgeBase();

  // A node binds the four lists at once, but just the list on the visible page is loaded:
  // Variables is active here and the other three are not.
  ClickNode(T_kv_LabelLinkTable::ShowAllName);
  EXPECT_EQ(View->Variables->GetTable(), kb->Variables());
  EXPECT_EQ(View->Functions->GetTable(), kb->Functions());
  EXPECT_EQ(View->Questions->GetTable(), kb->Questions());
  EXPECT_EQ(View->ExpertSolutions->GetTable(), kb->ExpertSolutions());
  EXPECT_TRUE(kb->Variables()->GetActive());
  EXPECT_FALSE(kb->Functions()->GetActive());
  EXPECT_FALSE(kb->Questions()->GetActive());
  EXPECT_FALSE(kb->ExpertSolutions()->GetActive());
  EXPECT_EQ(Tagged(Names(View->Variables)), (QStringList{"free", "labelled"}));

  ClickNode(T("A"));
  // The tables of the hidden pages also get the label now, so that showing a page later loads the
  // right rows.
  for (T_kv_LabelOwnedTable* table : std::initializer_list<T_kv_LabelOwnedTable*>{
           kb->LabelVariables(), kb->LabelFunctions(), kb->LabelQuestions(), kb->LabelExpertSolutions()})
    EXPECT_EQ(table->CurrentLabel(), a) << table->metaObject()->className();
  EXPECT_EQ(View->Variables->GetTable(), kb->LabelVariables());
  EXPECT_EQ(View->Functions->GetTable(), kb->LabelFunctions());
  EXPECT_EQ(View->Questions->GetTable(), kb->LabelQuestions());
  EXPECT_EQ(View->ExpertSolutions->GetTable(), kb->LabelExpertSolutions());
  EXPECT_TRUE(kb->LabelVariables()->GetActive());
  EXPECT_FALSE(kb->LabelFunctions()->GetActive());
  EXPECT_EQ(Tagged(Names(View->Variables)), QStringList{"labelled"});

  // the test page loads none of the lists, the runs instead
  ClickTab(View->TabTest);
  EXPECT_FALSE(kb->LabelFunctions()->GetActive());
  EXPECT_FALSE(kb->LabelQuestions()->GetActive());
  EXPECT_FALSE(kb->LabelExpertSolutions()->GetActive());
  EXPECT_TRUE(kb->TestExperts()->GetActive());

  // Showing the page is what loads its list, with the label chosen earlier. The questions stay
  // unloaded.
  ClickTab(View->TabFunctions);
  EXPECT_TRUE(kb->LabelFunctions()->GetActive());
  EXPECT_EQ(Tagged(Names(View->Functions)), QStringList{"fa"});
  EXPECT_FALSE(kb->LabelQuestions()->GetActive());

  // "Без метки": the entries without a label
  ClickNode(T_kv_LabelLinkTable::NoLabelName);
  // An empty label id stands for entries without a label, and the hidden variables list is
  // switched over as well.
  EXPECT_TRUE(kb->LabelFunctions()->CurrentLabel().isEmpty());
  EXPECT_TRUE(kb->LabelVariables()->CurrentLabel().isEmpty());
  EXPECT_EQ(Tagged(Names(View->Functions)), QStringList{"fnone"});
  ClickTab(View->TabVariables);
  EXPECT_EQ(Tagged(Names(View->Variables)), QStringList{"free"});

  // the label again comes from the cache: both lists as they were
  ClickNode(T("A"));
  EXPECT_EQ(Tagged(Names(View->Variables)), QStringList{"labelled"});
  EXPECT_EQ(Tagged(Names(View->Functions)), QStringList{"fa"});

  // the chosen label gone from the server: after the tree's reload no node is current,
  // the variables list is closed, the others keep theirs
  Q(QStringLiteral("DELETE FROM sh_knowledge_base.tbl_sys_labels WHERE id = '%1' RETURNING 1").arg(a));
  // Reloads the tree after its chosen label was deleted behind its back.
  QTest::mouseClick(View->Labels->BtnRefresh, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(View->Labels->GetDataLink()->GetCurrent(), nullptr);
  EXPECT_FALSE(kb->LabelVariables()->GetActive());
  EXPECT_TRUE(kb->LabelFunctions()->GetActive());
  // These rows are still the ones loaded before, although their label no longer exists on the
  // server.
  EXPECT_EQ(Tagged(Names(View->Functions)), QStringList{"fa"});
}

// A variable added under a chosen label carries it, is the chosen row afterwards and shows
// the label beside the list.
TEST_F(KbWorkspace, AVariableAddedUnderALabelIsChosenAndCarriesIt) {
  const QString a = MakeLabel("A");
  Own("ev", a, MakeVariable(T("first")));
  ASSERT_TRUE(OpenWorkspace());
  ClickNode(T("A"));
  ASSERT_EQ(Tagged(Names(View->Variables)), QStringList{"first"});
  // Plays the user in the modal dialog, which is open while the click on BtnAdd below is still
  // being handled. Dialogs of other kinds are passed over.
  kbguitest::ModalWatcher watcher([this](QWidget* modal) {
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(modal);
    if (!dialog) return;
    auto* editor = qobject_cast<TFr_kv_KnowledgeBaseVariableEdit*>(dialog->Editor());
    ASSERT_NE(editor, nullptr);
    editor->VarName->SetText(T("added"));
    editor->DataType->SetText(QStringLiteral("INTEGER"));
    // Yes saves the variable and lets the click on BtnAdd return.
    QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
  });
  QTest::mouseClick(View->Variables->BtnAdd, Qt::LeftButton);
  EXPECT_TRUE(watcher.Errors.isEmpty()) << watcher.Errors.join('\n').toStdString();
  // The new row is listed in name order, "added" before "first", although it was made later.
  EXPECT_EQ(Tagged(Names(View->Variables)), (QStringList{"added", "first"}));
  TkvDBItem* chosen = View->Variables->GetSelectedItem();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->GetName(), T("added"));
  // Exactly one link row joins the new variable with the label: the link is stored, and stored
  // once.
  EXPECT_EQ(Q(QStringLiteral("SELECT count(*) FROM sh_knowledge_base.tbl_sys_label_to_ev WHERE id_label = '%1' AND "
                             "id_object = '%2'")
                  .arg(a, chosen->GetID())),
            QStringLiteral("1"));
  auto* labelled = static_cast<T_kv_LabelOwnedItem*>(chosen);
  EXPECT_EQ(View->VariableLabels->GetTable(), labelled->Labels());
  // Waits for the list to be active and for the loader to be idle, since the list is filled by the
  // loader and not by the click.
  ASSERT_TRUE(Until([&] { return labelled->Labels()->GetActive() && !View->Loader()->Current(); }));
  // Lets the label frame take in the loaded rows before they are read.
  QApplication::processEvents();
  EXPECT_EQ(Tagged(Names(View->VariableLabels)), QStringList{"A"});
}

TEST_F(KbWorkspace, TheCurrentEntrysLabelsLoadInTheBackground) {
  const QString a = MakeLabel("A"), b = MakeLabel("B");
  // One variable has two labels and the other none, so a frame left on the wrong entry would show.
  const QString both = MakeVariable(T("both")), none = MakeVariable(T("none"));
  Own("ev", a, both);
  Own("ev", b, both);
  const QString f = MakeFunction("f");
  Own("func", b, f);
  ASSERT_TRUE(OpenWorkspace());
  ClickNode(T_kv_LabelLinkTable::ShowAllName);

  // Under "Показать всё" the list shows the Variables table, so the item is taken from there.
  auto* variable = static_cast<T_kv_LabelOwnedItem*>(KnowledgeBase()->Variables()->FindByID(both));
  ASSERT_TRUE(variable);
  ClickRow(View->Variables, variable);
  // The frame is bound to the entry's label list at once, before the rows have arrived.
  EXPECT_EQ(View->VariableLabels->GetTable(), variable->Labels());
  ASSERT_TRUE(Until([&] { return variable->Labels()->GetActive() && !View->Loader()->Current(); }));
  QApplication::processEvents();
  EXPECT_EQ(Tagged(Names(View->VariableLabels)), (QStringList{"A", "B"}));

  // chosen again once loaded: nothing is queued
  ClickRow(View->Variables, KnowledgeBase()->Variables()->FindByID(none));
  ClickRow(View->Variables, variable);
  // The queue holds waiting requests and not the running one, so a load begun for the row clicked
  // in between does not count here.
  EXPECT_TRUE(View->Loader()->Queue().empty());
  EXPECT_EQ(Tagged(Names(View->VariableLabels)), (QStringList{"A", "B"}));

  ClickTab(View->TabFunctions);
  auto* function = static_cast<T_kv_LabelOwnedItem*>(KnowledgeBase()->Functions()->FindByID(f));
  ASSERT_TRUE(function);
  ClickRow(View->Functions, function);
  // The function list has a label frame of its own, which follows the chosen function.
  EXPECT_EQ(View->FunctionLabels->GetTable(), function->Labels());
  ASSERT_TRUE(Until([&] { return function->Labels()->GetActive() && !View->Loader()->Current(); }));
  QApplication::processEvents();
  EXPECT_EQ(Tagged(Names(View->FunctionLabels)), QStringList{"B"});
  // the other list's label frame keeps its entry
  EXPECT_EQ(View->VariableLabels->GetTable(), variable->Labels());
}

TEST_F(KbWorkspace, MovingThroughTenVariablesLeavesOneWaitingRequest) {
  QStringList ids;
  for (int i = 0; i < 10; ++i) ids << MakeVariable(T(QStringLiteral("v%1").arg(i)));
  ASSERT_TRUE(OpenWorkspace());
  ClickNode(T_kv_LabelLinkTable::ShowAllName);
  TkvTable* variables = KnowledgeBase()->Variables();
  // Finds the entry by id and gives its label list, whether that is loaded or not.
  const auto labelsOf = [variables](const QString& id) {
    return static_cast<T_kv_LabelOwnedItem*>(variables->FindByID(id))->Labels();
  };
  // the first row became current when the list was bound: its labels may be loading
  ASSERT_TRUE(Until([&] { return !View->Loader()->Current() && View->Loader()->Queue().empty(); }));
  // Notes which label lists are loaded already; the check at the end must not blame the ten clicks
  // for them.
  QStringList loadedBefore;
  for (const QString& id : ids)
    if (labelsOf(id)->GetActive()) loadedBefore << id;

  // the loader is kept busy meanwhile
  TGate gate;
  // An empty table whose load waits at the gate, so the loader can start nothing else until the
  // gate opens.
  TFakeTable busy(0, nullptr);
  busy.OnLoad = [&gate] { gate.Wait(); };
  // The group differs from VariableGroup, so the clicks below do not compete with this request.
  ASSERT_TRUE(View->Loader()->Enqueue(&busy, true, QStringLiteral("TEST")));
  // Once it is the current load it no longer stands in the queue, and whatever is counted there
  // comes from the clicks.
  ASSERT_TRUE(Until([&] { return View->Loader()->Current() == &busy; }));

  // Ten clicks make requests of one group, and a newer one takes the place of the one still
  // waiting.
  for (const QString& id : ids) ClickRow(View->Variables, variables->FindByID(id));
  auto* last = static_cast<T_kv_LabelOwnedItem*>(variables->FindByID(ids.last()));
  const std::deque<TLoaderItem> queue = View->Loader()->Queue();
  // Of v0 to v9 just the request for v9 is left, and the label frame is bound to that same list.
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].Group, TFr_kv_KnowledgeBaseView::VariableGroup);
  EXPECT_EQ(queue[0].Table, last->Labels());
  EXPECT_EQ(View->VariableLabels->GetTable(), last->Labels());

  gate.Open();
  ASSERT_TRUE(Until([&] { return last->Labels()->GetActive() && !View->Loader()->Current(); }));
  // The first nine must be as they were before the clicks: a list that was not loaded then was
  // dropped from the queue without being loaded.
  for (const QString& id : ids.mid(0, 9))
    EXPECT_EQ(labelsOf(id)->GetActive(), loadedBefore.contains(id));
}

TEST_F(KbWorkspace, ClosingWhileALabelListLoadsWaitsForTheLoad) {
  ASSERT_TRUE(OpenWorkspace());
  TGate gate;
  // The table and the gate are locals of the test, so they outlive the main window that is closed
  // below.
  TFakeTable loading(0, nullptr);
  // Atomic, because the loader's thread sets it and the test's thread reads it.
  std::atomic<bool> ended{false};
  loading.OnLoad = [&] {
    gate.Wait();
    // the load hands its rows over to the main thread before it ends
    RunInMainThread([&loading] { loading.setObjectName(QStringLiteral("loaded")); });
    ended = true;
  };
  // The group is the one the variables page uses, so the load stands in for a real label list.
  ASSERT_TRUE(View->Loader()->Enqueue(&loading, false, TFr_kv_KnowledgeBaseView::VariableGroup));
  // Closing must meet a running load, not one that is still waiting in the queue.
  ASSERT_TRUE(Until([&] { return View->Loader()->Current() == &loading; }));
  // Opens the gate from another thread, because the main thread will be busy closing the window.
  // The 200 ms give the closing time to begin.
  std::thread opener([&gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gate.Open();
  });
  QElapsedTimer clock;
  clock.start();
  // While it waits, the closing has to serve calls to the main thread: the load ends only after
  // its RunInMainThread call has been carried out.
  Form.reset();  // the main window closes with the workspace in it
  const qint64 took = clock.elapsed();
  // The thread uses the gate, so it is joined before the gate goes out of scope.
  opener.join();
  // Read straight after the close with no further waiting, so it is true only if the close waited
  // for the load.
  EXPECT_TRUE(ended);
  EXPECT_EQ(loading.objectName(), QStringLiteral("loaded"));
  // The clock starts after the opener thread, so less than 200 ms may be measured; 150 leaves room
  // for that and still rules out a close that did not wait.
  EXPECT_GE(took, 150);
}

// Refreshing the list frees its entries, whose label lists the loader may be loading:
// each is released first (under ASan a freed list touched by the loader fails).
TEST_F(KbWorkspace, RefreshingTheVariablesWhileTheirLabelListsLoad) {
  const QString a = MakeLabel("A");
  QStringList ids;
  // Four labelled variables, so that the rounds can move between rows whose lists have something
  // to load.
  for (int i = 0; i < 4; ++i) {
    ids << MakeVariable(T(QStringLiteral("v%1").arg(i)));
    Own("ev", a, ids.last());
  }
  ASSERT_TRUE(OpenWorkspace());
  ClickNode(T_kv_LabelLinkTable::ShowAllName);
  TkvTable* variables = KnowledgeBase()->Variables();
  for (int round = 0; round < 50; ++round) {
    // Two different rows are clicked in each round, so at the refresh one label list may be
    // loading while another waits.
    ClickRow(View->Variables, variables->FindByID(ids[round % 4]));
    ClickRow(View->Variables, variables->FindByID(ids[(round + 1) % 4]));
    // Odd rounds pause for 0 to 1800 microseconds, for example 900 in round 3 and none in round 7,
    // so the refresh meets the loader at different stages. Even rounds refresh at once.
    if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(300 * (round % 7)));
    // The refresh replaces the items, which is why rows are found by id again in each round.
    QTest::mouseClick(View->Variables->BtnRefresh, Qt::LeftButton);
    ASSERT_TRUE(variables->GetActive());
  }
  // Fetched after the last refresh, since pointers from earlier rounds are no longer valid.
  auto* last = static_cast<T_kv_LabelOwnedItem*>(variables->FindByID(ids[1]));
  ClickRow(View->Variables, last);
  // After the fifty rounds the loader must still be working: a fresh request is loaded to its end
  // and shown.
  ASSERT_TRUE(Until([&] { return last->Labels()->GetActive() && !View->Loader()->Current(); }));
  QApplication::processEvents();
  EXPECT_EQ(Tagged(Names(View->VariableLabels)), QStringList{"A"});
}

}  // namespace kbview_test
