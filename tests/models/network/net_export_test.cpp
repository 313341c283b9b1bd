// Start and export statements of both network models: the pieces per mode, the name's quote
// doubled once, a backslash kept as it stands, a calculation at the top of the tree, and a
// mode the model has no target for (refused with its message, nothing sent).

#include <gtest/gtest.h>

#include "models/legacy/u_j_functions.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_export_test {

const QString kId = QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff");
const QString kFolder = QStringLiteral("0b0b0b0b-0000-4000-8000-000000000001");

class NetExport : public ::testing::Test {
protected:
  void SetUp() override {
    FPrevious = set_legacy_error_box([this](const QString& text) { boxes << text; });
    FUser = id_user;
    FIp = ip;
    id_user = QStringLiteral("11111111-2222-4333-8444-555555555555");
    ip = QStringLiteral("10.0.0.7");
  }
  void TearDown() override {
    set_legacy_error_box(FPrevious);
    id_user = FUser;
    ip = FIp;
  }
  template <class C>
  void fill(C& c, const QString& name) {
    c.id = kId;
    c.id_parent = kFolder;
    c.name = name;
  }
  QStringList boxes;

private:
  TLegacyErrorBox FPrevious;
  QString FUser, FIp;
};

TEST_F(NetExport, StatementsByMode) {
  Raraduru_net_model_calc net;
  fill(net, QStringLiteral("Склад"));
  Raraduru_net_ms_model_calc ms;
  fill(ms, QStringLiteral("Склад"));
  const QString args = QStringLiteral("('11111111-2222-4333-8444-555555555555','10.0.0.7','") + kId +
                       QStringLiteral("','") + kFolder + QStringLiteral("','Склад");
  const struct {
    QString got;
    QString want;
  } cases[] = {
      {net.export_sql(0), QStringLiteral("SELECT sh_computing_evac_time_multistream.fn_calc_export_to_multistream") +
                              args + QStringLiteral(" (экспорт из Vizedav-ЭВ)')AS id")},
      {net.export_sql(1),
       QStringLiteral("SELECT sh_computing_ete_it.fn_calc_export_from_et") + args + QStringLiteral(" (экспорт из Vizedav-ЭВ)')AS id")},
      {net.export_sql(2),
       QStringLiteral("SELECT sh_computing_ete_is.fn_calc_export_from_et") + args + QStringLiteral(" (экспорт из Vizedav-ЭВ)')AS id")},
      {ms.export_sql(0), QStringLiteral("SELECT sh_computing_evac_time.fn_calc_export_from_multistream") + args +
                             QStringLiteral(" (экспорт из Vizedav-ЭВ+)')AS id")},
      {ms.export_sql(1), QStringLiteral("SELECT sh_computing_ete_it.fn_calc_export_from_etms") + args +
                             QStringLiteral(" (экспорт из Vizedav-ЭВ+)')AS id")},
      {net.start_sql(), QStringLiteral("SELECT sh_computing_evac_time.fn_calc_evac_time('11111111-2222-4333-8444-"
                                       "555555555555','10.0.0.7','") + kId + QStringLiteral("');")},
      {ms.start_sql(), QStringLiteral("SELECT sh_computing_evac_time_multistream.fn_calc_evac_time('11111111-2222-"
                                      "4333-8444-555555555555','10.0.0.7','") + kId + QStringLiteral("');")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(NetExport, NamesAndFoldersAsTheServerMustReadThem) {
  Raraduru_net_model_calc net;
  fill(net, QStringLiteral("Склад 'О'Брайен'"));
  EXPECT_TRUE(net.export_sql(0).endsWith(QStringLiteral(",'Склад ''О''Брайен'' (экспорт из Vizedav-ЭВ)')AS id")));
  // between plain quotes a doubled backslash would stay doubled
  net.name = QStringLiteral("C:\\склад");
  EXPECT_TRUE(net.export_sql(1).endsWith(QStringLiteral(",E'C:\\\\склад (экспорт из Vizedav-ЭВ)')AS id")));
  // the top of the tree has no folder: NULL, where '' would be no uuid
  Raraduru_net_ms_model_calc ms;
  fill(ms, QStringLiteral("Склад"));
  ms.id_parent.clear();
  EXPECT_TRUE(ms.export_sql(1).contains(kId + QStringLiteral("',NULL,'Склад (экспорт из Vizedav-ЭВ+)')")));
}

TEST_F(NetExport, UnknownModeIsRefusedWithoutConnecting) {
  Raraduru_net_model_calc net;
  fill(net, QStringLiteral("Склад"));
  Raraduru_net_ms_model_calc ms;
  fill(ms, QStringLiteral("Склад"));
  // no database object at all: any connection attempt would fail with its own text
  for (const int32_t mode : {3, -1, 100}) {
    EXPECT_TRUE(net.export_sql(mode).isEmpty());
    EXPECT_TRUE(net.export_calc(mode).isEmpty());
  }
  for (const int32_t mode : {2, -1}) EXPECT_TRUE(ms.export_calc(mode).isEmpty());
  ASSERT_EQ(boxes.size(), 5);
  for (const QString& b : boxes) EXPECT_EQ(b, QStringLiteral("Неправильный режим экспорта!"));
}

}  // namespace net_export_test
