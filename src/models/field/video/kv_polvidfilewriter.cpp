/*
 * Writes a ".pmv" file in one pass and returns to the start only for the header. The order is
 * BeginWrite, any tables, BeginFrames, AddCell with seconds that do not decrease, EndFrames,
 * EndWrite; tables may also be written after the frames. AddCell gathers the states of one second
 * in FCurrent, and the first cell of a later second makes FlushFrame encode the gathered frame.
 * FBlocks collects the extent of each block until EndFrames writes it as table 10. FFailed stops
 * further writing, and GetResult tells whether the header was written.
 */
#include "models/field/video/kv_polvidfilewriter.h"

#include <climits>
#include <new>

#include "models/field/video/kv_polvideoexception.h"
#include "models/field/video/kv_polvidstream.h"

int kvpolvid::TableItemSize(int tableId) {
  switch (tableId) {
    case tidCells: return int(sizeof(TkvPolCell));
    case tidCoords: return int(sizeof(float));
    case tidBlocks: return int(sizeof(TkvPolFrameBlock));
    case tidFireCells: return int(sizeof(TkvPolFireCell));
    // Tables 2 to 8 share the range layout; an id outside 1 to 11, the flame front included, gives
    // 0.
    default: return tableId >= tidTemperature && tableId <= tidVelocity ? int(sizeof(TkvPolRange)) : 0;
  }
}

TkvPolVidFileWriter::TkvPolVidFileWriter(TkvPolVidStream* stream) : TkvPolVidCustomFileCodec(stream, nullptr) {}

TkvPolVidFileWriter::~TkvPolVidFileWriter() {
  if (!FActive) return;
  try {
    EndWrite();
  } catch (...) {
    // a destructor reports nothing: GetResult tells
  }
}

// The failure is marked before the report, so it stands even if Error does not return normally.
void TkvPolVidFileWriter::Fail(const QString& message) {
  MarkFailed();
  Error(message);
}

void TkvPolVidFileWriter::BeginWrite() {
  if (FActive) {
    Error(QStringLiteral("Объект уже активен"));
    return;
  }
  if (!FStream) {
    Error(QStringLiteral("Не установлен поток данных"));
    return;
  }
  FFailed = false;
  FResult = false;
  FCurrentSecond = -1;
  FMode = wmBeforeFrames;
  FKeyFrame = false;
  FCellCount = 0;
  FreeFrames();
  FHeader = TkvPolVidFileHeader{};
  FHeader.first_second = -1;
  FHeader.last_second = -1;
  FHeaderPosition = FStream->GetPosition();
  // The zeros reserve the header's 368 bytes. Until EndWrite replaces them the magic is 0, so the
  // reader refuses a file whose writing was cut short.
  const TkvPolVidFileHeader placeholder{};
  WriteBytes(&placeholder, sizeof(placeholder));
  // Set after the placeholder, so an exception while writing it leaves the writer inactive.
  FActive = true;
}

// For tables 1 to 11 length must be count × item size, or the reader refuses the file: 3 cells of
// 12 bytes need length 36. An empty table writes nothing and keeps its zero descriptor, which the
// reader takes as empty.
bool TkvPolVidFileWriter::WriteTable(int tableId, const void* data, int64_t length, int count) {
  if (FFailed) return false;
  if (!FActive) {
    Error(QStringLiteral("Объект не активен"));
    return false;
  }
  // A block is stored as one offset and one length, so its frames must lie together with no table
  // between them.
  if (FMode == wmFrames) {
    Error(QStringLiteral("Объект находится в режиме записи кадров"));
    return false;
  }
  if (length < 1) return true;
  if (tableId < 1 || tableId > 12) {
    Error(QStringLiteral("Не удалосьь найти таблицу с указанным идентификатором"));
    return false;
  }
  TkvPolVidTableDesc& desc = FHeader.tables[tableId - 1];
  if (desc.length != 0) {
    Error(QStringLiteral("Таблица уже содержит данные"));
    return false;
  }
  const int64_t offset = FStream->Seek(0, TkvPolVidStream::soEnd);
  desc.count = count;
  desc.length = length;
  desc.offset = offset;
  return WriteBytes(data, length);
}

