// The administrator's mass mail: the statements it sends (what the filters and the
// queuing call let through) and, against the stand-in server, templates written under
// the client's id, a mailing queued once per active user, the journal's three filters
// and the refusals of a user without the administrator's key.

#include "admin/kv_adminemail.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "db/kv_query.h"
#include "kv_admin_fixture.h"
#include "support/kv_statement_log.h"
#include "support/kv_test_errors.h"

namespace adminmail_test {

using kvtest::ErrorOf;
using namespace kvadminmail;

// The letters in this id matter: the cases below also pass it in upper case and expect this
// lower-case spelling back, which an id made of digits alone could not show.
const QString Guid = QStringLiteral("0a1b2c3d-0000-4000-8000-00000000abcd");

// Each row goes through LogFilterSQL and ends in one of three ways: an exception, an empty
// statement for an unknown type, or a call whose four arguments are begin, end, user and template.
// A date fills the first two as a span of one day; an id fills only its own place.
TEST(AdminMailSql, FiltersLetOnlyLiteralsAndCheckedIdsThrough) {
  const struct {
    int type;
    QString value;
    QString expected;  // the four arguments; empty: nothing (unknown type)
    // When this is set the loop stops at the error check, so the empty expected text in such a row
    // is not read as "unknown type".
    bool raises;
  } cases[] = {
      {lfByDate, QStringLiteral("2026-12-13"),
       QStringLiteral("('2026-12-13'::DATE,'2026-12-13'::DATE+'1 DAY'::INTERVAL,NULL,NULL)"), false},
      {lfByDate, QStringLiteral("2026-12-13'); DROP TABLE t; --"),
       QStringLiteral("(E'2026-12-13''); DROP TABLE t; --'::DATE,E'2026-12-13''); DROP TABLE t; --'::DATE+'1 DAY'"
                      "::INTERVAL,NULL,NULL)"),
       false},
      {lfByUser, Guid, QStringLiteral("(NULL,NULL,'") + Guid + QStringLiteral("',NULL)"), false},
      {lfByTemplate, Guid.toUpper(), QStringLiteral("(NULL,NULL,NULL,'") + Guid + QStringLiteral("')"), false},
      {lfByUser, QStringLiteral("x'; DROP"), QString(), true},
      {lfByTemplate, QStringLiteral("{") + Guid + QStringLiteral("}"), QString(), true},
      {7, Guid, QString(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    QString sql;
    // ErrorOf gives the text of the exception, or "<no error>" when the call returned. The
    // statement is passed out through the capture.
    const QString error = ErrorOf([&] { sql = LogFilterSQL(c.type, c.value, Guid); });
    if (c.raises) {
      EXPECT_NE(error, QStringLiteral("<no error>"));
      continue;
    }
    if (c.expected.isEmpty()) {
      EXPECT_TRUE(sql.isEmpty());
      continue;
    }
    // The function name is joined to the arguments, so the match covers the whole call. In the
    // second row the quote inside the value is doubled, which keeps the rest of that text within
    // the literal.
    EXPECT_TRUE(sql.contains(QStringLiteral("fn_kv_email_log_s") + c.expected)) << sql.toStdString();
    // The user's id has to be set at the very start, ahead of the call that depends on it.
    EXPECT_TRUE(sql.startsWith(QStringLiteral("SET var.oper_id_user='") + Guid + QLatin1Char('\'')));
  }
}

TEST(AdminMailSql, FirstJournalBeginsNowInIsoWhateverTheDesktopLocale) {
  // A default-constructed QLocale takes the current default, so it must be made before the default
  // is changed.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  const QString sql = LogInitialSQL(Guid);
  // The old locale is put back before any assertion, because a failing ASSERT leaves the test at
  // once and would hand the Russian default to the tests after it.
  QLocale::setDefault(previous);
  const QRegularExpression iso(QStringLiteral(R"(fn_kv_email_log_s\('(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)',NULL,NULL,NULL\))"));
  const auto match = iso.match(sql);
  ASSERT_TRUE(match.hasMatch()) << sql.toStdString();
  // The first ten characters are the date part: "2026-12-13 08:05:00" gives "2026-12-13".
  EXPECT_EQ(match.captured(1).left(10), QDate::currentDate().toString(Qt::ISODate));
}

// The builder only composes text. It folds ids to lower case but keeps repeated ones, so two
// spellings of one id appear twice in the array.
TEST(AdminMailSql, QueuingTextTakesTheSubjectWholeAndOnlyGuids) {
  const QString sql = SendTemplateSQL(Guid, QStringLiteral("10.0.0.1"), {Guid, Guid.toUpper()}, Guid,
                                      QStringLiteral("O'Brien; --"));
  // One arg() call replaces each %1, so the same id is expected as user, as both recipients and as
  // template. The subject's quote is doubled and its "; --" stays inside the literal.
  EXPECT_TRUE(sql.contains(QStringLiteral("fn_kv_email_log_i_ls('%1','10.0.0.1','{%1,%1}','%1',E'O''Brien; --')")
                               .arg(Guid)))
      << sql.toStdString();
  // A missing address becomes a bare NULL, not a quoted empty text, and an empty list becomes the
  // empty array '{}' without an error.
  EXPECT_TRUE(SendTemplateSQL(Guid, QString(), {}, Guid, QStringLiteral("s")).contains(QStringLiteral("',NULL,'{}'")));
  // One bad id refuses the whole list, even after a good one. "1,2" matters because a comma inside
  // an array literal would split it into two elements.
  for (const QStringList& ids : {QStringList{QStringLiteral("x'; DROP")}, QStringList{Guid, QStringLiteral("1,2")}})
    EXPECT_NE(ErrorOf([&] { SendTemplateSQL(Guid, QString(), ids, Guid, QStringLiteral("s")); }),
              QStringLiteral("<no error>"));
}

class AdminMailServerTest : public kvtest::AdminServerTest {
protected:
  // Name and text are pasted between single quotes as they are, so neither may contain one. The
  // server makes the id, and RETURNING hands it back for the later calls.
  QString MakeTemplate(const QString& name, const QString& text) {
    return QString::fromStdString(Scalar(
        "INSERT INTO sh_systems.tbl_kv_email_template (id, name, template_text) VALUES (gen_random_uuid(), '" +
        name.toStdString() + "', '" + text.toStdString() + "') RETURNING id"));
  }
  // Counting by template keeps other mailings out of the result, since each test makes a template
  // of its own.
  int LogRows(const QString& templateId) {
    return Count("SELECT count(*) FROM sh_systems.tbl_kv_email_log WHERE id_template = '" +
                 templateId.toStdString() + "'");
  }
};

TEST_F(AdminMailServerTest, NewTemplateKeepsTheClientIdFromInsertToUpdate) {
  TkvAdminEMailTemplTable table;
  table.SetConnection(FConnection.get());
  table.Open(false);
  auto* item = static_cast<TkvAdminEMailItem*>(table.AddItem());
  ASSERT_NE(item, nullptr);
  item->SetName(QStringLiteral("Новости ") + FTag);
  item->TemplateText = QStringLiteral("<p>Здравствуйте, %LOGIN%!</p>");
  item->Importance = 7;
  // The log starts after the table is opened and before the first write, so it holds both writes.
  kvtest::StatementLog log;
  table.WriteItem(item);
  const QString id = item->GetID();
  ASSERT_TRUE(IsGUIDText(id));
  item->SetName(QStringLiteral("Новости (изм.) ") + FTag);
  table.WriteItem(item);
  // Two statements carrying the same id show that the insert already sent the id the item keeps,
  // and that the second write names that same row.
  EXPECT_EQ(log.Sql.filter(QStringLiteral("fn_kv_email_template_iu('") + id + QLatin1Char('\'')).size(), 2);
  // The pattern ends in the tag, which both the old and the new name share. A second row left by
  // the rename would make this 2.
  EXPECT_EQ(Count("SELECT count(*) FROM sh_systems.tbl_kv_email_template WHERE name LIKE '%" + FTag.toStdString() +
                  "'"),
            1);

  // A second table object reads the rows from the server, so the comparison is with what was
  // stored and not with the item still in memory.
  TkvAdminEMailTemplTable reread;
  reread.SetConnection(FConnection.get());
  reread.Open(false);
  auto* stored = static_cast<TkvAdminEMailItem*>(reread.FindByID(id));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Name(), QStringLiteral("Новости (изм.) ") + FTag);
  EXPECT_EQ(stored->TemplateText, item->TemplateText);
  EXPECT_EQ(stored->Importance, 7);
}

TEST_F(AdminMailServerTest, MailingGoesOnceToEachActiveUserAndTheJournalFiltersIt) {
  const QString templ = MakeTemplate(QStringLiteral("t_") + FTag, QStringLiteral("<p>%LOGIN%</p>"));
  QStringList ids, captions;
  LoadUsers(FConnection.get(), ids, captions);
  EXPECT_TRUE(ids.contains(UserA) && ids.contains(UserB));
  EXPECT_FALSE(ids.contains(Idle));
  // The two lists run parallel: the caption at an index belongs to the id at that index, and reads
  // as login followed by the address in brackets.
  EXPECT_EQ(captions.at(ids.indexOf(UserA)), QStringLiteral("usr_a_%1 (usr_a_%1@example.org)").arg(FTag));

  const QString subject = QStringLiteral("O'Brien; --");
  // Four ids go in and two rows come out: the repeated UserA counts once and the inactive Idle is
  // dropped.
  EXPECT_FALSE(SendTemplate(FConnection.get(), subject, templ, {UserA, UserB, UserA, Idle}).isEmpty());
  EXPECT_EQ(LogRows(templ), 2);
  // With no recipients the call returns an empty string instead of raising, and the journal does
  // not grow.
  EXPECT_EQ(SendTemplate(FConnection.get(), subject, templ, {}), QString());
  EXPECT_EQ(LogRows(templ), 2);

  TkvAdminEMailLogTable journal;
  journal.SetConnection(FConnection.get());
  // Setting the filter also loads the journal, so the rows can be counted without a separate Open.
  journal.SetLogFilter(lfByTemplate, templ);
  ASSERT_EQ(journal.GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(journal.GetMail(i)->Subject, subject);
    // UserTo holds the recipient's login, so the text is checked against its own row and the order
    // of the rows does not matter.
    EXPECT_EQ(journal.GetMail(i)->MailText, QStringLiteral("<p>%1</p>").arg(journal.GetMail(i)->UserTo));
  }
  journal.SetLogFilter(lfByUser, UserB);
  ASSERT_EQ(journal.GetCount(), 1);
  EXPECT_EQ(journal.GetMail(0)->UserTo, QStringLiteral("usr_b_") + FTag);
  TkvQuery days(nullptr, FConnection.get());
  days.ExecSQL(WithUser(LogByDateSQL, Admin));
  ASSERT_FALSE(days.Eof());
  // The day is passed on just as the summary query returns it. The first summary row has to be the
  // day of this mailing for the count below to reach 2.
  journal.SetLogFilter(lfByDate, days.GetString(QStringLiteral("date")));
  int ours = 0;
  // That day may hold other mailings too, so only rows with this template are counted; a true
  // comparison adds 1.
  for (int i = 0; i < journal.GetCount(); ++i) ours += journal.GetMail(i)->TemplateId == templ;
  EXPECT_EQ(ours, 2);
}

TEST_F(AdminMailServerTest, EveryCallOfSomebodyElseIsRefusedAndQueuesNothing) {
  const QString templ = MakeTemplate(QStringLiteral("t_") + FTag, QStringLiteral("x"));
  ActAs(UserA);
  QStringList ids, captions;
  // A prefix is given where the error must also name the function that raised it; the access code
  // is required in each case.
  const struct {
    const char* name;
    std::function<void()> call;
    QString prefix;
  } calls[] = {
      {"templates", [&] { TkvAdminEMailTemplTable t; t.SetConnection(FConnection.get()); t.Open(false); }, QString()},
      {"users", [&] { LoadUsers(FConnection.get(), ids, captions); }, QStringLiteral("LoadUsers(): ")},
      {"send", [&] { SendTemplate(FConnection.get(), QStringLiteral("s"), templ, {UserA}); },
       QStringLiteral("SendTemplate(): ")},
      {"journal",
       [&] { TkvAdminEMailLogTable j; j.SetConnection(FConnection.get()); j.SetLogFilter(lfByTemplate, templ); },
       QString()},
      {"summary", [&] { TkvQuery q(nullptr, FConnection.get()); q.ExecSQL(WithUser(LogByUserSQL, UserA)); }, QString()},
      {"macros", [&] { TkvQuery q(nullptr, FConnection.get()); q.ExecSQL(WithUser(MacrosSQL, UserA)); }, QString()},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    // Each call is run on its own under ErrorOf, so one refusal does not keep the remaining cases
    // from running.
    const QString error = ErrorOf(c.call);
    EXPECT_TRUE(error.startsWith(c.prefix)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("ADMIN_ACCESS_DENIED"))) << error.toStdString();
  }
  EXPECT_EQ(LogRows(templ), 0);
}

// A value is never searched for macros again, and stays text inside an attribute too.
TEST_F(AdminMailServerTest, MacrosAreFilledOnceAndValuesEscaped) {
  const std::string tag = FTag.toStdString();
  // Each value contains the other's macro together with characters that HTML escapes. A second
  // pass over the filled text would replace them again and change the result.
  const std::string login = "%EMAIL%\"><b>" + tag, email = "%LOGIN%o'neil_" + tag + "@example.org";
  // Dollar quoting lets the quotation mark and the apostrophe reach the table unchanged.
  const QString user = QString::fromStdString(Scalar("INSERT INTO sh_admin.tbl_users (login, email) VALUES ($v$" +
                                                     login + "$v$, $v$" + email + "$v$) RETURNING id"));
  // The template puts macros inside an attribute, in plain text and side by side, and adds an
  // unknown macro and a lone percent sign, which must both come out as written.
  const QString templ = MakeTemplate(QStringLiteral("t_") + FTag,
                                     QStringLiteral("<a title=\"%LOGIN%\">%EMAIL%</a>%LOGIN%%EMAIL% %UNKNOWN% 100%"));
  ASSERT_FALSE(SendTemplate(FConnection.get(), QStringLiteral("s"), templ, {user}).isEmpty());
  const std::string escLogin = "%EMAIL%&quot;&gt;&lt;b&gt;" + tag;
  const std::string escEmail = "%LOGIN%o&#39;neil_" + tag + "@example.org";
  EXPECT_EQ(
      Scalar("SELECT mail_text FROM sh_systems.tbl_kv_email_log WHERE id_template = '" + templ.toStdString() + "'"),
      "<a title=\"" + escLogin + "\">" + escEmail + "</a>" + escLogin + escEmail + " %UNKNOWN% 100%");
}

TEST_F(AdminMailServerTest, BadRecipientIdIsRefusedBeforeAnyStatement) {
  const QString templ = MakeTemplate(QStringLiteral("t_") + FTag, QStringLiteral("x"));
  // The log starts after the template is made, so anything in it would come from the refused send.
  // It stays empty although the first id is valid: the ids are checked before anything is sent.
  kvtest::StatementLog log;
  const QString error =
      ErrorOf([&] { SendTemplate(FConnection.get(), QStringLiteral("s"), templ, {UserA, QStringLiteral("x'; DROP")}); });
  EXPECT_TRUE(error.startsWith(QStringLiteral("SendTemplate(): "))) << error.toStdString();
  EXPECT_TRUE(log.Sql.isEmpty());
  EXPECT_EQ(LogRows(templ), 0);
}

}  // namespace adminmail_test

