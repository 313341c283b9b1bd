// Damaged values in stored objects: coordinates and sizes a drawing cannot draw, NaN
// opacities, negative counts and indices fail the load instead of loading broken objects.

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_standardobjects.h"
#include "support/kv_test_errors.h"

#include "kv_gfile_testutil.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace kv_storedvalues_test {

using kvgfiletest::Bytes;
using kvgfiletest::Container;
using kvtest::ErrorOf;

constexpr double kCreated = 46100.5;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Appends the float by its bit pattern, so a NaN or an infinity reaches the stream exactly as
// given, with no conversion on the way.
Bytes& F32(Bytes& b, float v) {
  quint32 bits;
  std::memcpy(&bits, &v, 4);
  return b.Le(bits);
}

// The lengths are taken as given and not measured, so a test can state a key length or data size
// that disagrees with the bytes that follow.
Bytes Header(qint32 parent, qint32 keyLength, qint32 dataSize) {
  Bytes b;
  b.U16(1).I32(0).I32(1).I32(parent).I32(keyLength).I32(0).I32(dataSize);
  return b;
}

// Here both sizes match: the key is counted in UTF-16 units, the data in bytes, so "pline" gives
// 5. Parent -1 puts the object directly under the root that loads it.
QByteArray Record(const QString& key, const QByteArray& data, qint32 parent = -1) {
  return Header(parent, qint32(key.size()), qint32(data.size())).Units(key).Raw(data).Data;
}

// The defaults make a record that loads. A case overrides one field by name, so a failure can come
// from that field alone.
struct TPline {
  float Opacity = 1;
  float Weight = 0.5f;
  float Width = 0.25f;
  double Corner = 10;
};

// A closed three-vertex "pline"; `Corner` is the x of its second vertex.
QByteArray PlineData(const TPline& p) {
  Bytes b;
  b.Le(quint8(1)).Le(quint8(1)).I32(0x00336699);
  F32(b, p.Opacity);
  F32(b, p.Weight);
  F32(b, p.Width);
  b.I32(0);
  b.Le(quint8(1)).U16(0xFFFF).I32(1);
  b.I32(1).I32(0).I32(0);
  b.U16(10).I32(3).Le(quint8(6)).Le(quint8(3)).U16(0);
  // Three X, Y, Z triples: (0, 0, 0), (Corner, 0, 0), (10, 10, 1). They are doubles, as a float
  // could not hold the 1e150 the tests need.
  for (double v : {0.0, 0.0, 0.0, p.Corner, 0.0, 0.0, 10.0, 10.0, 1.0}) b.F64(v);
  return b.Data;
}

// A "line" from (1, 2, 3) to (end, 5, 0).
QByteArray LineData(float opacity, float width, double end) {
  Bytes b;
  b.Le(quint8(1)).I32(0x004080FF);
  F32(b, opacity);
  F32(b, width);
  F32(b, 0.35f);
  F32(b, 1.5f);
  F32(b, 1.5f);
  b.Le(quint8(1)).U16(0xFFFF).I32(1);
  b.I32(-1);
  b.F64(1).F64(2).F64(3).F64(end).F64(5).F64(0);
  return b.Data;
}

class StoredValues : public ::testing::Test {
protected:
  void SetUp() override {
    KvgRegisterStandardObjects();
    Root = KvNewGraphic<TkvGraphicObject>();
  }
  void TearDown() override { TkvGraphicObject::Free(Root); }
  // The count is written in the table separately from the records, so it can contradict them.
  // Gives the message of the error thrown by the load, or "<no error>".
  QString LoadError(const QByteArray& objects, qint32 count = 1) {
    const QByteArray bytes = Container({{"objects", objects, count}}, kCreated);
    return ErrorOf([&] {
      QBuffer in;
      // The data is set before opening, because QBuffer ignores setData while it is open.
      in.setData(bytes);
      in.open(QIODevice::ReadOnly);
      Root->LoadFromStream(&in);
    });
  }
  TkvGraphicObject* Root = nullptr;
};

