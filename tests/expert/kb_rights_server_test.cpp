// Who may change the knowledge base on the stand-in server: the session's bound user
// holding the key of a window that makes the change (the workspace, the labels, the
// report structure, the documents), whatever user the call names. The same for the
// answers and values of a test run and the value store of the calculators; those of an
// expert-system calculation are its owner's and sharers' only.

#include <gtest/gtest.h>

#include <QStringList>

#include <string>

#include "support/kv_client_session.h"
#include "kb_fixture.h"

namespace kb_rights_test {

using kbtest::NewID;

const QString Base = QStringLiteral("FF_EXPERT_SYSTEM_KNOWLEDGE_BASE");
const QString Labels = QStringLiteral("FF_EXPERT_SYSTEM_LABEL");
const QString Report = QStringLiteral("FF_EXPERT_SYSTEM_FSR_REPORT");
const QString Documents = QStringLiteral("FF_EXPERT_SYSTEM_FSR_STRUCTURE");

class KbRights : public kbtest::KbTest {
protected:
  void TearDown() override {
    if (FConn && !FUsers.isEmpty())
      Q(QStringLiteral("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user IN ('%1') RETURNING 1")
            .arg(FUsers.join(QStringLiteral("', '"))));
    kbtest::KbTest::TearDown();
  }
  // A user of the test's own holding these keys.
  QString NewUser(const QStringList& keys) {
    const QString user = NewID();
    FUsers << user;
    for (const QString& key : keys)
      Q(QStringLiteral("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('%1', '%2') RETURNING 1")
            .arg(user, key));
    return user;
  }
  // A raw session of the client role: bound to the user, or only naming him.
  std::unique_ptr<kvtest::TClientSession> Session(const QString& user, bool bound) {
    auto session = std::make_unique<kvtest::TClientSession>(FParams);
    EXPECT_TRUE(session->Ok());
    session->ActAs(user.toStdString(), bound);
    return session;
  }

