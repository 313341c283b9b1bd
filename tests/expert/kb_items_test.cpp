// Variables, functions, questions and expert solutions against the stand-in: the values
// each write sends and in which order, what a renamed variable makes reload, and labels
// written with an item, read back and changed.

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

#include "expert/kv_kbitems.h"
#include "expert/kv_knowledgebase.h"
#include "kb_fixture.h"
#include "support/kv_statement_log.h"

namespace kb_items_test {

using kbtest::KbTest;
using kbtest::NewID;

// Posts variables, functions, questions and solutions through their tables and reads the rows
// back, both with raw SQL and through reloaded tables. A new item is added to an open table,
// filled and posted, and its id is then taken from the item to find it again. The rename test
// instead starts from a stored variable and watches which other tables its edits close. Labels are
// rows of their own, made on the server first and then tied to an item that is not yet saved.
class KbItems : public KbTest {
protected:
  QString MakeLabel(const QString& name) {
    return Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_labels (name) VALUES ('%1') RETURNING id").arg(T(name)));
  }
  // A label given to an unsaved item (stored with it).
  static void GiveLabel(T_kv_LabelOwnedItem* item, const QString& label) {
    item->Labels()->Open(true);
    TkvDBItem* row = item->Labels()->Items()->AddItem();
    row->AfterConstruction();
    // The row takes the id of the existing label, and this id is expected in the link table once
    // the item is posted.
    row->SetID(label);
  }
};

TEST_F(KbItems, VariableWithoutDefaultTravelsAsNullAndMatchesItsTypeIgnoringCase) {
  T_kv_VariableTable* table = KnowledgeBase()->Variables();
  table->Open(false);
  auto* variable = static_cast<T_kv_Variable*>(table->AddItem(false));
  // The text NULL stands for "no default" in memory; the post turns it into a real SQL NULL, and
  // loading turns that back into the text.
  EXPECT_EQ(variable->DefaultValue, QStringLiteral("NULL"));
  EXPECT_TRUE(variable->UserVisible.Value());
  variable->SetName(T("Площадь"));
  variable->SetDataType(QStringLiteral("float"));
  // The apostrophes, the backslash and the doubled dollar sign would each upset a careless way of
  // quoting.
  variable->Description = QStringLiteral("м² 'пола' \\ $$");
  EXPECT_EQ(variable->GetterSnippet(), QStringLiteral("fn_get_float('%1')").arg(T("Площадь")));
  EXPECT_EQ(variable->SetterSnippet(), QStringLiteral("fn_set_float('%1', <значение>)").arg(T("Площадь")));
  ASSERT_TRUE(variable->Post());
  const QString id = variable->GetID();
  // Joining a NULL with || makes the whole string NULL, so coalesce puts a visible mark in place
  // of the missing default and sort.
  EXPECT_EQ(Q(QStringLiteral("SELECT coalesce(default_value, '<null>') || '|' || data_type || '|' || description || '|' "
                             "|| coalesce(sort::text, '<null>') FROM sh_knowledge_base.tbl_environment_variables_c "
                             "WHERE id = '%1'")
                  .arg(id)),
            QStringLiteral("<null>|float|м² 'пола' \\ $$|<null>"));
  table->Refresh();
  auto* back = static_cast<T_kv_Variable*>(table->FindByID(id));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->DefaultValue, QStringLiteral("NULL"));
  EXPECT_TRUE(back->Sort.IsNull());
  EXPECT_FALSE(back->IdentityChanged());
  // The type was stored in lower case as typed, yet it still finds its entry in the type list.
  EXPECT_EQ(back->GetDataTypeEntry(), &KBDataTypes[2]);
  // An unknown type has no entry, and both snippets come back empty instead of naming a function
  // that does not exist.
  back->SetDataType(QStringLiteral("COLOUR"));
  EXPECT_EQ(back->GetDataTypeEntry(), nullptr);
  EXPECT_TRUE(back->GetterSnippet().isEmpty());
  EXPECT_TRUE(back->SetterSnippet().isEmpty());
}