TEST_F(StoredValues, ValuesADrawingCannotDrawAreReadErrors) {
  struct TCase {
    const char* Name;
    const char* Key;
    QByteArray Data;
  };
  // The vertex limit is 1e150 in magnitude: 1.0000001e150 fails here while 1e150 and -1e150 load
  // below.
  const TCase cases[] = {
      {"pline NaN vertex", "pline", PlineData({.Corner = kNaN})},
      {"pline infinite vertex", "pline", PlineData({.Corner = -kInf})},
      {"pline vertex past the limit", "pline", PlineData({.Corner = 1.0000001e150})},
      {"pline 1e308 vertex", "pline", PlineData({.Corner = 1e308})},
      {"pline NaN opacity", "pline", PlineData({.Opacity = float(kNaN)})},
      {"pline infinite opacity", "pline", PlineData({.Opacity = float(kInf)})},
      {"pline NaN weight", "pline", PlineData({.Weight = float(kNaN)})},
      {"pline infinite width", "pline", PlineData({.Width = float(kInf)})},
      {"line NaN opacity", "line", LineData(float(kNaN), 2, 4)},
      {"line infinite pen width", "line", LineData(1, float(kInf), 4)},
      {"line NaN end", "line", LineData(1, 2, kNaN)},
      {"line end past the limit", "line", LineData(1, 2, -1e200)},
  };
  const QString readError = QString::fromUtf8(KVG_ERR_READ);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString error = LoadError(Record(QString::fromUtf8(c.Key), c.Data));
    EXPECT_TRUE(error.contains(readError)) << error.toStdString();
    // The root is shared by all cases, so a half-read object left behind by a failed load would
    // show up here.
    EXPECT_EQ(Root->GetChildCount(), 0);
  }
  // the limit itself and ordinary values load
  for (const QByteArray& data : {PlineData({.Corner = 1e150}), PlineData({.Corner = -1e150}), PlineData({})}) {
    // Emptied first, so that the one child counted below comes from this load.
    Root->Clear();
    EXPECT_EQ(LoadError(Record("pline", data)), QStringLiteral("<no error>"));
    ASSERT_EQ(Root->GetChildCount(), 1);
  }
  // The last data loaded had the default Corner, so the second vertex reads back X = 10.
  EXPECT_EQ(static_cast<TkvPolyLineEx*>(Root->GetChild(0))->GetPoint(1)->GetPoint().X, 10);
}

TEST_F(StoredValues, NegativeCountsSizesAndIndicesAreReadErrors) {
  const QByteArray pline = PlineData({});
  struct TCase {
    const char* Name;
    QByteArray Objects;
    qint32 Count;
  };
  // One number is negative in each case and the pline data itself is valid; key length 5 in the
  // third is the true length of "pline".
  const TCase cases[] = {
      {"table count -1", Record("pline", pline), -1},
      {"key length -3", Header(-1, -3, qint32(pline.size())).Units("pline").Raw(pline).Data, 1},
      {"data size -100", Header(-1, 5, -100).Units("pline").Raw(pline).Data, 1},
      {"parent -7", Record("pline", pline, -7), 1},
  };
  const QString readError = QString::fromUtf8(KVG_ERR_READ);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString error = LoadError(c.Objects, c.Count);
    EXPECT_TRUE(error.contains(readError)) << error.toStdString();
    EXPECT_EQ(Root->GetChildCount(), 0);
  }
  // an empty table is an empty drawing, not an error
  EXPECT_EQ(LoadError({}, 0), QStringLiteral("<no error>"));
}

TEST(StoredValuesOpacity, NaNOpacityLeavesTheObjectOpaque) {
  TkvGraphicObject* line = KvNewGraphic<TkvLine>();
  // Starts away from opaque, so the 255 after the NaN shows that alpha was set and not merely left
  // as it was. The infinities then clamp to the ends, 0 and 255.
  line->SetOpacity(0.2);
  line->SetOpacity(kNaN);
  EXPECT_EQ(line->GetPen()->GetAlpha(), 255);
  line->SetOpacity(-kInf);
  EXPECT_EQ(line->GetPen()->GetAlpha(), 0);
  line->SetOpacity(kInf);
  EXPECT_EQ(line->GetPen()->GetAlpha(), 255);
  TkvGraphicObject::Free(line);
}

}  // namespace kv_storedvalues_test
