#pragma once
// The ".pmv" file's header and the writer that makes a file: header placeholder, tables,
// frames grouped into blocks of at most ten (the first a key frame), block table, header.

#include <cstdint>
#include <vector>

#include "models/field/video/kv_polvidcodec.h"
#include "models/field/video/kv_polvideotable.h"

#pragma pack(push, 1)
struct TkvPolVidTableDesc {
  int32_t count;
  int64_t length;
  int64_t offset;
  uint8_t reserved;
};

struct TkvPolVidFileHeader {
  uint32_t magic;
  int32_t version;
  int32_t header_size;
  uint8_t reserved1[8];
  int32_t cell_count;
  int32_t first_second;
  int32_t last_second;
  TkvPolVidTableDesc tables[12];  // table id k at index k - 1
  uint8_t reserved2[84];
};
#pragma pack(pop)

static_assert(sizeof(TkvPolVidTableDesc) == 21 && sizeof(TkvPolVidFileHeader) == 368);

namespace kvpolvid {
constexpr uint32_t kMagic = 0x46445650;  // "PVDF"
constexpr int32_t kVersion = 1;
constexpr int32_t kHeaderSize = 368;
constexpr int kFramesPerBlock = 10;

enum TableId {
  tidCells = 1,
  tidTemperature = 2,
  tidO2 = 3,
  tidCO2 = 4,
  tidCO = 5,
  tidHCl = 6,
  tidDM = 7,
  tidVelocity = 8,
  tidCoords = 9,
  tidBlocks = 10,
  tidFireCells = 11,
  tidFireFront = 12,
};
// item size of tables 1 to 11
int TableItemSize(int tableId);
}  // namespace kvpolvid

class TkvPolVidCustomFileCodec : public TkvPolVidCustomCodec {
public:
  using TkvPolVidCustomCodec::TkvPolVidCustomCodec;
  const TkvPolVidFileHeader& GetHeader() const { return FHeader; }
  bool IsActive() const { return FActive; }

protected:
  TkvPolVidFileHeader FHeader{};
  bool FActive = false;
};

class TkvPolVidFileWriter : public TkvPolVidCustomFileCodec {
public:
  // stream may be null; BeginWrite then fails
  explicit TkvPolVidFileWriter(TkvPolVidStream* stream);
  ~TkvPolVidFileWriter() override;  // ends an active write

  void BeginWrite();
  // length in bytes; count of items
  bool WriteTable(int tableId, const void* data, int64_t length, int count);
  bool BeginFrames(int cellCount);
  bool AddCell(int second, const TkvPolCellData* cell);
  bool EndFrames();
  void EndWrite();
  // EndWrite wrote the header
  bool GetResult() const { return FResult; }

private:
  struct TWrittenBlock {
    TkvPolFrameBlock rec;
    bool closed;
  };
  enum { wmBeforeFrames = 0, wmFrames = 1, wmFramesEnded = 2 };

  void StartFrame(int second);
  void FlushFrame();
  void CloseBlock();
  void WriteBlockTable();
  void FreeFrames();
  // fails the writer (no-op when already failed) and reports message
  void Fail(const QString& message);

  int FCurrentSecond = -1;
  int64_t FHeaderPosition = 0;
  int FMode = wmBeforeFrames;
  bool FKeyFrame = false;
  bool FResult = false;
  int FCellCount = 0;
  std::vector<TkvPolCellData> FReference;
  std::vector<TkvPolCellData> FCurrent;
  std::vector<TWrittenBlock> FBlocks;
};
