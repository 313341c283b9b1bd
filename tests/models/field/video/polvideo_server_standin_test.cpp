// The stand-in's video tables at SQL level: the fill step's stage, stamp and stale archive,
// what the client role may touch, and the web application's answers for a calculation
// without a video.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

#include "kv_polvideo_server_testutil.h"
#include "models/field/video/kv_polvideodownload.h"
#include "support/kv_client_session.h"
#include "support/kv_web_stub.h"

namespace kv_polvideo_server_standin_test {

class PolVideoStandIn : public kvpolvidservertest::PolVideoServer {};

TEST_F(PolVideoStandIn, FillSetsTheStageAndTheStampAndDropsAStaleArchive) {
  // an archive packed under an id made for an earlier video
  const std::string stale = "md5('" + FCalc + "') || md5('" + FCalc + "x')";
  Scalar("INSERT INTO sh_web.tbl_video_files (id, id_calc) VALUES (" + stale + ", '" + FCalc + "')");
  Scalar("INSERT INTO sh_web.tbl_temp_files (id, content) VALUES (" + stale + " || '.zip', '\\x00')");
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing.tbl_kv_files WHERE id = '" + FCalc +
                   "' AND time_change_video_res IS NOT NULL"),
            "0");
  Fill();
  EXPECT_EQ(Scalar("SELECT id_stage_video FROM sh_computing_field.tbl_calcs_c WHERE id = '" + FCalc + "'"), "8");
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing.tbl_kv_files WHERE id = '" + FCalc +
                   "' AND time_change_video_res IS NOT NULL"),
            "1");
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_web.tbl_temp_files WHERE id = " + stale + " || '.zip'"), "0");
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_web.tbl_video_files WHERE id_calc = '" + FCalc + "'"), "0");
  // 16 ranges of every hazard; every second 0..59 has states
  for (const char* h : {"temperature", "o2", "co2", "co", "hcl", "dm", "v"})
    EXPECT_EQ(Scalar(std::string("SELECT count(*) FROM sh_computing_field.tbl_sys_ranges_") + h +
                     "_s WHERE id_calc = '" + FCalc + "'"),
              "16")
        << h;
  EXPECT_EQ(Scalar("SELECT count(DISTINCT fire_time_second) FROM sh_computing_field.tbl_sys_video_cells_data_s "
                   "WHERE id_calc = '" +
                   FCalc + "'"),
            "60");
  // filled again: the same rows, not twice as many
  const std::string rows =
      Scalar("SELECT count(*) FROM sh_computing_field.tbl_sys_video_cells_data_s WHERE id_calc = '" + FCalc + "'");
  Fill();
  EXPECT_EQ(
      Scalar("SELECT count(*) FROM sh_computing_field.tbl_sys_video_cells_data_s WHERE id_calc = '" + FCalc + "'"),
      rows);
}

TEST_F(PolVideoStandIn, ClientRoleReadsOnlyThroughTheViewsAndFunctions) {
  Fill();
  kvtest::TClientSession owner(FParams);
  ASSERT_TRUE(owner.Ok());
  owner.ActAs(FOwner, true);
  const std::string id = "'" + FCalc + "'";
  EXPECT_EQ(owner.Exec("SELECT count(*) FROM sh_computing_field.fn_kv_sys_video_cells_s(" + id + ")"), "144");
  EXPECT_EQ(owner.Exec("SELECT count(*) FROM sh_computing_field.fn_kv_sys_video_cells_data_ranges_s(" + id + ", 0, 9)"),
            Scalar("SELECT count(*) FROM sh_computing_field.tbl_sys_video_cells_data_s WHERE id_calc = " + id +
                   " AND fire_time_second BETWEEN 0 AND 9"));
  EXPECT_EQ(owner.Exec("SELECT count(*) FROM sh_computing_field.tbl_sys_ranges_v WHERE id_calc = " + id), "16");
  for (const char* refused : {"SELECT count(*) FROM sh_computing_field.tbl_sys_video_cells_s",
                              "SELECT count(*) FROM sh_computing_field.tbl_sys_ranges_temperature_s",
                              "SELECT count(*) FROM sh_computing_field.tbl_sys_video_cells_data_fire_s",
                              "DELETE FROM sh_computing_field.tbl_sys_ranges_temperature"})
    EXPECT_EQ(owner.Exec(refused).rfind("!42501", 0), 0u) << refused;
  EXPECT_EQ(owner.Exec("SELECT sh_computing_field.fn_stub_fill_video(" + id + ")").rfind("!42501", 0), 0u);
  // a session that only claims the owner sees nothing
  kvtest::TClientSession claimer(FParams);
  claimer.ActAs(FOwner, false);
  EXPECT_EQ(claimer.Exec("SELECT count(*) FROM sh_computing_field.fn_kv_sys_video_cells_s(" + id + ")"), "0");
  EXPECT_EQ(claimer.Exec("SELECT count(*) FROM sh_computing_field.tbl_sys_ranges_temperature"), "0");
  // an id to download the video under: the bound owner gets a fresh one each time, the
  // claimer none; nobody reads the ids made
  const std::string made = owner.Exec("SELECT sh_computing_field.fn_kv_video_file_i(" + id + ")");
  EXPECT_EQ(made.size(), 64u) << made;
  EXPECT_NE(owner.Exec("SELECT sh_computing_field.fn_kv_video_file_i(" + id + ")"), made);
  EXPECT_EQ(claimer.Exec("SELECT coalesce(sh_computing_field.fn_kv_video_file_i(" + id + "), 'none')"), "none");
  EXPECT_EQ(owner.Exec("SELECT count(*) FROM sh_web.tbl_video_files").rfind("!42501", 0), 0u);
}

