// The cache files' reader on bytes no writer of the older models produces: counts the bytes
// cannot hold, non-finite numbers and texts holding U+0000 are damage (the read error, so the
// part is a miss), while any finite number, however large, is read as it is.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <vector>

#include "core/kv_sharedtexts.h"
#include "models/cache_bytes.h"
#include "models/common/kv_modelcache.h"
#include "platform/sysutils.h"

namespace cache_reader_damaged_numbers_test {

using cache_bytes::Bytes;
using cache_bytes::same_bits;

// The message the reader raised, empty when it raised nothing.
template <class Read>
QString read_error(Read&& read) {
  try {
    read();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

// A count is refused before anything is sized by it: the records it names must fit in the
// bytes after it, at their fewest bytes each.
TEST(CacheReaderCounts, RefusedWhenTheRecordsCannotFit) {
  struct Case {
    const char* what;
    int32_t count;
    int64_t record_bytes;
    int after;  // bytes after the count
    bool read;
  };
  const Case cases[] = {
      {"none", 0, 8, 0, true},
      {"exactly fills the rest", 2, 8, 16, true},
      {"one record too many", 3, 8, 16, false},
      {"one byte short", 2, 8, 15, false},
      {"huge in a short file", 0x7fffffff, 4, 8, false},
      {"huge of one-byte records", 0x7fffffff, 1, 64, false},
      {"negative", -1, 8, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray bytes = Bytes().i32(c.count).raw(QByteArray(c.after, '\0')).data();
    TkvCacheReader r(bytes);
    int32_t n = -1;
    const QString error = read_error([&] { n = r.count(c.record_bytes); });
    if (c.read) {
      EXPECT_TRUE(error.isEmpty());
      EXPECT_EQ(n, c.count);
    } else {
      EXPECT_EQ(error, kvsReadError);
      EXPECT_EQ(n, -1);
    }
  }
}

TEST(CacheReaderNumbers, NonFiniteIsDamageAnyFiniteValueIsRead) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double value;
    bool read;
  };
  const Case cases[] = {
      {"NaN", std::numeric_limits<double>::quiet_NaN(), false},
      {"signalling NaN", std::numeric_limits<double>::signaling_NaN(), false},
      {"+inf", inf, false},
      {"-inf", -inf, false},
      {"1e308", 1e308, true},
      {"-1e308", -1e308, true},
      {"largest", std::numeric_limits<double>::max(), true},
      {"the NULL marker", -1e300, true},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(), true},
      {"-0", -0.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray bytes = Bytes().real(c.value).real(2.5).data();
    TkvCacheReader r(bytes);
    double value = 0;
    const QString error = read_error([&] { value = r.real(); });
    if (c.read) {
      EXPECT_TRUE(error.isEmpty());
      EXPECT_TRUE(same_bits(value, c.value));
      EXPECT_EQ(r.real(), 2.5);
    } else {
      EXPECT_EQ(error, kvsReadError);
    }
    // as held: whatever the bits are
    TkvCacheReader held(bytes);
    EXPECT_TRUE(same_bits(held.real_as_held(), c.value));
  }
}

TEST(CacheReaderTexts, NulIsDamage) {
  struct Case {
    const char* what;
    QString text;
    bool read;
  };
  const QChar nul(u'\0');
  const Case cases[] = {
      {"plain", QStringLiteral("Склад №1"), true},
      {"empty", QString(), true},
      {"nul alone", QString(nul), false},
      {"nul first", nul + QStringLiteral("abc"), false},
      {"nul inside", QStringLiteral("ab") + nul + QStringLiteral("c"), false},
      {"nul last", QStringLiteral("abc") + nul, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray bytes = Bytes().text(c.text).data();
    TkvCacheReader r(bytes);
    QString value;
    const QString error = read_error([&] { value = r.text(); });
    EXPECT_EQ(error.isEmpty(), c.read);
    if (c.read) {
      EXPECT_EQ(value, c.text);
    } else {
      EXPECT_EQ(error, kvsReadError);
    }

    // the 8-bit texts alike
    const QByteArray u = c.text.toUtf8();
    const QByteArray ansi_bytes = Bytes().i32(static_cast<int32_t>(u.size())).raw(u).data();
    TkvCacheReader a(ansi_bytes);
    QByteArray ansi;
    const QString ansi_error = read_error([&] { ansi = a.ansi(); });
    EXPECT_EQ(ansi_error.isEmpty(), c.read);
    if (c.read) {
      EXPECT_EQ(ansi, u);
    }
  }
}

// Through a file: the damage is a miss, like a file that ends early.
TEST(CacheReaderFiles, DamagedNumberOrTextIsAMiss) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath(QStringLiteral("part"));
  const auto read = [&](const QByteArray& bytes) {
    EXPECT_TRUE(cache_bytes::save(name, bytes));
    return kv_cache_read_file(name, [](TkvCacheReader& r) {
      r.text();
      r.real();
      r.expect_end();
    });
  };
  EXPECT_TRUE(read(Bytes().text(QStringLiteral("S1")).real(1e308).data()));
  EXPECT_FALSE(read(Bytes().text(QStringLiteral("S1")).real(std::nan("")).data()));
  EXPECT_FALSE(read(Bytes().text(QStringLiteral("S1")).real(-std::numeric_limits<double>::infinity()).data()));
  EXPECT_FALSE(read(Bytes().text(QStringLiteral("S") + QChar(u'\0')).real(1).data()));
}

}  // namespace cache_reader_damaged_numbers_test
