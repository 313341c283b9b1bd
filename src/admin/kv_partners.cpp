/*
 * Loads, edits and saves partner contracts, and builds the SQL that the programme's reads share. A
 * read is a run of SET preludes followed by a SELECT in one text, so the server's views see the
 * acting user, key, contract or period. A contract row travels from the dataset through
 * ReadContractFields into the record and back through WriteFields. Status decides the way back:
 * pcsNone means the server has no contract yet and leads to the insert function, other values to
 * the update. Months and templates are read on first request and then kept.
 */
#include "admin/kv_partners.h"

#include <QDate>
#include <QLocale>
#include <QStringList>

#include <cmath>

#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "core/kv_guid.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tablesql.h"
#include "docs/kv_docbuilder.h"

using namespace kvpartners;

namespace {

std::unique_ptr<TkvQuery> NewQuery() {
  return std::make_unique<TkvQuery>(nullptr, KvApplication()->Connection());
}

}  // namespace

// Codes outside the enum raise instead of yielding a text, so callers that paint grids go through
// PartnerStatusCellText.
QString PartnerContractStatusName(int code) {
  switch (code) {
    case pcsNone: return QStringLiteral("Нет данных");
    case pcsDraft: return QStringLiteral("Рабочий");
    case pcsReview: return QStringLiteral("Проверка");
    case pcsActive: return QStringLiteral("Действующий");
    case pcsArchive: return QStringLiteral("Архивный");
    default: throw Exception(sUnknownStatus.arg(code));
  }
}

// Works on any text holding the two placeholders. The key tells the server in which role the user
// asks: KeyAdmin for the administrator, KeyPartner for the partner's own view.
QString PreparePartnerSQL(const QString& sql, bool administrator) {
  const QString withUser = ReplaceSQLID(sql, sqlvUserID, KvCurrentUserId());
  return ReplaceSQLID(withUser, kvpartners::sqlvFFKey, administrator ? KeyAdmin : KeyPartner);
}

QDate PartnerDate(TDateTime value) {
  // The floor drops the time of day: 45000.75 becomes 45000 days after 30.12.1899, which is
  // 15.03.2023.
  return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value)));
}

TDateTime PartnerDateTime(const QDate& date) {
  // An invalid date gives 0.0, the value WriteFields takes as no passport date. The result is a
  // whole number, so a round trip through PartnerDate loses the time.
  return date.isValid() ? static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(date)) : 0.0;
}

// For 45000 (15.03.2023) PreludePeriod becomes "SET var.year=2023; SET var.month=3; ". The day
// plays no part, so any date of the month gives the same text.
QString SetPeriodVariables(const QString& sql, TDateTime date) {
  const QDate day = PartnerDate(date);
  const QString withYear = ReplaceSQLVariable(sql, sqlvYear, QString::number(day.year()));
  return ReplaceSQLVariable(withYear, sqlvMonth, QString::number(day.month()));
}

QString PartnerContractPrelude(const QString& contractId) {
  // the id comes from the server, but it is pasted into a SET: nothing else may pass
  if (!IsGUIDText(contractId)) throw Exception(sBadContractId.arg(contractId));
  return ReplaceSQLID(PreludeContract, sqlvItemID, contractId);
}

QString ReadPartnerTemplate(const QString& contractId, const QString& column) {
  // The column name is pasted into TemplateSQL as bare SQL, where quoting can't help, so just
  // these four names get through. Another name returns an empty text without a query. A new
  // template column must be added here.
  static const QStringList columns{TemplateContract, TemplateReport, TemplateAgencyRegister, TemplateBonusDetails};
  if (!columns.contains(column)) return QString();
  auto query = NewQuery();
  // The preludes must stand before the SELECT, since the view reads the variables they set.
  QString sql = ReplaceSQLID(PreludeUser, sqlvUserID, KvCurrentUserId());
  if (!contractId.isEmpty()) sql += PartnerContractPrelude(contractId);
  sql += QString(TemplateSQL).replace(QStringLiteral("%s"), column);
  query->ExecSQL(sql);
  if (query->Eof()) return QString();
  return query->GetString(column);
}