TEST_F(KbItems, RenamedVariableMakesTheTablesThatNameItReload) {
  const QString id =
      Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_variables_c (name, data_type) VALUES ('%1', "
                       "'TEXT') RETURNING id")
            .arg(T("старое")));
  TKnowledgeBase* kb = KnowledgeBase();
  const std::vector<T_kv_LabelOwnedTable*> dependants = {kb->Questions(),       kb->LabelQuestions(),
                                                          kb->ExpertSolutions(), kb->LabelExpertSolutions(),
                                                          kb->Functions(),       kb->LabelFunctions()};
  struct Edit {
    const char* What;
    std::function<void(T_kv_Variable*)> Change;
    bool Reloads;
  };
  // Only the name and the type count as the variable's identity. The edits build on one another:
  // the last one retypes the variable already renamed.
  const Edit edits[] = {
      {"unchanged", [](T_kv_Variable*) {}, false},
      {"description only", [](T_kv_Variable* v) { v->Description = QStringLiteral("другое"); }, false},
      {"renamed", [this](T_kv_Variable* v) { v->SetName(T("новое")); }, true},
      {"retyped", [](T_kv_Variable* v) { v->SetDataType(QStringLiteral("INTEGER")); }, true},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.What);
    for (T_kv_LabelOwnedTable* table : dependants) {
      // All six tables must be open before each edit, or one closed by the previous edit would
      // look as if this one had closed it.
      table->SetLabel(QString());
      table->Open(false);
    }
    T_kv_VariableTable* variables = kb->Variables();
    variables->Open(false);
    auto* variable = static_cast<T_kv_Variable*>(variables->FindByID(id));
    ASSERT_NE(variable, nullptr);
    edit.Change(variable);
    ASSERT_TRUE(variable->Post());
    // A post makes the new name and type the baseline, so the next edit is compared with them and
    // not with the first values.
    EXPECT_FALSE(variable->IdentityChanged());
    // The tables are not reloaded on the spot: they are closed, and the next Open reads them
    // again.
    for (T_kv_LabelOwnedTable* table : dependants) EXPECT_EQ(table->GetActive(), !edit.Reloads);
  }
}

TEST_F(KbItems, FunctionSendsItsIdLastAndIsFoundIgnoringCase) {
  TkvFunctionTable* table = KnowledgeBase()->Functions();
  table->Open(false);
  auto* function = static_cast<TkvFunction*>(table->AddItem(false));
  function->Name = T("Расчёт_Риска");
  function->AlgIn = QStringLiteral("PERFORM 1;");
  // The doubled apostrophes are part of the code text and must be stored as they are, not folded
  // into one.
  function->AlgExec = QStringLiteral("x := 'a''b';");
  ASSERT_TRUE(function->Post());
  const QString id = function->GetID();
  ASSERT_EQ(id.size(), 36);
  function->Description = QStringLiteral("новое");
  // The log starts after the first post, so its first statement is the update of the existing row
  // and not the insert.
  kvtest::StatementLog log;
  ASSERT_TRUE(function->Post());
  ASSERT_FALSE(log.Sql.isEmpty());
  EXPECT_TRUE(log.Sql[0].startsWith(QStringLiteral("SELECT * FROM sh_knowledge_base.fn_kv_functions_u(")));
  EXPECT_TRUE(log.Sql[0].endsWith(QStringLiteral("'%1');").arg(id))) << log.Sql[0].toStdString();
  EXPECT_EQ(Q(QStringLiteral("SELECT description || '|' || alg_exec FROM sh_knowledge_base.tbl_environment_functions_c "
                             "WHERE id = '%1'")
                  .arg(id)),
            QStringLiteral("новое|x := 'a''b';"));
  table->Refresh();
  // The whole name is put in upper case, tag and Cyrillic letters included, so the search must
  // ignore case beyond ASCII.
  TkvFunction* found = table->FindFunction(T("расчёт_риска").toUpper());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetID(), id);
  EXPECT_EQ(table->FindFunction(T("нет")), nullptr);
  TkvFunctionResult result;
  EXPECT_EQ(result.GetFunction(), nullptr);  // no function id
  result.FunctionID = id;
  EXPECT_EQ(result.GetFunction(), KnowledgeBase()->Functions()->FindByID(id));
}

