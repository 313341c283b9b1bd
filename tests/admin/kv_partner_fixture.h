#pragma once
// The partner programme against the stand-in server: the administrator of the admin
// fixture is also granted the partner programme, and the program's main connection is
// the test's own, since the contract operations use the application's connection.

#include <QDate>

#include "admin/kv_partners.h"
#include "core/kv_application.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "kv_admin_fixture.h"

namespace kvtest {

class PartnerServerTest : public AdminServerTest {
protected:
  void SetUp() override {
    AdminServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + Admin.toStdString() +
           "', 'FF_ADMIN_PROMOCONTRACT')");
    KvApplication()->SetConnectionService(FConnection.get());
  }
  void TearDown() override {
    if (KvApplicationIfExists()) KvApplication()->SetConnectionService(nullptr);
    AdminServerTest::TearDown();  // the users go, their contracts and operations with them
  }

  // A contract of `user` made by the partner himself and moved on by the administrator.
  QString MakeContract(const QString& user, int status, const QString& surname = QStringLiteral("Петров")) {
    ActAs(user);
    TkvPartner own;
    own.InitNewContract();
    own.Surname = surname;
    own.FirstName = QStringLiteral("Пётр");
    own.SaveContract();
    if (status != pcsDraft) {
      ActAs(Admin);
      own.Status = status;
      WriteAsAdmin(own);
    }
    ActAs(Admin);
    return own.GetID();
  }

  // What the administrator's list sends for an edited row.
  void WriteAsAdmin(TkvPartner& contract) {
    contract.AdminMode = true;
    TkvQuery query(nullptr, FConnection.get());
    contract.WriteFields(query.Fields());
    query.ExecValues(kvpartners::UpdateSQL);
  }

  // A user who signed up with the promo code, and one operation of his.
  QString AddAgentUser(const QString& contractId, const QString& login, const std::string& operationDate,
                       const std::string& amount, const std::string& description = "Оплата") {
    const QString id = MakeUser(login + QLatin1Char('_') + FTag, true);
    Scalar("UPDATE sh_admin.tbl_users SET time_create = '" + operationDate + "'::timestamp - interval '1 day', "
           "promo_code = (SELECT promocode FROM sh_service.tbl_kv_promo_contract WHERE id = '" +
           contractId.toStdString() + "') WHERE id = '" + id.toStdString() + "'");
    Scalar("INSERT INTO sh_service.tbl_kv_promo_operation (id_user, operation_date, bh_amount, bh_description) "
           "VALUES ('" + id.toStdString() + "', '" + operationDate + "', " + amount + ", $d$" + description +
           "$d$) RETURNING id");
    return id;
  }

  static TDateTime Day(int y, int m, int d) { return PartnerDateTime(QDate(y, m, d)); }
};

}  // namespace kvtest
