// The calculation's side of the local cache and of the local calculation file.

#include "calc/kv_calccache.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <exception>
#include <memory>

#include "calc/kv_calcfile.h"
#include "calc/kv_calculation.h"
#include "core/kv_cache.h"
#include "core/kv_streamio.h"
#include "platform/sysutils.h"

const QString TkvCalcCacheForm::NoFileForm = QStringLiteral("Расчёт %s не поддерживает сохранение в файл.");
const QString TkvCalcCacheForm::NoFileName = QStringLiteral("Не указано имя файла расчёта.");

namespace kv_calccache_impl {

const QString sFileCreateFailed = QStringLiteral("Не удалось создать файл '%s'.");
const QString sFileOpenFailed = QStringLiteral("Не удалось открыть файл '%s'.");

// The rest of a stream from its current position, as a memory stream at position 0. A
// file is mapped rather than copied (a calculation's parts run to hundreds of megabytes):
// the stream then owns the file, and a write to it copies the bytes first. The cache
// replaces an entry by renaming a new file over it, so the mapped one stays whole.
std::unique_ptr<QBuffer> CopyRest(std::unique_ptr<QIODevice>& source) {
  auto buffer = std::make_unique<QBuffer>();
  auto* file = qobject_cast<QFile*>(source.get());
  const qint64 at = source->pos();
  const qint64 size = file ? file->size() - at : 0;
  if (uchar* mapped = size > 0 ? file->map(at, size) : nullptr) {
    buffer->setData(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size));
    source.release()->setParent(buffer.get());
  } else {
    buffer->setData(source->readAll());
  }
  buffer->open(QIODevice::ReadWrite);
  return buffer;
}

}  // namespace kv_calccache_impl

// ---- cache stream --------------------------------------------------------------------------

void TkvCalculation::SaveToCacheStream(QIODevice* stream) {
  TkvStreamIO io(stream);
  const uint32_t magic = TkvCalcCacheForm::Magic;
  const uint8_t isNew = FIsNew ? 1 : 0;
  io.WriteBuffer(&magic, 4);
  io.WriteInt32(TkvCalcCacheForm::Version);
  io.WriteBuffer(&isNew, 1);
  io.WriteInt32(StatusValue());
  io.WriteText(FID);
  io.WriteText(FStamps.Calc);
  io.WriteText(FStamps.Results);
  io.WriteText(FParentID);
  io.WriteText(FName);
  io.WriteText(FDescription);
  SaveCacheData(stream);
}

bool TkvCalculation::LoadFromCacheStream(QIODevice* stream) {
  TkvStreamIO io(stream);
  uint32_t magic = 0;
  uint8_t isNew = 0;
  io.ReadBuffer(&magic, 4);
  const int32_t version = io.ReadInt32();
  io.ReadBuffer(&isNew, 1);
  const int32_t status = io.ReadInt32();
  if (magic != TkvCalcCacheForm::Magic || version != TkvCalcCacheForm::Version)
    return false;
  const QString id = io.ReadText();
  if (!FID.isEmpty() && FID != id)
    return false;
  const QString dataStamp = io.ReadText();
  const QString resultsStamp = io.ReadText();
  if (dataStamp != FStamps.Calc || resultsStamp != FStamps.Results)
    return false;
  // Read everything before changing anything, so a cut stream leaves the fields as they were.
  const QString parentId = io.ReadText();
  const QString name = io.ReadText();
  const QString description = io.ReadText();
  // A calculation read without an id of its own takes the stored one; without it a later
  // save would not know which calculation it writes.
  if (FID.isEmpty())
    FID = id;
  FIsNew = isNew != 0;
  SetStatus(kvInt(status));
  FParentID = parentId;
  FName = name;
  FDescription = description;
  return LoadCacheData(stream);
}

void TkvCalculation::SaveToCacheFile(const QString& fileName) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw Exception(Format(kv_calccache_impl::sFileCreateFailed, {fileName}));
  SaveToCacheStream(&file);
  if (!file.commit())
    throw Exception(Format(kv_calccache_impl::sFileCreateFailed, {fileName}));
}

bool TkvCalculation::LoadFromCacheFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.exists())
    return false;
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(Format(kv_calccache_impl::sFileOpenFailed, {fileName}));
  return LoadFromCacheStream(&file);
}

// ---- the calculation's own entry -----------------------------------------------------------

