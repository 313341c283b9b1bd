// Files of a contract and payment dates against the stand-in server: a file added,
// replaced, downloaded byte for byte and deleted; a refused download keeps the old file; three payments fixed at once, none when one of them fails, none for a
// partner; and a status the grid cannot name shows its message instead of raising.

#include "admin/kv_partnerfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "kv_partner_fixture.h"
#include "support/kv_test_errors.h"

namespace partners_files_test {

using kvtest::ErrorOf;

TEST(PartnerStatusCell, UnknownCodeShowsItsMessage) {
  EXPECT_EQ(PartnerStatusCellText(3), QStringLiteral("Действующий"));
  EXPECT_EQ(PartnerStatusCellText(7), QStringLiteral("Неизвестный статус партнёрского договора 7"));
}

class PartnerFilesServer : public kvtest::PartnerServerTest {
protected:
  QByteArray Download(const QString& id) {
    const QString path = FDir.filePath(QStringLiteral("file.bin"));
    DownloadPartnerFile(id, path);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  }
  std::string OperationOf(const QString& user) {
    return Scalar("SELECT id FROM sh_service.tbl_kv_promo_operation WHERE id_user = '" + user.toStdString() + "'");
  }
  int Paid(const std::string& ids) {
    return Count("SELECT count(*) FROM sh_service.tbl_kv_promo_operation WHERE cashe_date IS NOT NULL AND id IN (" +
                 ids + ")");
  }
  QTemporaryDir FDir;
};

TEST_F(PartnerFilesServer, FileIsAddedReplacedDownloadedAndDeleted) {
  const QString contract = MakeContract(UserA, pcsActive);
  QByteArray bytes;
  for (int i = 0; i < 70000; ++i) bytes.append(char(i * 7 % 256));  // every byte value, zeros included
  const QString id = AddPartnerFile(contract, QStringLiteral("Скан"), QStringLiteral("скан.bin"), bytes);
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(Download(id), bytes);

  // a description edit sends no bytes and keeps them
  UpdatePartnerFile(id, QStringLiteral("Подписанный скан"), QStringLiteral("скан.bin"), QByteArray());
  EXPECT_EQ(Download(id), bytes);
  UpdatePartnerFile(id, QStringLiteral("Подписанный скан"), QStringLiteral("скан2.bin"), QByteArray("new\0bytes", 9));
  EXPECT_EQ(Download(id), QByteArray("new\0bytes", 9));
  EXPECT_EQ(Scalar("SELECT description || '|' || bin_name FROM sh_service.tbl_kv_promo_contract_bin WHERE id = '" +
                   id.toStdString() + "'"),
            "Подписанный скан|скан2.bin");

  // the partner may read his files but not change them
  ActAs(UserA);
  EXPECT_EQ(Download(id), QByteArray("new\0bytes", 9));
  EXPECT_TRUE(ErrorOf([&] { DeletePartnerFile(id); }).contains(QLatin1String("PROMO_ADMIN_ACCESS_DENIED")));
  ActAs(UserB);
  EXPECT_NE(ErrorOf([&] { Download(id); }), QStringLiteral("<no error>"));
  ActAs(Admin);
  DeletePartnerFile(id);
  EXPECT_EQ(Count("SELECT count(*) FROM sh_service.tbl_kv_promo_contract_bin WHERE id = '" + id.toStdString() + "'"),
            0);
}

TEST_F(PartnerFilesServer, DownloadReplacesTheOldFileWholeOrNotAtAll) {
  const QString contract = MakeContract(UserA, pcsActive);
  const QString id = AddPartnerFile(contract, QString(), QStringLiteral("a.txt"), QByteArray("fresh"));
  const QString path = FDir.filePath(QStringLiteral("old.txt"));
  auto contents = [&] {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  };
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old and longer contents");
  }
  // refused by the server: the file opened for writing first would be empty now
  ActAs(UserB);
  EXPECT_NE(ErrorOf([&] { DownloadPartnerFile(id, path); }), QStringLiteral("<no error>"));
  EXPECT_EQ(contents(), QByteArray("old and longer contents"));
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.txt")});

  ActAs(Admin);
  DownloadPartnerFile(id, path);
  EXPECT_EQ(contents(), QByteArray("fresh"));
}

TEST_F(PartnerFilesServer, PaymentsAreFixedAllOrNone) {
  const QString contract = MakeContract(UserA, pcsActive);
  const QString u1 = AddAgentUser(contract, QStringLiteral("p1"), "2026-01-10 10:00", "100");
  const QString u2 = AddAgentUser(contract, QStringLiteral("p2"), "2026-01-11 10:00", "200");
  const QString u3 = AddAgentUser(contract, QStringLiteral("p3"), "2026-01-12 10:00", "300");
  const std::string o1 = OperationOf(u1), o2 = OperationOf(u2), o3 = OperationOf(u3);
  const std::string all = "'" + o1 + "','" + o2 + "','" + o3 + "'";
  const QStringList ids{QString::fromStdString(o1), QString::fromStdString(o2), QString::fromStdString(o3)};

  // the third record is unknown to the server: the first two stay unpaid
  QStringList failing = ids.mid(0, 2);
  failing << QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100");
  EXPECT_TRUE(ErrorOf([&] { FixPartnerPayments(failing, Day(2026, 2, 1)); })
                  .contains(QLatin1String("PROMO_OPERATION_NOT_EXISTS")));
  EXPECT_EQ(Paid(all), 0);

  ActAs(UserA);
  EXPECT_TRUE(ErrorOf([&] { FixPartnerPayments(ids, Day(2026, 2, 1)); })
                  .contains(QLatin1String("PROMO_ADMIN_ACCESS_DENIED")));
  EXPECT_EQ(Paid(all), 0);

  ActAs(Admin);
  FixPartnerPayments(ids, Day(2026, 2, 1) + 0.5);
  EXPECT_EQ(Paid(all), 3);
  EXPECT_EQ(Count("SELECT count(DISTINCT cashe_date) FROM sh_service.tbl_kv_promo_operation WHERE id IN (" + all +
                  ") AND cashe_date = '2026-02-01 12:00'"),
            1);
}

}  // namespace partners_files_test