// Entry i of the list and entry i of the dates belong to the same month, so an index chosen in one
// is valid in the other. Both are emptied even when there are no months, which leaves no stale
// entries behind. Three months return 2, the index of the last one, ready to be preselected.
int FillMonthList(const QList<TDateTime>* months, QStringList* list, QList<TDateTime>* dates) {
  if (!list) return -1;
  list->clear();
  if (dates) dates->clear();
  if (!months || months->isEmpty()) return -1;
  for (TDateTime month : *months) {
    list->append(TkvDocBuilder::FormatDate(QStringLiteral("mmmm yyyy"), month));
    if (dates) dates->append(month);
  }
  return static_cast<int>(list->size()) - 1;
}

// ---------------------------------------------------------------- records

void TkvPassportData::Clear() {
  Series.clear();
  Number.clear();
  IssuedBy.clear();
  Address.clear();
  UnitCode.clear();
  // The date falls back to now and not to 0, so a cleared passport is still written with a date.
  IssueDate = NowAsDateTime();
}

TkvPartner::TkvPartner(TCollection* collection) : TkvDBItem(collection) { Passport.IssueDate = NowAsDateTime(); }

TkvPartner::~TkvPartner() = default;

// Number 17 and login anna give "Партнёрский договор № 17 для anna"; an empty part is left out
// together with its prefix.
QString TkvPartner::GetDisplayName() const {
  QString name = QStringLiteral("Партнёрский договор");
  if (!Number.isEmpty()) name += QStringLiteral(" № ") + Number;
  if (!Login.isEmpty()) name += QStringLiteral(" для ") + Login;
  return name;
}

bool TkvPartner::IsAdminMode() const {
  if (AdminMode) return true;
  // A record outside a table, or in one of another type, gives null here and counts as the
  // partner's own.
  const auto* table = dynamic_cast<const TkvPartnerTable*>(GetTable());
  return table && table->AdminMode;
}

TkvPartnerTable::TkvPartnerTable(QObject* owner)
    : TkvTableTyped<TkvPartner>(owner, DefaultOptions | (1u << toRefreshAlways)) {
  if (KvApplicationIfExists()) SetConnection(KvApplication()->Connection());
  TTableSQL* sql = GetSQL();
  // The user id and the administrator's key are fixed in the text when the table is built. The
  // table's AdminMode is separate: it does not affect this select, but decides which key the rows
  // send in WriteFields.
  sql->SetSelect(PreparePartnerSQL(PreludeUser + PreludeKey + ContractsSQL, true));
  sql->SetUpdate(UpdateSQL);
  sql->SetDelete(DeleteSQL);
}

// Login, promo code, e-mail, phone and the bonus terms keep their values here; the id and the
// item's state are not touched either.
void TkvPartner::Clear() {
  Status = pcsNone;
  DateActivate = 0;
  DocDate = 0;
  for (QString* text : {&Number, &FirstName, &MiddleName, &Surname, &MailAddress, &MailIndex, &INN, &SNILS})
    text->clear();
  Bank.Clear();
  Passport.Clear();
  FMonths.reset();
}

// Copies contract values but not identity: the id, the state, AdminMode and the cached months are
// not taken over, and the months of this record are dropped by Clear.
void TkvPartner::CopyFrom(const TkvPartner& other) {
  Clear();
  Status = other.Status;
  DateActivate = other.DateActivate;
  DocDate = other.DocDate;
  Number = other.Number;
  FirstName = other.FirstName;
  MiddleName = other.MiddleName;
  Surname = other.Surname;
  MailAddress = other.MailAddress;
  MailIndex = other.MailIndex;
  INN = other.INN;
  SNILS = other.SNILS;
  Bank = other.Bank;
  Passport = other.Passport;
  Login = other.Login;
  PercentBonus = other.PercentBonus;
  BonusIntervalDays = other.BonusIntervalDays;
}