bool TkvPolVidFileWriter::BeginFrames(int cellCount) {
  if (FFailed) return false;
  if (!FActive) {
    Error(QStringLiteral("Объект не активен"));
    return false;
  }
  if (FMode != wmBeforeFrames) {
    Error(QStringLiteral("Попытка повторного старта записи кадров"));
    return false;
  }
  if (cellCount <= 0) {
    Error(QStringLiteral("Таблица ячеек сетки не содержит данных"));
    return false;
  }
  try {
    // Both arrays hold one state per cell, with the cell id as index. They start with zero
    // hazards, so a cell that is never handed over is encoded as zeros.
    FReference.assign(size_t(cellCount), TkvPolCellData{});
    FCurrent.assign(size_t(cellCount), TkvPolCellData{});
  } catch (const std::bad_alloc&) {
    FreeFrames();
    Error(QStringLiteral("Недостаточно памяти"));
    return false;
  }
  for (int i = 0; i < cellCount; ++i) {
    FReference[size_t(i)].cell_id = i;
    FCurrent[size_t(i)].cell_id = i;
  }
  FCellCount = cellCount;
  FHeader.cell_count = cellCount;
  FMode = wmFrames;
  return true;
}

// Cells of one second may come in any order, and a repeated cell overwrites the earlier state. For
// seconds 5, 5, 6 the third call encodes frame 5 and starts frame 6.
bool TkvPolVidFileWriter::AddCell(int second, const TkvPolCellData* cell) {
  if (!cell || FFailed) return false;
  if (!FActive) {
    Error(QStringLiteral("Объект не активен"));
    return false;
  }
  if (FMode != wmFrames) {
    Fail(QStringLiteral("Объект не находится в режиме записи кадров"));
    return false;
  }
  if (second < 0 || second < FHeader.last_second) {
    Fail(QStringLiteral("Ошибочное значение секунды"));
    return false;
  }
  if (cell->cell_id < 0 || cell->cell_id >= FCellCount) {
    Fail(QStringLiteral("Ошибочный идентификатор ячейки"));
    return false;
  }
  if (second != FCurrentSecond) {
    FlushFrame();
    if (FFailed) return false;
    StartFrame(second);
  }
  // FCurrent is not reset between frames, so a cell not handed over for a second keeps its last
  // state.
  FCurrent[size_t(cell->cell_id)] = *cell;
  if (FKeyFrame) FReference[size_t(cell->cell_id)] = *cell;
  return true;
}

void TkvPolVidFileWriter::StartFrame(int second) {
  FCurrentSecond = second;
  if (FHeader.first_second == -1) FHeader.first_second = second;
  FHeader.last_second = second;
  // Blocks count frames, not elapsed seconds: 25 different seconds give blocks of 10, 10 and 5
  // frames, whatever the gaps between them.
  if (FBlocks.empty() || FBlocks.back().closed) {
    TWrittenBlock block{};
    block.rec.first_second = second;
    block.rec.last_second = second;
    // The pending frame is encoded at this position later, so nothing may move the stream in
    // between.
    block.rec.offset = FStream->GetPosition();
    FBlocks.push_back(block);
    FKeyFrame = true;
  }
  FBlocks.back().rec.last_second = second;
  ++FBlocks.back().rec.frame_count;
}

