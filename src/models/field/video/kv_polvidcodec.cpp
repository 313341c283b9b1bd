/*
 * Packs the differences between two states of the cell table into variable-length records and
 * applies such records to a table again. EncodeFrame walks the cells in order, EncodeCell appends
 * a record for each one that changed, and the finished frame goes to the stream in one write;
 * ApplyFrame reads the same layout back. Both sides must agree on the 12 flag bits: 0 a step
 * follows, 1 the step has two bytes, 2 to 8 a four-bit field, 9 to 11 a whole-byte field. A failed
 * write marks the codec and its parents, and EncodeFrame then refuses further frames.
 */
#include "models/field/video/kv_polvidcodec.h"

#include <climits>
#include <cstring>

#include "models/field/video/kv_polvideoexception.h"
#include "models/field/video/kv_polvidstream.h"

namespace {

// the ten state fields after the cell id, in record order
constexpr int kPolVidFields = 10;
// The first seven fields travel as four bits each and the last three as whole bytes, so those
// seven must stay within 0 to 15.
constexpr int kPolVidRanges = 7;

// Treats the state as a byte array, which holds only while the ten one-byte fields lie together in
// TkvPolCellData, starting at temperature and in record order.
const uint8_t* PolVidFields(const TkvPolCellData& cell) { return &cell.temperature; }
uint8_t* PolVidFields(TkvPolCellData& cell) { return &cell.temperature; }

const uint8_t kPolVidZeroFields[kPolVidFields] = {};

}  // namespace

TkvPolVidCustomCodec::TkvPolVidCustomCodec(TkvPolVidStream* stream, TkvPolVidCustomCodec* parent)
    : FStream(stream), FParent(parent) {}

TkvPolVidCustomCodec::~TkvPolVidCustomCodec() = default;

void TkvPolVidCustomCodec::Error(const QString& message) {
  if (FOnError) {
    FOnError(message);
  } else if (FParent) {
    MarkFailed();
  } else {
    throw PolVideoException(message);
  }
}

void TkvPolVidCustomCodec::MarkFailed() {
  for (TkvPolVidCustomCodec* codec = this; codec; codec = codec->FParent) codec->FFailed = true;
}

bool TkvPolVidCustomCodec::WriteBytes(const void* buffer, int64_t count) {
  if (count <= 0) return true;
  if (!FStream || FStream->Write(buffer, count) != count) {
    MarkFailed();
    return false;
  }
  return true;
}

TkvPolVidFrameCodec::TkvPolVidFrameCodec(TkvPolVidStream* stream, TkvPolVidCustomCodec* parent)
    : TkvPolVidCustomCodec(stream, parent) {}

// Example: only the first field changed, from 0 to 5, right after the last written cell. flags is
// 0x004, the value lands at bit 12, bits becomes 0x5004 and the record is the two bytes 04 50.
int TkvPolVidFrameCodec::EncodeCell(const TkvPolCellData& cell, const TkvPolCellData* reference) {
  const uint8_t* now = PolVidFields(cell);
  const uint8_t* was = reference ? PolVidFields(*reference) : kPolVidZeroFields;
  uint32_t flags = 0;
  uint64_t bits = 0;
  int bitCount = 12;
  for (int i = 0; i < kPolVidRanges; ++i) {
    if (now[i] != was[i]) {
      flags |= 1u << (2 + i);
      bits |= uint64_t(now[i] & 0x0F) << bitCount;
      bitCount += 4;
    }
  }
  for (int i = kPolVidRanges; i < kPolVidFields; ++i)
    if (now[i] != was[i]) flags |= 1u << (2 + i);
  // A record forced by a long skip may hold no field at all: it just moves the point from which
  // the next step is counted.
  if (FSkip > kMaxSkip) flags |= 1u;
  if (!flags) return 0;

  int step = 0;
  if (FSkip > 0) {
    step = FLastWritten < 0 ? cell.cell_id : cell.cell_id - FLastWritten;
    flags |= 1u;
    if (step > 0xFF) flags |= 2u;
  }
  bits |= flags;

  const qsizetype start = FBuffer.size();
  // The longest record: 12 flag bits and seven four-bit values fill 5 bytes, then come 2 for the
  // step and 3 whole-byte fields.
  char out[10];
  int n = 0;
  for (int written = 0; written < bitCount; written += 8) out[n++] = char((bits >> written) & 0xFF);
  if (flags & 1u) {
    out[n++] = char(step & 0xFF);
    if (flags & 2u) out[n++] = char((step >> 8) & 0xFF);
  }
  for (int i = kPolVidRanges; i < kPolVidFields; ++i)
    if (flags & (1u << (2 + i))) out[n++] = char(now[i]);
  FBuffer.append(out, n);
  return int(FBuffer.size() - start);
}