// With personalOnly the id, promo code, status, number and the two contract dates stay as the
// caller set them. The other values are overwritten in both cases, and a column absent from the
// row empties its field.
void TkvPartner::ReadContractFields(TkvDataSet* row, bool personalOnly) {
  if (!personalOnly) {
    SetID(row->GetString(QStringLiteral("id")));
    PromoCode = row->GetString(QStringLiteral("promocode"));
    const kvInt status = row->GetInt(QStringLiteral("status"));
    // A null status counts as 0, that is pcsNone.
    Status = status.IsNull() ? 0 : status.Value();
    Number = row->GetString(QStringLiteral("number"));
    DateActivate = row->GetDate(QStringLiteral("date_activate"));
    DocDate = row->GetDate(QStringLiteral("doc_date"));
  }
  // the proposal for a new contract has only some of the columns
  auto text = [row](const char* name) {
    const QString column = QLatin1String(name);
    return row->FieldExists(column) ? row->GetString(column) : QString();
  };
  auto date = [row](const char* name) {
    const QString column = QLatin1String(name);
    return row->FieldExists(column) ? row->GetDate(column) : TDateTime(0);
  };
  Login = text("login");
  Email = text("email");
  Phone = text("phone_num");
  FirstName = text("firstname");
  Surname = text("surname");
  MiddleName = text("middle_name");
  MailAddress = text("mail_address");
  MailIndex = text("mail_index");
  INN = text("inn");
  SNILS = text("snils");
  Passport.Series = text("id_serial");
  Passport.Number = text("id_num");
  Passport.IssuedBy = text("id_issued_name");
  Passport.IssueDate = date("id_date");
  Passport.UnitCode = text("id_issued_num_div");
  Passport.Address = text("id_address");
  Bank.Bank = text("bank");
  Bank.RS = text("rs");
  Bank.KS = text("ks");
  Bank.BIK = text("bik");
  PercentBonus = row->FieldExists(QStringLiteral("percent_bonus")) ? row->GetDouble(QStringLiteral("percent_bonus"))
                                                                     : kvDouble();
  BonusIntervalDays = row->FieldExists(QStringLiteral("bonus_inteval_days"))
                          ? row->GetInt(QStringLiteral("bonus_inteval_days"))
                          : kvInt();
}

void TkvPartner::LoadFromDataSet(TkvDataSet* dataSet) {
  ReadContractFields(dataSet, false);
  // The months belong to the contract read before, so GetMonths must ask again for the new one.
  FMonths.reset();
}

void TkvPartner::InitNewContract() {
  Clear();
  SetState(isNew, true);
  // Set before the query: the personal read below leaves both dates alone, and they also stand
  // when the server returns no row.
  DocDate = DateActivate = NowAsDateTime();
  auto query = NewQuery();
  query->ExecSQL(ReplaceSQLID(PreludeUser + InitDataSQL, sqlvUserID, KvCurrentUserId()));
  if (query->Eof()) return;
  // Status stays pcsNone from Clear, which later makes SaveContract choose the insert.
  ReadContractFields(query.get(), true);
  SetID(QString());
  SetState(isNew, true);
}

void TkvPartner::LoadMyContract() {
  // Clearing first matters when the server returns no row: Status then stays pcsNone and
  // HasContract answers false.
  Clear();
  auto query = NewQuery();
  query->ExecSQL(PreparePartnerSQL(PreludeUser + PreludeKey + ContractsSQL, false));
  if (!query->Eof()) LoadFromDataSet(query.get());
  SetState(isNew, false);
}

