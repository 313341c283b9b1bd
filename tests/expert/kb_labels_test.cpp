// Labels: the tree loader over fixed rows (pseudo nodes, repeated subtrees, cyclic rows,
// ids sharing a CRC), the cycle refusal of the client and of the server, and the
// label-mode cache of the labelled tables with what invalidates it.

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/kv_mainthread.h"
#include "db/kv_query.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kblabels.h"
#include "expert/kv_knowledgebase.h"
#include "kb_fixture.h"
#include "support/kv_statement_log.h"

namespace kb_labels_test {

using kbtest::KbTest;
using kbtest::NewID;

int CountContaining(const QStringList& sql, const QString& part) {
  return static_cast<int>(std::count_if(sql.begin(), sql.end(), [&](const QString& s) { return s.contains(part); }));
}

class KbLabels : public KbTest {
protected:
  // A label made on the server by the fixture; parent: a link under it (none: top level).
  QString MakeLabel(const QString& name, const QString& parent = QString()) {
    const QString id = Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_labels (name) VALUES ('%1') RETURNING id")
                             .arg(T(name)));
    if (!parent.isEmpty()) Link(parent, id);
    return id;
  }
  void Link(const QString& from, const QString& to) {
    Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_label_to_label VALUES ('%1', '%2')").arg(from, to));
  }
  QString MakeVariable(const QString& name, const QString& label) {
    const QString id =
        Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_variables_c (name, data_type) VALUES ('%1', "
                         "'TEXT') RETURNING id")
              .arg(T(name)));
    if (!label.isEmpty())
      Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_label_to_ev VALUES ('%1', '%2')").arg(label, id));
    return id;
  }
  static QStringList Names(TkvTable* table) {
    QStringList names;
    for (int i = 0; i < table->GetCount(); ++i) names << table->GetItem(i)->GetName();
    return names;
  }
};

// Every node of the tree as the path of names from its root; pseudo nodes by name only.
QStringList Paths(T_kv_LabelLinkTable* tree) {
  QStringList paths;
  for (int i = 0; i < tree->GetCount(); ++i) {
    QStringList path;
    for (T_kv_LabelLink* node = tree->Node(i); node; node = node->Parent) path.prepend(node->Name);
    paths << (tree->Node(i)->Pseudo ? QStringLiteral("*") : QString()) + path.join(QLatin1Char('/'));
  }
  return paths;
}

