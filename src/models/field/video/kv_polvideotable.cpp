/*
 * Manages the byte buffers behind the video tables. Fixed-size tables are sized by SetCount and
 * then filled in place by the caller, while the flame-front table takes over a ready buffer in
 * Assign and indexes where its records start. The buffer and the count must change together,
 * because CheckIndex tests only the count.
 */
#include "models/field/video/kv_polvideotable.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "models/field/video/kv_polvideoexception.h"

TkvPolVideoTable::~TkvPolVideoTable() = default;

// Old contents are not carried over: the buffer is zeroed or replaced by a zeroed one. The swap
// comes after the allocation, so a failure leaves the old buffer whole.
void TkvPolVideoTable::ResizeData(int64_t bytes) {
  if (bytes == int64_t(FData.size())) {
    std::fill(FData.begin(), FData.end(), char(0));
    return;
  }
  try {
    std::vector<char> data(size_t(bytes), 0);
    FData.swap(data);
  } catch (const std::bad_alloc&) {
    throw PolVideoException(QStringLiteral("Недостаточно памяти"));
  } catch (const std::length_error&) {
    throw PolVideoException(QStringLiteral("Недостаточно памяти"));
  }
}

void TkvPolVideoTable::SetCount(int count) {
  if (count < 0) count = 0;
  ResizeData(int64_t(count) * ItemSize());
  // Set last, so that an exception from ResizeData leaves the count matching the old buffer.
  FCount = count;
}

void TkvPolVideoTable::Clear() {
  // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
  std::vector<char>().swap(FData);
  FCount = 0;
}

void TkvPolVideoTable::CheckIndex(int index) const {
  if (index < 0 || index >= FCount) throw PolVideoException(QStringLiteral("Ошибочный индекс таблицы (%1)").arg(index));
}

void TkvPolVidFireFrontTable::Clear() {
  TkvPolVideoTable::Clear();
  std::vector<int64_t>().swap(FRecords);
  FFirstSecond = -1;
  FLastSecond = -1;
}

bool TkvPolVidFireFrontTable::Assign(std::vector<char>&& data, int count) {
  Clear();
  if (count <= 0) return false;
  const int64_t size = int64_t(data.size());
  std::vector<int64_t> records;
  int64_t pos = 0;
  // A head shorter than its own fields, or a negative length, would never move the walk
  // forward; a record past the data would be read outside it.
  while (int(records.size()) < count && pos < size) {
    if (size - pos < kRecordHeadSize) return false;
    int32_t h = 0;
    int32_t length = 0;
    std::memcpy(&h, data.data() + pos, 4);
    std::memcpy(&length, data.data() + pos + 16, 4);
    if (h < kRecordHeadSize || length < 0 || int64_t(h) + length > size - pos) return false;
    records.push_back(pos);
    // A record with h 20 and length 100 at position 0 puts the next one at 120.
    pos += int64_t(h) + length;
  }
  if (records.empty()) return false;
  FData.swap(data);
  FRecords.swap(records);
  // The number of records found, which is below count when the data ends early.
  FCount = int(FRecords.size());
  std::memcpy(&FFirstSecond, FData.data() + FRecords.front() + 4, 4);
  std::memcpy(&FLastSecond, FData.data() + FRecords.back() + 4, 4);
  return true;
}

const char* TkvPolVidFireFrontTable::Record(int index) const {
  CheckIndex(index);
  return FData.data() + FRecords[size_t(index)];
}

int64_t TkvPolVidFireFrontTable::RecordSize(int index) const {
  const char* record = Record(index);
  int32_t h = 0;
  int32_t length = 0;
  std::memcpy(&h, record, 4);
  std::memcpy(&length, record + 16, 4);
  return int64_t(h) + length;
}
