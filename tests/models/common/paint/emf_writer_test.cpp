// The metafile writer's vector records read back record by record: sizes that add up to the
// header's total, the end record last, every selected object made before and never deleted
// while selected, none left at the end, the handle table kept small however often pens,
// brushes and fonts change, and texts kept in UTF-16.
#include <gtest/gtest.h>

#include <QPoint>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "models/common/paint/kv_emf.h"

namespace {

uint32_t u32(const QByteArray& b, qsizetype at) {
  uint32_t v = 0;
  std::memcpy(&v, b.constData() + at, 4);
  return v;
}

struct TRecord {
  uint32_t type;
  qsizetype at;
};

// Record types of the metafile format.
enum : uint32_t {
  kHeader = 1,
  kEof = 14,
  kSelect = 37,
  kCreatePen = 38,
  kCreateBrush = 39,
  kDelete = 40,
  kCreateFont = 82,
  kTextW = 84,
};

std::vector<TRecord> records(const QByteArray& emf) {
  std::vector<TRecord> out;
  for (qsizetype at = 0; at + 8 <= emf.size();) {
    const uint32_t size = u32(emf, at + 4);
    if (size < 8 || size % 4 != 0 || at + size > emf.size()) {
      ADD_FAILURE() << "record at " << at << " of size " << size;
      break;
    }
    out.push_back({u32(emf, at), at});
    at += size;
  }
  return out;
}

TEST(EmfWriter, RecordsAddUpAndObjectsLiveWhileSelected) {
  TkvEmfWriter w(300, 200);
  const QPoint line[] = {{1, 1}, {50, 1}, {50, 40}};
  const QPoint curve[] = {{0, 0}, {5, 0}, {10, 0}, {10, 10}};
  for (int i = 0; i < 500; ++i) {
    w.pen(i % 2 ? 0xff000000 : 0xffff8000, 1);
    if (i % 3)
      w.brush(0xff00ff00 + static_cast<QRgb>(i % 5));
    else
      w.clear_brush();
    w.rectangle(i % 100, 10, i % 100 + 30, 26);
    w.polyline(line, 3);
    w.bezier(curve, 4);
    w.ellipse(5, 5, 9, 9);
    w.font(QStringLiteral("Liberation Sans"), i % 2 ? 8 : 16);
    w.text_color(0xff000000);
    w.text(3, 4, QStringLiteral("Проём ²"), std::vector<uint32_t>(7, 5));
    if (i % 7 == 0) w.pen(0, 0);
  }
  const QByteArray emf = w.finish();
  ASSERT_FALSE(emf.isEmpty());
  EXPECT_TRUE(w.finish().isEmpty());  // made once

  const std::vector<TRecord> rs = records(emf);
  ASSERT_GE(rs.size(), 2u);
  EXPECT_EQ(rs.front().type, kHeader);
  EXPECT_EQ(rs.back().type, kEof);
  EXPECT_EQ(u32(emf, 48), static_cast<uint32_t>(emf.size()));  // nBytes
  EXPECT_EQ(u32(emf, 52), rs.size());                           // nRecords
  uint16_t handles = 0;
  std::memcpy(&handles, emf.constData() + 56, 2);
  EXPECT_LE(handles, 5) << "objects that were replaced must be deleted";

  // kind of each live handle; the selected handle of each kind (stock objects have bit 31)
  std::map<uint32_t, uint32_t> live;
  std::map<uint32_t, uint32_t> selected;
  const auto stock_kind = [](uint32_t h) {
    return h == 0x80000008u ? kCreatePen : h == 0x80000005u ? kCreateBrush : kCreateFont;
  };
  int texts = 0;
  for (const TRecord& r : rs) {
    const uint32_t h = r.type == kHeader || r.type == kEof ? 0 : u32(emf, r.at + 8);
    switch (r.type) {
      case kCreatePen:
      case kCreateBrush:
      case kCreateFont:
        ASSERT_FALSE(live.count(h)) << "handle " << h << " made twice";
        ASSERT_GT(h, 0u);
        ASSERT_LT(h, handles);
        live[h] = r.type;
        break;
      case kSelect:
        if (h & 0x80000000u) {
          selected[stock_kind(h)] = h;
        } else {
          ASSERT_TRUE(live.count(h)) << "selected before it was made: " << h;
          selected[live[h]] = h;
        }
        break;
      case kDelete:
        ASSERT_TRUE(live.count(h)) << "deleted twice: " << h;
        ASSERT_NE(selected[live[h]], h) << "deleted while selected: " << h;
        live.erase(h);
        break;
      case kTextW: {
        const uint32_t chars = u32(emf, r.at + 44), offset = u32(emf, r.at + 48);
        ASSERT_EQ(chars, 7u);
        const auto* units = reinterpret_cast<const char16_t*>(emf.constData() + r.at + offset);
        EXPECT_EQ(QString::fromUtf16(units, chars), QStringLiteral("Проём ²"));
        ++texts;
        break;
      }
      default:
        break;
    }
  }
  EXPECT_TRUE(live.empty()) << live.size() << " objects left at the end";
  EXPECT_EQ(texts, 500);
}

}  // namespace