// The Set calls follow the parameter order of the server functions, because the values replace
// $VALUES$ by position. Moving or adding one shifts those after it.
void TkvPartner::WriteFields(TkvDBFields* fields) {
  fields->SetUUID(QStringLiteral("oper_id_user"), KvCurrentUserId());
  fields->SetText(QStringLiteral("oper_key"), IsAdminMode() ? KeyAdmin : KeyPartner);
  fields->SetInet(QStringLiteral("oper_ip"), KvCurrentClientIP());
  // The insert function takes no id, number or status; for an existing contract these three go in
  // between oper_ip and date_activate.
  if (Status != pcsNone) {
    fields->SetUUID(QStringLiteral("id"), GetID());
    fields->SetText(QStringLiteral("number"), Number);
    fields->SetText(QStringLiteral("status"), QString::number(Status));
  }
  fields->SetTimeStamp(QStringLiteral("date_activate"), DateActivate);
  fields->SetText(QStringLiteral("surname"), Surname);
  fields->SetText(QStringLiteral("firstname"), FirstName);
  fields->SetText(QStringLiteral("middle_name"), MiddleName);
  fields->SetText(QStringLiteral("id_num"), Passport.Number);
  fields->SetText(QStringLiteral("id_serial"), Passport.Series);
  fields->SetText(QStringLiteral("id_issued_name"), Passport.IssuedBy);
  fields->SetText(QStringLiteral("id_issued_num_div"), Passport.UnitCode);
  // ISO: the desktop's short date would be read by the server's DateStyle
  fields->SetText(QStringLiteral("id_date"),
                  Passport.IssueDate == 0 ? QString()
                                          : PartnerDate(Passport.IssueDate).toString(QStringLiteral("yyyy-MM-dd")));
  fields->SetText(QStringLiteral("id_address"), Passport.Address);
  fields->SetText(QStringLiteral("mail_address"), MailAddress);
  fields->SetText(QStringLiteral("mail_index"), MailIndex);
  fields->SetText(QStringLiteral("inn"), INN);
  fields->SetText(QStringLiteral("snils"), SNILS);
  fields->SetTimeStamp(QStringLiteral("doc_date"), DocDate);
  fields->SetText(QStringLiteral("bank"), Bank.Bank);
  fields->SetText(QStringLiteral("rs"), Bank.RS);
  fields->SetText(QStringLiteral("ks"), Bank.KS);
  fields->SetText(QStringLiteral("bik"), Bank.BIK);
  fields->SetDouble(QStringLiteral("percent_bonus"), PercentBonus);
  fields->SetInteger(QStringLiteral("bonus_inteval_days"), BonusIntervalDays);
}

void TkvPartner::SaveContract() {
  auto query = NewQuery();
  WriteFields(query->Fields());
  query->ExecValues(Status != pcsNone ? UpdateSQL : InsertSQL);
  // Reading back replaces the local values with what the server stored, including the id and
  // status of a contract just inserted.
  LoadMyContract();
}

// The list belongs to the record: the pointer is valid until the next Clear or load. A contract
// without months keeps its empty list and is not asked for again. The id must be a GUID, or the
// prelude raises.
const QList<TDateTime>* TkvPartner::GetMonths() {
  if (HasState(isNew)) return nullptr;
  if (!FMonths) {
    FMonths = std::make_unique<QList<TDateTime>>();
    auto query = NewQuery();
    query->ExecSQL(PartnerContractPrelude(GetID()) + MonthsSQL);
    for (; !query->Eof(); query->Next()) FMonths->append(query->GetDate(QStringLiteral("dt")));
  }
  return FMonths.get();
}

void TkvPartnerUser::ReadFields(TkvDataSet* dataSet) {
  Login = dataSet->GetString(QStringLiteral("login"));
  Registered = dataSet->GetDate(QStringLiteral("time_created"));
  Amount = dataSet->GetDouble(QStringLiteral("amount"));
  AmountAll = dataSet->GetDouble(QStringLiteral("amount_all"));
}

TkvPartnerUserTable::TkvPartnerUserTable(const QString& contractId, QObject* owner)
    : TkvTableTyped<TkvPartnerUser>(owner) {
  if (KvApplicationIfExists()) SetConnection(KvApplication()->Connection());
  // The contract is fixed for the table's lifetime, and an id that is no GUID raises out of the
  // constructor.
  GetSQL()->SetSelect(ReplaceSQLID(PreludeUser, sqlvUserID, KvCurrentUserId()) + PartnerContractPrelude(contractId) +
                      UsersSQL);
}

QString TkvPCTemplates::GetTemplate(const QString& column, QString& cached) {
  if (cached.isEmpty()) {
    cached = ReadPartnerTemplate(QString(), column);
    // A single blank is no longer empty, so a template the server lacks is asked for once and not
    // on each call.
    if (cached.isEmpty()) cached = QStringLiteral(" ");
  }
  return cached;
}

TkvPCTemplates* PCTemplates() {
  // Built on the first call and kept until the program ends, so a template changed on the server
  // shows up after a restart.
  static TkvPCTemplates templates;
  return &templates;
}
