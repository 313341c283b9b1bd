/*
 * Builds the partner documents from their templates: the contract text, the monthly agent report,
 * the bonus details and the agency register. Except for the register, each starts in
 * BuildPartnerDocument, which fills in the contract's fields; the reports then add the period, and
 * last the row blocks read from the database. Each stage takes the text left by the one before.
 * TkvPartnerDocBuilder and TkvPartnerDocRows escape the values, so callers pass plain text.
 */
#include "admin/kv_partnerdocs.h"

#include <QDate>

#include "admin/kv_partners.h"
#include "core/kv_application.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"

using namespace kvpartners;

namespace {

const QString FmtLong = QStringLiteral("dd mmmm yyyy");
const QString FmtShort = QStringLiteral("dd.mm.yyyy");

// "Anna", "" and "Lee" give "A. Lee". The final trim removes the space that a surname without
// initials would start with.
QString Initials(const QString& firstName, const QString& middleName, const QString& surname) {
  QString text;
  if (!firstName.isEmpty()) text += firstName.left(1) + QLatin1Char('.');
  if (!middleName.isEmpty()) text += middleName.left(1) + QLatin1Char('.');
  if (!surname.isEmpty()) text += QLatin1Char(' ') + surname;
  return text.trimmed();
}

// The views check the acting user, so he goes in front of the contract and the month.
QString MonthPreludes(const TkvPartner* contract, TDateTime month) {
  // Settings come first and the caller's statement is appended after them. Without a contract its
  // prelude is left out, as for the register, which isn't tied to one.
  QString sql = ReplaceSQLID(PreludeUser, sqlvUserID, KvCurrentUserId());
  if (contract) sql += PartnerContractPrelude(const_cast<TkvPartner*>(contract)->GetID());
  return sql + SetPeriodVariables(PreludePeriod, month);
}

}  // namespace

// The base class goes first, and a value it reports as handled is left untouched. Otherwise an
// empty value becomes the no-data mark, which is itself not escaped.
void TkvPartnerDocBuilder::DoGetValue(const QString& name, QString& value, bool& handled) {
  TkvDocBuilder::DoGetValue(name, value, handled);
  if (handled) return;
  value = value.isEmpty() ? NoDataMark : value.toHtmlEscaped();
}

// Unlike single values, an empty field in a table row stays empty and gets no mark.
QString TkvPartnerDocRows::GetValue(const QString& fieldName) {
  return TkvDocBuilderDataSetIntf::GetValue(fieldName).toHtmlEscaped();
}

QString BuildPartnerDocument(const TkvPartner& c, const QString& templateText) {
  if (templateText.isEmpty()) return QString();
  // Trimmed before use, so that a name of blanks counts as empty and a leading blank can't become
  // an initial.
  const QString first = c.FirstName.trimmed(), middle = c.MiddleName.trimmed(), surname = c.Surname.trimmed();
  TkvPartnerDocBuilder b(templateText);
  b.Replace(kvDocOrderNum, c.Number);
  b.ReplaceDate(kvDocDate_DD_MON_YYYY, FmtLong, c.DocDate);
  b.ReplaceDate(kvDocDate_DD_MM_YYYY, FmtShort, c.DocDate);
  b.ReplaceList(kvDocAgentName1, {first, middle, surname}, QStringLiteral(" "));
  b.Replace(kvDocAgentIOFam, Initials(first, middle, surname));
  b.Replace(kvDocLogin, c.Login);
  b.Replace(kvDocINN, c.INN);
  b.Replace(kvDocSNILS, c.SNILS);
  b.Replace(kvDocBank, c.Bank.Bank);
  b.Replace(kvDocRS, c.Bank.RS);
  b.Replace(kvDocKS, c.Bank.KS);
  b.Replace(kvDocBIK, c.Bank.BIK);
  b.Replace(kvDocAddress, c.MailAddress);
  b.Replace(kvDocAddressIndex, c.MailIndex);
  b.ReplaceList(kvDocAddressFull, {c.MailIndex, c.MailAddress}, QStringLiteral(", "));
  b.Replace(kvDocPasspSeries, c.Passport.Series);
  b.Replace(kvDocPasspNum, c.Passport.Number);
  b.ReplaceDate(kvDocPasspDate, FmtLong, c.Passport.IssueDate);
  b.Replace(kvDocPasspAddr, c.Passport.Address);
  b.Replace(kvDocPasspCode, c.Passport.UnitCode);
  b.Replace(kvDocPasspIssued, c.Passport.IssuedBy);
  // A null number is passed on as an empty string, without asking it for its text.
  b.Replace(kvDocAgentBonus, c.PercentBonus.IsNull() ? QString() : c.PercentBonus.ToText());
  b.Replace(kvDocAgentBonusIntervalDays, c.BonusIntervalDays.IsNull() ? QString() : c.BonusIntervalDays.ToText());
  return b.Text;
}

