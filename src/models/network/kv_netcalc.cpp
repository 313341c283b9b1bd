/*
 * Answers the lookups both network models need: segment types by index or code, parents by id and
 * mobility groups by number. Parent linking hashes the ids into an open-addressing table and turns
 * each parent id into an index in the segment list. That table holds views, so the id texts must
 * outlive it, while the mobility snapshot owns its copies and is read without going back to the
 * catalogue.
 */
#include "models/network/kv_netcalc.h"

#include <QUuid>

#include <bit>
#include <cstring>
#include <limits>
#include <thread>

#include "calc/kv_cat_mobilitygroups.h"
#include "models/common/kv_modelloader.h"
#include "models/network/kv_nettree.h"

namespace {

// The progress of TkvNetThreadRunner.
class TRecorder final : public TkvNetProgress {
public:
  explicit TRecorder(TkvNetThreadRunner& runner) : FRunner(runner) {}
  void set_maximum(int32_t maximum) override { FRunner.maximum = maximum; }
  void set_position(int32_t position) override { FRunner.positions.push_back(position); }

private:
  TkvNetThreadRunner& FRunner;
};

}  // namespace

const std::array<TkvNetPlotType, 6>& kv_net_plot_types() {
  // The position here is a segment's type_index, which saving turns back into a code, so
  // reordering the entries changes the meaning of indices already held.
  static const std::array<TkvNetPlotType, 6> types = {{
      {"PTP_HORIZONTAL", "Горизонтальный путь"},
      {"PTP_EMBRASURE", "Проем"},
      {"PTP_LADDER_DOWN", "Лестница вниз"},
      {"PTP_LADDER_UP", "Лестница вверх"},
      {"PTP_RAMP_UP", "Пандус вверх"},
      {"PTP_RAMP_DOWN", "Пандус вниз"},
  }};
  return types;
}

int32_t kv_net_type_index(const QString& code) {
  const auto& types = kv_net_plot_types();
  for (size_t i = 0; i < types.size(); ++i)
    if (code == QLatin1String(types[i].code)) return static_cast<int32_t>(i);
  return -1;
}

QString kv_net_type_code(int32_t index) {
  const auto& types = kv_net_plot_types();
  return index >= 0 && index < static_cast<int32_t>(types.size()) ? QString::fromLatin1(types[static_cast<size_t>(index)].code)
                                                                   : QString();
}

// An index out of range gives a null string. The names are Cyrillic and need UTF-8 decoding,
// whereas the codes are plain Latin-1.
QString kv_net_type_name(int32_t index) {
  const auto& types = kv_net_plot_types();
  return index >= 0 && index < static_cast<int32_t>(types.size()) ? QString::fromUtf8(types[static_cast<size_t>(index)].name)
                                                                   : QString();
}

