#pragma once
// The partner programme's data: one contract (the partner's own, or a row of the
// administrator's list), the partner's users, the document templates and the SQL texts.
// The server computes every amount and decides what a feature key allows; the client
// reads the rows and sends the contract values in the order of the server functions.

#include <QDate>
#include <QList>
#include <QStringList>
#include <QString>

#include <memory>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_tabletyped.h"
#include "platform/sysutils.h"


class TkvDataSet;

namespace kvpartners {
inline const QString KeyPartner = QStringLiteral("FF_PROMOCONTRACT");
inline const QString KeyAdmin = QStringLiteral("FF_ADMIN_PROMOCONTRACT");
inline const QString sqlvFFKey = QStringLiteral("$FF_KEY$");

inline const QString PreludeUser = QStringLiteral("SET var.oper_id_user = '$USER_ID$';");
inline const QString PreludeKey = QStringLiteral("SET var.oper_key_ff  = '$FF_KEY$';");
inline const QString PreludeContract = QStringLiteral("SET var.id_promocontract = '$ITEM_ID$';");
inline const QString PreludePeriod = QStringLiteral("SET var.year=$YEAR$; SET var.month=$MONTH$; ");

inline const QString InitDataSQL = QStringLiteral("SELECT * FROM sh_service.vw_kv_promo_contract_create_init_data;");
inline const QString ContractsSQL = QStringLiteral("SELECT * FROM sh_service.vw_kv_promo_contract;");
inline const QString UsersSQL = QStringLiteral("SELECT * FROM sh_service.vw_kv_my_promo_contract_users;");
inline const QString AmountsSQL = QStringLiteral("SELECT * FROM sh_service.vw_kv_promo_contract_amounts;");
inline const QString MonthsSQL = QStringLiteral("SELECT * FROM sh_service.vw_kv_promo_contract_date_range;");
inline const QString FileListSQL =
    QStringLiteral("SELECT id,bin_name,description,date_create FROM sh_service.vw_kv_promo_contract_bin;");
inline const QString FileDataSQL = QStringLiteral("SELECT bin FROM sh_service.vw_kv_promo_contract_bin WHERE id='$ITEM_ID$';");
inline const QString TemplateSQL = QStringLiteral("SELECT %s FROM sh_service.vw_kv_promo_contract_templates;");
inline const QString App1SQL = QStringLiteral("SELECT * FROM sh_service.vw_kv_promo_app1;");
inline const QString App2SQL = QStringLiteral("SELECT * FROM sh_service.vw_kv_promo_app2;");
inline const QString App2SumSQL = QStringLiteral("SELECT * FROM sh_service.vw_kv_promo_app2_sum;");
inline const QString PaymentsSQL = QStringLiteral("SELECT * FROM sh_service.vw_kv_promo_contract_amounts_with_date;");
inline const QString App3SQL = QStringLiteral("SELECT * FROM sh_service.vw_kv_promo_app3;");
inline const QString App3SumSQL = QStringLiteral("SELECT * FROM sh_service.vw_kv_promo_app3_sum;");
inline const QString InsertSQL = QStringLiteral("SELECT sh_service.fn_kv_promo_contract_i($VALUES$);");
inline const QString UpdateSQL = QStringLiteral("SELECT sh_service.fn_kv_promo_contract_u($VALUES$);");
inline const QString DeleteSQL =
    QStringLiteral("SELECT sh_service.fn_kv_promo_contract_d('$ITEM_ID$', '$USER_ID$', '$CLIENT_IP$');");
inline const QString FileInsertSQL = QStringLiteral("SELECT sh_service.fn_kv_promo_contract_bin_i($VALUES$);");
inline const QString FileUpdateSQL = QStringLiteral("SELECT sh_service.fn_kv_promo_contract_bin_u($VALUES$);");
inline const QString FileDeleteSQL =
    QStringLiteral("SELECT sh_service.fn_kv_promo_contract_bin_d('$ITEM_ID$', '$USER_ID$', '$CLIENT_IP$');");
inline const QString PaymentSQL = QStringLiteral("SELECT sh_service.fn_kv_promo_contract_buh_u($VALUES$);");

inline const QString TemplateContract = QStringLiteral("agr");
inline const QString TemplateReport = QStringLiteral("report");
inline const QString TemplateAgencyRegister = QStringLiteral("agency_reg");
inline const QString TemplateBonusDetails = QStringLiteral("detail_bonus");
inline const QString BlockRows = QStringLiteral("queryRes");
inline const QString BlockSum = QStringLiteral("queryResSum");

inline const QString sUnknownStatus = QStringLiteral("Неизвестный статус партнёрского договора %1");
inline const QString sBadContractId = QStringLiteral("Идентификатор договора '%1' не является GUID.");
}  // namespace kvpartners

