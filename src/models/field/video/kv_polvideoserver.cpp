/*
 * Builds the binary video file of one calculation from database rows and, when present, a raw dump
 * beside the file. Open tries the existing file first, and only when that fails does
 * BuildFromServer write a new one, which is then opened. The build reads cells and range tables
 * before the frames, because the range index of each state is checked against the tables just
 * loaded. Frames come from the dump, or from the database when the dump cannot be read to its end.
 * The hazard order temperature, O2, CO2, CO, HCL, smoke density, velocity is shared by the names,
 * table names, state fields and file table ids.
 */
#include "models/field/video/kv_polvideoserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "models/field/video/kv_polvideoexception.h"
#include "models/field/video/kv_polvideofile.h"
#include "models/field/video/kv_polvidfilewriter.h"
#include "models/field/video/kv_polvidstream.h"
#include "platform/sysutils.h"

namespace kv_polvideoserver_impl {

// Placeholder in the SQL templates that ReplaceSQLID swaps for the calculation id; the windowed
// states query binds the id as a parameter instead.
const QString CalcIdVariable = QStringLiteral("$CALC_ID$");
// The first window of seconds is 0..9; each next one starts after the largest second seen.
constexpr int FirstWindowEnd = 9;
constexpr int WindowLength = 10;

QString Fmt(const QString& format, std::initializer_list<TVarRec> args) { return Format(format, args); }

// The range indexes of a state, checked against the tables' item counts; u, v, w against
// -127..127.
void CheckState(const TkvPolRangeTable (&tables)[TkvPolVideoFile::hzCount],
                const int (&ranges)[TkvPolVideoFile::hzCount], const int (&uvw)[3]) {
  // Index 0 passes even when the hazard's table is empty, so a state without ranges is accepted.
  // With 4 ranges 0..3 pass and 4 throws; with 20 ranges the limit is still 15.
  for (int h = 0; h < TkvPolVideoFile::hzCount; ++h) {
    const int index = ranges[h];
    if (index < 0 || index > 15 || (index > 0 && index >= tables[h].GetCount()))
      throw PolVideoException(Fmt(pvsBadRangeIndex, {index, PolVideoHazardName(h)}));
  }
  // -128 would fit int8_t but is refused, which keeps the velocity indexes symmetric around zero.
  for (int c : uvw)
    if (c < -127 || c > 127) throw PolVideoException(Fmt(pvsBadCoordIndex, {c}));
}

// Call it only after CheckState: the casts narrow silently, so a range index of 256 would turn
// into 0 here.
TkvPolCellData MakeState(int cell, const int (&ranges)[TkvPolVideoFile::hzCount], const int (&uvw)[3]) {
  TkvPolCellData d{};
  d.cell_id = cell;
  d.temperature = static_cast<uint8_t>(ranges[0]);
  d.o2 = static_cast<uint8_t>(ranges[1]);
  d.co2 = static_cast<uint8_t>(ranges[2]);
  d.co = static_cast<uint8_t>(ranges[3]);
  d.hcl = static_cast<uint8_t>(ranges[4]);
  d.dm = static_cast<uint8_t>(ranges[5]);
  d.velocity = static_cast<uint8_t>(ranges[6]);
  d.u = static_cast<int8_t>(uvw[0]);
  d.v = static_cast<int8_t>(uvw[1]);
  d.w = static_cast<int8_t>(uvw[2]);
  return d;
}

// A spread flag: set when the value is null or not negative.
bool SpreadFlag(TkvQuery& q, const QString& name) { return q.IsNull(name) || q.GetDouble(name).Value() >= 0; }

}  // namespace kv_polvideoserver_impl

// The index follows the hzCount order used throughout the build; an index outside it gives an
// empty string.
QString PolVideoHazardName(int hazard) {
  static const QString names[] = {QStringLiteral("Температура"),
                                  QStringLiteral("Парциальная плотность O2"),
                                  QStringLiteral("Парциальная плотность CO2"),
                                  QStringLiteral("Парциальная плотность CO"),
                                  QStringLiteral("Парциальная плотность HCL"),
                                  QStringLiteral("Оптическая плотность дыма"),
                                  QStringLiteral("Скорость")};
  return hazard >= 0 && hazard < TkvPolVideoFile::hzCount ? names[hazard] : QString();
}

