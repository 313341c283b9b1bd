// Partner contracts: the texts and values the client sends, and the round trip through
// the stand-in server as the partner and as the programme's administrator, with what
// the server refuses whatever the client sends.

#include <QStringList>

#include <gtest/gtest.h>

#include "core/kv_guid.h"
#include "db/kv_sqltemplate.h"
#include "kv_partner_fixture.h"
#include "support/kv_test_errors.h"

namespace partners_data_test {

using kvtest::ErrorOf;

// Lists the field names in the order WriteFields added them, without needing a connection. The
// list is built afresh on each call, so the same contract can be probed again after its status has
// changed.
QStringList FieldNames(TkvPartner& contract) {
  TkvDBFields fields;
  contract.WriteFields(&fields);
  QStringList names;
  for (int i = 0; i < fields.Count(); ++i) names << fields[i]->Name();
  return names;
}

TEST(PartnerTexts, StatusNamesAndTheUnknownCode) {
  const struct {
    int code;
    const char* name;
  } cases[] = {{0, "Нет данных"}, {1, "Рабочий"}, {2, "Проверка"}, {3, "Действующий"}, {4, "Архивный"}};
  for (const auto& c : cases) EXPECT_EQ(PartnerContractStatusName(c.code), QString::fromUtf8(c.name)) << c.code;
  // The codes just past both ends of the range must raise, and the message must carry the code
  // itself, so a plain table lookup without bounds checks would not do.
  EXPECT_EQ(ErrorOf([] { PartnerContractStatusName(5); }), QStringLiteral("Неизвестный статус партнёрского договора 5"));
  EXPECT_EQ(ErrorOf([] { PartnerContractStatusName(-1); }),
            QStringLiteral("Неизвестный статус партнёрского договора -1"));
}

TEST(PartnerTexts, DisplayNamePeriodAndPrelude) {
  TkvPartner contract;
  // With neither number nor login set, both the "№" part and the "для" part drop out instead of
  // leaving blanks.
  EXPECT_EQ(contract.GetDisplayName(), QStringLiteral("Партнёрский договор"));
  contract.Number = QStringLiteral("17");
  contract.Login = QStringLiteral("ivanov");
  EXPECT_EQ(contract.GetDisplayName(), QStringLiteral("Партнёрский договор № 17 для ivanov"));

  // Only the year and month of the date are used: 5 March 2021 gives month=3, with no leading
  // zero. The trailing space is part of the expected text, so another statement can follow
  // directly.
  EXPECT_EQ(SetPeriodVariables(kvpartners::PreludePeriod, PartnerDateTime(QDate(2021, 3, 5))),
            QStringLiteral("SET var.year=2021; SET var.month=3; "));
  // an id pasted inside the quotes of a SET must be a GUID, nothing else passes
  EXPECT_EQ(PartnerContractPrelude(QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100")),
            QStringLiteral("SET var.id_promocontract = '0f0e0d0c-0b0a-4908-8706-050403020100';"));
  for (const char* bad : {"x'; DROP TABLE t; --", "", "1"})
    EXPECT_NE(ErrorOf([&] { PartnerContractPrelude(QString::fromUtf8(bad)); }), QStringLiteral("<no error>")) << bad;
}

// A contract with status pcsNone writes 24 values, and one with a status writes 27. Position
// matters here as much as the names, so a field added to WriteFields must go where the server
// function expects it and the counts below must change with it.
TEST(PartnerTexts, WrittenValuesFollowTheServerFunctionsOrder) {
  TkvPartner contract;
  QStringList names = FieldNames(contract);
  ASSERT_EQ(names.size(), 24);
  EXPECT_EQ(names.mid(0, 4), (QStringList{"oper_id_user", "oper_key", "oper_ip", "date_activate"}));
  EXPECT_EQ(names.last(), QStringLiteral("bonus_inteval_days"));

  // The status brings in three more values, 24 + 3 = 27. They stand at index 3, right after
  // oper_ip, where date_activate stood before.
  contract.Status = pcsActive;
  names = FieldNames(contract);
  ASSERT_EQ(names.size(), 27);
  EXPECT_EQ(names.mid(3, 3), (QStringList{"id", "number", "status"}));

  TkvDBFields fields;
  // The quarter of a day added here is 06:00. It must not show up in id_date, which carries the
  // date alone.
  contract.Passport.IssueDate = PartnerDateTime(QDate(2021, 3, 5)) + 0.25;
  contract.WriteFields(&fields);
  EXPECT_EQ(fields.FieldByName(QStringLiteral("oper_key"))->AsString(), kvpartners::KeyPartner);
  EXPECT_EQ(fields.FieldByName(QStringLiteral("status"))->AsString(), QStringLiteral("3"));
  // not the desktop's short date: the server reads ISO whatever its DateStyle
  EXPECT_EQ(fields.FieldByName(QStringLiteral("id_date"))->AsString(), QStringLiteral("2021-03-05"));
  contract.AdminMode = true;
  // Emptying the list means that the oper_key found below can only come from the second write.
  fields.Clear();
  contract.WriteFields(&fields);
  EXPECT_EQ(fields.FieldByName(QStringLiteral("oper_key"))->AsString(), kvpartners::KeyAdmin);
}

TEST(PartnerTexts, MonthListCarriesTheDates) {
  QStringList list{QStringLiteral("old")};
  // A missing month list is not an error: the old entries are cleared and -1, no selection, comes
  // back.
  EXPECT_EQ(FillMonthList(nullptr, &list), -1);
  EXPECT_TRUE(list.isEmpty());
  const QList<TDateTime> months{PartnerDateTime(QDate(2021, 3, 1)), PartnerDateTime(QDate(2021, 4, 1))};
  QList<TDateTime> dates;
  // The result is the index of the last month, 1 for two entries. The dates are filled in step
  // with the texts, so one index picks both.
  EXPECT_EQ(FillMonthList(&months, &list, &dates), 1);
  EXPECT_EQ(list, (QStringList{QStringLiteral("март 2021"), QStringLiteral("апрель 2021")}));
  EXPECT_EQ(dates, months);
}

using PartnerServer = kvtest::PartnerServerTest;

TEST_F(PartnerServer, PartnerMakesHisContractFromTheProposalAndEditsItWhileWorking) {
  ActAs(UserA);
  TkvPartner own;
  // Loading when the user has no contract is not an error. The object stays at pcsNone and is not
  // marked new until InitNewContract is called.
  own.LoadMyContract();
  EXPECT_EQ(own.Status, pcsNone);
  EXPECT_FALSE(own.HasContract());
  EXPECT_FALSE(own.IsDraft());
  EXPECT_FALSE(own.HasState(TkvDBItem::isNew));

  // This fills the object with the proposed login and terms, 10 percent and 365 days, which the
  // save below must leave in force.
  own.InitNewContract();
  EXPECT_TRUE(own.HasState(TkvDBItem::isNew));
  EXPECT_EQ(own.Login, QStringLiteral("usr_a_") + FTag);
  EXPECT_EQ(own.PercentBonus.Value(), 10.0);
  EXPECT_EQ(own.BonusIntervalDays.Value(), 365);
  EXPECT_EQ(own.GetMonths(), nullptr);
  own.Surname = QStringLiteral("<b>Иванов</b>");
  own.FirstName = QStringLiteral("Иван");
  own.INN = QStringLiteral("7700000000");
  own.Passport.IssueDate = PartnerDateTime(QDate(2021, 3, 5));
  own.PercentBonus = 90.0;  // the partner does not choose his terms
  // Saving also refreshes the object: the status, id and number checked next were never set here,
  // and the 90 percent just assigned is back to 10.
  own.SaveContract();

  EXPECT_EQ(own.Status, pcsDraft);
  EXPECT_TRUE(IsGUIDText(own.GetID()));
  EXPECT_FALSE(own.Number.isEmpty());
  // The name is kept exactly as typed, markup included. Escaping belongs to the building of
  // documents, not to storage.
  EXPECT_EQ(own.Surname, QStringLiteral("<b>Иванов</b>"));
  EXPECT_EQ(PartnerDate(own.Passport.IssueDate), QDate(2021, 3, 5));
  EXPECT_EQ(own.PercentBonus.Value(), 10.0);
  EXPECT_TRUE(own.PromoCode.isEmpty());

  // The object now has a status, so this second save must change the existing row. The count below
  // would be 2 if it inserted again.
  own.MailAddress = QStringLiteral("Москва, ул. Тверская, 1");
  own.SaveContract();
  EXPECT_EQ(own.MailAddress, QStringLiteral("Москва, ул. Тверская, 1"));
  EXPECT_EQ(Count("SELECT count(*) FROM sh_service.tbl_kv_promo_contract WHERE id_user = '" + UserA.toStdString() +
                  "'"),
            1);
}

// The statements are run directly instead of through SaveContract, so what is tested is the
// server's answer to values a client could send, not the client's own checks.
TEST_F(PartnerServer, ServerDecidesWhatEachKeyAllows) {
  const QString id = MakeContract(UserA, pcsDraft);
  ActAs(UserA);
  TkvPartner own;
  own.LoadMyContract();
  ASSERT_EQ(own.GetID(), id);

  struct Step {
    const char* what;
    QString actor;
    std::function<void(TkvPartner&)> change;
    bool admin;
    const char* error;  // nullptr: allowed
  };
  // The order counts: the first steps need the contract still a draft, and the last one is refused
  // only because the administrator has activated it just before.
  const Step steps[] = {
      {"partner sets a status", UserA, [](TkvPartner& c) { c.Status = pcsActive; }, false, "PROMO_STATUS_DENIED"},
      {"partner a second insert", UserA, [](TkvPartner& c) { c.Status = pcsNone; }, false, "PROMO_CONTRACT_EXISTS"},
      {"another partner", UserB, [](TkvPartner&) {}, false, "PROMO_CONTRACT_ACCESS_DENIED"},
      {"admin key without the grant", UserB, [](TkvPartner&) {}, true, "PROMO_ADMIN_ACCESS_DENIED"},
      {"administrator activates", Admin, [](TkvPartner& c) { c.Status = pcsActive; }, true, nullptr},
      {"partner edits an active one", UserA, [](TkvPartner& c) { c.Surname = QStringLiteral("X"); }, false,
       "PROMO_CONTRACT_READ_ONLY"},
  };
  for (const Step& step : steps) {
    ActAs(step.actor);
    TkvPartner copy;
    copy.SetID(own.GetID());
    // Each step starts from the draft as first loaded. The last step therefore still sends the
    // draft status, although the server already holds an active contract.
    copy.CopyFrom(own);
    step.change(copy);
    // The flag decides which key WriteFields puts into oper_key, so the fourth step sends the
    // administrator's key on behalf of a user who lacks the grant.
    copy.AdminMode = step.admin;
    const QString error = ErrorOf([&] {
      TkvQuery query(nullptr, FConnection.get());
      copy.WriteFields(query.Fields());
      // The status chooses the statement. Setting it to pcsNone is how the second step attempts
      // another insert; the other steps run the update.
      query.ExecValues(copy.Status != pcsNone ? kvpartners::UpdateSQL : kvpartners::InsertSQL);
    });
    // A refusal is recognised by its code anywhere in the message, so the text around it may vary.
    if (step.error)
      EXPECT_TRUE(error.contains(QLatin1String(step.error))) << step.what << ": " << error.toStdString();
    else
      EXPECT_EQ(error, QStringLiteral("<no error>")) << step.what;
  }

  ActAs(UserA);
  own.LoadMyContract();
  EXPECT_EQ(own.Status, pcsActive);
  // The surname is still the one the fixture gave, so the refused edit to "X" left no trace.
  EXPECT_EQ(own.Surname, QStringLiteral("Петров"));
  EXPECT_EQ(own.PromoCode.size(), 8);

  // the list of all contracts needs the grant, the own list shows only one's own
  ActAs(UserB);
  EXPECT_TRUE(ErrorOf([&] {
                TkvQuery query(nullptr, FConnection.get());
                query.ExecSQL(PreparePartnerSQL(kvpartners::PreludeUser + kvpartners::PreludeKey +
                                                    kvpartners::ContractsSQL, true));
              }).contains(QLatin1String("PROMO_ADMIN_ACCESS_DENIED")));
  TkvPartner other;
  other.LoadMyContract();
  EXPECT_FALSE(other.HasContract());
}

TEST_F(PartnerServer, ActiveContractShowsItsUsersAmountsAndMonths) {
  const QString id = MakeContract(UserA, pcsActive);
  AddAgentUser(id, QStringLiteral("agent1"), "2026-01-10 10:00", "1000");
  AddAgentUser(id, QStringLiteral("agent2"), "2026-01-20 10:00", "500");
  ActAs(UserA);
  TkvPartner own;
  own.LoadMyContract();
  ASSERT_EQ(own.Status, pcsActive);

  TkvQuery users(nullptr, FConnection.get());
  // The prelude sets the contract id as a session variable and has to come before the query in the
  // same batch.
  users.ExecSQL(PartnerContractPrelude(own.GetID()) + kvpartners::UsersSQL);
  ASSERT_EQ(users.RecordCount(), 2);
  TkvPartnerUser user;
  // The query stands on its first record after execution, so this reads agent1, the earlier of the
  // two.
  user.ReadFields(&users);
  EXPECT_EQ(user.Login, QStringLiteral("agent1_") + FTag);
  // 10 % of 1000, less 13 % tax
  EXPECT_DOUBLE_EQ(user.AmountAll.Value(), 87.0);

  // The list is null without a contract, as the proposal test shows, so the pointer is checked
  // before use. Each month is held as a date, here its first day.
  const QList<TDateTime>* months = own.GetMonths();
  ASSERT_NE(months, nullptr);
  EXPECT_FALSE(months->isEmpty());
  EXPECT_EQ(PartnerDate(months->last()).day(), 1);

  // another partner may not read this contract's users
  ActAs(UserB);
  // The user prelude names UserB while the contract id is UserA's, so the refusal rests on who
  // asks and not on a malformed id.
  EXPECT_TRUE(ErrorOf([&] {
                TkvQuery query(nullptr, FConnection.get());
                query.ExecSQL(ReplaceSQLID(kvpartners::PreludeUser, sqlvUserID, UserB) + PartnerContractPrelude(id) +
                              kvpartners::UsersSQL);
              }).contains(QLatin1String("PROMO_CONTRACT_ACCESS_DENIED")));
}

}  // namespace partners_data_test

namespace partners_data_test {

TEST_F(PartnerServer, AdministratorsListActivatesAContractWithHisKey) {
  const QString a = MakeContract(UserA, pcsReview);
  const QString b = MakeContract(UserB, pcsDraft);
  TkvPartnerTable table;
  // The mode is set on the table before it opens, and its rows take it over: rowA reports admin
  // mode without being told.
  table.AdminMode = true;
  table.SetConnection(FConnection.get());
  table.Open(false);
  auto* rowA = static_cast<TkvPartner*>(table.FindByID(a));
  ASSERT_NE(rowA, nullptr);
  // The draft of the second user is listed too, so the table spans owners and statuses.
  ASSERT_NE(table.FindByID(b), nullptr);
  EXPECT_TRUE(rowA->IsAdminMode());
  EXPECT_EQ(PartnerContractStatusName(rowA->Status), QStringLiteral("Проверка"));

  rowA->Status = pcsActive;
  rowA->PercentBonus = 15.0;
  table.WriteItem(rowA);
  table.Refresh();
  // The row is looked up again because a pointer taken before Refresh should not be relied on
  // afterwards.
  rowA = static_cast<TkvPartner*>(table.FindByID(a));
  ASSERT_NE(rowA, nullptr);
  EXPECT_EQ(rowA->Status, pcsActive);
  // With the administrator's key the new percentage is kept, unlike the 90 percent a partner tried
  // to set for himself.
  EXPECT_EQ(rowA->PercentBonus.Value(), 15.0);
  EXPECT_EQ(rowA->PromoCode.size(), 8);

  // the partner's own contract outside the list writes with the partner's key
  TkvPartner own;
  EXPECT_FALSE(own.IsAdminMode());
}

}  // namespace partners_data_test
