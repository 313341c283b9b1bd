#include "core/kv_inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <memory>

#include "core/kv_convert.h"
#include "core/kv_xmlencoding.h"
#include "platform/sysutils.h"

namespace kv_inifile_impl {

const QString kvsIniBadName = QStringLiteral("Недопустимое имя в ini-файле: '%s'");
const QString kvsIniBadValue = QStringLiteral("Значение ключа '%s' ini-файла содержит перевод строки");
const QString kvsIniReadFailed = QStringLiteral("Не удалось прочитать файл '%s'");
const QString kvsIniWriteFailed = QStringLiteral("Не удалось записать файл '%s': %s");
const QString kvsIniTooLarge = QStringLiteral("Файл '%s' слишком велик для ini-файла");

// An ini file is a few kilobytes; anything this large is not one and is not loaded.
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

bool HasLineBreak(const QString& text) { return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')); }

// What UTF-8 makes of a surrogate without its pair, so a value reads the same after a save.
void ReplaceLoneSurrogates(QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    else if (text[i].isSurrogate()) text[i] = QChar::ReplacementCharacter;
  }
}

}  // namespace kv_inifile_impl

TkvIniFile::TkvIniFile() = default;

TkvIniFile::TkvIniFile(const QString& fileName) : FFileName(fileName) { Reload(); }

bool TkvIniFile::SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

TkvIniFile::TLine TkvIniFile::ParseLine(const QString& text) {
  TLine line;
  line.Text = text;
  const QString t = text.trimmed();
  if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) return line;
  if (t.startsWith(QLatin1Char('['))) {
    const qsizetype close = t.lastIndexOf(QLatin1Char(']'));
    if (close > 0) {
      line.Kind = 1;
      line.Name = t.mid(1, close - 1).trimmed();
    }
    return line;
  }
  const qsizetype eq = t.indexOf(QLatin1Char('='));
  if (eq <= 0) return line;
  const QString name = t.left(eq).trimmed();
  if (name.isEmpty()) return line;
  line.Kind = 2;
  line.Name = name;
  line.Value = t.mid(eq + 1).trimmed();
  return line;
}

void TkvIniFile::Parse(const QString& text) {
  FLines.clear();
  FCrLf = false;
  qsizetype start = 0;
  bool first = true;
  const qsizetype n = text.size();
  while (start < n) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    const bool last = end < 0;
    if (last) end = n;
    qsizetype stop = end;
    const bool cr = stop > start && text[stop - 1] == QLatin1Char('\r');
    // every CR before the break goes: one left in the text would be read as part of the
    // break once the file is written again, so the file would change with each save
    while (stop > start && text[stop - 1] == QLatin1Char('\r')) --stop;
    if (first && !last) FCrLf = cr;
    first = false;
    FLines.push_back(ParseLine(text.mid(start, stop - start)));
    start = end + 1;
  }
}

void TkvIniFile::LoadFromBytes(const QByteArray& bytes) {
  FUtf8Bom = false;
  QString text;
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    FUtf8Bom = true;
    text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  } else if (bytes.startsWith("\xFF\xFE")) {
    QStringDecoder utf16(QStringDecoder::Utf16LE);
    text = utf16(QByteArrayView(bytes.constData() + 2, bytes.size() - 2));
    kv_inifile_impl::ReplaceLoneSurrogates(text);
  } else {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8(bytes);
    if (utf8.hasError()) text = KvAnsiDecode(bytes.constData(), bytes.size());
  }
  // A mark the editor doubled is no content either: left in place it would hide the
  // first section, and once saved as UTF-8 it would read as the mark.
  qsizetype marks = 0;
  while (marks < text.size() && text[marks] == QChar(QChar::ByteOrderMark)) ++marks;
  text.remove(0, marks);
  Parse(text);
}

QByteArray TkvIniFile::SaveToBytes() const {
  QString text;
  const QLatin1StringView eol = FCrLf ? QLatin1StringView("\r\n") : QLatin1StringView("\n");
  for (const TLine& line : FLines) {
    text += line.Text;
    text += eol;
  }
  QByteArray bytes = text.toUtf8();
  if (FUtf8Bom) bytes.prepend("\xEF\xBB\xBF");
  return bytes;
}

bool TkvIniFile::Reload() {
  FLines.clear();
  FCrLf = false;
  FUtf8Bom = false;
  if (FFileName.isEmpty()) return true;
  QFile file(FFileName);
  if (!file.exists()) return true;
  if (file.size() > kv_inifile_impl::MaxFileSize) return false;
  if (!file.open(QIODevice::ReadOnly)) return false;
  // bounded by the size checked above, plus what a concurrent writer may add meanwhile
  const QByteArray bytes = file.read(std::min<qint64>(file.size(), kv_inifile_impl::MaxFileSize) + 4096);
  if (file.error() != QFileDevice::NoError || bytes.size() > kv_inifile_impl::MaxFileSize) return false;
  LoadFromBytes(bytes);
  return true;
}

