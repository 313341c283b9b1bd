/*
 * Gathers processor, system and graphics facts into one report and sends it to the server unless
 * the CRC of its hash is already in a local file. The constructor reads the hardware on the
 * caller's thread; Start then moves the object to a detached thread, where Execute hashes the
 * text, looks the CRC up, sends the fields and records the CRC. A counter under a mutex, with a
 * condition variable, tells WaitForWriters when the detached threads are done. The connection is
 * only borrowed and has to outlive the writers that use it.
 */
#include "db/kv_computerinfowriter.h"

#include "core/kv_textutils.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>
#include <QtEndian>
#include <chrono>
#include <cstring>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "core/kv_crc32.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"

namespace kv_computerinfowriter_impl {

std::mutex& RunningLock() {
  static std::mutex lock;
  return lock;
}
std::condition_variable& RunningChanged() {
  static std::condition_variable cond;
  return cond;
}
// Read and changed only with RunningLock held, the wait predicate in WaitForWriters included.
int& RunningCount() {
  static int count = 0;
  return count;
}

// These words are part of the hashed report text: other spellings would change the hash of an
// unchanged computer and send its report again.
QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// A value of /proc/cpuinfo ("key : value"), first occurrence.
QString CpuInfoValue(const QByteArray& cpuinfo, const char* key) {
  for (const QByteArray& line : cpuinfo.split('\n')) {
    const int colon = line.indexOf(':');
    // Blank lines between the processors' blocks have no colon and are skipped.
    if (colon < 0) continue;
    if (line.left(colon).trimmed() == key) return QString::fromUtf8(line.mid(colon + 1).trimmed());
  }
  return QString();
}

#if defined(__x86_64__) || defined(__i386__)
// AVX registers are usable only when the system saves them (XCR0 bits 1 and 2).
bool OsSavesYmm() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // xgetbv is an illegal instruction unless the system has enabled it, so this bit has to be
  // tested first.
  if (!(c & (1u << 27))) return false;  // OSXSAVE
  unsigned lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  // 6 is binary 110, so both states must be saved: a mask of 3 (x87 and SSE only) gives 3 & 6 = 2
  // and the answer is false.
  return (lo & 6u) == 6u;
}
#endif

}  // namespace kv_computerinfowriter_impl

TkvProcessorInfo TkvProcessorInfo::Read() {
  using namespace kv_computerinfowriter_impl;
  TkvProcessorInfo info;
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure, which is reported as one core. The number counts logical
  // processors that are online.
  info.Cores = n > 0 ? static_cast<int32_t>(n) : 1;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    const unsigned maxLeaf = a;
    // Leaf 0 returns the 12 vendor characters in the register order EBX, EDX, ECX; the 13th byte
    // stays zero and ends the text.
    char vendor[13] = {};
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    info.Vendor = QString::fromLatin1(vendor);
    const bool ymm = OsSavesYmm();
    // The processor's own AVX bit is not enough: without the system saving the wide registers the
    // feature is reported as absent.
    if (__get_cpuid(1, &a, &b, &c, &d)) info.Avx = ymm && (c & (1u << 28));
    // __cpuid_count does not check whether the leaf exists, as __get_cpuid does, so the highest
    // leaf is compared here.
    if (maxLeaf >= 7) {
      __cpuid_count(7, 0, a, b, c, d);
      info.Avx2 = ymm && (b & (1u << 5));
    }
  }
  // The brand text needs the three leaves 0x80000002 to 0x80000004, 16 bytes each. The third one
  // fills bytes 32 to 47, and byte 48 remains as the terminating zero.
  if (__get_cpuid(0x80000000, &a, &b, &c, &d) && a >= 0x80000004) {
    char brand[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      unsigned r[4];
      __get_cpuid(0x80000002 + leaf, &r[0], &r[1], &r[2], &r[3]);
      std::memcpy(brand + leaf * 16, r, 16);
    }
    info.Name = QString::fromLatin1(brand).trimmed();
  }
#endif
  // Fills only what cpuid left empty; on processors other than x86, where the block above is not
  // compiled, this is the sole source.
  if (info.Vendor.isEmpty() || info.Name.isEmpty()) {
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (file.open(QIODevice::ReadOnly)) {
      // Limits the read to 1 MiB; the wanted keys are taken from their first occurrence.
      const QByteArray text = file.read(1 << 20);
      if (info.Vendor.isEmpty()) info.Vendor = CpuInfoValue(text, "vendor_id");
      // ARM kernels print this key where x86 ones have vendor_id.
      if (info.Vendor.isEmpty()) info.Vendor = CpuInfoValue(text, "CPU implementer");
      if (info.Name.isEmpty()) info.Name = CpuInfoValue(text, "model name");
    }
  }
  return info;
}

