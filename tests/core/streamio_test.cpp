/*
 * Pins down the binary format of TkvStreamIO and how it fails. The tests compare written bytes
 * with hex strings, or feed handmade and cut-off bytes to the reader and check the value, the
 * error text and where the device stands afterwards. Plain values carry no type tag, so reads must
 * follow the order of the writes. Two small devices cover what QBuffer cannot show: a sequential
 * one that delivers its data piecemeal and one that runs full. In address sanitizer builds an
 * allocation hook also checks that a bogus text length does not lead to a large allocation.
 */
#include <gtest/gtest.h>

#include "support/kv_test_errors.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>

#include <cmath>
#include <functional>
#include <limits>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with this macro, Clang through __has_feature.
#define KV_STREAMIO_TEST_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The inner #if stays separate because a compiler without __has_feature could not parse the call
// in a joint condition.
#define KV_STREAMIO_TEST_HOOKS 1
#endif
#endif
#ifdef KV_STREAMIO_TEST_HOOKS
// From the sanitizer run-time (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

#include <atomic>

#include "core/kv_nullable.h"
#include "core/kv_streamio.h"
#include "platform/sysutils.h"

namespace streamio_test {

// Whole error messages, compared exactly: a reworded message in the stream code fails most of the
// tests below.
const QString kRead = QStringLiteral("Ошибка чтения данных");
const QString kWrite = QStringLiteral("Ошибка записи данных");

// Runs write on an empty in-memory device and returns the bytes it produced, either for comparison
// or as input for a reading test.
QByteArray Written(const std::function<void(TkvStreamIO&)>& write) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  TkvStreamIO io(&buffer);
  write(io);
  return bytes;
}

using kvtest::ErrorOf;

// A pipe-like stream: data arrives in chunks, one chunk per waitForReadyRead, and
// reads deliver at most `maxRead` bytes at a time.
class PipeDevice : public QIODevice {
public:
  // Unbuffered keeps QIODevice from reading ahead, so the maxRead limit reaches the reader. The
  // first chunk arrives here without a wait; Waits therefore counts only what the reader asked
  // for.
  PipeDevice(QList<QByteArray> chunks, qint64 maxRead, bool reportAvailable)
      : FChunks(std::move(chunks)), FMaxRead(maxRead), FReportAvailable(reportAvailable) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    Arrive();
  }
  bool isSequential() const override { return true; }
  // With FReportAvailable off, this hides bytes that have already arrived, so a reader that trusts
  // the count alone would give up too early.
  qint64 bytesAvailable() const override {
    return QIODevice::bytesAvailable() + (FReportAvailable ? FArrived.size() : 0);
  }
  // False means that no chunk is left, which is how the reader learns that the data has ended. The
  // failing call is counted too.
  bool waitForReadyRead(int) override {
    ++Waits;
    return Arrive();
  }
  int Waits = 0;

protected:
  // Returns 0, not -1, when nothing has arrived: on a sequential device that means "nothing now",
  // and more may come after a wait.
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 n = std::min({maxSize, FMaxRead, qint64(FArrived.size())});
    std::memcpy(data, FArrived.constData(), n);
    FArrived.remove(0, n);
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  bool Arrive() {
    if (FChunks.isEmpty()) return false;
    FArrived += FChunks.takeFirst();
    return true;
  }
  QList<QByteArray> FChunks;
  QByteArray FArrived;
  qint64 FMaxRead;
  bool FReportAvailable;
};

// Takes at most `capacity` bytes in all.
class FullDevice : public QIODevice {
public:
  explicit FullDevice(qint64 capacity) : FCapacity(capacity) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  // Once the capacity is used up this accepts 0 bytes without reporting an error, so the writer
  // has to notice the short count itself.
  qint64 writeData(const char*, qint64 maxSize) override {
    const qint64 n = std::min(maxSize, FCapacity);
    FCapacity -= n;
    return n;
  }

private:
  qint64 FCapacity;
};

