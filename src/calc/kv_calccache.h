#pragma once
// The binary forms a calculation keeps in the local settings cache. The operations are
// members of TkvCalculation (defined in kv_calccache.cpp):
//
// Own entry (key: the calculation's id), little-endian:
//   uint32 magic, int32 version 1, uint8 is-new, int32 status (0 when null) -- 13 bytes,
//   then the texts id, data stamp, results stamp, parent id, name, description
//   (TkvStreamIO text form), then whatever the model's SaveCacheData writes.
// Named entry (key: id + name):
//   uint32 magic, int32 the calculation's CacheVersion, text stamp, the model's bytes.

#include <QString>

#include <cstdint>

struct TkvCalcCacheForm {
  static constexpr uint32_t Magic = 0xAFDFC1D3u;
  static constexpr int32_t Version = 1;
  // Size of the fixed block at the start of an own entry.
  static constexpr int HeaderSize = 13;

  static const QString NoFileForm;  // "Расчёт %s не поддерживает сохранение в файл."
  static const QString NoFileName;  // "Не указано имя файла расчёта."
};