// Skips spaces, takes one optional sign and stops at the first non-digit: "  -12ab" gives -12, and
// text without leading digits gives 0.
int32_t kv_net_leading_int(const QString& text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && text[i] == QLatin1Char(' ')) ++i;
  bool negative = false;
  if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) negative = text[i++] == QLatin1Char('-');
  int64_t value = 0;
  for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    value = value * 10 + (text[i].unicode() - '0');
    // Checked after every digit, so the 64-bit value cannot overflow. Too large a number is
    // clamped: "2147483648" gives 2147483647, and with a minus it gives -2147483648, which is why
    // the negative limit is one higher.
    if (value > std::numeric_limits<int32_t>::max()) {
      value = std::numeric_limits<int32_t>::max() + int64_t{negative ? 1 : 0};
      break;
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// Mixes the UTF-16 text eight bytes at a time. The byte length seeds the hash because a short tail
// is padded with zeros. A 36-character id is 72 bytes, nine full words and no tail.
uint64_t kv_net_id_hash(QStringView id) noexcept {
  const char* p = reinterpret_cast<const char*>(id.utf16());
  size_t n = static_cast<size_t>(id.size()) * 2;
  constexpr uint64_t k = 0xFF51AFD7ED558CCDull;
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  // each step is a bijection of h, so two ids differing in one word never meet there
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    // memcpy because the text need not be aligned for a 64-bit read.
    std::memcpy(&w, p, 8);
    h = (h ^ w) * k;
    h ^= h >> 29;
  }
  if (n > 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * k;
    h ^= h >> 29;
  }
  // every bit reaches the low bits the table indexes by
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

TkvNetIdMap::TkvNetIdMap(std::vector<QStringView> ids, const std::vector<uint64_t>* hashes) : FIds(std::move(ids)) {
  if (FIds.empty()) return;
  // Hashes that do not match the ids in number are ignored and computed here instead.
  if (hashes && hashes->size() != FIds.size()) hashes = nullptr;
  // at most half full: a miss ends after a few slots
  FSlots.resize(std::bit_ceil(FIds.size() * 2));
  // bit_ceil makes the slot count a power of two, so masking replaces a modulo: 5 ids ask for 10
  // slots and get 16, with mask 15.
  FMask = FSlots.size() - 1;
  for (size_t i = 0; i < FIds.size(); ++i) {
    const QStringView id = FIds[i];
    const uint64_t h = hashes ? (*hashes)[i] : kv_net_id_hash(id);
    // The low bits of the hash choose the slot and the high 32 are kept as a tag, so most
    // different ids are told apart without comparing texts.
    const uint32_t tag = static_cast<uint32_t>(h >> 32);
    for (size_t at = static_cast<size_t>(h) & FMask;; at = (at + 1) & FMask) {
      TSlot& slot = FSlots[at];
      if (slot.index < 0) {
        slot = {tag, static_cast<int32_t>(i)};
        break;
      }
      if (slot.tag == tag && FIds[static_cast<size_t>(slot.index)] == id) break;  // the first keeps it
    }
  }
}

// The hash must come from the same function as those the map was built with. Probing ends at the
// first empty slot, which exists because the table is at most half full.
int32_t TkvNetIdMap::find(QStringView id, uint64_t h) const {
  if (FSlots.empty()) return -1;
  const uint32_t tag = static_cast<uint32_t>(h >> 32);
  for (size_t at = static_cast<size_t>(h) & FMask;; at = (at + 1) & FMask) {
    const TSlot& slot = FSlots[at];
    if (slot.index < 0) return -1;
    if (slot.tag == tag && FIds[static_cast<size_t>(slot.index)] == id) return slot.index;
  }
}

// An empty parent stays -1, a root, while an id not in the list becomes kv_net_unknown_parent, so
// the two remain distinct. Cycles are not detected here: a segment naming itself gets its own
// index.
std::vector<int32_t> kv_net_parent_indices(std::vector<QStringView> ids, const std::vector<QStringView>& parents,
                                           const std::vector<uint64_t>* id_hashes,
                                           const std::vector<uint64_t>* parent_hashes) {
  std::vector<int32_t> parent_of(parents.size(), -1);
  if (parent_hashes && parent_hashes->size() != parents.size()) parent_hashes = nullptr;
  const TkvNetIdMap map(std::move(ids), id_hashes);
  for (size_t i = 0; i < parents.size(); ++i) {
    const QStringView up = parents[i];
    if (up.isEmpty()) continue;
    const int32_t p = parent_hashes ? map.find(up, (*parent_hashes)[i]) : map.find(up);
    parent_of[i] = p >= 0 ? p : kv_net_unknown_parent;
  }
  return parent_of;
}

// Lower case matters because ids are compared case-sensitively when parents are looked up.
QString kv_net_new_segment_id() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

void TkvNetThreadRunner::run(const QString& text, const TJob& job) {
  caption = text;
  positions.clear();
  TRecorder progress(*this);
  // The recorder writes to this runner without a lock, since the caller does nothing but wait in
  // join. An exception leaving the job would end the program, so the job must handle its own.
  std::thread worker([&] { job(progress); });
  worker.join();
}

const TkvMobilityGroup* TkvNetMobility::find(int32_t id) const {
  for (const auto& g : groups)
    if (g->GroupID == id) return g.get();
  return nullptr;
}

// The id range is the table's own and null groups are skipped, so an id can pass valid_id and
// still not be found.
TkvNetMobility kv_net_mobility_of(const TkvMobilityGroupTable* table) {
  TkvNetMobility out;
  if (!table) return out;
  out.min_id = table->MinID();
  out.max_id = table->MaxID();
  for (int i = 0; i < table->GetCount(); ++i) {
    const TkvMobilityGroup* g = table->GetGroup(i);
    if (!g) continue;
    // Copied field by field: a field added to the group must be added here too, or the snapshot
    // keeps its default.
    auto copy = std::make_shared<TkvMobilityGroup>();
    copy->GroupID = g->GroupID;
    copy->ShortName = g->ShortName;
    copy->Description = g->Description;
    copy->FDef = g->FDef;
    copy->PassHorizontal = g->PassHorizontal;
    copy->PassDoorway = g->PassDoorway;
    copy->PassStairsDown = g->PassStairsDown;
    copy->PassStairsUp = g->PassStairsUp;
    copy->PassRampDown = g->PassRampDown;
    copy->PassRampUp = g->PassRampUp;
    out.groups.push_back(std::move(copy));
  }
  return out;
}

TkvNetMobility kv_net_mobility_catalogue() { return kv_net_mobility_of(GetMobilityGroups(true)); }

namespace kv_net_text {
QString load_caption() { return QStringLiteral("Идёт загрузка данных расчёта, подождите ..."); }
QString tree_error() { return QStringLiteral("Ошибка при построении дерева."); }
QString not_found() { return kv_load_not_found_text(); }
}  // namespace kv_net_text