// Largest single allocation while watching (sanitized builds only; -1 otherwise).
std::atomic<bool> gWatching{false};
// Atomic because the allocation hook runs on whichever thread allocates.
std::atomic<size_t> gLargest{0};

#ifdef KV_STREAMIO_TEST_HOOKS
// Runs inside the allocator, so it must not allocate itself; it touches nothing but the two
// atomics.
void OnMalloc(const volatile void*, size_t size) {
  if (gWatching.load(std::memory_order_relaxed) && size > gLargest.load(std::memory_order_relaxed))
    gLargest.store(size, std::memory_order_relaxed);
}
void OnFree(const volatile void*) {}
#endif

long long LargestAllocationDuring(const std::function<void()>& fn) {
#ifdef KV_STREAMIO_TEST_HOOKS
  // A function static, so the hooks are registered once per process however many measurements
  // follow.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  if (!installed) return -1;
  gLargest = 0;
  gWatching = true;
  fn();
  gWatching = false;
  return static_cast<long long>(gLargest.load());
#else
  // Without hooks fn still runs, so the caller's error checks count in ordinary builds too; -1
  // makes it skip only the size check.
  fn();
  return -1;
#endif
}

}  // namespace streamio_test

using streamio_test::ErrorOf;
using streamio_test::Written;

