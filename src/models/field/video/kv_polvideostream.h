#pragma once
// The reader of a ".pmv" file: header and tables into its owner's tables, then the
// decoder that the player's seeks use while the file stays open.

#include <memory>

#include "models/field/video/kv_polvidfilewriter.h"

class QFile;
class TkvPolVideoFile;
class TkvPolVideoCodec;
class TkvPolVidStreamAdapter;

class TkvPolVideoStream {
public:
  explicit TkvPolVideoStream(TkvPolVideoFile* owner);
  ~TkvPolVideoStream();
  TkvPolVideoStream(const TkvPolVideoStream&) = delete;
  TkvPolVideoStream& operator=(const TkvPolVideoStream&) = delete;

  // true when the file is open afterwards; false, without an exception, for an unusable
  // header or tables that do not match their descriptors or lie past the file's end
  bool Open();
  void Close();
  bool IsOpen() const;

  const TkvPolVidFileHeader& GetHeader() const { return FHeader; }
  // the decoder of the open file, else null
  TkvPolVideoCodec* GetDecoder() const { return FDecoder.get(); }
  TkvPolVidStreamAdapter* GetStream() const { return FAdapter.get(); }

private:
  bool ReadHeader();
  bool ReadTables();
  void ReadFireFront();
  // reads exactly count bytes at offset; raises "Не удалось прочитать данные"
  void ReadAt(int64_t offset, char* buffer, int64_t count);

  TkvPolVideoFile* FOwner;
  TkvPolVidFileHeader FHeader{};
  std::unique_ptr<QFile> FFile;
  std::unique_ptr<TkvPolVidStreamAdapter> FAdapter;
  std::unique_ptr<TkvPolVideoCodec> FDecoder;
};
