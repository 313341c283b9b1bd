// Unpacks arbitrary bytes as the downloaded video archive, the entry "video.pmv" into a
// file beside it: it is unpacked whole (the inflated size the declared one, the percents
// rising to 100 and told once each) or refused with PolVideoException, leaving no file.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdint>
#include <cstdlib>

#include "kv_fuzz_share.h"
#include "models/field/video/kv_polvideodownload.h"
#include "models/field/video/kv_polvideoexception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir(kvfuzz::FastTempPath() + QStringLiteral("/kv_fuzz_video_unpack_XXXXXX"));
  const QString zip = dir.filePath(QStringLiteral("download.zip"));
  const QString target = dir.filePath(QStringLiteral("video.pmv"));
  {
    QFile f(zip);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  QFile::remove(target);
  int started = 0, last = 0;
  bool unpacked = false;
  try {
    unpacked = UnpackPolVideo(
        zip, target, [&] { ++started; },
        [&](int percent) {
          if (started != 1 || percent <= last || percent > 100) abort();
          last = percent;
        },
        [] { return false; });
  } catch (const PolVideoException&) {
    if (QFileInfo::exists(target)) abort();
  }
  if (unpacked) {
    const qint64 length = QFileInfo(target).size();
    if (!QFileInfo::exists(target) || (length > 0) != (started == 1) || (length > 0 && last != 100)) abort();
    // the size the archive declares for the entry
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY, &code);
    if (!archive) abort();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, "video.pmv", 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || stat.size != uint64_t(length))
      abort();
    zip_discard(archive);
  }
  // nothing but the input and the video is left beside them
  if (QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() > (unpacked ? 2 : 1)) abort();
  return 0;
}
