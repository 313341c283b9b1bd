#pragma once
// The flat tables of the result video: one contiguous block of fixed-size items, the
// ".pmv" file's on-disk layout, read and written as it stands.

#include <bit>
#include <cstdint>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the video file is little-endian, read in place");

#pragma pack(push, 1)
// Centre of one grid cell (table 1); the item index is the cell id.
struct TkvPolCell {
  float x;
  float y;
  float z;
};

// Value interval of one range index of a hazard (tables 2 to 8).
struct TkvPolRange {
  double begin;
  double end;
};

// One block of at most ten frames, the first a key frame (table 10).
struct TkvPolFrameBlock {
  int32_t first_second;
  int32_t last_second;
  int32_t frame_count;
  int32_t length;
  uint8_t reserved;
  int64_t offset;
};

// A burning cell at a second (table 11).
struct TkvPolFireCell {
  uint8_t flags;
  int16_t second;
  int32_t cell_id;
  uint8_t area;
  uint8_t nu;
  float l;
};

// The hazard state of one cell: what the frames describe.
struct TkvPolCellData {
  int32_t cell_id;
  uint8_t temperature;
  uint8_t o2;
  uint8_t co2;
  uint8_t co;
  uint8_t hcl;
  uint8_t dm;
  uint8_t velocity;
  int8_t u;
  int8_t v;
  int8_t w;
};
#pragma pack(pop)

static_assert(sizeof(TkvPolCell) == 12 && sizeof(TkvPolRange) == 16 && sizeof(TkvPolFrameBlock) == 25 &&
              sizeof(TkvPolFireCell) == 13 && sizeof(TkvPolCellData) == 14);

class TkvPolVideoTable {
public:
  TkvPolVideoTable() = default;
  TkvPolVideoTable(const TkvPolVideoTable&) = delete;
  TkvPolVideoTable& operator=(const TkvPolVideoTable&) = delete;

  virtual int ItemSize() const = 0;
  // count items of zero bytes; raises "Недостаточно памяти" when they cannot be had
  virtual void SetCount(int count);
  virtual ~TkvPolVideoTable();
  virtual void Clear();

  int GetCount() const { return FCount; }
  int64_t GetSize() const { return int64_t(FData.size()); }
  char* GetData() { return FData.data(); }
  const char* GetData() const { return FData.data(); }
  bool IsEmpty() const { return FCount == 0; }

protected:
  // raises "Ошибочный индекс таблицы (%d)" outside 0..count-1
  void CheckIndex(int index) const;
  // the buffer alone, without touching the count
  void ResizeData(int64_t bytes);

  std::vector<char> FData;
  int FCount = 0;
};

template <class T>
class TkvPolVideoTableTemplate : public TkvPolVideoTable {
public:
  int ItemSize() const override { return int(sizeof(T)); }
  T* Items() { return reinterpret_cast<T*>(FData.data()); }
  const T* Items() const { return reinterpret_cast<const T*>(FData.data()); }
  T& Item(int index) {
    CheckIndex(index);
    return Items()[index];
  }
  const T& Item(int index) const {
    CheckIndex(index);
    return Items()[index];
  }
};

using TkvPolCellTable = TkvPolVideoTableTemplate<TkvPolCell>;
using TkvPolRangeTable = TkvPolVideoTableTemplate<TkvPolRange>;
using TkvPolCoordTable = TkvPolVideoTableTemplate<float>;
using TkvPolFrameBlockTable = TkvPolVideoTableTemplate<TkvPolFrameBlock>;
using TkvPolFireCellTable = TkvPolVideoTableTemplate<TkvPolFireCell>;
using TkvPolCellDataTable = TkvPolVideoTableTemplate<TkvPolCellData>;

// Table 12: variable-length flame-front records of consecutive seconds, with an index of
// where each record starts.
class TkvPolVidFireFrontTable : public TkvPolVideoTable {
public:
  // record head: h, second, unused word, outline count, outline data length
  static constexpr int kRecordHeadSize = 20;

  int ItemSize() const override { return 0; }
  void Clear() override;

  // Takes the table's bytes and indexes at most count records; false (and the table
  // emptied) unless every record has a head of at least 20 bytes and lies in the data.
  bool Assign(std::vector<char>&& data, int count);

  int GetFirstSecond() const { return FFirstSecond; }
  int GetLastSecond() const { return FLastSecond; }
  // the start of record index (0..count-1); raises outside the table
  const char* Record(int index) const;
  int64_t RecordSize(int index) const;

private:
  std::vector<int64_t> FRecords;
  int FFirstSecond = -1;
  int FLastSecond = -1;
};