namespace adminmail_test {

// The dialog's OK pressed again after a failed write: the template is written first and
// the mailing queued once.
TEST_F(AdminMailServerTest, SendDialogQueuesOnlyAfterTheWriteAndOnce) {
  TkvAdminEMailTemplTable table;
  table.SetConnection(FConnection.get());
  table.Open(false);
  auto* item = static_cast<TkvAdminEMailItem*>(table.AddItem());
  item->SetName(QString());  // the server refuses a template without a name
  item->TemplateText = QStringLiteral("<p>x</p>");
  TkvAdminEMailSending sending(FConnection.get(), item);
  ASSERT_TRUE(sending.Prepare(QStringLiteral("Тема ") + FTag, {UserA, UserB}));
  // Confirm lets the write's exception through to the caller and leaves Queued() false, so the
  // same object can be confirmed again.
  EXPECT_TRUE(ErrorOf([&] { sending.Confirm(); }).contains(QStringLiteral("EMAIL_TEMPLATE_NAME_EMPTY")));
  EXPECT_FALSE(sending.Queued());
  // These rows are found by subject, because after the failed write there is no stored template to
  // count by.
  const auto queued = [&] {
    return Count("SELECT count(*) FROM sh_systems.tbl_kv_email_log WHERE subject = 'Тема " + FTag.toStdString() + "'");
  };
  EXPECT_EQ(queued(), 0);

  item->SetName(QStringLiteral("t_") + FTag);
  // Prepare is not repeated: the subject and recipients given before the failed attempt are still
  // used. Two confirmations for two recipients leave 2 rows, where a second mailing would make 4.
  EXPECT_FALSE(sending.Confirm().isEmpty());
  EXPECT_FALSE(sending.Confirm().isEmpty());  // OK again: written again, not mailed again
  EXPECT_EQ(queued(), 2);
  EXPECT_EQ(LogRows(item->GetID()), 2);

  TkvAdminEMailSending nobody(FConnection.get(), item);
  // Without recipients Prepare returns false, and a Confirm after it returns an empty string and
  // queues nothing.
  EXPECT_FALSE(nobody.Prepare(QStringLiteral("Тема ") + FTag, {}));
  EXPECT_EQ(nobody.Confirm(), QString());
  EXPECT_EQ(queued(), 2);
}

}  // namespace adminmail_test
