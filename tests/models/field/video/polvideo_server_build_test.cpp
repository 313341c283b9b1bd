// Building a calculation's ".pmv" from the stand-in's video tables: the built file decodes
// to the server's states, the row and index checks, the windows of seconds, the dump read
// first, the file put in place only when whole, the id as one literal, the owner filter.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include "kv_polvideo_server_testutil.h"
#include "models/field/video/kv_polvideoexception.h"
#include "models/field/video/kv_polvideofile.h"
#include "models/field/video/kv_polvideoserver.h"
#include "support/kv_db_connection.h"
#include "support/kv_statement_log.h"

namespace kv_polvideo_server_build_test {

using kvpolvidservertest::DecodedStates;
using kvpolvidservertest::SameStates;

class PolVideoServerBuild : public kvpolvidservertest::PolVideoServer {
 protected:
  // The message BuildFromServer raised, "" when none.
  std::string BuildError(TkvPolVideoFile& video) {
    try {
      video.BuildFromServer();
    } catch (const PolVideoException& e) {
      return e.what();
    }
    return {};
  }
  QString DumpPath() { return FDir.filePath(QString::fromStdString(FCalc) + ".video"); }
  void WriteDump(const std::vector<TkvPolVidDumpRecord>& records, int extraBytes) {
    QFile f(DumpPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(records.data()), qint64(records.size() * sizeof(TkvPolVidDumpRecord)));
    f.write(QByteArray(extraBytes, '\0'));
  }
};

TEST_F(PolVideoServerBuild, StandInVideoDecodesToTheServersStatesAtEverySecond) {
  Fill();
  TkvPolVideoFile video;
  Bind(video);
  ASSERT_TRUE(video.Open());
  EXPECT_EQ(video.GetCellTable().GetCount(), 144);
  for (int h = 0; h < TkvPolVideoFile::hzCount; ++h)
    EXPECT_EQ(video.GetRangeTable(TkvPolVideoFile::THazard(h)).GetCount(), 16) << h;
  EXPECT_EQ(video.GetFirstSecond(), 0);
  EXPECT_EQ(video.GetLastSecond(), 59);
  const auto server = ServerStates();
  const auto decoded = DecodedStates(video);
  ASSERT_EQ(decoded.size(), 60u);
  for (const auto& [second, states] : server) EXPECT_TRUE(SameStates(decoded.at(second), states)) << second;

  // fire cells: one record a row; a share just above 0 is raised to 1, a whole cell is 255
  EXPECT_EQ(std::to_string(video.GetFireCellTable().GetCount()),
            Scalar("SELECT count(*) FROM sh_computing_field.tbl_sys_video_cells_data_fire_s WHERE id_calc = '" + FCalc +
                   "'"));
  bool raised = false, whole = false;
  for (int i = 0; i < video.GetFireCellTable().GetCount(); ++i) {
    raised = raised || video.GetFireCellTable().Item(i).area == 1;
    whole = whole || video.GetFireCellTable().Item(i).area == 255;
  }
  EXPECT_TRUE(raised);
  EXPECT_TRUE(whole);
  // the client's writer makes no flame front
  EXPECT_EQ(video.GetFireFrontTable().GetCount(), 0);
}

TEST_F(PolVideoServerBuild, FireShareBytes) {
  const struct {
    double share;
    int byte;
  } cases[] = {{0, 0}, {-0.5, 0}, {0.002, 1}, {1.0 / 255, 1}, {0.5, 127}, {1, 255}, {3, 255}};
  for (const auto& c : cases) EXPECT_EQ(PolVideoShareByte(c.share), c.byte) << c.share;
}

// Each case: the rows given, then the message the build fails with; no file is left.
TEST_F(PolVideoServerBuild, RowChecksFailWithThePartsMessages) {
  const struct {
    const char* name;
    std::function<void()> rows;
    const char* message;
  } cases[] = {
      {"cells 0, 1, 3",
       [this] {
         for (int id : {0, 1, 3}) AddCell(id);
       },
       "POL VIDEO: Ошибочный индекс таблицы 'Ячейки' (индекс: 3 ожидается: 2)"},
      {"smoke ranges 0, 2",
       [this] {
         SmallGrid(2);
         Scalar("UPDATE sh_computing_field.tbl_sys_ranges_dm_s SET id_range = 2 WHERE id_range = 1 AND id_calc = '" +
                FCalc + "'");
       },
       "POL VIDEO: Ошибочный индекс таблицы 'Диапазон: Оптическая плотность дыма' (индекс: 2 ожидается: 1)"},
      {"smoke index 1 without smoke ranges",
       [this] {
         SmallGrid(2);
         Scalar("DELETE FROM sh_computing_field.tbl_sys_ranges_dm_s WHERE id_calc = '" + FCalc + "'");
         AddState(0, 0, {1, 1, 1, 1, 1, 1, 1, 0, 0, 0});
       },
       "POL VIDEO: Ошибочный индекс диапазона значения (1) для 'Оптическая плотность дыма'"},
      {"temperature index 16",
       [this] {
         SmallGrid(2);
         AddState(0, 1, {16, 0, 0, 0, 0, 0, 0, 0, 0, 0});
       },
       "POL VIDEO: Ошибочный индекс диапазона значения (16) для 'Температура'"},
      {"w 128",
       [this] {
         SmallGrid(2);
         AddState(0, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 128});
       },
       "POL VIDEO: Ошибочный индекс координаты 128"},
      {"no cells", [] {}, "POL VIDEO: Таблица ячеек сетки не содержит данных"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scalar("DELETE FROM sh_computing_field.tbl_sys_video_cells_s WHERE id_calc = '" + FCalc + "'");
    Scalar("DELETE FROM sh_computing_field.tbl_sys_video_cells_data_s WHERE id_calc = '" + FCalc + "'");
    for (const char* h : {"temperature", "o2", "co2", "co", "hcl", "dm", "v"})
      Scalar(std::string("DELETE FROM sh_computing_field.tbl_sys_ranges_") + h + "_s WHERE id_calc = '" + FCalc + "'");
    c.rows();
    TkvPolVideoFile video;
    Bind(video);
    EXPECT_EQ(BuildError(video), c.message);
    EXPECT_FALSE(QFileInfo::exists(video.GetFileName()));
    // nothing else than the new file is left in the folder either
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files).size(), 0);
  }
}