// The names must stay in the order of PolVideoHazardName, since one index picks both the query's
// table and the caption in its error text.
QString PolVideoRangeTableName(int hazard) {
  static const char* const names[] = {
      "tbl_sys_ranges_temperature", "tbl_sys_ranges_o2", "tbl_sys_ranges_co2", "tbl_sys_ranges_co",
      "tbl_sys_ranges_hcl",         "tbl_sys_ranges_dm", "tbl_sys_ranges_v"};
  return hazard >= 0 && hazard < TkvPolVideoFile::hzCount ? QString::fromLatin1(names[hazard]) : QString();
}

uint8_t PolVideoShareByte(double share) {
  // Written as a negation so that NaN gives 0 as well as zero and negative shares.
  if (!(share > 0)) return 0;
  const double scaled = std::floor(share * 255.0);
  if (scaled >= 255) return 255;
  // A tiny positive share is raised to 1 so that it stays distinct from none: 0.001 scales to
  // 0.255, floors to 0 and is stored as 1, while 0.5 gives 127.
  return scaled < 1 ? 1 : static_cast<uint8_t>(scaled);
}

// Returns true only when the data ends exactly on a record boundary. A read error, a partial last
// record or an exception from add gives false, so a bad index found by the callback's CheckState
// leads to the database instead of failing the build. Records already passed to add are not taken
// back.
bool ReadPolVideoDump(QIODevice& dump, const std::function<void(const TkvPolVidDumpRecord&)>& add) {
  try {
    TkvPolVidDumpRecord record{};
    while (true) {
      const qint64 got = dump.read(reinterpret_cast<char*>(&record), qint64(sizeof(record)));
      if (got == 0) return true;
      if (got != qint64(sizeof(record))) return false;
      add(record);
    }
  } catch (...) {
    return false;
  }
}

// Repeated calls are free once the file is open. The calculation id is required even when the file
// already exists, and errors of the build reach the caller as exceptions.
bool TkvPolVideoFile::Open() {
  if (FOpened) return true;
  if (FCalcId.isEmpty()) throw PolVideoException(pvsNoCalcId);
  if (!OpenFile() && BuildFromServer()) OpenFile();
  return FOpened;
}