  QStringList FUsers;
};

// Each write, from a session naming a user who holds every key but never logged in, from
// one bound to a user holding only the other windows' keys, and from one bound to a user
// holding just the one key of a window that makes it.
TEST_F(KbRights, EachWriteNeedsTheKeyOfAWindowThatMakesIt) {
  // %1 the acting user, %2 a name of this case; fresh rows: %3 a label, %4 a variable,
  // %5 a document, %6 a test run, %7 a question
  const struct {
    const char* what;
    QString key;
    QStringList others;
    const char* call;
    const char* count;
  } writes[] = {
      {"label", Labels, {Report, Documents}, "SELECT sh_knowledge_base.fn_kv_sys_labels_i('%1', '127.0.0.1', '%2')",
       "SELECT count(*) FROM sh_knowledge_base.tbl_sys_labels WHERE name = '%2'"},
      {"label at the top", Base, {Report, Documents},
       "SELECT sh_knowledge_base.fn_kv_sys_label_to_label_i('%1', '127.0.0.1', NULL, '%3')",
       "SELECT count(*) FROM sh_knowledge_base.tbl_sys_label_to_label WHERE id_label_to = '%3'"},
      {"variable", Base, {Labels, Report, Documents},
       "SELECT sh_knowledge_base.fn_kv_environment_variables_i('%1', '127.0.0.1', '%2', '', 'TEXT', NULL, 1, true)",
       "SELECT count(*) FROM sh_knowledge_base.tbl_environment_variables_c WHERE name = '%2'"},
      {"variable's label", Base, {Labels, Report, Documents},
       "SELECT sh_knowledge_base.fn_kv_sys_label_to_ev_i('%1', '127.0.0.1', '%3', '%4')",
       "SELECT count(*) FROM sh_knowledge_base.tbl_sys_label_to_ev WHERE id_label = '%3' AND id_object = '%4'"},
      {"question", Base, {Labels, Report, Documents},
       "SELECT sh_knowledge_base.fn_kv_questions_i('%1', '127.0.0.1', NULL, '%2', 1, 'EDIT', NULL, NULL)",
       "SELECT count(*) FROM sh_knowledge_base.tbl_questions_c WHERE alg_show = '%2'"},
      {"document", Documents, {Base, Labels, Report},
       "SELECT sh_knowledge_base.fn_kv_sys_s_doc_i('%1', '127.0.0.1', '1', 'СП', '%2', '%2', NULL, NULL)",
       "SELECT count(*) FROM sh_knowledge_base.tbl_sys_s_doc WHERE short_name = '%2'"},
      {"clause", Report, {Base, Labels},
       "SELECT sh_knowledge_base.fn_kv_sys_s_doc_part_i('%1', '127.0.0.1', '%2', '%5', 'текст', NULL, NULL, NULL, 1, "
       "'п. 1')",
       "SELECT count(*) FROM sh_knowledge_base.tbl_sys_s_doc_part WHERE num = '%2'"},
      {"report part", Report, {Base, Labels, Documents},
       "SELECT sh_knowledge_base.fn_kv_sys_s_report_part_fs_i('%1', '127.0.0.1', '%2', 1, NULL)",
       "SELECT count(*) FROM sh_knowledge_base.tbl_sys_s_report_part_fs WHERE title = '%2'"},
      {"test run", Base, {Labels, Report, Documents},
       "SELECT sh_knowledge_base.fn_kv_file_values_i('%1', '127.0.0.1', '', '%2')",
       "SELECT count(*) FROM sh_knowledge_base.tbl_file_values_c WHERE name = '%2'"},
      {"test run's value", Base, {Labels, Report, Documents},
       "SELECT sh_knowledge_base.fn_kv_values_i('%1', '127.0.0.1', '%6', '%4', '%2')",
       "SELECT count(*) FROM sh_knowledge_base.tbl_values_c WHERE id_calc = '%6' AND value = '%2'"},
      {"test run's answer", Base, {Labels, Report, Documents},
       "SELECT sh_knowledge_base.fn_quest_result_iu('%6', 'test', false, '%2', '%7', '%1', NULL)",
       "SELECT count(*) FROM sh_knowledge_base.tbl_quest_results WHERE id_calc = '%6' AND answer = '%2'"},
      {"test run's stored value", Base, {Labels, Report, Documents},
       "SELECT sh_knowledge_base.fn_config_iu('%6', '%1', 'FF_FILES', NULL, 'test'); "
       "SELECT sh_knowledge_base.set_value_by_id('ключ', '%2')",
       "SELECT count(*) FROM sh_knowledge_base.tbl_values_by_id WHERE id_calc = '%6' AND value = '%2'"},
  };
  const QStringList every = {Base, Labels, Report, Documents};
  using kvtest::TRightSession;
  int n = 0;
  for (const auto& write : writes)
    for (TRightSession kind :
         {TRightSession::Unbound, TRightSession::WithoutTheRight, TRightSession::WithTheRight}) {
      SCOPED_TRACE(std::string(write.what) + ", session " + std::to_string(static_cast<int>(kind)));
      const QString name = T(QStringLiteral("право %1").arg(++n));
      const QString rows[] = {
          Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_labels (name) VALUES ('%1 м') RETURNING id")
                .arg(name)),
          Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_variables_c (name) VALUES ('%1 п') "
                           "RETURNING id")
                .arg(name)),
          Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_s_doc (short_name) VALUES ('%1 д') RETURNING id")
                .arg(name)),
          Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_file_values_c (name) VALUES ('%1 т') RETURNING id")
                .arg(name)),
          Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_questions_c (alg_show) VALUES ('%1 в') RETURNING id")
                .arg(name))};
      // without the right: only other windows' keys
      const QString user = NewUser(kind == TRightSession::Unbound           ? every
                                   : kind == TRightSession::WithoutTheRight ? write.others
                                                                            : QStringList{write.key});
      const auto fill = [&](const char* text) {
        QString sql = QString::fromUtf8(text).replace(QLatin1String("%1"), user).replace(QLatin1String("%2"), name);
        for (int i = 0; i < 5; ++i) sql.replace(QLatin1Char('%') + QString::number(i + 3), rows[i]);
        return sql;
      };
      auto session = Session(user, kind != TRightSession::Unbound);
      const std::string answer = session->Exec(fill(write.call).toStdString());
      kvtest::ExpectRightVerdict(kind, answer, Q(fill(write.count)).toStdString(), "KB_EDIT_DENIED");
      Q(QStringLiteral("DELETE FROM sh_knowledge_base.tbl_values_by_id WHERE id_calc = '%1' RETURNING 1").arg(rows[3]));
      Q(QStringLiteral("DELETE FROM sh_knowledge_base.tbl_config WHERE id_calc = '%1' RETURNING 1").arg(rows[3]));
    }
}