TkvSystemInfo TkvSystemInfo::Read() {
  TkvSystemInfo info;
  info.Name = QSysInfo::prettyProductName();
  struct utsname u;
  int major = 0, minor = 0, patch = 0;
  if (::uname(&u) == 0) {
    if (info.Name.isEmpty()) info.Name = QString::fromLocal8Bit(u.sysname);
    // Takes the leading numbers and ignores the rest: release "6.1.0-18-amd64" gives 6, 1 and 0,
    // so Version becomes "6.1 (0)". A part that is absent is captured as empty text and turns into
    // 0.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?")).match(QString::fromLatin1(u.release));
    if (m.hasMatch()) {
      major = m.captured(1).toInt();
      minor = m.captured(2).toInt();
      patch = m.captured(3).toInt();
    }
  }
  info.Version = QStringLiteral("%1.%2 (%3)").arg(major).arg(minor).arg(patch);
  return info;
}

TkvComputerInfoWriter::TkvComputerInfoWriter(TkvConnection* connection, const QString& userId,
                                             const QString& dataFolder, const TkvGraphicInfo& graphic)
    : Processor(TkvProcessorInfo::Read()),
      Graphic(graphic),
      System(TkvSystemInfo::Read()),
      FConnection(connection),
      FUserId(userId) {
  FStatFileName = WithTrailingSlash(dataFolder) + kvsHardStatisticsFile;
}

TkvComputerInfoWriter::~TkvComputerInfoWriter() = default;

void TkvComputerInfoWriter::Start(std::unique_ptr<TkvComputerInfoWriter> writer) {
  using namespace kv_computerinfowriter_impl;
  if (!writer) return;
  {
    std::lock_guard<std::mutex> guard(RunningLock());
    // Counted before the thread exists, so a WaitForWriters call right after Start cannot see zero
    // while the thread is still starting.
    ++RunningCount();
  }
  try {
    std::thread([w = writer.release()] {
      {
        // The inner scope destroys the writer before the count drops, so once a waiter sees zero
        // this thread has finished with its borrowed connection pointer.
        std::unique_ptr<TkvComputerInfoWriter> own(w);
        own->Execute();
        // this thread's handle goes with it
        if (own->FConnection) own->FConnection->Disconnect();
      }
      {
        std::lock_guard<std::mutex> guard(RunningLock());
        --RunningCount();
      }
      RunningChanged().notify_all();
    }).detach();
  } catch (...) {
    // No thread was started, so its count is taken back; otherwise WaitForWriters would run into
    // its time-out.
    std::lock_guard<std::mutex> guard(RunningLock());
    --RunningCount();
  }
}

bool TkvComputerInfoWriter::WaitForWriters(int timeoutMs) {
  using namespace kv_computerinfowriter_impl;
  std::unique_lock<std::mutex> guard(RunningLock());
  // The predicate is tested before the first sleep, so with no writer running this returns true at
  // once. After a time-out the result is the predicate's last value.
  return RunningChanged().wait_for(guard, std::chrono::milliseconds(timeoutMs), [] { return RunningCount() == 0; });
}