// A question and a solution are written with a label, read back, then relabelled.
TEST_F(KbItems, QuestionAndSolutionKeepTheirLabelsThroughWriteReadAndChange) {
  const QString x = MakeLabel(QStringLiteral("X"));
  const QString y = MakeLabel(QStringLiteral("Y"));
  struct Kind {
    const char* What;
    // A function and not a pointer, because the knowledge base is freed halfway through each round
    // and a kept table pointer would dangle.
    std::function<T_kv_LabelOwnedTable*()> Table;
    std::function<void(TkvDBItem*)> Fill;
    QString LinkTable;
  };
  const Kind kinds[] = {
      {"question", [] { return KnowledgeBase()->Questions(); },
       [this](TkvDBItem* item) {
         auto* q = static_cast<T_kv_KBQuestion*>(item);
         // These values are the defaults of a new question, so they are checked before the lines
         // below overwrite some of them.
         EXPECT_EQ(q->QuestionType, QStringLiteral("EDIT"));
         EXPECT_EQ(q->GetTypeCaption(), QStringLiteral("Окно ввода"));
         EXPECT_TRUE(q->ShowVerified && q->AnswersVerified && q->InVerified && q->OutVerified);
         // The tag lands before the opening apostrophe. Teardown can then find the row by it, but
         // the text is no longer one whole literal.
         q->AlgShow = T("'Этажность?'");
         q->QuestionType = QStringLiteral("EDIT_INT: >0");
         q->Sort = 2.5;
       },
       QStringLiteral("qu")},
      {"solution", [] { return KnowledgeBase()->ExpertSolutions(); },
       [this](TkvDBItem* item) {
         auto* s = static_cast<T_kv_ExpertSolution*>(item);
         s->Description = T("Решение");
         s->AlgOut = QStringLiteral("'Требуется АУПТ'");
       },
       QStringLiteral("kn")},
  };
  // The ids are joined with commas, so comparing with a single id also proves that no second link
  // exists.
  const auto labelsOf = [this](const QString& kind, const QString& id) {
    return Q(QStringLiteral("SELECT coalesce(string_agg(id_label::text, ','), '') FROM "
                            "sh_knowledge_base.tbl_sys_label_to_%1 WHERE id_object = '%2'")
                 .arg(kind, id));
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.What);
    T_kv_LabelOwnedTable* table = kind.Table();
    table->Open(false);
    auto* item = static_cast<T_kv_LabelOwnedItem*>(table->AddItem(false));
    kind.Fill(item);
    // The item has no id yet, so the label is attached in memory and its link is stored by the
    // post that follows.
    GiveLabel(item, x);
    ASSERT_TRUE(item->Post());
    const QString id = item->GetID();
    ASSERT_EQ(id.size(), 36);
    EXPECT_EQ(labelsOf(kind.LinkTable, id), x);

    // This drops the table and the item with it, so only the id is used from here on and the
    // values below must come from the server.
    FreeKnowledgeBase();
    T_kv_LabelOwnedTable* fresh = kind.Table();
    fresh->Open(false);
    auto* back = static_cast<T_kv_LabelOwnedItem*>(fresh->FindByID(id));
    ASSERT_NE(back, nullptr);
    // The solution round gives null here and skips the checks that only a question has.
    if (auto* q = dynamic_cast<T_kv_KBQuestion*>(back)) {
      EXPECT_EQ(q->QuestionType, QStringLiteral("EDIT_INT: >0"));
      EXPECT_EQ(q->Sort.Value(), 2.5);
      EXPECT_EQ(q->TextShow, T("'Этажность?'"));  // no literal as a whole: as is
    }
    T_kv_OwnerLabelTable* labels = back->Labels();
    labels->Open(false);
    ASSERT_EQ(labels->GetCount(), 1);
    EXPECT_EQ(labels->GetItem(0)->GetName(), T("X"));
    // A label the item already has is not free, and neither is an empty id.
    EXPECT_FALSE(labels->IsLabelFree(x));
    EXPECT_TRUE(labels->IsLabelFree(y));
    EXPECT_FALSE(labels->IsLabelFree(QString()));
    // The change reaches the server without a post of the item, and the old link is replaced: the
    // query finds Y alone, not X and Y.
    ASSERT_TRUE(labels->ChangeLabel(labels->Label(0), y));
    EXPECT_EQ(labelsOf(kind.LinkTable, id), y);
  }
}

}  // namespace kb_items_test
