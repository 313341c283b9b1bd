#pragma once
// Once per start, after login, the computer's hardware and graphics capabilities go to
// the server's performance-monitoring schema. The CRC-32 of every report sent is kept
// in "hstat.dat" in the data folder (uint32 values, little-endian, no header), so the
// same report is sent only once.
//
// The graphics texts are read by the caller where an OpenGL context is current and
// handed over; without one they stay empty and the report is still sent.

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TkvConnection;

inline const QString sqlHardStatistics =
    QStringLiteral("SELECT sh_test_db_speedmonitoring.fn_hard_statistics_iu($VALUES$);");
inline const QString kvsHardStatisticsFile = QStringLiteral("hstat.dat");

struct TkvGraphicInfo {
  QString Version;   // GL_VERSION
  QString Vendor;    // GL_VENDOR
  QString Renderer;  // GL_RENDERER
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
};

struct TkvProcessorInfo {
  int32_t Cores = 0;
  bool Avx = false;
  bool Avx2 = false;
  QString Vendor;
  QString Name;
  // This computer's processor.
  static TkvProcessorInfo Read();
};

struct TkvSystemInfo {
  QString Name;     // e.g. "Debian GNU/Linux 12 (bookworm)"
  QString Version;  // kernel "major.minor (patch)"
  static TkvSystemInfo Read();
};

class TkvComputerInfoWriter {
 public:
  enum TResult { wrSent, wrKnown, wrFailed };

  // Reads the processor and system information now; dataFolder with or without "/".
  TkvComputerInfoWriter(TkvConnection* connection, const QString& userId, const QString& dataFolder,
                        const TkvGraphicInfo& graphic);
  virtual ~TkvComputerInfoWriter();

  // Runs the writer on a thread of its own, which frees it at the end.
  static void Start(std::unique_ptr<TkvComputerInfoWriter> writer);
  // Waits until no started writer runs (shutdown, before the connection goes); false on time-out.
  static bool WaitForWriters(int timeoutMs);

  // The work of the thread, on the calling thread: sends the report unless its CRC is in
  // the file, then records the CRC. Never raises.
  TResult Execute();

  // The report lines, each followed by CR LF, and their MD5 (32 upper-case hex digits)
  // over the text with every non-ASCII character as "?".
  QString ReportText() const;
  QString RowHash() const;
  // Reads the CRCs of the file; an unreadable file gives none.
  static std::vector<uint32_t> ReadSentCRCs(const QString& fileName);
  // The same from a device, from its position to its end.
  static std::vector<uint32_t> ReadSentCRCs(QIODevice* device);

  const QString& StatFileName() const { return FStatFileName; }
  TkvProcessorInfo Processor;
  TkvGraphicInfo Graphic;
  TkvSystemInfo System;

 private:
  bool SendReport(const QString& rowHash);
  bool AppendCRC(uint32_t crc) const;

  TkvConnection* FConnection;
  QString FUserId;
  QString FStatFileName;
};