TEST(StreamIOTest, WritesExactBytes) {
  // Set to null after receiving a value, to show that the old 7 does not reach the stream: the
  // expected bytes are a zero value and flag 01.
  kvInt nulledSeven(7);
  nulledSeven.SetNull(true);
  kvDouble nulledDouble(2.5);
  nulledDouble.SetNull(true);
  // Numbers are little-endian: 258 is 0x102 and becomes 02 01 00 00. A text is the mark 3, the
  // count of UTF-16 units and the units, so "Да" has count 2 and the units 1404 3004. Nullable
  // values add one flag byte after the value, 00 for set and 01 for null.
  const struct {
    const char* name;
    std::function<void(TkvStreamIO&)> write;
    const char* hex;
  } cases[] = {
      {"text abc", [](TkvStreamIO& io) { io.WriteText(QStringLiteral("abc")); }, "03000000 03000000 6100 6200 6300"},
      {"empty text", [](TkvStreamIO& io) { io.WriteText(QString()); }, "0300000000000000"},
      {"cyrillic", [](TkvStreamIO& io) { io.WriteText(QStringLiteral("Да")); }, "03000000 02000000 1404 3004"},
      {"signature", [](TkvStreamIO& io) { io.WriteSignature(0xAABBCCDD, 2); }, "ddccbbaa02000000"},
      {"int32 -2", [](TkvStreamIO& io) { io.WriteInt32(-2); }, "feffffff"},
      {"double 1.0", [](TkvStreamIO& io) { io.WriteDouble(1.0); }, "000000000000f03f"},
      {"bools", [](TkvStreamIO& io) { io.WriteBool(true); io.WriteBool(false); }, "0100"},
      {"kvInt 258", [](TkvStreamIO& io) { io.WriteKvInt(kvInt(258)); }, "0201000000"},
      {"kvInt nulled 7", [&](TkvStreamIO& io) { io.WriteKvInt(nulledSeven); }, "0000000001"},
      {"kvDouble -2", [](TkvStreamIO& io) { io.WriteKvDouble(kvDouble(-2.0)); }, "00000000000000c000"},
      {"kvDouble null", [&](TkvStreamIO& io) { io.WriteKvDouble(nulledDouble); }, "000000000000000001"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Written(c.write), QByteArray::fromHex(QByteArray(c.hex).replace(' ', ""))) << c.name;
}

TEST(StreamIOTest, ReadsBackWhatWasWritten) {
  // Six units in all: Ф, a zero, x, two for the emoji and the lone surrogate. The zero must not
  // end the text, and the surrogate would not survive a detour through UTF-8.
  const QString odd = QStringLiteral("Ф\u0000x") + QString::fromUcs4(U"\U0001F525") + QChar(0xD800);  // lone surrogate too
  const QByteArray bytes = Written([&](TkvStreamIO& io) {
    io.WriteSignature(0xFAFC0199, 1);
    io.WriteText(QStringLiteral("abc"));
    io.WriteText(QString());
    io.WriteText(odd);
    io.WriteInt32(std::numeric_limits<int32_t>::min());
    io.WriteDouble(-0.0);
    io.WriteDouble(std::numeric_limits<double>::quiet_NaN());
    io.WriteBool(true);
    io.WriteKvInt(kvInt(-5));
    io.WriteKvDouble(kvDouble(1e300));
  });
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  TkvStreamIO io(&buffer);
  EXPECT_EQ(io.ReadSignature(0xFAFC0199), 1);
  EXPECT_EQ(io.ReadText(), QStringLiteral("abc"));
  EXPECT_EQ(io.ReadText(), QString());
  EXPECT_EQ(io.ReadText(), odd);
  EXPECT_EQ(io.ReadInt32(), std::numeric_limits<int32_t>::min());
  const double negZero = io.ReadDouble();
  // -0.0 compares equal to 0.0, so the sign bit needs its own check; NaN below is unequal even to
  // itself.
  EXPECT_TRUE(negZero == 0.0 && std::signbit(negZero));
  EXPECT_TRUE(std::isnan(io.ReadDouble()));
  EXPECT_TRUE(io.ReadBool());
  const kvInt i = io.ReadKvInt();
  EXPECT_FALSE(i.IsNull());
  EXPECT_EQ(i.Value(), -5);
  const kvDouble d = io.ReadKvDouble();
  EXPECT_FALSE(d.IsNull());
  EXPECT_EQ(d.Value(), 1e300);
  // Shows that the reads consumed exactly as many bytes as were written.
  EXPECT_TRUE(buffer.atEnd());
}

TEST(StreamIOTest, NullFlagAndBoolAcceptAnyNonZeroByte) {
  // In order: a kvInt of 7 with flag 02, a kvDouble of 5.0 with flag ff, and a bool stored as 80.
  QByteArray bytes = QByteArray::fromHex("07000000" "02" "0000000000001440" "ff" "80");
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  TkvStreamIO io(&buffer);
  const kvInt i = io.ReadKvInt();
  EXPECT_TRUE(i.IsNull());
  EXPECT_EQ(i.Value(), 0);  // the stored 7 is dropped
  const kvDouble d = io.ReadKvDouble();
  EXPECT_TRUE(d.IsNull());
  EXPECT_EQ(d.Value(), 0.0);
  EXPECT_TRUE(io.ReadBool());
}

TEST(StreamIOTest, EveryTruncationIsAReadError) {
  const struct {
    const char* name;
    std::function<void(TkvStreamIO&)> write;
    std::function<void(TkvStreamIO&)> read;
  } cases[] = {
      {"text", [](TkvStreamIO& io) { io.WriteText(QStringLiteral("abcd")); }, [](TkvStreamIO& io) { io.ReadText(); }},
      {"int32", [](TkvStreamIO& io) { io.WriteInt32(1); }, [](TkvStreamIO& io) { io.ReadInt32(); }},
      {"double", [](TkvStreamIO& io) { io.WriteDouble(1); }, [](TkvStreamIO& io) { io.ReadDouble(); }},
      {"bool", [](TkvStreamIO& io) { io.WriteBool(true); }, [](TkvStreamIO& io) { io.ReadBool(); }},
      {"kvInt", [](TkvStreamIO& io) { io.WriteKvInt(kvInt(1)); }, [](TkvStreamIO& io) { io.ReadKvInt(); }},
      {"kvDouble", [](TkvStreamIO& io) { io.WriteKvDouble(kvDouble(1)); }, [](TkvStreamIO& io) { io.ReadKvDouble(); }},
      {"signature", [](TkvStreamIO& io) { io.WriteSignature(9, 1); }, [](TkvStreamIO& io) { io.ReadSignature(9); }},
  };
  for (const auto& c : cases) {
    const QByteArray whole = Written(c.write);
    // Cuts at each length from 0 to one byte short. "abcd" takes 4 + 4 + 8 = 16 bytes, so the cuts
    // fall in the mark, the count and the units; a kvInt cut at 4 has its whole value and lacks
    // only the flag.
    for (int len = 0; len < whole.size(); ++len) {
      QByteArray part = whole.left(len);
      QBuffer buffer(&part);
      buffer.open(QIODevice::ReadOnly);
      TkvStreamIO io(&buffer);
      EXPECT_EQ(ErrorOf([&] { c.read(io); }), streamio_test::kRead) << c.name << " cut at " << len;
    }
  }
}

// The position tells how far the reader got: 4 means that the mark alone was refused, 8 that the
// count was read and refused before any unit. In "count past the end", 3 units need 6 bytes and
// only 4 remain.
TEST(StreamIOTest, DamagedTextHeaderIsRejectedBeforeAllocating) {
  const struct {
    const char* name;
    const char* hex;
    qint64 posAfter;  // where the failed read leaves the stream
  } cases[] = {
      {"mark 4", "04000000 03000000 6100 6200 6300", 4},
      {"negative count", "03000000ffffffff61006200", 8},
      {"count past the end", "03000000 03000000 6100 6200", 8},
      {"huge count", "03000000ffffff7f6100", 8},
  };
  for (const auto& c : cases) {
    QByteArray bytes = QByteArray::fromHex(QByteArray(c.hex).replace(' ', ""));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TkvStreamIO io(&buffer);
    EXPECT_EQ(ErrorOf([&] { io.ReadText(); }), streamio_test::kRead) << c.name;
    EXPECT_EQ(buffer.pos(), c.posAfter) << c.name;
  }
}

// CheckSignature answers false where ReadSignature raises. Both move the stream, hence the seeks
// back to 0. A wrong version is found only after all 8 bytes, a wrong signature in ReadSignature
// already after 4.
TEST(StreamIOTest, Signatures) {
  QByteArray bytes = QByteArray::fromHex("ddccbbaa02000000");
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TkvStreamIO io(&buffer);
    EXPECT_TRUE(io.CheckSignature(0xAABBCCDD, 2));
    buffer.seek(0);
    EXPECT_FALSE(io.CheckSignature(0xAABBCCDD, 3));
    EXPECT_EQ(buffer.pos(), 8);
    buffer.seek(0);
    EXPECT_EQ(io.ReadSignature(0xAABBCCDD), 2);
    buffer.seek(0);
    EXPECT_EQ(ErrorOf([&] { io.ReadSignature(0xAABBCCDE); }), streamio_test::kRead);
    EXPECT_EQ(buffer.pos(), 4);
  }
  // The signature is whole but only two bytes of the version are left; the check uses them up and
  // still just answers false.
  QByteArray six = bytes.left(6);
  QBuffer buffer(&six);
  buffer.open(QIODevice::ReadOnly);
  TkvStreamIO io(&buffer);
  EXPECT_FALSE(io.CheckSignature(0xAABBCCDD, 2));
  EXPECT_EQ(buffer.pos(), 6);
  EXPECT_FALSE(io.CheckSignature(0xAABBCCDD, 2));  // at the end: still no raise
}

