/*
 * Holds the tables of one result video and answers what state the cells have at a given second.
 * OpenFile clears what was there, has a TkvPolVideoStream fill the tables through the pointer it
 * gets, and keeps that reader because its decoder serves the later seeks. GetCellState goes
 * through LoadBlockFor, which brings the right block into FFrames, and then has the decoder
 * rebuild the states from those frames.
 */
#include "models/field/video/kv_polvideofile.h"

#include <QFileInfo>

#include "models/field/video/kv_polvideocodec.h"
#include "models/field/video/kv_polvideoexception.h"
#include "models/field/video/kv_polvideostream.h"

TkvPolVideoFile::TkvPolVideoFile() = default;

TkvPolVideoFile::~TkvPolVideoFile() { Close(); }

TkvPolVideoTable* TkvPolVideoFile::TableById(int tableId) {
  switch (tableId) {
    case 1: return &FCells;
    case 9: return &FCoords;
    case 10: return &FBlocks;
    case 11: return &FFireCells;
    case 12: return &FFireFront;
    // Ids 2 to 8 are the hazards in THazard order, so id 5 gives FRanges[3], hzCO.
    default: return tableId >= 2 && tableId <= 8 ? &FRanges[tableId - 2] : nullptr;
  }
}

void TkvPolVideoFile::FillCoordTable(TkvPolCoordTable& table) {
  table.SetCount(255);
  float* items = table.Items();
  for (int i = 0; i < 255; ++i) items[i] = float(i - 127) / 127.0f;
}

void TkvPolVideoFile::ClearTables() {
  for (int id = 1; id <= 12; ++id) TableById(id)->Clear();
  FFrames.Clear();
  FFirstSecond = 0;
  FLastSecond = 0;
}

void TkvPolVideoFile::Close() {
  if (!FOpened && !FReader) return;
  FOpened = false;
  ClearTables();
  FReader.reset();
}

bool TkvPolVideoFile::OpenFile() {
  FOpened = false;
  FReader.reset();
  ClearTables();
  if (FFileName.isEmpty()) throw PolVideoException(QStringLiteral("Не указано имя файла"));
  if (!QFileInfo(FFileName).isFile()) return false;
  auto reader = std::make_unique<TkvPolVideoStream>(this);
  bool ok = false;
  try {
    ok = reader->Open();
  } catch (const std::exception& e) {
    reader.reset();
    ClearTables();
    throw PolVideoException(QString::fromUtf8(e.what()));
  }
  if (!ok) {
    ClearTables();
    return false;
  }
  FFirstSecond = reader->GetHeader().first_second;
  FLastSecond = reader->GetHeader().last_second;
  if (FCoords.IsEmpty()) FillCoordTable(FCoords);
  // FReader is set after everything that can fail, so a failed open leaves the object closed with
  // empty tables.
  FReader = std::move(reader);
  FOpened = true;
  return true;
}

bool TkvPolVideoFile::LoadBlockFor(int second) {
  if (!FOpened || !FReader || !FReader->GetDecoder() || FBlocks.IsEmpty() || FCells.IsEmpty()) return false;
  // Spans looks at the first and last second of the loaded frames, so a seek inside the same block
  // skips the load.
  if (FFrames.Spans(second)) return true;
  const TkvPolFrameBlock* blocks = FBlocks.Items();
  const TkvPolFrameBlock* found = nullptr;
  for (int i = 0; i < FBlocks.GetCount(); ++i) {
    if (blocks[i].first_second <= second && second <= blocks[i].last_second) {
      found = &blocks[i];
      break;
    }
  }
  if (!found) return false;
  TkvPolVideoCodec* decoder = FReader->GetDecoder();
  decoder->SetCellCount(FCells.GetCount());
  return decoder->LoadBlock(*found, FFrames);
}

bool TkvPolVideoFile::GetCellState(TkvPolCellDataTable* states, int second, int fromSecond) {
  if (!FOpened || !states || second < FFirstSecond || FCells.IsEmpty() || !LoadBlockFor(second)) return false;
  return FReader->GetDecoder()->Rebuild(*states, second, fromSecond, FFrames);
}