QString BuildContractText(const TkvPartner& contract) {
  return BuildPartnerDocument(contract, PCTemplates()->GetContractTemplate());
}

// The last day comes before the first in the parameters; both have the same type, so swapped
// arguments would compile unnoticed.
void SetReportPeriod(TkvDocBuilder& b, TDateTime lastDay, TDateTime firstDay) {
  b.ReplaceDate(kvDocReportFD_DD_MM_YYYY, FmtShort, firstDay);
  b.ReplaceDate(kvDocReportFD_DD_MON_YYYY, FmtLong, firstDay);
  b.ReplaceDate(kvDocReportLD_DD_MM_YYYY, FmtShort, lastDay);
  b.ReplaceDate(kvDocReportLD_DD_MON_YYYY, FmtLong, lastDay);
}

// Any day of the month will do: 15 February 2024 gives 1 February as the first day, and 28 days
// added to it give the 29th as the last.
void SetReportMonth(TkvDocBuilder& b, TDateTime date) {
  const QDate day = PartnerDate(date);
  const QDate first(day.year(), day.month(), 1);
  SetReportPeriod(b, PartnerDateTime(first.addDays(first.daysInMonth() - 1)), PartnerDateTime(first));
}

QString BuildPartnerReport(const TkvPartner& contract, const QString& templateText, TDateTime lastDay,
                           TDateTime firstDay) {
  // A second builder runs over the finished contract text, so one template can mix contract fields
  // and period fields.
  TkvPartnerDocBuilder b(BuildPartnerDocument(contract, templateText));
  SetReportPeriod(b, lastDay, firstDay);
  return b.Text;
}

void AddQueryBlock(TkvDocBuilder& builder, const QString& blockName, const QString& sql) {
  // With no block name or no statement the text stays as it is and the database isn't asked.
  if (blockName.isEmpty() || sql.isEmpty()) return;
  TkvQuery query(nullptr, KvApplication()->Connection());
  query.ExecSQL(sql);
  // Reads from the query through a pointer, so the query has to be declared first and is destroyed
  // last.
  TkvPartnerDocRows rows(&query);
  builder.ReplaceTable(blockName, &rows);
}

namespace {
// Works out the month's bounds as SetReportMonth does, but hands them on to BuildPartnerReport,
// last day first.
QString MonthReport(const TkvPartner& contract, const QString& templateText, TDateTime month) {
  const QDate day = PartnerDate(month);
  const QDate first(day.year(), day.month(), 1);
  return BuildPartnerReport(contract, templateText, PartnerDateTime(first.addDays(first.daysInMonth() - 1)),
                            PartnerDateTime(first));
}
}  // namespace

// Fills in fields and period only; the row block is left for BuildAgentReportDocument.
QString BuildAgentReport(const TkvPartner& contract, TDateTime month) {
  return MonthReport(contract, PCTemplates()->GetReportTemplate(), month);
}

QString AgentReportRowsSQL(const TkvPartner& contract, TDateTime month) {
  return MonthPreludes(&contract, month) + App1SQL;
}

QString BuildAgentReportDocument(const TkvPartner& contract, TDateTime month) {
  TkvPartnerDocBuilder b(BuildAgentReport(contract, month));
  AddQueryBlock(b, BlockRows, AgentReportRowsSQL(contract, month));
  return b.Text;
}

QString BuildBonusDetails(const TkvPartner& contract, TDateTime month) {
  TkvPartnerDocBuilder b(MonthReport(contract, PCTemplates()->GetBonusDetailsTemplate(), month));
  // Each block runs in a query of its own, so each statement carries the preludes again.
  AddQueryBlock(b, BlockRows, MonthPreludes(&contract, month) + App2SQL);
  AddQueryBlock(b, BlockSum, MonthPreludes(&contract, month) + App2SumSQL);
  return b.Text;
}

QString BuildAgencyRegister(TDateTime month) {
  // Starts from the bare template, since there is no single contract whose fields could be filled
  // in.
  TkvPartnerDocBuilder b(PCTemplates()->GetAgencyRegisterTemplate());
  SetReportMonth(b, month);
  const QString prelude = MonthPreludes(nullptr, month);
  AddQueryBlock(b, BlockRows, prelude + App3SQL);
  AddQueryBlock(b, BlockSum, prelude + App3SumSQL);
  return b.Text;
}
