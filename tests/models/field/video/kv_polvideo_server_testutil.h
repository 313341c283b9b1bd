#pragma once
// A field-model calculation of its own on the stand-in with its video tables: filled by the
// stand-in computation's video step, or row by row for the edge cases; what the server
// holds, replayed into the state of every cell at each second.

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

#include "../drawing/kv_polserver_testutil.h"
#include "models/field/video/kv_polvideodownload.h"
#include "models/field/video/kv_polvideofile.h"
#include "models/field/video/kv_polvideotable.h"

namespace kvpolvidservertest {

class PolVideoServer : public kvpoltest::PolCalcFileServer {
 protected:
  PolVideoServer() : kvpoltest::PolCalcFileServer({}) {}

  void SetUp() override {
    kvpoltest::PolCalcFileServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Scalar("INSERT INTO sh_computing_field.tbl_calcs_c (id, name) VALUES ('" + FCalc + "', 'Поле')");
    ASSERT_TRUE(FDir.isValid());
  }

  void TearDown() override {
    // the web application's archives have no link to the calculation's entry
    if (FConn && !FCalc.empty())
      Scalar("DELETE FROM sh_web.tbl_temp_files t USING sh_web.tbl_video_files v WHERE v.id_calc = '" + FCalc +
             "' AND t.id = v.id || '.zip'");
    kvpoltest::PolCalcFileServer::TearDown();
  }

  void Fill() { Scalar("SELECT sh_computing_field.fn_stub_fill_video('" + FCalc + "')"); }

  // A fresh id to download the video under, made for the owner as the program asks.
  QString FileId() { return PolVideoFileId(FConnection.get(), QString::fromStdString(FCalc)); }
  // The archive the web application packed under one of the calculation's ids.
  std::string ArchiveSize() {
    return Scalar("SELECT octet_length(t.content) FROM sh_web.tbl_temp_files t JOIN sh_web.tbl_video_files v "
                  "ON t.id = v.id || '.zip' WHERE v.id_calc = '" + FCalc + "'");
  }

  // Rows of the private tables, for the edge cases.
  void AddCell(int id) {
    Scalar("INSERT INTO sh_computing_field.tbl_sys_video_cells_s VALUES ('" + FCalc + "', " + std::to_string(id) +
           ", " + std::to_string(id) + ", 0, 0)");
  }
  void AddRanges(const char* hazard, int count) {
    for (int i = 0; i < count; ++i)
      Scalar(std::string("INSERT INTO sh_computing_field.tbl_sys_ranges_") + hazard + "_s VALUES ('" + FCalc + "', " +
             std::to_string(i) + ", " + std::to_string(i) + ", " + std::to_string(i + 1) + ")");
  }
  // fields: the seven range indexes, u, v, w.
  void AddState(int second, int cell, const std::vector<int>& fields) {
    std::string values;
    for (int v : fields) values += ", " + std::to_string(v);
    Scalar("INSERT INTO sh_computing_field.tbl_sys_video_cells_data_s VALUES ('" + FCalc + "', " +
           std::to_string(second) + ", " + std::to_string(cell) + values + ")");
  }
  // A small well-formed grid: cells 0..count-1 and two ranges per hazard.
  void SmallGrid(int count) {
    for (int i = 0; i < count; ++i) AddCell(i);
    for (const char* h : {"temperature", "o2", "co2", "co", "hcl", "dm", "v"}) AddRanges(h, 2);
  }

  // A video file object on the fixture's handle, its file in the test's folder.
  void Bind(TkvPolVideoFile& video, const QString& name = QString()) {
    video.SetConnection(FConnection.get());
    video.SetCalcId(QString::fromStdString(FCalc));
    video.SetFileName(FDir.filePath(name.isEmpty() ? QString::fromStdString(FCalc) + ".pmv" : name));
  }

  // The server's states replayed: per second with rows, every cell's state then.
  std::map<int, std::vector<TkvPolCellData>> ServerStates() {
    const int cells = std::stoi(
        Scalar("SELECT count(*) FROM sh_computing_field.tbl_sys_video_cells_s WHERE id_calc = '" + FCalc + "'"));
    std::vector<TkvPolCellData> state(static_cast<size_t>(cells));
    for (int i = 0; i < cells; ++i) state[size_t(i)] = TkvPolCellData{i, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::map<int, std::vector<TkvPolCellData>> out;
    PGresult* r = PQexec(FConn, ("SELECT fire_time_second, id_video_cell, id_range_temperature, id_range_o2, "
                                 "id_range_co2, id_range_co, id_range_hcl, id_range_dm, id_range_v, u, v, w "
                                 "FROM sh_computing_field.tbl_sys_video_cells_data_s WHERE id_calc = '" +
                                 FCalc + "' ORDER BY 1, 2")
                                    .c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    int current = -1;
    for (int i = 0; i < PQntuples(r); ++i) {
      const int second = std::atoi(PQgetvalue(r, i, 0));
      if (second != current && current >= 0) out[current] = state;
      current = second;
      TkvPolCellData& d = state[size_t(std::atoi(PQgetvalue(r, i, 1)))];
      uint8_t* f = &d.temperature;
      for (int k = 0; k < 7; ++k) f[k] = uint8_t(std::atoi(PQgetvalue(r, i, 2 + k)));
      d.u = int8_t(std::atoi(PQgetvalue(r, i, 9)));
      d.v = int8_t(std::atoi(PQgetvalue(r, i, 10)));
      d.w = int8_t(std::atoi(PQgetvalue(r, i, 11)));
    }
    if (current >= 0) out[current] = state;
    PQclear(r);
    return out;
  }

  QTemporaryDir FDir;
};

// The decoded states of every second from first to last; empty when one fails.
inline std::map<int, std::vector<TkvPolCellData>> DecodedStates(TkvPolVideoFile& video) {
  std::map<int, std::vector<TkvPolCellData>> out;
  for (int s = video.GetFirstSecond(); s <= video.GetLastSecond(); ++s) {
    TkvPolCellDataTable table;
    if (!video.GetCellState(&table, s, -1)) return {};
    out[s] = std::vector<TkvPolCellData>(table.Items(), table.Items() + table.GetCount());
  }
  return out;
}

inline bool SameStates(const std::vector<TkvPolCellData>& a, const std::vector<TkvPolCellData>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TkvPolCellData)) == 0);
}

}  // namespace kvpolvidservertest