bool TkvPolVidFrameCodec::EncodeFrame(int second, const TkvPolCellData* current, TkvPolCellData* reference,
                                      int count) {
  FBuffer.clear();
  FBuffer.reserve(kFrameHeadSize + (reference ? 0 : qsizetype(count) * 4));
  // Room for the head, filled in after the loop because the record count and length are not known
  // before.
  FBuffer.resize(kFrameHeadSize, '\0');
  FLastWritten = -1;
  FSkip = 0;
  FRecordCount = 0;
  FFrameSize = 0;
  int64_t length = 0;
  for (int i = 0; i < count && !FFailed; ++i) {
    const TkvPolCellData& cell = current[i];
    const uint8_t* was = reference ? PolVidFields(reference[i]) : kPolVidZeroFields;
    // unchanged cells cost nothing: the common case of a frame after the key frame
    if (FSkip <= kMaxSkip && std::memcmp(PolVidFields(cell), was, kPolVidFields) == 0) {
      ++FSkip;
      continue;
    }
    const int bytes = EncodeCell(cell, reference ? &reference[i] : nullptr);
    if (bytes > 0) {
      FLastWritten = cell.cell_id;
      FSkip = 0;
      ++FRecordCount;
      length += bytes;
      if (reference) reference[i] = cell;
    } else {
      ++FSkip;
    }
  }
  if (FFailed) return false;
  if (length > INT_MAX - kFrameHeadSize) {
    Error(QStringLiteral("Ошибка упаковки кадра"));
    return false;
  }
  const int32_t head[3] = {second, FRecordCount, int32_t(length)};
  std::memcpy(FBuffer.data(), head, sizeof(head));
  if (!WriteBytes(FBuffer.constData(), FBuffer.size())) return false;
  FFrameSize = kFrameHeadSize + length;
  return true;
}

bool TkvPolVidFrameCodec::ApplyFrame(const char* records, int64_t length, int recordCount, TkvPolCellData* states,
                                     int count) {
  const auto* p = reinterpret_cast<const uint8_t*>(records);
  const uint8_t* const end = p + (length > 0 ? length : 0);
  int target = 0;
  int previous = -1;
  for (int r = 0; r < recordCount; ++r) {
    if (end - p < 2) return false;
    uint64_t acc = uint64_t(p[0]) | (uint64_t(p[1]) << 8);
    p += 2;
    const uint32_t flags = uint32_t(acc & 0x0FFF);
    int available = 16;
    int position = 12;
    uint8_t ranges[kPolVidRanges] = {};
    for (int i = 0; i < kPolVidRanges; ++i) {
      if (!(flags & (1u << (2 + i)))) continue;
      // The first two bytes hold the flags and one value; a further byte is taken only when the
      // next value needs it, and serves two.
      if (position + 4 > available) {
        if (p >= end) return false;
        acc |= uint64_t(*p++) << available;
        available += 8;
      }
      ranges[i] = uint8_t((acc >> position) & 0x0F);
      position += 4;
    }
    if (flags & 1u) {
      int step = 0;
      if (flags & 2u) {
        if (end - p < 2) return false;
        step = int(p[0]) | (int(p[1]) << 8);
        p += 2;
      } else {
        if (p >= end) return false;
        step = *p++;
      }
      // The first step counts from cell 0, later ones from the previous record's cell: steps 3 and
      // 4 address cells 3 and 7.
      const int64_t id = previous < 0 ? int64_t(step) : int64_t(states[previous].cell_id) + step;
      if (id < 0 || id >= count) throw PolVideoException(QStringLiteral("Ошибочный индекс таблицы (%1)").arg(id));
      target = int(id);
      if (states[target].cell_id != target)
        throw PolVideoException(QStringLiteral("Несоответствие идентификатора ячейки"));
    } else if (target >= count) {
      // a record after the last cell would be written outside the table
      throw PolVideoException(QStringLiteral("Ошибочный индекс таблицы (%1)").arg(target));
    }
    int8_t components[3] = {};
    for (int i = 0; i < 3; ++i) {
      if (!(flags & (1u << (9 + i)))) continue;
      if (p >= end) return false;
      components[i] = int8_t(*p++);
    }
    // Fields change only once the whole record has been read, so a cut record leaves its cell as
    // it was; the records before it stay applied.
    uint8_t* fields = PolVidFields(states[target]);
    for (int i = 0; i < kPolVidRanges; ++i)
      if (flags & (1u << (2 + i))) fields[i] = ranges[i];
    for (int i = 0; i < 3; ++i)
      if (flags & (1u << (9 + i))) fields[kPolVidRanges + i] = uint8_t(components[i]);
    previous = target;
    target = target + 1;
  }
  return true;
}