int TkvIniFile::FindKey(const QString& section, const QString& key) const {
  const QString s = section.trimmed();
  const QString k = key.trimmed();
  bool inSection = false;
  for (size_t i = 0; i < FLines.size(); ++i) {
    const TLine& line = FLines[i];
    if (line.Kind == 1)
      inSection = SameName(line.Name, s);
    else if (line.Kind == 2 && inSection && SameName(line.Name, k))
      return static_cast<int>(i);
  }
  return -1;
}

bool TkvIniFile::SectionExists(const QString& section) const {
  const QString s = section.trimmed();
  for (const TLine& line : FLines)
    if (line.Kind == 1 && SameName(line.Name, s)) return true;
  return false;
}

QStringList TkvIniFile::ReadSections() const {
  QStringList sections;
  for (const TLine& line : FLines)
    if (line.Kind == 1 && !sections.contains(line.Name, Qt::CaseInsensitive)) sections.append(line.Name);
  return sections;
}

bool TkvIniFile::ValueExists(const QString& section, const QString& key) const { return FindKey(section, key) >= 0; }

QStringList TkvIniFile::ReadSection(const QString& section) const {
  const QString s = section.trimmed();
  QStringList keys;
  bool inSection = false;
  for (const TLine& line : FLines) {
    if (line.Kind == 1)
      inSection = SameName(line.Name, s);
    else if (line.Kind == 2 && inSection && !keys.contains(line.Name, Qt::CaseInsensitive))
      keys.append(line.Name);
  }
  return keys;
}

QString TkvIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const int i = FindKey(section, key);
  return i < 0 ? defaultValue : FLines[size_t(i)].Value;
}

int TkvIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  int value = 0;
  return TryTextToInt(ReadString(section, key, QString()), value) ? value : defaultValue;
}

bool TkvIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TkvIniFile::Save() const {
  if (FFileName.isEmpty()) return;
  QSaveFile file(FFileName);
  const QByteArray bytes = SaveToBytes();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw Exception(Format(kv_inifile_impl::kvsIniWriteFailed, {FFileName, file.errorString()}));
}

void TkvIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  using namespace kv_inifile_impl;
  const QString s = section.trimmed();
  const QString k = key.trimmed();
  if (HasLineBreak(s)) throw Exception(Format(kvsIniBadName, {section}));
  if (k.isEmpty() || HasLineBreak(k) || k.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char(';')) ||
      k.startsWith(QLatin1Char('[')))
    throw Exception(Format(kvsIniBadName, {key}));
  if (HasLineBreak(value)) throw Exception(Format(kvsIniBadValue, {k}));

  // Work on a fresh copy of the file, so a change another process made meanwhile is kept
  // and a failed save leaves this object as it was. Another instance of the program may
  // write the same file: the read and the write go under one lock, so neither loses the
  // other's key. A lock not had in time is no reason to lose the value: it is written anyway.
  std::unique_ptr<QLockFile> lock;
  if (!FFileName.isEmpty()) {
    lock = std::make_unique<QLockFile>(FFileName + QStringLiteral(".lock"));
    lock->setStaleLockTime(10000);
    lock->tryLock(5000);
  }
  TkvIniFile copy;
  copy.FFileName = FFileName;
  if (!FFileName.isEmpty()) {
    if (QFileInfo(FFileName).size() > MaxFileSize) throw Exception(Format(kvsIniTooLarge, {FFileName}));
    if (!copy.Reload()) throw Exception(Format(kvsIniReadFailed, {FFileName}));
  } else {
    copy.FLines = FLines;
    copy.FCrLf = FCrLf;
    copy.FUtf8Bom = FUtf8Bom;
  }

  const int found = copy.FindKey(s, k);
  if (found >= 0) {
    TLine& line = copy.FLines[size_t(found)];
    if (line.Value == value.trimmed()) {
      *this = std::move(copy);
      return;
    }
    line = ParseLine(line.Name + QLatin1Char('=') + value);
  } else {
    const TLine entry = ParseLine(k + QLatin1Char('=') + value);
    // after the last non-blank line of the first section of that name
    int header = -1;
    for (size_t i = 0; i < copy.FLines.size(); ++i)
      if (copy.FLines[i].Kind == 1 && SameName(copy.FLines[i].Name, s)) {
        header = static_cast<int>(i);
        break;
      }
    if (header < 0) {
      copy.FLines.push_back(ParseLine(QLatin1Char('[') + s + QLatin1Char(']')));
      copy.FLines.push_back(entry);
    } else {
      size_t insertAt = size_t(header) + 1;
      for (size_t i = insertAt; i < copy.FLines.size() && copy.FLines[i].Kind != 1; ++i)
        if (!copy.FLines[i].Text.trimmed().isEmpty()) insertAt = i + 1;
      copy.FLines.insert(copy.FLines.begin() + qsizetype(insertAt), entry);
    }
  }
  copy.Save();
  *this = std::move(copy);
}

void TkvIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void TkvIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