TEST(StreamIOTest, TryReadBufferReportsShortReads) {
  QByteArray bytes("abc");
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  TkvStreamIO io(&buffer);
  char out[8] = {};
  EXPECT_EQ(io.TryReadBuffer(out, 2), 2);
  // Only "c" is left, so 1 of the 8 bytes asked for comes back and lands at the start of out.
  EXPECT_EQ(io.TryReadBuffer(out, 8), 1);
  EXPECT_EQ(out[0], 'c');
  EXPECT_EQ(io.TryReadBuffer(out, 8), 0);
  // The third argument turns a short read into an error.
  EXPECT_EQ(ErrorOf([&] { io.TryReadBuffer(out, 1, true); }), streamio_test::kRead);
}

TEST(StreamIOTest, ShortWritesRaise) {
  // The first int32 takes 4 of the 6 bytes; the second finds room for only 2 of its 4.
  streamio_test::FullDevice full(6);
  TkvStreamIO io(&full);
  io.WriteInt32(1);
  EXPECT_EQ(ErrorOf([&] { io.WriteInt32(2); }), streamio_test::kWrite);

  QByteArray bytes;
  QBuffer readOnly(&bytes);
  readOnly.open(QIODevice::ReadOnly);
  TkvStreamIO ro(&readOnly);
  EXPECT_EQ(ErrorOf([&] { ro.WriteText(QStringLiteral("x")); }), streamio_test::kWrite);
  // A missing device gives the same errors as a failing one, each matching the direction of the
  // call.
  EXPECT_EQ(ErrorOf([&] { TkvStreamIO(nullptr).WriteBool(true); }), streamio_test::kWrite);
  EXPECT_EQ(ErrorOf([&] { TkvStreamIO(nullptr).ReadBool(); }), streamio_test::kRead);
}