bool TkvPolVideoFile::BuildFromServer() {
  using namespace kv_polvideoserver_impl;
  if (!FConnection) throw PolVideoException(pvsNoConnection);
  TkvQuery query(nullptr, FConnection);
  const QString calcId = FCalcId;
  // The templates are reused through this helper; for ranges the table name is formatted in first
  // and the id replaced afterwards.
  auto withId = [&calcId](const QString& sql) { return ReplaceSQLID(sql, CalcIdVariable, calcId); };

  // Written beside the file and put in its place only when whole: a failed or broken-off
  // build leaves the file as it was.
  const QFileInfo info(FFileName);
  // QSaveFile does not create folders. The result of mkpath is not examined because a folder that
  // could not be made shows up as a failed open just below.
  if (!info.absoluteDir().exists()) QDir().mkpath(info.absolutePath());
  QSaveFile target(FFileName);
  if (!target.open(QIODevice::WriteOnly))
    throw PolVideoException(Fmt(pvsCannotCreateFile, {FFileName, target.errorString()}));
  TkvPolVidStreamAdapter adapter(&target);
  // Carries the writer's result out of the block, whose end destroys the writer before the target
  // is committed.
  bool written = false;
  {
    // the build's own tables: an open video keeps its own
    TkvPolCellTable cellTable;
    TkvPolRangeTable rangeTables[hzCount];
    TkvPolCoordTable coords;
    TkvPolFireCellTable fireCells;
    TkvPolVidFileWriter writer(&adapter);
    writer.BeginWrite();

    // Cells: row i must be cell i.
    query.ExecSQL(withId(sqlPolVideoCells));
    std::vector<TkvPolCell> cells;
    for (int i = 0; !query.Eof(); ++i, query.Next()) {
      const int id = query.GetInt(QStringLiteral("id_video")).Value();
      // States and fire cells refer to a cell by its number, which is its position in the table,
      // so a gap or a different row order would shift them to other places. Ids 0, 1, 3 throw at i
      // = 2.
      if (id != i) throw PolVideoException(Fmt(pvsBadTableIndex, {pvsHazardCells, id, i}));
      cells.push_back({float(query.GetDouble(QStringLiteral("x")).Value()),
                       float(query.GetDouble(QStringLiteral("y")).Value()),
                       float(query.GetDouble(QStringLiteral("z")).Value())});
    }
    cellTable.SetCount(int(cells.size()));
    if (!cells.empty()) std::copy(cells.begin(), cells.end(), cellTable.Items());

    // Ranges: row i must be range i.
    for (int h = 0; h < hzCount; ++h) {
      // A table name cannot be a bound parameter, so it is formatted into the text; it comes from
      // the fixed list only.
      query.ExecSQL(withId(Fmt(sqlPolVideoRanges, {PolVideoRangeTableName(h)})));
      std::vector<TkvPolRange> ranges;
      for (int i = 0; !query.Eof(); ++i, query.Next()) {
        const int id = query.GetInt(QStringLiteral("id_range")).Value();
        if (id != i) throw PolVideoException(Fmt(pvsBadTableIndex, {pvsRangePrefix + PolVideoHazardName(h), id, i}));
        ranges.push_back({query.GetDouble(QStringLiteral("begin_range")).Value(),
                          query.GetDouble(QStringLiteral("end_range")).Value()});
      }
      rangeTables[h].SetCount(int(ranges.size()));
      if (!ranges.empty()) std::copy(ranges.begin(), ranges.end(), rangeTables[h].Items());
    }
    FillCoordTable(coords);

    writer.WriteTable(kvpolvid::tidCells, cellTable.GetData(), cellTable.GetSize(), cellTable.GetCount());
    // Relies on the range table ids being consecutive from tidTemperature in hazard order;
    // reordering either side would store a table under another hazard.
    for (int h = 0; h < hzCount; ++h)
      writer.WriteTable(kvpolvid::tidTemperature + h, rangeTables[h].GetData(), rangeTables[h].GetSize(),
                        rangeTables[h].GetCount());
    writer.WriteTable(kvpolvid::tidCoords, coords.GetData(), coords.GetSize(), coords.GetCount());

    writer.BeginFrames(cellTable.GetCount());

    // The dump first; what it added stays when it breaks off.
    bool dumped = false;
    const QString dumpName = info.absolutePath() + QLatin1Char('/') + calcId + QStringLiteral(".video");
    QFile dump(dumpName);
    // An empty dump must not be read: ReadPolVideoDump would report success for it, and the
    // database would be skipped with no frames written.
    if (dump.exists() && dump.size() > 0 && dump.open(QIODevice::ReadOnly)) {
      dumped = ReadPolVideoDump(dump, [&](const TkvPolVidDumpRecord& r) {
        const int ranges[hzCount] = {r.ranges[0], r.ranges[1], r.ranges[2], r.ranges[3],
                                     r.ranges[4], r.ranges[5], r.ranges[6]};
        const int uvw[3] = {r.u, r.v, r.w};
        // Throws inside the callback, where ReadPolVideoDump turns it into false, unlike the same
        // check on database rows, which ends the build.
        CheckState(rangeTables, ranges, uvw);
        const TkvPolCellData state = MakeState(r.cell_id, ranges, uvw);
        writer.AddCell(r.second, &state);
      });
      dump.close();
    }
    if (!dumped) {
      int from = 0, to = FirstWindowEnd;
      // Reads the states in windows of seconds so that a long calculation is not fetched as one
      // result. The first window without rows ends the loop.
      while (true) {
        TkvDBFields* f = query.Fields();
        f->Clear();
        f->SetUUID(QStringLiteral("id_calc"), calcId);
        f->SetInteger(QStringLiteral("time_min"), from);
        f->SetInteger(QStringLiteral("time_max"), to);
        query.ExecValues(sqlPolVideoStates);
        if (query.Eof()) break;
        // Starting from the window's first second guarantees that the next window begins later, so
        // the loop always advances.
        int largest = from;
        for (; !query.Eof(); query.Next()) {
          const int second = query.GetInt(QStringLiteral("fire_time_second")).Value();
          const int ranges[hzCount] = {query.GetInt(QStringLiteral("id_range_temperature")).Value(),
                                       query.GetInt(QStringLiteral("id_range_o2")).Value(),
                                       query.GetInt(QStringLiteral("id_range_co2")).Value(),
                                       query.GetInt(QStringLiteral("id_range_co")).Value(),
                                       query.GetInt(QStringLiteral("id_range_hcl")).Value(),
                                       query.GetInt(QStringLiteral("id_range_dm")).Value(),
                                       query.GetInt(QStringLiteral("id_range_v")).Value()};
          const int uvw[3] = {query.GetInt(QStringLiteral("u")).Value(), query.GetInt(QStringLiteral("v")).Value(),
                              query.GetInt(QStringLiteral("w")).Value()};
          CheckState(rangeTables, ranges, uvw);
          const TkvPolCellData state = MakeState(query.GetInt(QStringLiteral("id_video_cell")).Value(), ranges, uvw);
          writer.AddCell(second, &state);
          largest = std::max(largest, second);
        }
        // When the first window's largest second is 9, the next one asks for 10 to 20; when it is
        // 7, for 8 to 18.
        from = largest + 1;
        to = largest + 1 + WindowLength;
      }
      // The query object is used again for the fire cells, so the window parameters are removed
      // first.
      query.Fields()->Clear();
    }
    writer.EndFrames();

    // Fire cells: shares as bytes, the spread flags sx, ax, ay, sy as bits 0..3.
    query.ExecSQL(withId(sqlPolVideoFireCells));
    std::vector<TkvPolFireCell> fires;
    for (; !query.Eof(); query.Next()) {
      TkvPolFireCell c{};
      // For example sx null, ax -1, ay 0 and sy 2 give 1 + 4 + 8 = 13.
      c.flags = uint8_t(
          (SpreadFlag(query, QStringLiteral("sx")) ? 1 : 0) | (SpreadFlag(query, QStringLiteral("ax")) ? 2 : 0) |
          (SpreadFlag(query, QStringLiteral("ay")) ? 4 : 0) | (SpreadFlag(query, QStringLiteral("sy")) ? 8 : 0));
      c.second = int16_t(query.GetInt(QStringLiteral("fire_time_second")).Value());
      c.cell_id = query.GetInt(QStringLiteral("id_video_cell")).Value();
      c.area = PolVideoShareByte(query.GetDouble(QStringLiteral("area")).Value());
      c.nu = PolVideoShareByte(query.GetDouble(QStringLiteral("nu")).Value());
      c.l = float(query.GetDouble(QStringLiteral("l")).Value());
      fires.push_back(c);
    }
    fireCells.SetCount(int(fires.size()));
    if (!fires.empty()) std::copy(fires.begin(), fires.end(), fireCells.Items());
    writer.WriteTable(kvpolvid::tidFireCells, fireCells.GetData(), fireCells.GetSize(), fireCells.GetCount());

    writer.EndWrite();
    written = writer.GetResult();
  }
  // Leaving without commit makes QSaveFile discard its temporary file, so an earlier video file
  // stays in place. Open then tries the file again and answers by FOpened.
  if (!written) return true;
  // Only here does the new file replace the old one. QSaveFile also remembers earlier write
  // errors, so commit fails for them and the old file is kept.
  if (!target.commit()) throw PolVideoException(Fmt(pvsCannotSaveFile, {FFileName, target.errorString()}));
  return true;
}
