// Partner documents: the contract text of a full and of an empty contract against their
// reference pages, the values that must reach the page as text, and the month documents
// filled from the stand-in server's report views.

#include "admin/kv_partnerdocs.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "kv_partner_fixture.h"
#include "support/kv_test_env.h"

namespace partners_docs_test {

using kvpartners::NoDataMark;

TDateTime Day(int y, int m, int d) { return PartnerDateTime(QDate(y, m, d)); }

// The path starts from the source directory, so the tests do not depend on the working directory,
// and updated references land in the source tree.
QString DataFile(const QString& name) { return kvtest::SourceDir() + QStringLiteral("/tests/admin/data/") + name; }

// A file that cannot be opened gives an empty string, just like an empty file, so callers check
// for emptiness before they compare anything.
QString ReadText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

// With KV_UPDATE_REFERENCES=1 the reference is written instead.
void ExpectReference(const QString& text, const QString& name) {
  const QString path = DataFile(name);
  // Unset or non-numeric values count as 0 and lead to the comparison. A run that writes
  // references compares nothing, so it has to be followed by a normal one.
  if (qEnvironmentVariableIntValue("KV_UPDATE_REFERENCES") == 1) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    return;
  }
  const QString reference = ReadText(path);
  // A fatal assertion leaves only this helper; the calling test goes on with its remaining checks.
  ASSERT_FALSE(reference.isEmpty()) << path.toStdString();
  EXPECT_EQ(text, reference) << name.toStdString();
}

// The values are chosen to be awkward: spaces around the first name, markup in the surname, quotes
// and an ampersand in the bank name, angle brackets in the issuer. Changing any that the template
// prints means writing the reference page again.
void FillContract(TkvPartner& c) {
  c.Number = QStringLiteral("17");
  c.DocDate = Day(2026, 3, 5);
  c.FirstName = QStringLiteral(" Иван ");
  c.MiddleName = QStringLiteral("Петрович");
  c.Surname = QStringLiteral("<b>Иванов</b>");
  c.Login = QStringLiteral("ivanov");
  c.INN = QStringLiteral("770012345678");
  c.SNILS = QStringLiteral("112-233-445 95");
  c.Bank = {QStringLiteral("ПАО \"Банк\" & Co"), QStringLiteral("40817810000000000001"),
            QStringLiteral("30101810400000000225"), QStringLiteral("044525225")};
  c.MailAddress = QStringLiteral("Москва, ул. Тверская, 1");
  c.MailIndex = QStringLiteral("125009");
  c.Passport.Series = QStringLiteral("4510");
  c.Passport.Number = QStringLiteral("123456");
  c.Passport.IssuedBy = QStringLiteral("ОВД <Тверской>");
  c.Passport.IssueDate = Day(2010, 1, 31);
  c.Passport.Address = QStringLiteral("Москва, ул. Арбат, 2");
  c.Passport.UnitCode = QStringLiteral("770-001");
  c.PercentBonus = 12.5;
  c.BonusIntervalDays = 365;
}

TEST(PartnerDocuments, ContractOfAFullAndAnEmptyContractMatchTheirReferences) {
  const QString templateText = ReadText(DataFile(QStringLiteral("partner_contract_template.html")));
  ASSERT_FALSE(templateText.isEmpty());
  TkvPartner contract;
  FillContract(contract);
  const QString full = BuildPartnerDocument(contract, templateText);
  ExpectReference(full, QStringLiteral("partner_contract_full.html"));
  // typed values arrive as text, never as markup
  EXPECT_TRUE(full.contains(QStringLiteral("Иван Петрович &lt;b&gt;Иванов&lt;/b&gt;")));
  EXPECT_FALSE(full.contains(QStringLiteral("<b>Иванов")));
  EXPECT_FALSE(full.contains(QStringLiteral("<Тверской>")));
  // No placeholder such as %AGENT_IO_FAM% may survive, so a name added to the template without a
  // value in the builder fails here.
  EXPECT_FALSE(full.contains(QRegularExpression(QStringLiteral("%[A-Z_0-9]+%"))));

  TkvPartner empty;
  // Zero stands for no date, as in the editor's tests.
  empty.Passport.IssueDate = 0;
  const QString blank = BuildPartnerDocument(empty, templateText);
  ExpectReference(blank, QStringLiteral("partner_contract_empty.html"));
  EXPECT_TRUE(blank.contains(QStringLiteral("№ ") + NoDataMark));
  // An empty template yields an empty document rather than an error.
  EXPECT_EQ(BuildPartnerDocument(contract, QString()), QString());
}

