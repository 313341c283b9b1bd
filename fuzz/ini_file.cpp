// Reads arbitrary bytes as an ini file (users edit it by hand). What was read is saved
// and read again: the same sections, keys and values, and the same bytes when saved
// once more. A value written then reads back, and nothing else changes.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

#include "core/kv_inifile.h"
#include "platform/sysutils.h"

namespace fuzz_ini_file {

// (section, key) as the file compares them -> the value
using Content = std::map<std::pair<QString, QString>, QString>;

QString Folded(const QString& name) { return name.toCaseFolded(); }

Content ContentOf(const TkvIniFile& ini) {
  Content content;
  for (const QString& section : ini.ReadSections()) {
    if (!ini.SectionExists(section)) abort();
    for (const QString& key : ini.ReadSection(section)) {
      if (!ini.ValueExists(section, key)) abort();
      const QString value = ini.ReadString(section, key, QStringLiteral("\n"));
      if (value == QStringLiteral("\n")) abort();
      if (!content.emplace(std::make_pair(Folded(section), Folded(key)), value).second) abort();
      ini.ReadInteger(section, key, 0);
      ini.ReadBool(section, key, false);
    }
  }
  return content;
}

bool HasLineBreak(const QString& text) {
  return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

void Write(TkvIniFile& ini, const Content& before, const QString& section, const QString& key, const QString& value) {
  try {
    ini.WriteString(section, key, value);
  } catch (const Exception&) {
    // only what the format cannot hold is refused
    if (!HasLineBreak(section) && !HasLineBreak(key) && !HasLineBreak(value)) abort();
    if (ContentOf(ini) != before) abort();
    return;
  }
  if (ini.ReadString(section, key, QString()) != value.trimmed()) abort();
  Content expected = before;
  expected[std::make_pair(Folded(section.trimmed()), Folded(key.trimmed()))] = value.trimmed();
  if (ContentOf(ini) != expected) abort();
}

}  // namespace fuzz_ini_file

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_ini_file;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  TkvIniFile ini;
  ini.LoadFromBytes(bytes);
  const Content content = ContentOf(ini);

  const QByteArray saved = ini.SaveToBytes();
  TkvIniFile again;
  again.LoadFromBytes(saved);
  if (ContentOf(again) != content) abort();
  if (again.SaveToBytes() != saved) abort();

  // a value of a key that is there, and one in a new section
  const QString value = QStringLiteral(" значение %1 ").arg(size);
  const QStringList sections = ini.ReadSections();
  if (!sections.isEmpty()) {
    const QStringList keys = ini.ReadSection(sections.first());
    const QString key = keys.isEmpty() ? QStringLiteral("Ключ") : keys.last();
    TkvIniFile copy = ini;
    Write(copy, content, sections.first(), key, value);
  }
  Write(ini, content, QStringLiteral("Новый раздел"), QStringLiteral("k"), value);
  return 0;
}
