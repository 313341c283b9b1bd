// Reads arbitrary bytes as a tabs file (it lies in a folder any user can write). The reader
// never raises and refuses what it cannot read whole; what it reads whole is written back
// byte for byte (trailing bytes aside) and reads back the same.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "shell/mainwindow/kv_tabsfile.h"

namespace fuzz_shell_tabs_file {

TkvTabsFile::TReadResult ReadBytes(QByteArray bytes, TkvTabsFile& file) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return file.Read(&buffer);
}

}  // namespace fuzz_shell_tabs_file

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_shell_tabs_file;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  TkvTabsFile file;
  const TkvTabsFile::TReadResult result = ReadBytes(bytes, file);
  if (result == TkvTabsFile::TReadResult::Missing) abort();
  if (result == TkvTabsFile::TReadResult::BadHeader && (!file.Entries.isEmpty() || file.ActivePage != 0)) abort();
  // no entry is made from fewer bytes than an empty text takes
  if (qint64(file.Entries.size()) * 8 > qint64(size)) abort();
  for (const TkvTabsFileEntry& entry : file.Entries)
    if (TkvTabsFile::TextSlot(entry.ClassName) < 0 && !entry.SelectedId.isEmpty()) abort();
  if (result != TkvTabsFile::TReadResult::Ok) return 0;

  const QByteArray written = file.ToBytes();
  if (!bytes.startsWith(written)) abort();
  TkvTabsFile again;
  if (ReadBytes(written, again) != TkvTabsFile::TReadResult::Ok) abort();
  if (again.Entries != file.Entries || again.ActivePage != file.ActivePage) abort();
  return 0;
}