void TkvCalculation::SaveToCache() {
  try {
    T_kv_Cache* cache = GetCache();
    if (!cache || FID.isEmpty())
      return;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    SaveToCacheStream(&buffer);
    const QByteArray& data = buffer.data();
    cache->WriteBuffer(FID, QString(), data.size(), data.constData());
  } catch (...) {
    // a calculation that is not cached is loaded from the server next time
  }
}

bool TkvCalculation::LoadFromCache() {
  try {
    T_kv_Cache* cache = GetCache();
    if (!cache || FID.isEmpty())
      return false;
    std::unique_ptr<QIODevice> file;
    QString timeStamp;
    if (!cache->OpenEntry(FID, file, timeStamp))
      return false;
    std::unique_ptr<QBuffer> memory = kv_calccache_impl::CopyRest(file);
    file.reset();
    return LoadFromCacheStream(memory.get());
  } catch (...) {
    return false;
  }
}

void TkvCalculation::DeleteCache() {
  if (!FUseCache || FID.isEmpty())
    return;
  if (T_kv_Cache* cache = GetCache())
    cache->RemoveEntry(FID);
}

// ---- named entries -------------------------------------------------------------------------

void TkvCalculation::SaveCacheEntry(const QString& name, const QString& stamp, QIODevice* stream) {
  T_kv_Cache* cache = GetCache();
  if (!cache || !stream || FID.isEmpty())
    return;
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TkvStreamIO io(&buffer);
  io.WriteSignature(TkvCalcCacheForm::Magic, FCacheVersion);
  io.WriteText(stamp);
  buffer.write(stream->readAll());
  const QByteArray& data = buffer.data();
  cache->WriteBuffer(FID + name, QString(), data.size(), data.constData());
}

std::unique_ptr<QIODevice> TkvCalculation::LoadCacheEntry(const QString& name, const QString& stamp) {
  try {
    T_kv_Cache* cache = GetCache();
    if (!cache || FID.isEmpty())
      return nullptr;
    std::unique_ptr<QIODevice> file;
    QString timeStamp;
    if (!cache->OpenEntry(FID + name, file, timeStamp))
      return nullptr;
    TkvStreamIO io(file.get());
    if (!io.CheckSignature(TkvCalcCacheForm::Magic, FCacheVersion))
      return nullptr;
    const QString stored = io.ReadText();
    if (!stamp.isEmpty() && stamp != stored)
      return nullptr;
    return kv_calccache_impl::CopyRest(file);
  } catch (...) {
    return nullptr;
  }
}

// ---- the local calculation file ------------------------------------------------------------

TkvCalcFile* TkvCalculation::NewCalcFile() {
  TkvCalcFile* file = nullptr;
  CreateCalcFile(file);
  if (!file)
    throw Exception(Format(TkvCalcCacheForm::NoFileForm, {ClassNameOf(this)}));
  return file;
}

void TkvCalculation::SaveToFile(const QString& path, bool endEdit) {
  {
    std::unique_ptr<TkvCalcFile> file(NewCalcFile());
    CloseEditLogEntry(true);  // the period ends with the save and is written with it
    file->SaveToFile(path);
    if (!endEdit)
      OpenEditLogEntry();
  }
  if (endEdit)
    EndEdit();
}

void TkvCalculation::LoadFromFile(const QString& path) {
  std::unique_ptr<TkvCalcFile> file(NewCalcFile());
  file->LoadFromFile(path);
}

void TkvCalculation::ReloadFromFile() {
  if (FFileName.isEmpty())
    throw Exception(TkvCalcCacheForm::NoFileName);
  LoadFromFile(FFileName);
}

void TkvCalculation::StartReadFile(TkvCalcFile* file) {
  if (!file || !file->NewFromFile())
    ClearData();
  SetState(csLoading);
  BeginReadFile(file);
}

void TkvCalculation::FinishReadFile(TkvCalcFile* file, bool ok) {
  const bool seed = file && file->NewFromFile();
  std::exception_ptr error;
  try {
    EndReadFile(file, ok);
  } catch (...) {
    error = std::current_exception();
  }
  if (ok) {
    FIsLocal = !seed;
    FIsNew = seed;
    SetState(csReady);
  } else {
    ClearData();
    SetState(csEmpty);
  }
  if (!seed) {
    EndLoad(ok);
    if (FControl)
      FControl->DataLoaded();
  }
  if (error)
    std::rethrow_exception(error);
}

void TkvCalculation::StartWriteFile(TkvCalcFile* file) { BeginWriteFile(file); }

void TkvCalculation::FinishWriteFile(TkvCalcFile* file) {
  FIsNew = false;
  EndWriteFile(file);
}