// Sequential streams cannot tell their size: texts arrive in chunks and a bogus count
// must fail on the missing data, not on allocation.
TEST(StreamIOTest, SequentialStreamReadsTextsInChunks) {
  QString longText;
  for (int i = 0; i < 100000; ++i) longText.append(QChar(u'А' + i % 32));
  const QByteArray bytes = Written([&](TkvStreamIO& io) {
    io.WriteText(longText);
    io.WriteInt32(42);
  });
  for (bool reportAvailable : {true, false}) {
    QList<QByteArray> chunks;
    // The 200012 bytes make 26 chunks. The first is there from the start, so the reader has to
    // wait for the other 25. The read limit of 3001 is odd as well and splits units inside a
    // chunk.
    for (qsizetype at = 0; at < bytes.size(); at += 7777) chunks.append(bytes.mid(at, 7777));  // odd sizes split units
    streamio_test::PipeDevice pipe(chunks, 3001, reportAvailable);
    TkvStreamIO io(&pipe);
    EXPECT_EQ(io.ReadText(), longText) << reportAvailable;
    EXPECT_EQ(io.ReadInt32(), 42) << reportAvailable;
    EXPECT_GT(pipe.Waits, 1);
    // The 42 was the last value, so this read must end in an error once no chunk is left, not wait
    // forever.
    EXPECT_EQ(ErrorOf([&] { io.ReadInt32(); }), streamio_test::kRead);
  }
}

TEST(StreamIOTest, SequentialStreamRejectsBogusCounts) {
  // Counts of 0x7fffffff, -1 and 256. The last is plausible, but its 512 bytes are not there: only
  // ten follow.
  const char* heads[] = {"03000000ffffff7f", "03000000ffffffff", "0300000000010000"};
  for (const char* hex : heads) {
    const QByteArray bytes = QByteArray::fromHex(hex) + QByteArray(10, 'x');
    for (bool reportAvailable : {true, false}) {
      // The first chunk ends one byte into the count, so the header itself has to be put together
      // across a wait.
      streamio_test::PipeDevice pipe({bytes.left(5), bytes.mid(5)}, 4, reportAvailable);
      TkvStreamIO io(&pipe);
      QString error;
      const long long largest = streamio_test::LargestAllocationDuring([&] { error = ErrorOf([&] { io.ReadText(); }); });
      EXPECT_EQ(error, streamio_test::kRead) << hex;
      if (largest >= 0) {
        // Taking the largest count at its word would mean a block of about 4 GiB; 64 KiB leaves
        // room for reading in modest steps.
        EXPECT_LT(largest, 64 * 1024) << hex;
      }
    }
  }
  // The same guard on a stream that knows its size.
  QByteArray bytes = QByteArray::fromHex("03000000ffffff7f") + QByteArray(10, 'x');
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  TkvStreamIO io(&buffer);
  // Only the allocation matters here; the error for this header is checked in
  // DamagedTextHeaderIsRejectedBeforeAllocating.
  const long long largest = streamio_test::LargestAllocationDuring([&] { ErrorOf([&] { io.ReadText(); }); });
  if (largest >= 0) {
    EXPECT_LT(largest, 64 * 1024);
  }
}