void TkvPolVidFileWriter::FlushFrame() {
  if (FCurrentSecond < 0 || !FActive || FFailed) return;
  TkvPolVidFrameCodec codec(FStream, this);
  // A null reference asks for a key frame, which stands on its own; the other frames are encoded
  // against FReference.
  const bool ok = codec.EncodeFrame(FCurrentSecond, FCurrent.data(), FKeyFrame ? nullptr : FReference.data(), FCellCount);
  FKeyFrame = false;
  // Cleared before the result is checked, so the same frame is not encoded a second time.
  FCurrentSecond = -1;
  TkvPolFrameBlock& block = FBlocks.back().rec;
  // The block length is a 32-bit field; comparing with the room left avoids overflowing the sum.
  if (!ok || codec.GetFrameSize() > int64_t(INT_MAX) - block.length) {
    Fail(QStringLiteral("Ошибка упаковки кадра"));
    return;
  }
  block.length += int32_t(codec.GetFrameSize());
  // StartFrame has already counted this frame, so the tenth one closes the block and the next
  // frame is a key frame.
  if (block.frame_count >= kvpolvid::kFramesPerBlock) {
    FBlocks.back().closed = true;
    FKeyFrame = true;
  }
}

void TkvPolVidFileWriter::CloseBlock() {
  if (FBlocks.empty() || FBlocks.back().closed) return;
  // No later second will push out the last gathered frame, so it is encoded here. A pending frame
  // belongs to the last, still open block, which is why the early return loses none.
  if (FCurrentSecond >= 0) FlushFrame();
  FBlocks.back().closed = true;
  FKeyFrame = true;
}

// Written after the frames because a block's length and frame count are final only then. The
// descriptor covers just the records written: 3 blocks give count 3 and length 75.
void TkvPolVidFileWriter::WriteBlockTable() {
  TkvPolVidTableDesc& desc = FHeader.tables[kvpolvid::tidBlocks - 1];
  desc.offset = FStream->Seek(0, TkvPolVidStream::soEnd);
  int count = 0;
  for (const TWrittenBlock& block : FBlocks) {
    if (FFailed) break;
    if (WriteBytes(&block.rec, sizeof(block.rec))) ++count;
  }
  desc.count = count;
  desc.length = int64_t(count) * int64_t(sizeof(TkvPolFrameBlock));
}

bool TkvPolVidFileWriter::EndFrames() {
  // a failed writer does nothing more, whatever its mode
  if (FFailed) {
    if (FMode == wmFrames) FMode = wmFramesEnded;
    FreeFrames();
    return false;
  }
  if (!FActive) {
    Error(QStringLiteral("Объект не активен"));
    return false;
  }
  if (FMode != wmFrames) {
    Error(QStringLiteral("Объект не находится в режиме записи кадров"));
    return false;
  }
  if (!FFailed) {
    CloseBlock();
    if (!FFailed) WriteBlockTable();
  }
  // This mode lets WriteTable work again but keeps BeginFrames from starting a second run of
  // frames.
  FMode = wmFramesEnded;
  FreeFrames();
  return !FFailed;
}

void TkvPolVidFileWriter::FreeFrames() {
  std::vector<TkvPolCellData>().swap(FReference);
  std::vector<TkvPolCellData>().swap(FCurrent);
  std::vector<TWrittenBlock>().swap(FBlocks);
}

void TkvPolVidFileWriter::EndWrite() {
  if (!FActive) {
    Error(QStringLiteral("Объект не активен"));
    return;
  }
  try {
    if (!FFailed) {
      // A caller may skip EndFrames: open frames are finished here, before the header that must
      // describe the block table.
      if (FMode == wmFrames) EndFrames();
      if (!FFailed) {
        FHeader.magic = kvpolvid::kMagic;
        FHeader.version = kvpolvid::kVersion;
        FHeader.header_size = kvpolvid::kHeaderSize;
        FStream->SetPosition(FHeaderPosition);
        if (FStream->GetPosition() != FHeaderPosition) MarkFailed();
        if (WriteBytes(&FHeader, sizeof(FHeader))) FResult = true;
      }
    }
  } catch (...) {
    // Made inactive before rethrowing, so the destructor does not try to end the same write again.
    FActive = false;
    FreeFrames();
    throw;
  }
  FActive = false;
  FreeFrames();
}
