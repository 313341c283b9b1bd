// Splits the input into command-line parameters (at NUL or line breaks) and parses
// them against a target that only records; then reads the same bytes as an ini file,
// writes a value into it and checks that the value reads back from the saved bytes
// and the other section's keys stay.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "core/kv_commandline.h"
#include "core/kv_inifile.h"
#include "platform/sysutils.h"

namespace fuzz_command_line {

class RecordingTarget : public TkvCommandLineTarget {
 public:
  void RunUpdatePreparation() override { ++Calls; }
  void SetOfflineDirect(bool) override { ++Calls; }
  void SetOfflineFile(const QString&) override { ++Calls; }
  void SetOffline(bool) override { ++Calls; }
  void SetAutoUpdate(bool) override { ++Calls; }
  void TerminateNow() override { Terminated = true; }
  int Calls = 0;
  bool Terminated = false;
};

void ParseArguments(const QByteArray& bytes) {
  QStringList args;
  QByteArray current;
  for (char c : bytes) {
    if (c == '\0' || c == '\n') {
      args << QString::fromUtf8(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.isEmpty()) args << QString::fromUtf8(current);
  RecordingTarget target;
  ParseCommandLine(args, target, QStringLiteral("/nonexistent-fuzz-folder"));
  const bool mu = !args.isEmpty() && args.first().compare(QStringLiteral("--mu"), Qt::CaseInsensitive) == 0;
  if (mu != target.Terminated) std::abort();
  if (target.Calls > args.size() * 2 + 2) std::abort();
}

void ReadIni(const QByteArray& bytes) {
  TkvIniFile ini;
  ini.LoadFromBytes(bytes);
  const QString section = QStringLiteral("Fuzz Section");
  const QString key = QStringLiteral("FuzzKey");
  const QStringList before = ini.ReadSection(QStringLiteral("RudodedClient"));
  (void)ini.ReadInteger(QStringLiteral("RudodedClient"), QStringLiteral("Width"), 0);
  (void)ini.ReadBool(QStringLiteral("Files"), QStringLiteral("OpenedTab"), false);
  try {
    ini.WriteString(section, key, QStringLiteral("значение = 1"));
  } catch (const Exception&) {
    std::abort();  // a valid name and value are always stored
  }
  if (ini.ReadSection(QStringLiteral("RudodedClient")) != before) std::abort();
  TkvIniFile reread;
  reread.LoadFromBytes(ini.SaveToBytes());
  if (reread.ReadString(section, key, QString()) != QStringLiteral("значение = 1")) std::abort();
}

}  // namespace fuzz_command_line

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  fuzz_command_line::ParseArguments(bytes);
  fuzz_command_line::ReadIni(bytes);
  return 0;
}