TEST_F(KbLabels, TreeLoaderBuildsLevelsFromTheFlatRows) {
  struct Case {
    const char* What;
    QString Rows;  // name, parent, label
    QStringList Paths;
  };
  const QStringList pseudo = {QStringLiteral("*Показать всё"), QStringLiteral("*Без метки")};
  const Case cases[] = {
      {"no rows", QString(), pseudo},
      {"a label under two parents repeats its subtree",
       "('P1', NULL, 'p1'), ('P2', NULL, 'p2'), ('C', 'p1', 'c'), ('C', 'p2', 'c'), ('G', 'c', 'g')",
       pseudo + QStringList{"P1", "P2", "P1/C", "P2/C", "P1/C/G", "P2/C/G"}},
      // T -> A -> B -> A: the second A would be its own ancestor; X <-> Y hangs nowhere
      {"cyclic rows", "('T', NULL, 't'), ('A', 't', 'a'), ('B', 'a', 'b'), ('A', 'b', 'a'), ('X', 'y', 'x'), "
                      "('Y', 'x', 'y')",
       pseudo + QStringList{"T", "T/A", "T/A/B"}},
      {"a self link", "('S', NULL, 's'), ('S', 's', 's')", pseudo + QStringList{"S"}},
      // the two ids share their CRC-32: only the id text tells them apart
      {"ids with one CRC", "('K', NULL, 'bnt25yq5tz'), ('Orphan', '7ogpzv9f0a', 'o')", pseudo + QStringList{"K"}},
      {"ids in other case", "('U', NULL, 'ABC'), ('V', 'abc', 'v')", pseudo + QStringList{"U", "U/V"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto tree = TkvTable::Create<T_kv_LabelLinkTable>();
    tree->GetSQL()->SetSelect(
        c.Rows.isEmpty() ? QStringLiteral("SELECT * FROM sh_knowledge_base.vw_kv_label_for_tree_view WHERE false;")
                         : QStringLiteral("SELECT * FROM (VALUES %1) AS t (name, id_label_from, id_label_to);")
                               .arg(c.Rows));
    ASSERT_NO_THROW(tree->Open(false));
    EXPECT_EQ(Paths(tree.get()), c.Paths);
    EXPECT_TRUE(tree->Node(0)->ShowAll);
    EXPECT_FALSE(tree->Node(1)->ShowAll);
  }
}

TEST_F(KbLabels, LinkUnderADescendantIsRefusedByClientAndServer) {
  const QString a = MakeLabel(QStringLiteral("A"));
  const QString b = MakeLabel(QStringLiteral("B"), a);
  const QString c = MakeLabel(QStringLiteral("C"), b);
  T_kv_LabelLinkTable* tree = KnowledgeBase()->LabelLinks();
  tree->Open(false);
  EXPECT_TRUE(KnowledgeBase()->Labels()->GetActive());  // the tree opens the labels first
  EXPECT_TRUE(HasAncestorLabel(tree, c, a));   // A under C
  EXPECT_TRUE(HasAncestorLabel(tree, b, a));   // A under B
  EXPECT_FALSE(HasAncestorLabel(tree, a, c));  // C under A: no cycle
  EXPECT_FALSE(HasAncestorLabel(tree, QString(), a));

  struct Refusal {
    QString From, To, Message;
  };
  for (const Refusal& r : {Refusal{c, a, QStringLiteral("Попытка создать зацикленную связь")},
                           Refusal{b, b, QStringLiteral("Попытка создать связь на самого себя")}}) {
    auto* node = static_cast<T_kv_LabelLink*>(tree->Items()->AddItem());
    node->AfterConstruction();
    node->SetLabelFrom(r.From);
    node->SetLabelTo(r.To);
    try {
      node->Post();
      ADD_FAILURE() << "the server took " << r.Message.toStdString();
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(r.Message)) << e.Message().toStdString();
    }
    delete node;
  }
  EXPECT_EQ(Q(QStringLiteral("SELECT count(*) FROM sh_knowledge_base.tbl_sys_label_to_label WHERE id_label_to = '%1'")
                  .arg(a)),
            QStringLiteral("0"));
}

TEST_F(KbLabels, ALabelReopensFromTheCacheWithoutARead) {
  const QString x = MakeLabel(QStringLiteral("X"));
  const QString y = MakeLabel(QStringLiteral("Y"));
  MakeVariable(QStringLiteral("vx"), x);
  MakeVariable(QStringLiteral("vy"), y);
  T_kv_VariableTable* table = KnowledgeBase()->LabelVariables();
  kvtest::StatementLog log;
  table->SetLabel(x);
  EXPECT_FALSE(table->GetActive());  // stays closed until its user opens it
  table->Open(false);
  TkvDBItem* first = table->GetItem(0);
  EXPECT_EQ(Names(table), QStringList{T("vx")});
  table->SetLabel(y);
  table->Open(false);
  EXPECT_EQ(Names(table), QStringList{T("vy")});
  table->SetLabel(x);
  EXPECT_TRUE(table->GetActive());  // at once, from the cache
  EXPECT_EQ(Names(table), QStringList{T("vx")});
  EXPECT_EQ(table->GetItem(0), first);  // the very rows, kept
  EXPECT_EQ(CountContaining(log.Sql, QStringLiteral("vw_kv_ev_c_by_label")), 2);
  EXPECT_EQ(CountContaining(log.Sql, QStringLiteral("fn_sys_mt_date")), 2);
  EXPECT_TRUE(table->IsLabelCached(y));
  table->Refresh();
  EXPECT_EQ(table->CachedLabelCount(), 0);
  EXPECT_EQ(Names(table), QStringList{T("vx")});
}

// The workspace's loader opens the tables on its own thread: a cached label and a fresh
// one load there while the main thread serves the hand-overs.
TEST_F(KbLabels, ALoaderThreadOpensCachedAndFreshLabels) {
  const QString x = MakeLabel(QStringLiteral("X"));
  const QString y = MakeLabel(QStringLiteral("Y"));
  MakeVariable(QStringLiteral("vx"), x);
  MakeVariable(QStringLiteral("vy"), y);
  T_kv_VariableTable* table = KnowledgeBase()->LabelVariables();
  table->SetLabel(x);
  table->Open(false);
  TkvDBItem* cached = table->GetItem(0);
  int changes = 0;
  int offMain = 0;
  table->OnUpdate = [&](TkvTable*) {
    ++changes;
    if (!IsMainThread()) ++offMain;
  };
  std::atomic<int> step{0};
  QString error;
  std::thread loader([&] {
    try {
      table->SetLabel(y);
      table->Open(false);
      step = 1;
      table->SetLabel(x);  // from the cache: opened at once
      step = 2;
    } catch (const Exception& e) {
      error = e.Message();
    }
  });
  JoinServing(loader);
  table->OnUpdate = nullptr;
  ASSERT_EQ(step, 2) << error.toStdString();
  EXPECT_TRUE(table->GetActive());
  EXPECT_EQ(Names(table), QStringList{T("vx")});
  EXPECT_EQ(table->GetItem(0), cached);
  EXPECT_TRUE(table->IsLabelCached(y));
  EXPECT_GT(changes, 0);
  EXPECT_EQ(offMain, 0);  // every state change reached the main thread
}

// Loading either twin reloads the other when the server table changed since it loaded.
TEST_F(KbLabels, LoadingOneTwinReloadsTheOtherAfterAServerChange) {
  const QString x = MakeLabel(QStringLiteral("X"));
  const QString y = MakeLabel(QStringLiteral("Y"));
  MakeVariable(QStringLiteral("vx"), x);
  T_kv_VariableTable* all = KnowledgeBase()->Variables();
  T_kv_VariableTable* byLabel = KnowledgeBase()->LabelVariables();
  all->Open(false);
  byLabel->SetLabel(x);
  byLabel->Open(false);
  const QString late = MakeVariable(QStringLiteral("late"), y);  // moves the table's stamp
  EXPECT_EQ(all->FindByID(late), nullptr);
  byLabel->SetLabel(y);
  byLabel->Open(false);
  EXPECT_NE(byLabel->FindByID(late), nullptr);
  EXPECT_NE(all->FindByID(late), nullptr);  // reloaded by the label twin's load
  const QString later = MakeVariable(QStringLiteral("later"), x);
  all->Refresh();  // the all-items refresh resets the label twin: nothing cached survives
  EXPECT_FALSE(byLabel->GetActive());
  EXPECT_EQ(byLabel->CachedLabelCount(), 0);
  byLabel->SetLabel(x);
  byLabel->Open(false);
  EXPECT_NE(byLabel->FindByID(later), nullptr);
}

// A write or delete through one twin drops exactly the other's lists that held the row.
TEST_F(KbLabels, WritesAndDeletesInvalidateTheTwinsListsOfTheRow) {
  const QString x = MakeLabel(QStringLiteral("X"));
  const QString y = MakeLabel(QStringLiteral("Y"));
  const QString v = MakeVariable(QStringLiteral("v"), x);
  const QString w = MakeVariable(QStringLiteral("w"), y);
  T_kv_VariableTable* all = KnowledgeBase()->Variables();
  T_kv_VariableTable* byLabel = KnowledgeBase()->LabelVariables();
  const auto prepare = [&] {
    all->Open(false);
    for (const QString& label : {y, x}) {
      byLabel->SetLabel(label);
      byLabel->Open(false);
    }
  };
  // written through the all-items table: a cached list holding it
  prepare();
  all->FindByID(w)->Post();
  EXPECT_FALSE(byLabel->IsLabelCached(y));
  EXPECT_TRUE(byLabel->GetActive());
  // ... and the shown list holding it
  all->FindByID(v)->Post();
  EXPECT_FALSE(byLabel->GetActive());
  EXPECT_FALSE(byLabel->IsLabelCached(x));
  // deleted through the label table: the all-items table reloads on its next use
  prepare();
  ASSERT_TRUE(byLabel->DeleteItem(byLabel->FindByID(v), false));
  EXPECT_FALSE(all->GetActive());
  EXPECT_EQ(Q(QStringLiteral("SELECT count(*) FROM sh_knowledge_base.tbl_environment_variables_c WHERE id = '%1'").arg(v)),
            QStringLiteral("0"));
  all->Open(false);
  EXPECT_EQ(all->FindByID(v), nullptr);
  EXPECT_NE(all->FindByID(w), nullptr);
}

TEST_F(KbLabels, AVariableMadeUnderALabelCarriesIt) {
  const QString x = MakeLabel(QStringLiteral("X"));
  T_kv_VariableTable* table = KnowledgeBase()->LabelVariables();
  KnowledgeBase()->Labels()->Open(false);
  table->SetLabel(x);
  table->Open(false);
  auto* variable = static_cast<T_kv_Variable*>(table->AddItem(false));
  ASSERT_NE(variable, nullptr);
  ASSERT_EQ(variable->Labels()->GetCount(), 1);
  EXPECT_EQ(variable->Labels()->GetItem(0)->GetID(), x);
  EXPECT_EQ(variable->Labels()->GetItem(0)->GetName(), T("X"));
  variable->SetName(T("made"));
  variable->SetDataType(QStringLiteral("INTEGER"));
  ASSERT_TRUE(variable->Post());
  const QString id = variable->GetID();
  ASSERT_EQ(id.size(), 36);
  EXPECT_EQ(Q(QStringLiteral("SELECT string_agg(id_label::text, ',') FROM sh_knowledge_base.tbl_sys_label_to_ev "
                             "WHERE id_object = '%1'")
                  .arg(id)),
            x);
  // read back through a fresh all-items table: the label comes with it
  T_kv_VariableTable* all = KnowledgeBase()->Variables();
  all->Open(false);
  auto* back = static_cast<T_kv_Variable*>(all->FindByID(id));
  ASSERT_NE(back, nullptr);
  back->Labels()->Open(false);
  EXPECT_EQ(Names(back->Labels()), QStringList{T("X")});
}

TEST_F(KbLabels, ChangingAnItemsLabelInvalidatesExactlyItsLists) {
  const QString x = MakeLabel(QStringLiteral("X"));
  const QString y = MakeLabel(QStringLiteral("Y"));
  const QString v = MakeVariable(QStringLiteral("v"), x);
  MakeVariable(QStringLiteral("w"), y);
  T_kv_VariableTable* table = KnowledgeBase()->LabelVariables();
  for (const QString& label : {QString(), y, x}) {
    table->SetLabel(label);
    table->Open(false);
  }
  ASSERT_TRUE(table->IsLabelCached(QString()) && table->IsLabelCached(y));
  auto* item = static_cast<T_kv_Variable*>(table->FindByID(v));
  ASSERT_NE(item, nullptr);
  T_kv_OwnerLabelTable* labels = item->Labels();
  labels->Open(false);
  ASSERT_EQ(labels->GetCount(), 1);
  auto* label = labels->Label(0);
  {
    kvtest::StatementLog log;
    EXPECT_FALSE(labels->ChangeLabel(label, x));  // the same id: nothing sent
    EXPECT_TRUE(log.Sql.isEmpty()) << log.Sql.join('\n').toStdString();
  }
  auto other = TkvTable::Create<T_kv_OwnerLabelTable>();
  EXPECT_THROW(other->ChangeLabel(label, y), Exception);
  // the only label removed: the item joins the no-label list, which must reload;
  // the item's own table (showing X) is freed under the call
  EXPECT_TRUE(labels->ChangeLabel(label, QString()));
  EXPECT_FALSE(table->IsLabelCached(QString()));
  EXPECT_TRUE(table->GetActive());  // shown again, read anew: without the item
  EXPECT_EQ(table->CurrentLabel(), x);
  EXPECT_EQ(table->FindByID(v), nullptr);
  EXPECT_EQ(Q(QStringLiteral("SELECT count(*) FROM sh_knowledge_base.tbl_sys_label_to_ev WHERE id_object = '%1'").arg(v)),
            QStringLiteral("0"));
  table->SetLabel(QString());
  table->Open(false);
  EXPECT_NE(table->FindByID(v), nullptr);
}

TEST_F(KbLabels, DeletingTheLastNodeOfALabelForgetsItsLists) {
  const QString x = MakeLabel(QStringLiteral("X"));
  const QString y = MakeLabel(QStringLiteral("Y"));
  const QString z = MakeLabel(QStringLiteral("Z"), x);
  Link(y, z);  // Z under X and under Y
  T_kv_VariableTable* variables = KnowledgeBase()->LabelVariables();
  T_kv_KBQuestionTable* questions = KnowledgeBase()->LabelQuestions();
  const auto cacheBoth = [&] {
    for (T_kv_LabelOwnedTable* table : {static_cast<T_kv_LabelOwnedTable*>(variables),
                                        static_cast<T_kv_LabelOwnedTable*>(questions)})
      for (const QString& label : {QString(), z, x}) {
        table->SetLabel(label);
        table->Open(false);
      }
  };
  T_kv_LabelLinkTable* tree = KnowledgeBase()->LabelLinks();
  tree->Open(false);
  cacheBoth();
  for (const bool last : {false, true}) {
    SCOPED_TRACE(last ? "last node" : "one of two nodes");
    TkvDBItem* node = tree->FindByID(z);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(tree->DeleteItem(node, false));
    for (T_kv_LabelOwnedTable* table : {static_cast<T_kv_LabelOwnedTable*>(variables),
                                        static_cast<T_kv_LabelOwnedTable*>(questions)}) {
      EXPECT_EQ(table->IsLabelCached(z), !last);
      EXPECT_EQ(table->IsLabelCached(QString()), !last);
    }
    tree->Refresh();
  }
}

}  // namespace kb_labels_test