enum : int { pcsNone = 0, pcsDraft = 1, pcsReview = 2, pcsActive = 3, pcsArchive = 4 };

// Raises "Неизвестный статус партнёрского договора N" outside 0..4.
QString PartnerContractStatusName(int code);
// The user id and the key go in as literals of the preludes.
QString PreparePartnerSQL(const QString& sql, bool administrator);
// $YEAR$ and $MONTH$ (1..12, no leading zero) of the date.
QString SetPeriodVariables(const QString& sql, TDateTime date);
// Prelude C for a contract id; an id that is no GUID raises.
QString PartnerContractPrelude(const QString& contractId);
// The text of a template column; prelude C only for a non-empty contract id.
QString ReadPartnerTemplate(const QString& contractId, const QString& column);
// "mmmm yyyy" entries carrying their dates; -1 without a list or months, else the last index.
int FillMonthList(const QList<TDateTime>* months, QStringList* list, QList<TDateTime>* dates = nullptr);
// Whole days since 30.12.1899 as a calendar date and back.
QDate PartnerDate(TDateTime value);
TDateTime PartnerDateTime(const QDate& date);

struct TkvPassportData {
  QString Series, Number, IssuedBy;
  TDateTime IssueDate = 0;
  QString Address, UnitCode;
  void Clear();
};

struct TkvBankDetails {
  QString Bank, RS, KS, BIK;
  void Clear() { *this = TkvBankDetails(); }
};

class TkvPartner : public TkvDBItem {
public:
  explicit TkvPartner(TCollection* collection = nullptr);
  ~TkvPartner() override;

  int Status = 0;
  QString PromoCode;
  TDateTime DateActivate = 0;
  TDateTime DocDate = 0;
  QString Email, Phone, Number, FirstName, MiddleName, Login, Surname, MailAddress, MailIndex, INN, SNILS;
  TkvBankDetails Bank;
  TkvPassportData Passport;
  kvDouble PercentBonus;
  kvInt BonusIntervalDays;

  QString GetDisplayName() const override;
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;

  void Clear();
  void CopyFrom(const TkvPartner& other);
  void InitNewContract();
  void ReadContractFields(TkvDataSet* dataSet, bool personalOnly);
  void LoadMyContract();
  void SaveContract();
  // Reporting months, read once per load; none for a new contract.
  const QList<TDateTime>* GetMonths();

  bool IsDraft() const { return Status == pcsDraft; }
  bool HasContract() const { return Status != pcsNone; }
  // In the administrator's list, or marked as written by him.
  bool IsAdminMode() const;
  bool AdminMode = false;

private:
  std::unique_ptr<QList<TDateTime>> FMonths;
};

// The administrator's list of all contracts; it reloads after a deletion or a saved row.
class TkvPartnerTable : public TkvTableTyped<TkvPartner> {
public:
  explicit TkvPartnerTable(QObject* owner = nullptr);
  bool AdminMode = false;
};

// One user who applied the partner's promo code.
class TkvPartnerUser : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Login;
  TDateTime Registered = 0;
  kvDouble Amount, AmountAll;
  void ReadFields(TkvDataSet* dataSet) override;
};

// The users of one contract, read for the acting user (the server checks he may).
class TkvPartnerUserTable : public TkvTableTyped<TkvPartnerUser> {
public:
  explicit TkvPartnerUserTable(const QString& contractId, QObject* owner = nullptr);
};

// The four document templates, read once per run; a missing one becomes a blank.
class TkvPCTemplates {
public:
  QString Contract, Report, AgencyRegister, BonusDetails;
  QString GetContractTemplate() { return GetTemplate(kvpartners::TemplateContract, Contract); }
  QString GetReportTemplate() { return GetTemplate(kvpartners::TemplateReport, Report); }
  QString GetAgencyRegisterTemplate() { return GetTemplate(kvpartners::TemplateAgencyRegister, AgencyRegister); }
  QString GetBonusDetailsTemplate() { return GetTemplate(kvpartners::TemplateBonusDetails, BonusDetails); }
  QString GetTemplate(const QString& column, QString& cached);
};
TkvPCTemplates* PCTemplates();