// The status of a HEAD request for the video of `id`.
int HeadStatus(const QString& url) {
  QNetworkAccessManager http;
  std::unique_ptr<QNetworkReply> reply(http.head(QNetworkRequest(QUrl(url))));
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

TEST_F(PolVideoStandIn, WebApplicationBuildsTheArchiveOnlyAtVideoStage8) {
  kvtest::WebStub web(FParams);
  QString error;
  ASSERT_TRUE(web.Start(&error)) << error.toStdString();
  // no video yet: no id to download it under
  EXPECT_EQ(FileId(), QString());
  // the stage alone, without the rows, gives no archive either
  Scalar("UPDATE sh_computing_field.tbl_calcs_c SET id_stage_video = 8 WHERE id = '" + FCalc + "'");
  const QString early = FileId();
  ASSERT_FALSE(early.isEmpty());
  EXPECT_EQ(HeadStatus(PolVideoDownloadURL(web.BaseUrl(), early)), 404);
  Fill();
  // the filling drops the ids made for the earlier video
  EXPECT_EQ(HeadStatus(PolVideoDownloadURL(web.BaseUrl(), early)), 404);
  EXPECT_EQ(HeadStatus(PolVideoDownloadURL(web.BaseUrl(), FileId())), 200);
  EXPECT_NE(ArchiveSize(), "");
}

// What anybody who knows a calculation's id, but asks without an id made for him, gets:
// nothing, alike for every kind of guess, while the owner's download goes on working.
TEST_F(PolVideoStandIn, WebApplicationPacksNoVideoForABareOrForeignId) {
  Fill();
  kvtest::WebStub web(FParams);
  QString error;
  ASSERT_TRUE(web.Start(&error)) << error.toStdString();
  const QString calc = QString::fromStdString(FCalc);
  const QString made = FileId();
  ASSERT_EQ(made.size(), 64);
  // a calculation of another user, with an id made for him
  const std::string other = kvpoltest::NewId();
  const std::string otherUser = kvpoltest::NewId();
  Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, i_id_file_type, name) VALUES ('" + other + "', '" +
         otherUser + "', 3, 'Чужой')");
  Scalar("INSERT INTO sh_computing_field.tbl_calcs_c (id, name) VALUES ('" + other + "', 'Чужое поле')");
  Scalar("SELECT sh_computing_field.fn_stub_fill_video('" + other + "')");
  // the owner of this calculation may not make an id for the other one
  EXPECT_EQ(PolVideoFileId(FConnection.get(), QString::fromStdString(other)), QString());

  const struct {
    const char* name;
    QString id;
  } cases[] = {
      {"bare calculation id", calc},
      {"bare calculation id in upper case", calc.toUpper()},
      {"bare id of another user's calculation", QString::fromStdString(other)},
      {"id in braces", "{" + calc + "}"},
      {"short guess", QStringLiteral("abc")},
      {"made id cut short", made.left(32)},
      {"made id in upper case", made.toUpper()},
      {"made id with one digit changed", made.left(63) + (made.endsWith(QLatin1Char('0')) ? "1" : "0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HeadStatus(PolVideoDownloadURL(web.BaseUrl(), c.id)), 404);
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_web.tbl_temp_files WHERE id ILIKE '%" + FCalc + "%' OR id ILIKE '%" +
                   other + "%'"),
            "0");
  // the rightful download, by the id made for the owner
  EXPECT_EQ(HeadStatus(PolVideoDownloadURL(web.BaseUrl(), made)), 200);
  Scalar("DELETE FROM sh_computing_field.tbl_calcs_c WHERE id = '" + other + "'");
  Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + other + "'");
}

}  // namespace kv_polvideo_server_standin_test