TEST_F(PolVideoServerBuild, SmokeIndexZeroIsAcceptedWithoutSmokeRanges) {
  SmallGrid(2);
  Scalar("DELETE FROM sh_computing_field.tbl_sys_ranges_dm_s WHERE id_calc = '" + FCalc + "'");
  AddState(0, 1, {1, 1, 1, 1, 1, 0, 1, 5, -5, 0});
  TkvPolVideoFile video;
  Bind(video);
  ASSERT_TRUE(video.Open());
  EXPECT_EQ(video.GetRangeTable(TkvPolVideoFile::hzDM).GetCount(), 0);
  TkvPolCellDataTable states;
  ASSERT_TRUE(video.GetCellState(&states, 0, -1));
  EXPECT_EQ(states.Item(1).u, 5);
  EXPECT_EQ(states.Item(1).v, -5);
}

// Windows 0..9, then m + 1 .. m + 11 after the largest second m, until one is empty: the
// rows at 0, 9, 20 and 31 are read, the one at 43 lies after the empty window 32..42.
TEST_F(PolVideoServerBuild, WindowsOfSecondsEndAtTheFirstEmptyOne) {
  SmallGrid(2);
  for (int s : {0, 9, 20, 31, 43}) AddState(s, 1, {1, 0, 0, 0, 0, 0, 0, s % 100, 0, 0});
  TkvPolVideoFile video;
  Bind(video);
  ASSERT_TRUE(video.Open());
  EXPECT_EQ(video.GetFirstSecond(), 0);
  EXPECT_EQ(video.GetLastSecond(), 31);
}

