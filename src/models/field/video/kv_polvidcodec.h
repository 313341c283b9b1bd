#pragma once
// The video codec's base with its failure chain, and the frame codec that turns the
// states of all cells at one second into a frame of cell records and back.

#include <cstdint>
#include <functional>
#include <utility>

#include <QByteArray>
#include <QString>

#include "models/field/video/kv_polvideotable.h"

class TkvPolVidStream;

class TkvPolVidCustomCodec {
public:
  using TErrorCallback = std::function<void(const QString& message)>;

  TkvPolVidCustomCodec(TkvPolVidStream* stream, TkvPolVidCustomCodec* parent);
  TkvPolVidCustomCodec(const TkvPolVidCustomCodec&) = delete;
  TkvPolVidCustomCodec& operator=(const TkvPolVidCustomCodec&) = delete;
  virtual ~TkvPolVidCustomCodec();

  // the callback when set; else the parent chain is marked failed; else PolVideoException
  virtual void Error(const QString& message);
  void SetErrorCallback(TErrorCallback callback) { FOnError = std::move(callback); }

  bool IsFailed() const { return FFailed; }
  // this codec and every parent up the chain
  void MarkFailed();
  TkvPolVidStream* GetStream() const { return FStream; }

protected:
  // A short write marks the chain failed without a message.
  bool WriteBytes(const void* buffer, int64_t count);

  TkvPolVidStream* FStream;
  TkvPolVidCustomCodec* FParent;
  bool FFailed = false;
  TErrorCallback FOnError;
};

class TkvPolVidFrameCodec : public TkvPolVidCustomCodec {
public:
  static constexpr int kFrameHeadSize = 12;
  // Beyond this many unchanged cells the next record carries a step even when unchanged,
  // so that a step never exceeds 65535.
  static constexpr int kMaxSkip = 65530;

  TkvPolVidFrameCodec(TkvPolVidStream* stream, TkvPolVidCustomCodec* parent);

  // Writes one frame of second: every cell that differs from reference (every non-zero
  // cell without one), reference updated to what was written. False when failed.
  bool EncodeFrame(int second, const TkvPolCellData* current, TkvPolCellData* reference, int count);
  // 12 + the byte length of the records of the frame written last
  int64_t GetFrameSize() const { return FFrameSize; }
  int GetRecordCount() const { return FRecordCount; }

  // Applies the records of one frame to states (count entries). False when a record runs
  // past length; raises "Ошибочный индекс таблицы (%d)" for a cell id outside the table and
  // "Несоответствие идентификатора ячейки" when the entry there holds another id.
  static bool ApplyFrame(const char* records, int64_t length, int recordCount, TkvPolCellData* states, int count);

private:
  // appends the record of cell to FBuffer; the bytes written, 0 when unchanged
  int EncodeCell(const TkvPolCellData& cell, const TkvPolCellData* reference);

  QByteArray FBuffer;
  int FLastWritten = -1;
  int FSkip = 0;
  int FRecordCount = 0;
  int64_t FFrameSize = 0;
};
