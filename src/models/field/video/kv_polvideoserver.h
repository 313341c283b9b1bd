#pragma once
// Building a calculation's ".pmv" from the server's video tables (TkvPolVideoFile::Open and
// BuildFromServer live in kv_polvideoserver.cpp), and the optional local cell-data dump
// "<calc id>.video" read before the server.

#include <QString>

#include <cstdint>
#include <functional>

class QIODevice;

inline const QString pvsNoCalcId = QStringLiteral("Не установлен идентификатор расчёта.");
inline const QString pvsNoConnection = QStringLiteral("Не установлен объект подключения.");
inline const QString pvsBadTableIndex = QStringLiteral("Ошибочный индекс таблицы '%s' (индекс: %d ожидается: %d)");
inline const QString pvsBadRangeIndex = QStringLiteral("Ошибочный индекс диапазона значения (%d) для '%s'");
inline const QString pvsBadCoordIndex = QStringLiteral("Ошибочный индекс координаты %d");
inline const QString pvsRangePrefix = QStringLiteral("Диапазон: ");
inline const QString pvsCannotCreateFile = QStringLiteral("Не удалось создать файл \"%s\": %s");
inline const QString pvsCannotSaveFile = QStringLiteral("Не удалось записать файл \"%s\": %s");

// Names of the hazards in messages (also the hazard handlers' captions): the cells, then
// the seven range tables in file order.
inline const QString pvsHazardCells = QStringLiteral("Ячейки");
QString PolVideoHazardName(int hazard);  // TkvPolVideoFile::THazard

// The statements; $CALC_ID$ takes the calculation id, $VALUES$ the window's fields
// id_calc, time_min, time_max.
inline const QString sqlPolVideoCells =
    QStringLiteral("SELECT * FROM  sh_computing_field.fn_kv_sys_video_cells_s('$CALC_ID$');");
inline const QString sqlPolVideoStates = QStringLiteral(
    "SELECT * FROM  sh_computing_field.fn_kv_sys_video_cells_data_ranges_s($VALUES$) ORDER BY fire_time_second;");
// The range table's name for a hazard in place of %s.
inline const QString sqlPolVideoRanges =
    QStringLiteral("SELECT * FROM sh_computing_field.%s WHERE id_calc='$CALC_ID$' ORDER BY id_range;");
inline const QString sqlPolVideoFireCells = QStringLiteral(
    "SELECT id_video_cell, fire_time_second, area, ax, ay, sx, sy, nu, l FROM "
    "sh_computing_field.tbl_sys_video_cells_data_fire WHERE id_calc = '$CALC_ID$';");
QString PolVideoRangeTableName(int hazard);  // "tbl_sys_ranges_temperature" ...

#pragma pack(push, 1)
// One record of the dump: a cell's state at a second.
struct TkvPolVidDumpRecord {
  int32_t cell_id;
  int16_t second;
  uint8_t ranges[7];  // temperature, O2, CO2, CO, HCl, smoke, velocity
  int8_t u;
  int8_t v;
  int8_t w;
};
#pragma pack(pop)
static_assert(sizeof(TkvPolVidDumpRecord) == 16);

// Hands every whole record of the dump to add, in file order. True when the data ended
// on a record boundary and nothing raised; a cut record or an exception (of the device
// or of add) gives false, the records handed over before it stay handed over.
bool ReadPolVideoDump(QIODevice& dump, const std::function<void(const TkvPolVidDumpRecord&)>& add);

// The scaled byte of a fire cell's share (area, nu): × 255 truncated, a positive share
// never 0, at most 255.
uint8_t PolVideoShareByte(double share);