TEST_F(PolVideoServerBuild, WholeDumpReplacesTheServersStates) {
  SmallGrid(3);
  AddState(0, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // would fail after the dump's seconds
  WriteDump({{2, 5, {1, 1, 0, 0, 0, 0, 0}, 3, 0, 0}, {1, 6, {0, 1, 0, 0, 0, 0, 0}, 0, 0, -4}}, 0);
  TkvPolVideoFile video;
  Bind(video);
  ASSERT_TRUE(video.Open());
  EXPECT_EQ(video.GetFirstSecond(), 5);
  EXPECT_EQ(video.GetLastSecond(), 6);
  TkvPolCellDataTable states;
  ASSERT_TRUE(video.GetCellState(&states, 6, -1));
  EXPECT_EQ(states.Item(2).u, 3);
  EXPECT_EQ(states.Item(1).w, -4);
}

// 33 bytes: two records, then a cut one; the server's windows follow, and its second 0
// lies before the dump's last second 6.
TEST_F(PolVideoServerBuild, CutDumpIsFollowedByTheServerAndItsEarlierSecondFails) {
  SmallGrid(3);
  AddState(0, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  WriteDump({{2, 5, {1, 1, 0, 0, 0, 0, 0}, 3, 0, 0}, {1, 6, {0, 1, 0, 0, 0, 0, 0}, 0, 0, -4}}, 1);
  ASSERT_EQ(QFileInfo(DumpPath()).size(), 33);
  TkvPolVideoFile video;
  Bind(video);
  EXPECT_EQ(BuildError(video), "POL VIDEO: Ошибочное значение секунды");
  EXPECT_FALSE(QFileInfo::exists(video.GetFileName()));
}

// The same cut dump before later server seconds: both the dump's two records and the
// server's rows are in the file.
TEST_F(PolVideoServerBuild, CutDumpKeepsItsTwoRecordsBeforeTheServersLaterSeconds) {
  SmallGrid(3);
  AddState(7, 0, {1, 0, 0, 0, 0, 0, 0, 9, 0, 0});
  AddState(8, 0, {1, 1, 0, 0, 0, 0, 0, 10, 0, 0});
  WriteDump({{2, 5, {1, 1, 0, 0, 0, 0, 0}, 3, 0, 0}, {1, 6, {0, 1, 0, 0, 0, 0, 0}, 0, 0, -4}}, 1);
  TkvPolVideoFile video;
  Bind(video);
  ASSERT_TRUE(video.Open());
  EXPECT_EQ(video.GetFirstSecond(), 5);
  EXPECT_EQ(video.GetLastSecond(), 8);
  TkvPolCellDataTable states;
  ASSERT_TRUE(video.GetCellState(&states, 8, -1));
  EXPECT_EQ(states.Item(2).u, 3);
  EXPECT_EQ(states.Item(1).w, -4);
  EXPECT_EQ(states.Item(0).u, 10);
}

TEST_F(PolVideoServerBuild, DumpReaderHandsOverWholeRecordsOnly) {
  QByteArray bytes(16 * 2 + 5, '\x01');
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  int count = 0;
  EXPECT_FALSE(ReadPolVideoDump(buffer, [&](const TkvPolVidDumpRecord& r) {
    ++count;
    EXPECT_EQ(r.cell_id, 0x01010101);
  }));
  EXPECT_EQ(count, 2);
  QBuffer whole;
  whole.setData(bytes.left(32));
  whole.open(QIODevice::ReadOnly);
  EXPECT_TRUE(ReadPolVideoDump(whole, [](const TkvPolVidDumpRecord&) {}));
  // an exception of the receiver ends the dump as failed
  whole.seek(0);
  EXPECT_FALSE(
      ReadPolVideoDump(whole, [](const TkvPolVidDumpRecord&) { throw PolVideoException(QStringLiteral("x")); }));
}

// Mend: the build writes beside the file; a failing build leaves an existing file as it
// was instead of a cut one.
TEST_F(PolVideoServerBuild, FailedBuildLeavesTheExistingFileAlone) {
  for (int id : {0, 1, 3}) AddCell(id);
  TkvPolVideoFile video;
  Bind(video);
  {
    QFile f(video.GetFileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  EXPECT_FALSE(BuildError(video).empty());
  QFile f(video.GetFileName());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("old"));
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(PolVideoServerBuild, UnusableLocalFileIsRebuiltByOpen) {
  Fill();
  TkvPolVideoFile video;
  Bind(video);
  {
    QFile f(video.GetFileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(400, 'x'));
  }
  ASSERT_TRUE(video.Open());
  EXPECT_EQ(video.GetLastSecond(), 59);
  EXPECT_GT(QFileInfo(video.GetFileName()).size(), 400);
  // open at once the second time
  EXPECT_TRUE(video.Open());
}

TEST_F(PolVideoServerBuild, OpenNeedsACalculationAndBuildAConnection) {
  TkvPolVideoFile video;
  Bind(video);
  video.SetCalcId(QString());
  try {
    video.Open();
    ADD_FAILURE() << "no exception";
  } catch (const PolVideoException& e) {
    EXPECT_STREQ(e.what(), "POL VIDEO: Не установлен идентификатор расчёта.");
  }
  video.SetConnection(nullptr);
  EXPECT_EQ(BuildError(video), "POL VIDEO: Не установлен объект подключения.");
}

// Mend: $CALC_ID$ is filled by the id writer, so an id with a quote stays one literal.
TEST_F(PolVideoServerBuild, CalculationIdEntersTheStatementsAsOneLiteral) {
  Fill();
  TkvPolVideoFile video;
  Bind(video);
  const QString hostile = QString::fromStdString(FCalc) + "') UNION SELECT 0, 0, 0, 0 --";
  video.SetCalcId(hostile);
  kvtest::StatementLog log;
  EXPECT_THROW(video.BuildFromServer(), std::exception);
  ASSERT_FALSE(log.Sql.isEmpty());
  EXPECT_TRUE(log.Sql.first().contains("fn_kv_sys_video_cells_s(E'" + QString::fromStdString(FCalc) + "'')"))
      << log.Sql.first().toStdString();
  EXPECT_FALSE(QFileInfo::exists(video.GetFileName()));
}

// The functions and views answer the owner's session only.
TEST_F(PolVideoServerBuild, AnotherUsersSessionSeesNoVideo) {
  Fill();
  const std::string stranger = kvpoltest::NewId();
  auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-polvideo-stranger"));
  connection->SetSessionUser(QString::fromStdString(stranger),
                             QString::fromStdString(kvtest::RecordSessionKey(stranger)));
  TkvPolVideoFile video;
  Bind(video);
  video.SetConnection(connection.get());
  EXPECT_EQ(BuildError(video), "POL VIDEO: Таблица ячеек сетки не содержит данных");
  TkvQuery q(nullptr, connection.get());
  for (int h = 0; h < TkvPolVideoFile::hzCount; ++h) {
    q.ExecSQL("SELECT count(*) AS n FROM sh_computing_field." + PolVideoRangeTableName(h) + " WHERE id_calc = '" +
              QString::fromStdString(FCalc) + "';");
    EXPECT_EQ(q.GetInt(QStringLiteral("n")).Value(), 0) << h;
  }
  q.ExecSQL("SELECT count(*) AS n FROM sh_computing_field.tbl_sys_video_cells_data_fire;");
  EXPECT_EQ(q.GetInt(QStringLiteral("n")).Value(), 0);
}

}  // namespace kv_polvideo_server_build_test