// An expert-system calculation's answers and values belong to its owner and sharers: a
// knowledge-base editor reaches them no more than anyone else, and a test run's delete
// takes nothing of a calculation's.
TEST_F(KbRights, CalculationsRunIsNoTestRun) {
  const QString owner = NewUser({});
  const QString editor = NewUser({Base});
  const QString calc = NewID();
  const QString question =
      Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_questions_c (alg_show) VALUES ('%1') RETURNING id").arg(T("в")));
  const QString variable = Q(
      QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_variables_c (name) VALUES ('%1') RETURNING id")
          .arg(T("п")));
  Q(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('%1', '%2', "
                   "'%3', 9) RETURNING 1")
        .arg(calc, owner, T("расчёт")));
  Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_quest_results (id_calc, id_question, answer) VALUES ('%1', '%2', "
                   "'своё') RETURNING 1")
        .arg(calc, question));
  Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value) VALUES ('%1', '%2', "
                   "'своё') RETURNING 1")
        .arg(calc, variable));
  const auto state = [&] {
    return Q(QStringLiteral("SELECT (SELECT string_agg(answer, ',') FROM sh_knowledge_base.tbl_quest_results WHERE "
                            "id_calc = '%1') || '|' || (SELECT string_agg(value, ',') FROM sh_knowledge_base.tbl_values_c "
                            "WHERE id_calc = '%1')")
                 .arg(calc));
  };

  auto session = Session(editor, true);
  const struct {
    const char* what;
    QString sql;
    const char* code;
  } calls[] = {
      {"answer", QStringLiteral("SELECT sh_knowledge_base.fn_quest_result_iu('%1', 'es_fsr', false, 'чужое', '%2', '%3', "
                                "NULL)").arg(calc, question, editor), "CALC_NOT_FOUND"},
      {"value", QStringLiteral("SELECT sh_knowledge_base.fn_kv_values_i('%1', '127.0.0.1', '%2', '%3', 'чужое')")
                    .arg(editor, calc, variable), "CALC_NOT_FOUND"},
      {"next question", QStringLiteral("SELECT * FROM sh_knowledge_base.fn_get_next_question('%1', 'es_fsr', false, "
                                       "'%2', NULL)").arg(calc, editor), "CALC_NOT_FOUND"},
      {"expertise", QStringLiteral("SELECT * FROM sh_knowledge_base.fn_expertise_s('%1', 'es_fsr', '%2', false)")
                        .arg(calc, editor), "CALC_NOT_FOUND"},
      {"another's transaction", QStringLiteral("SELECT * FROM sh_knowledge_base.fn_get_next_question('%1', 'es_fsr', "
                                               "false, '%2', '%3')").arg(calc, editor, NewID()), "TRANSACTION_NOT_FOUND"},
      {"value store", QStringLiteral("SELECT sh_knowledge_base.fn_config_iu('%1', '%2', 'FF_FILES', NULL, 'es_fsr')")
                          .arg(calc, editor), "CALC_NOT_FOUND"},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.what);
    const std::string answer = session->Exec(call.sql.toStdString());
    EXPECT_NE(answer.find(call.code), std::string::npos) << answer;
  }
  // a value store the session names without configuring it is nobody's
  session->Exec("SELECT set_config('var.kb_id_calc', '" + calc.toStdString() + "', false)");
  EXPECT_NE(session->Exec("SELECT sh_knowledge_base.set_value_by_id('ключ', 'чужое')").find("CALC_NOT_FOUND"),
            std::string::npos);
  // the knowledge base's values view shows none of them
  session->Exec("SELECT set_config('var.id_calc', '" + calc.toStdString() + "', false)");
  EXPECT_EQ(session->Exec("SELECT count(*) FROM sh_knowledge_base.vw_kv_values_c"), "0");
  // a test run's delete naming the calculation
  EXPECT_EQ(session->Exec(QStringLiteral("SELECT sh_knowledge_base.fn_kv_file_values_d('%1', '127.0.0.1', '%2')")
                              .arg(editor, calc)
                              .toStdString()),
            "t");
  EXPECT_EQ(state(), QStringLiteral("своё|своё"));

  // the owner reads his own
  auto own = Session(owner, true);
  own->Exec("SELECT set_config('var.id_calc', '" + calc.toStdString() + "', false)");
  EXPECT_EQ(own->Exec("SELECT value FROM sh_knowledge_base.vw_kv_values_c"), "своё");
  Q(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id = '%1' RETURNING 1").arg(calc));
}

