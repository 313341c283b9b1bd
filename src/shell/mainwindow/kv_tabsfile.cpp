#include "shell/mainwindow/kv_tabsfile.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include "core/kv_streamio.h"
#include "platform/sysutils.h"

namespace kv_tabsfile_impl {

// The smallest entry: an empty class name (text mark and count).
constexpr qint64 MinEntrySize = 8;

}  // namespace kv_tabsfile_impl

int TkvTabsFile::TextSlot(const QString& className) {
  if (className == QLatin1String("Tfr_files_")) return 0;
  if (className == QLatin1String("Tfr_files_shared_")) return 1;
  if (className == QLatin1String("Tfr_combustible_substances_")) return 2;
  return -1;
}

TkvTabsFile::TReadResult TkvTabsFile::Read(QIODevice* device) {
  Entries.clear();
  ActivePage = 0;
  if (!device || !device->isOpen()) return TReadResult::Missing;
  TkvStreamIO io(device);
  if (!io.CheckSignature(Magic, Version)) return TReadResult::BadHeader;
  try {
    const int32_t count = io.ReadInt32();
    // a bogus count is refused before the loop: every entry takes at least a few bytes
    if (count < 0) return TReadResult::Damaged;
    if (!device->isSequential() &&
        qint64(count) * kv_tabsfile_impl::MinEntrySize > device->size() - device->pos())
      return TReadResult::Damaged;
    for (int32_t i = 0; i < count; ++i) {
      TkvTabsFileEntry entry;
      entry.ClassName = io.ReadText();
      if (TextSlot(entry.ClassName) >= 0) entry.SelectedId = io.ReadText();
      Entries.append(entry);
    }
    ActivePage = io.ReadInt32();
  } catch (const Exception&) {
    return TReadResult::Damaged;
  }
  return TReadResult::Ok;
}

void TkvTabsFile::Write(QIODevice* device) const {
  TkvStreamIO io(device);
  io.WriteSignature(Magic, Version);
  io.WriteInt32(int32_t(Entries.size()));
  for (const TkvTabsFileEntry& entry : Entries) {
    io.WriteText(entry.ClassName);
    if (TextSlot(entry.ClassName) >= 0) io.WriteText(entry.SelectedId);
  }
  io.WriteInt32(ActivePage);
}

QByteArray TkvTabsFile::ToBytes() const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Write(&buffer);
  return bytes;
}

TkvTabsFile::TReadResult TkvTabsFile::Load(const QString& path) {
  Entries.clear();
  ActivePage = 0;
  QFile file(path);
  if (!file.exists()) return TReadResult::Missing;
  // one that cannot be opened is left alone: it may be fine for the next try
  if (!file.open(QIODevice::ReadOnly)) return TReadResult::Missing;
  const TReadResult result = file.size() <= MaxFileSize ? Read(&file) : TReadResult::Damaged;
  file.close();
  if (result == TReadResult::BadHeader || result == TReadResult::Damaged) QFile::remove(path);
  return result;
}

bool TkvTabsFile::Save(const QString& path) const {
  const QByteArray bytes = [this] {
    try {
      return ToBytes();
    } catch (const Exception&) {
      return QByteArray();
    }
  }();
  if (bytes.isEmpty()) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}