TEST(PartnerDocuments, JoinedAndDateValues) {
  // Missing parts must take their separators with them: without a first name the initials are "П."
  // alone, without an index there is no leading comma, and without a surname no space trails after
  // "И.".
  const struct {
    const char* first;
    const char* middle;
    const char* surname;
    const char* index;
    const char* expected;
  } cases[] = {
      {"Иван", "Петрович", "Иванов", "125009", "И.П. Иванов|125009, Адрес"},
      {"", "Петрович", "Иванов", "", "П. Иванов|Адрес"},
      {"Иван", "", "", "125009", "И.|125009, Адрес"},
  };
  for (const auto& c : cases) {
    TkvPartner contract;
    contract.FirstName = QString::fromUtf8(c.first);
    contract.MiddleName = QString::fromUtf8(c.middle);
    contract.Surname = QString::fromUtf8(c.surname);
    contract.MailIndex = QString::fromUtf8(c.index);
    contract.MailAddress = QStringLiteral("Адрес");
    EXPECT_EQ(BuildPartnerDocument(contract, QStringLiteral("%AGENT_IO_FAM%|%ADDRES_FULL%")),
              QString::fromUtf8(c.expected));
  }
  // When every part of a joined value is missing, the mark replaces the whole value, while the
  // literal semicolon between the placeholders stays.
  TkvPartner none;
  EXPECT_EQ(BuildPartnerDocument(none, QStringLiteral("%AGENT_IO_FAM%;%DATE_DD_MM_YYYY%")),
            NoDataMark + QLatin1Char(';') + NoDataMark);

  TkvPartnerDocBuilder builder(QStringLiteral("%REPORT_FD_DD_MM_YYYY%-%REPORT_LD_DD_MON_YYYY%"));
  // Any day selects its whole month: 17 February 2024 gives the 1st and, in a leap year, the 29th.
  // The builder's Text is filled in place.
  SetReportMonth(builder, Day(2024, 2, 17));
  EXPECT_EQ(builder.Text, QStringLiteral("01.02.2024-29 февраля 2024"));
}

using PartnerDocsServer = kvtest::PartnerServerTest;

TEST_F(PartnerDocsServer, MonthDocumentsTakeTheirRowsAsText) {
  const QString id = MakeContract(UserA, pcsActive);
  AddAgentUser(id, QStringLiteral("agent1"), "2026-01-10 10:00", "1000", "<script>x()</script>");
  TkvPartner contract;
  contract.SetID(id);
  contract.Surname = QStringLiteral("Петров");

  // The text between a begin and an end marker is repeated for each row. The first block sits
  // inside an HTML comment whose delimiters vanish with the markers, leaving only the inner
  // spaces; the second stands bare. Both forms must work.
  PCTemplates()->BonusDetails = QStringLiteral(
      "<p>%REPORT_FD_DD_MM_YYYY%</p><table><!-- %kv.queryRes.begin <tr><td>%queryRes.RowCounter</td>"
      "<td>%queryRes.bh_description</td><td>%queryRes.pctb_amount</td></tr> %kv.queryRes.end -->"
      "%kv.queryResSum.begin<tr><td>%queryResSum.pctb_amount</td></tr>%kv.queryResSum.end</table>");
  // The operation of 10 January falls in the month of the date passed. Its 1000 gives 100 at 10
  // percent, less 13 percent tax 87.00, and the total equals the single row.
  const QString details = BuildBonusDetails(contract, Day(2026, 1, 15));
  EXPECT_EQ(details, QStringLiteral("<p>01.01.2026</p><table> <tr><td>1</td><td>&lt;script&gt;x()&lt;/script&gt;"
                                    "</td><td>87.00</td></tr> <tr><td>87.00</td></tr></table>"));

  // a month without agents still gives one row, numbered 1, with empty cells
  PCTemplates()->AgencyRegister = QStringLiteral(
      "%REPORT_LD_DD_MM_YYYY%%kv.queryRes.begin[%queryRes.RowCounter|%queryRes.login]%kv.queryRes.end");
  EXPECT_EQ(BuildAgencyRegister(Day(2025, 6, 3)), QStringLiteral("30.06.2025[1|]"));
  // 3 January still covers the month up to the 31st, so the agent of 10 January counts. The login
  // shown is the partner's, not the agent's.
  EXPECT_EQ(BuildAgencyRegister(Day(2026, 1, 3)),
            QStringLiteral("31.01.2026[1|usr_a_") + FTag + QLatin1Char(']'));
  // The templates are shared through PCTemplates(), so texts left here would reach later tests in
  // the same process.
  PCTemplates()->BonusDetails.clear();
  PCTemplates()->AgencyRegister.clear();
}

}  // namespace partners_docs_test