// The expert-system kinds' views answer the calculation the session names only to its
// owner and sharers, and the copy of an edit transaction only to its user.
TEST_F(KbRights, ExpertSystemViewsShowARunOnlyToThoseWhoMaySeeIt) {
  const QString owner = NewUser({});
  const QString sharer = NewUser({});
  const QString stranger = NewUser({Base});
  const QString calc = NewID();
  const QString tid = NewID();
  const QString question =
      Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_questions_c (alg_show) VALUES ('%1') RETURNING id").arg(T("в")));
  const QString variable = Q(
      QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_variables_c (name) VALUES ('%1') RETURNING id")
          .arg(T("п")));
  Q(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('%1', '%2', "
                   "'%3', 9) RETURNING 1")
        .arg(calc, owner, T("расчёт")));
  Q(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('%1', '%2') RETURNING 1")
        .arg(calc, sharer));
  Q(QStringLiteral("INSERT INTO sh_computing.tbl_kv_es_calcs_t (tid, id, id_user) VALUES ('%1', '%2', '%3') RETURNING 1")
        .arg(tid, calc, owner));
  for (const QString& key : {calc, tid}) {
    Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_quest_results (id_calc, id_question, answer) VALUES ('%1', "
                     "'%2', 'ответ') RETURNING 1")
          .arg(key, question));
    Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value) VALUES ('%1', '%2', "
                     "'значение') RETURNING 1")
          .arg(key, variable));
  }
  Q(QStringLiteral("INSERT INTO sh_computing.tbl_kv_es_results (id_calc, res) VALUES ('%1', 'итог') RETURNING 1").arg(calc));

  // rows each view shows the owner, the sharer and a stranger
  const struct {
    const char* view;
    bool ofTransaction;
    const char* seen;  // owner, sharer, stranger
  } views[] = {
      {"vw_kv_quest_result_c", false, "110"}, {"vw_kv_values_c", false, "110"}, {"vw_kv_result", false, "110"},
      {"vw_kv_quest_result_t", true, "100"},  {"vw_kv_values_t", true, "100"},
  };
  const QString users[] = {owner, sharer, stranger};
  for (int u = 0; u < 3; ++u) {
    auto session = Session(users[u], true);
    for (const auto& v : views) {
      SCOPED_TRACE(std::string(v.view) + " for user " + std::to_string(u));
      session->Exec(QStringLiteral("SELECT sh_computing_es_fsr.fn_set_contecst('%1', %2)")
                        .arg(calc, v.ofTransaction ? QLatin1Char('\'') + tid + QLatin1Char('\'') : QStringLiteral("NULL"))
                        .toStdString());
      EXPECT_EQ(session->Exec(std::string("SELECT count(*) FROM sh_computing_es_fsr.") + v.view),
                std::string(1, v.seen[u]));
    }
  }
  Q(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id = '%1' RETURNING 1").arg(calc));
}

}  // namespace kb_rights_test