QString TkvComputerInfoWriter::ReportText() const {
  using namespace kv_computerinfowriter_impl;
  // The hash depends on the order and number of these lines: moving or adding one gives a known
  // computer a new CRC and sends its report once more.
  const QStringList lines = {FUserId,
                             Processor.Vendor,
                             Processor.Name,
                             QString::number(Processor.Cores),
                             BoolText(Processor.Avx),
                             BoolText(Processor.Avx2),
                             Graphic.Vendor,
                             Graphic.Renderer,
                             Graphic.Version,
                             QString::number(Graphic.ScreenWidth),
                             QString::number(Graphic.ScreenHeight),
                             System.Name,
                             System.Version};
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

QString TkvComputerInfoWriter::RowHash() const {
  QByteArray ascii;
  const QString text = ReportText();
  ascii.reserve(text.size());
  // Goes by code points rather than UTF-16 units, so a character stored as a surrogate pair gives
  // one "?" and not two.
  for (const char32_t ch : text.toUcs4()) ascii.append(ch < 0x80 ? static_cast<char>(ch) : '?');
  return QString::fromLatin1(QCryptographicHash::hash(ascii, QCryptographicHash::Md5).toHex().toUpper());
}

std::vector<uint32_t> TkvComputerInfoWriter::ReadSentCRCs(const QString& fileName) {
  QFile file(fileName);
  // A missing file, as on the first start, counts as nothing sent yet.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return ReadSentCRCs(&file);
}

std::vector<uint32_t> TkvComputerInfoWriter::ReadSentCRCs(QIODevice* device) {
  std::vector<uint32_t> values;
  if (!device) return values;
  uchar buffer[4];
  // a torn tail (fewer than 4 bytes) is no value
  while (device->read(reinterpret_cast<char*>(buffer), 4) == 4) values.push_back(qFromLittleEndian<quint32>(buffer));
  return values;
}

bool TkvComputerInfoWriter::AppendCRC(uint32_t crc) const {
  // Rewritten whole and renamed into place: a crash never leaves a torn value that
  // would shift every value appended after it.
  std::vector<uint32_t> values = ReadSentCRCs(FStatFileName);
  values.push_back(crc);
  // Four bytes a value: with three stored CRCs the new file has 16 bytes and the added one starts
  // at offset 12.
  QByteArray bytes(static_cast<qsizetype>(values.size() * 4), '\0');
  for (size_t i = 0; i < values.size(); ++i)
    qToLittleEndian<quint32>(values[i], reinterpret_cast<uchar*>(bytes.data()) + i * 4);
  QSaveFile file(FStatFileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // After a short write the temporary file is dropped and the old list stays; only commit replaces
  // it.
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool TkvComputerInfoWriter::SendReport(const QString& rowHash) {
  // A false result keeps the CRC out of the file, so a later start tries again.
  if (!FConnection) return false;
  // Silent: the connection's events belong to the main thread.
  if (!FConnection->Connect(true, TkvConnection::DefaultLifetime, false, nullptr)) return false;
  // Connect above opened the handle of this very thread, and the query works on that one.
  TkvQuery query(nullptr, FConnection);
  query.AutoConnect = false;
  query.OnError = [](QObject*, const QString&) {};
  TkvDBFields* fields = query.Fields();
  // The fields below repeat the facts of ReportText. A new fact has to go into both: one that is
  // only sent here would not alter the hash, and its change would never reach the server.
  fields->SetUUID(QStringLiteral("oper_id_user"), FUserId);
  fields->SetText(QStringLiteral("hash_row"), rowHash);
  fields->SetText(QStringLiteral("vendor_cpu"), Processor.Vendor);
  fields->SetText(QStringLiteral("name_cpu"), Processor.Name);
  fields->SetSmallInt(QStringLiteral("count_cores_cpu"), Processor.Cores);
  fields->SetBoolean(QStringLiteral("avx_cpu"), Processor.Avx);
  fields->SetBoolean(QStringLiteral("avx2_cpu"), Processor.Avx2);
  fields->SetText(QStringLiteral("vendor_gpu"), Graphic.Vendor);
  fields->SetText(QStringLiteral("name_gpu"), Graphic.Renderer);
  fields->SetText(QStringLiteral("open_gl_version"), Graphic.Version);
  fields->SetInteger(QStringLiteral("screen_size_x"), Graphic.ScreenWidth);
  fields->SetInteger(QStringLiteral("screen_size_y"), Graphic.ScreenHeight);
  fields->SetText(QStringLiteral("name_od"), System.Name);
  fields->SetText(QStringLiteral("version_od"), System.Version);
  return query.ExecValues(sqlHardStatistics);
}

TkvComputerInfoWriter::TResult TkvComputerInfoWriter::Execute() {
  TResult result = wrFailed;
  try {
    const QString rowHash = RowHash();
    // The CRC is taken over the 32 hash digits, not over the report text; the file holds this
    // shorter key only.
    const uint32_t crc = StringCRC32(rowHash);
    bool known = false;
    for (uint32_t value : ReadSentCRCs(FStatFileName))
      if (value == crc) known = true;
    if (known) {
      result = wrKnown;
    } else if (SendReport(rowHash)) {
      // an unrecorded CRC only means the report goes again next time
      AppendCRC(crc);
      result = wrSent;
    }
  } catch (...) {
    // No exception may get out, because on the detached thread it would end the whole process.
    result = wrFailed;
  }
  return result;
}
