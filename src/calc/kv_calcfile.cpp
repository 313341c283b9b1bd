#include "calc/kv_calcfile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>

#include <zip.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <list>
#include <vector>

#include "calc/kv_calceditlog.h"
#include "calc/kv_calculation.h"
#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "core/kv_tempfilestream.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "core/kv_xmlstream.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"

const QString TkvCalcFile::MainEntry = QStringLiteral("Calculation.xml");
const QString TkvCalcFile::EditLogEntry = QStringLiteral("Calculation.fel");
const QString TkvCalcFile::RootElement = QStringLiteral("RudodedFile");

const QString TkvCalcFile::sNoCalculation = QStringLiteral("Файл расчёта не связан с расчётом.");
const QString TkvCalcFile::sNotOpen = QStringLiteral("Объект сохранения расчёта не содержит открытого файла.");
const QString TkvCalcFile::sNotCalcFile = QStringLiteral("Файл '%s' не является файлом расчёта Rudoded.");
const QString TkvCalcFile::sBadStructure = QStringLiteral("Ошибочная структура файла '%s'.");
const QString TkvCalcFile::sNoFileType = QStringLiteral("Отсутствует секция о типе файла.");
const QString TkvCalcFile::sWrongFileType = QStringLiteral("Тип файла не соответствует типу расчёта.");
const QString TkvCalcFile::sBadEntry = QStringLiteral("Элемент '%s' файла расчёта повреждён.");

namespace kv_calcfile_impl {

const QString sOpenFailed = QStringLiteral("Не удалось открыть файл расчёта '%s': %s");
const QString sWriteFailed = QStringLiteral("Не удалось записать файл расчёта '%s': %s");
const QString sEntryFailed = QStringLiteral("Не удалось добавить элемент '%s' в файл расчёта: %s");
const QString sEntryTooLarge = QStringLiteral("Элемент '%s' файла расчёта слишком велик (%d МБ).");

constexpr qint64 ChunkBytes = 256 * 1024;
// zlib's usual level: the library's own default (9) is many times slower on model arrays
constexpr zip_uint32_t DeflateLevel = 6;

QString ZipErrorText(zip_error_t* error) { return QString::fromLocal8Bit(zip_error_strerror(error)); }

QString ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = ZipErrorText(&error);
  zip_error_fini(&error);
  return text;
}


}  // namespace kv_calcfile_impl

// ---- the archive -----------------------------------------------------------------------------

// The open libzip archive and, while writing, the data of the added entries: libzip reads
// its sources only when the archive is closed, so they live as long as the archive.
class TkvCalcFile::TArchive {
public:
  TArchive(const QString& path, bool forWriting) : FPath(path) {
    int code = 0;
    const QByteArray name = QFile::encodeName(path);
    const int flags = forWriting ? (ZIP_CREATE | ZIP_TRUNCATE) : (ZIP_RDONLY | ZIP_CHECKCONS);
    FZip = zip_open(name.constData(), flags, &code);
    if (!FZip)
      throw Exception(Format(kv_calcfile_impl::sOpenFailed, {path, kv_calcfile_impl::ZipErrorText(code)}));
  }
  // An archive that was not committed is dropped: a file being written never reaches the path.
  ~TArchive() {
    if (FZip)
      zip_discard(FZip);
  }

  TArchive(const TArchive&) = delete;
  TArchive& operator=(const TArchive&) = delete;

  // Writes the archive beside the path and renames it into place.
  void Commit() {
    if (zip_close(FZip) != 0)
      throw Exception(Format(kv_calcfile_impl::sWriteFailed, {FPath, kv_calcfile_impl::ZipErrorText(zip_get_error(FZip))}));
    FZip = nullptr;
  }

  void AddBytes(const QByteArray& bytes, const QString& name) {
    FBuffers.push_back(bytes);
    const QByteArray& kept = FBuffers.back();
    zip_source_t* source = zip_source_buffer(FZip, kept.constData(), zip_uint64_t(kept.size()), 0);
    AddSource(source, name);
  }

  void AddFile(std::unique_ptr<TkvTempFileStream> file, const QString& name) {
    if (!file->flush())
      throw Exception(Format(kv_calcfile_impl::sEntryFailed, {name, file->errorString()}));
    const QByteArray fileName = QFile::encodeName(file->fileName());
    FFiles.push_back(std::move(file));
    zip_source_t* source = zip_source_file(FZip, fileName.constData(), 0, -1);
    AddSource(source, name);
  }

  // Index of an entry by its exact name, -1 when absent.
  zip_int64_t Locate(const QString& name) const {
    return zip_name_locate(FZip, name.toUtf8().constData(), 0);
  }

  // Passes the entry's inflated bytes to the sink piece by piece. The bytes must come to
  // exactly the declared size, which is checked against the limit before reading.
  void ReadEntry(zip_int64_t index, const QString& name, int64_t limit,
                 const std::function<void(const char*, qint64)>& sink) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(FZip, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
      throw Exception(Format(TkvCalcFile::sBadEntry, {name}));
    if (stat.size > zip_uint64_t(limit))
      throw Exception(Format(kv_calcfile_impl::sEntryTooLarge, {name, qint64(stat.size / (1024 * 1024))}));
    const zip_uint64_t declared = stat.size;
    zip_file_t* file = zip_fopen_index(FZip, zip_uint64_t(index), 0);
    if (!file)
      throw Exception(Format(kv_calcfile_impl::sOpenFailed, {name, kv_calcfile_impl::ZipErrorText(zip_get_error(FZip))}));
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(file, zip_fclose);
    std::vector<char> chunk(size_t(std::min<zip_uint64_t>(declared + 1, kv_calcfile_impl::ChunkBytes)));
    zip_uint64_t done = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(file, chunk.data(), chunk.size());
      if (n < 0)
        throw Exception(Format(kv_calcfile_impl::sOpenFailed, {name, kv_calcfile_impl::ZipErrorText(zip_file_get_error(file))}));
      if (n == 0)
        break;
      done += zip_uint64_t(n);
      if (done > declared)
        throw Exception(Format(TkvCalcFile::sBadEntry, {name}));
      sink(chunk.data(), n);
    }
    if (done != declared)
      throw Exception(Format(TkvCalcFile::sBadEntry, {name}));
  }

private:
  void AddSource(zip_source_t* source, const QString& name) {
    if (!source)
      throw Exception(Format(kv_calcfile_impl::sEntryFailed, {name, kv_calcfile_impl::ZipErrorText(zip_get_error(FZip))}));
    // UTF-8 marked, so Cyrillic names are not read back as CP437
    const zip_int64_t index =
        zip_file_add(FZip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
      throw Exception(Format(kv_calcfile_impl::sEntryFailed, {name, kv_calcfile_impl::ZipErrorText(zip_get_error(FZip))}));
    }
    if (zip_set_file_compression(FZip, zip_uint64_t(index), ZIP_CM_DEFLATE, kv_calcfile_impl::DeflateLevel) != 0 ||
        zip_file_set_external_attributes(FZip, zip_uint64_t(index), 0, ZIP_OPSYS_DOS, 0) != 0)
      throw Exception(Format(kv_calcfile_impl::sEntryFailed, {name, kv_calcfile_impl::ZipErrorText(zip_get_error(FZip))}));
  }

  QString FPath;
  zip_t* FZip = nullptr;
  std::list<QByteArray> FBuffers;
  std::vector<std::unique_ptr<TkvTempFileStream>> FFiles;
};

// ---- version ---------------------------------------------------------------------------------

QString TkvFileVersion::ToText() const { return QStringLiteral("%1.%2").arg(Major).arg(Minor); }

void TkvFileVersion::Parse(const QString& text) {
  Reset();
  if (text.isEmpty())
    return;
  const qsizetype dot = text.indexOf(QLatin1Char('.'));
  int major = 0, minor = 0;
  if (dot >= 0) {
    if (!TryTextToInt(text.left(dot), major) || !TryTextToInt(text.mid(dot + 1), minor))
      return;
  } else if (!TryTextToInt(text, major)) {
    return;
  }
  Set(uint16_t(uint32_t(major)), uint16_t(uint32_t(minor)));
}

int TkvFileVersion::Compare(uint16_t major, uint16_t minor) const {
  const uint32_t own = (uint32_t(Major) << 16) | Minor;
  const uint32_t other = (uint32_t(major) << 16) | minor;
  return own > other ? 1 : own < other ? -1 : 0;
}

// ---- the file object -------------------------------------------------------------------------

TkvCalcFile::TkvCalcFile(TkvCalculation* calculation) : FCalculation(calculation) {}

TkvCalcFile::~TkvCalcFile() = default;

bool TkvCalcFile::IsOpen() const { return FArchive != nullptr; }

void TkvCalcFile::CheckCalculation() const {
  if (!FCalculation)
    throw Exception(sNoCalculation);
}

void TkvCalcFile::CheckOpen() const {
  if (!FArchive)
    throw Exception(sNotOpen);
}

QString TkvCalcFile::GetFileTypeOfFile(const QString& path) {
  TkvCalcFile probe(nullptr);
  probe.LoadFromFile(path);
  return probe.FileType();
}

void TkvCalcFile::SaveToFile(const QString& path) {
  CheckCalculation();
  FArchive = std::make_unique<TArchive>(path, true);
  std::exception_ptr error;
  try {
    FCalculation->StartWriteFile(this);
    TkvXMLDocument document;
    TkvXMLNode* root = document.CreateRoot(RootElement);
    WriteFileInfo(root->AddChild(QStringLiteral("FileInfo")));
    WriteParams(root->AddChild(QStringLiteral("Params")));
    AddXML(&document, MainEntry);
    WriteData();
    FArchive->Commit();
  } catch (...) {
    error = std::current_exception();
  }
  try {
    FCalculation->FinishWriteFile(this);
  } catch (...) {
    if (!error)
      error = std::current_exception();
  }
  // an archive that was not committed is discarded: what the path held stays
  FArchive.reset();
  if (error)
    std::rethrow_exception(error);
}

void TkvCalcFile::WriteFileInfo(TkvXMLNode* info) {
  TkvCalcTypeInfo type;
  FCalculation->GetFileType(type);
  info->AddTextChild(QStringLiteral("FileType"), type.Key);
  info->AddTextChild(QStringLiteral("Version"), FVersion.ToText());
  TkvXMLNode* creator = info->AddChild(QStringLiteral("Creator"));
  if (FCalculation->IsLocal()) {
    if (!FCalculation->EditLog()) {
      // a local calculation without an origin yet is its own origin
      FCalculation->ResetEditLog();
      FCalculation->SetEditLogSource(QString());
    }
    const TkvFileEditLog* log = FCalculation->EditLog();
    creator->AddTextChild(QStringLiteral("cmid"), log->SourceWorkstation);
    creator->AddTextChild(QStringLiteral("cuid"), log->SourceUser);
    creator->AddTextChild(QStringLiteral("scid"), log->SourceCalcId);
    creator->AddTextChild(QStringLiteral("sctid"), QString::number(log->SourceFileType));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    log->SaveToStream(&buffer);
    buffer.seek(0);
    AddStream(&buffer, EditLogEntry);
  } else {
    TkvApplication* app = KvApplicationIfExists();
    creator->AddTextChild(QStringLiteral("cmid"), app ? app->WorkstationId() : QString());
    creator->AddTextChild(QStringLiteral("cuid"), KvCurrentUserId());
    creator->AddTextChild(QStringLiteral("scid"), FCalculation->ID());
    creator->AddTextChild(QStringLiteral("sctid"), QString::number(type.Code));
  }
}

void TkvCalcFile::LoadFromFile(const QString& path) {
  if (!NoCalculation())
    CheckCalculation();
  FArchive = std::make_unique<TArchive>(path, false);
  bool ok = false;
  std::exception_ptr error;
  try {
    if (FCalculation)
      FCalculation->StartReadFile(this);
    ok = ReadMainXML();
    // a model that fails half way leaves nothing that looks loaded
    if (ok) {
      try {
        ReadData();
      } catch (...) {
        ok = false;
        throw;
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (FCalculation) {
    try {
      FCalculation->FinishReadFile(this, ok);
    } catch (...) {
      if (!error)
        error = std::current_exception();
    }
  }
  FArchive.reset();
  if (error)
    std::rethrow_exception(error);
}

bool TkvCalcFile::ReadMainXML() {
  std::unique_ptr<TkvXMLDocument> document = ReadXML(MainEntry);
  if (!document)
    return false;
  TkvXMLNode* root = document->Root();
  if (!root->SameName(RootElement, false)) {
    if (FCalculation)
      throw Exception(Format(sNotCalcFile, {MainEntry}));
    return false;
  }
  TkvXMLNode* info = root->FindChild(QStringLiteral("FileInfo"), true);
  if (!info) {
    if (FCalculation)
      throw Exception(Format(sBadStructure, {MainEntry}));
    return false;
  }
  ReadFileInfo(info);
  if (FCalculation) {
    if (TkvXMLNode* params = root->FindChild(QStringLiteral("Params"), false))
      ReadParams(params);
  }
  return true;
}

void TkvCalcFile::ReadFileInfo(TkvXMLNode* info) {
  TkvXMLNode* fileType = info->FindChild(QStringLiteral("FileType"), false);
  if (!fileType)
    throw Exception(sNoFileType);
  FFileType = fileType->Text();
  TkvCalcTypeInfo type;
  if (FCalculation) {
    FCalculation->GetFileType(type);
    if (FFileType.compare(type.Key, Qt::CaseInsensitive) != 0)
      throw Exception(sWrongFileType);
  }
  if (TkvXMLNode* version = info->FindChild(QStringLiteral("Version"), false))
    FVersion.Parse(version->Text());
  else
    FVersion.Reset();
  if (!FCalculation)
    return;

  FCalculation->ResetEditLog();
  TkvFileEditLog* log = FCalculation->EditLog();
  if (TkvXMLNode* creator = info->FindChild(QStringLiteral("Creator"), false)) {
    // a missing child reads as empty; a missing "sctid" as the calculation's own type
    log->SourceWorkstation = creator->GetChildText(QStringLiteral("cmid"));
    log->SourceUser = creator->GetChildText(QStringLiteral("cuid"));
    log->SourceCalcId = creator->GetChildText(QStringLiteral("scid"));
    const TkvXMLNode* sctid = creator->FindChild(QStringLiteral("sctid"), true);
    const int sourceType = sctid ? StrToIntStrict(sctid->Text()) : -1;
    log->SourceFileType = sourceType < 0 ? type.Code : sourceType;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    if (ReadStream(EditLogEntry, &buffer))
      log->LoadFromStream(&buffer);
  } else {
    FCalculation->SetEditLogSource(QString());
  }
}

// ---- entries ---------------------------------------------------------------------------------

bool TkvCalcFile::HasEntry(const QString& name) const {
  CheckOpen();
  return FArchive->Locate(name) >= 0;
}

void TkvCalcFile::AddStream(QIODevice* stream, const QString& name) {
  CheckOpen();
  if (!stream)
    throw Exception(Format(kv_calcfile_impl::sEntryFailed, {name, QStringLiteral("нет потока данных")}));
  if (auto* memory = qobject_cast<QBuffer*>(stream); memory && !memory->isSequential()) {
    // the bytes are shared, not copied
    const qint64 pos = memory->pos();
    FArchive->AddBytes(pos == 0 ? memory->data() : memory->data().mid(pos), name);
    memory->seek(memory->size());
    return;
  }
  auto copy = std::make_unique<TkvTempFileStream>();
  QByteArray chunk;
  while (!(chunk = stream->read(kv_calcfile_impl::ChunkBytes)).isEmpty()) {
    if (copy->write(chunk) != chunk.size())
      throw Exception(Format(kv_calcfile_impl::sEntryFailed, {name, copy->errorString()}));
  }
  FArchive->AddFile(std::move(copy), name);
}

bool TkvCalcFile::ReadStream(const QString& name, QIODevice* target) {
  CheckOpen();
  const zip_int64_t index = FArchive->Locate(name);
  if (index < 0)
    return false;
  FArchive->ReadEntry(index, name, MaxEntryBytes, [&](const char* data, qint64 size) {
    if (target->write(data, size) != size)
      throw Exception(QStringLiteral("Ошибка записи данных"));
  });
  target->seek(0);
  return true;
}

bool TkvCalcFile::ReadEntryBytes(const QString& name, QByteArray& bytes) {
  CheckOpen();
  bytes.clear();
  const zip_int64_t index = FArchive->Locate(name);
  if (index < 0)
    return false;
  // grown by what is actually inflated, never by the declared size alone
  FArchive->ReadEntry(index, name, TkvXMLStream::MaxInputBytes,
                      [&](const char* data, qint64 size) { bytes.append(data, qsizetype(size)); });
  return true;
}

void TkvCalcFile::AddXML(const TkvXMLDocument* document, const QString& name) {
  CheckOpen();
  auto file = std::make_unique<TkvTempFileStream>();
  if (document)
    document->SaveToStream(file.get());
  FArchive->AddFile(std::move(file), name);
}

std::unique_ptr<TkvXMLDocument> TkvCalcFile::ReadXML(const QString& name) {
  QByteArray bytes;
  if (!ReadEntryBytes(name, bytes) || bytes.isEmpty())
    return nullptr;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  auto document = std::make_unique<TkvXMLDocument>();
  try {
    if (!document->LoadFromStream(&buffer))
      return nullptr;
  } catch (...) {
    throw Exception(ExceptionMessage(std::current_exception()));
  }
  return document;
}

void TkvCalcFile::AddTable(TkvTable* table, const QString& name) {
  CheckOpen();
  auto file = std::make_unique<TkvTempFileStream>();
  if (table)
    table->SaveToXMLStream(file.get());
  FArchive->AddFile(std::move(file), name);
}

bool TkvCalcFile::ReadTable(TkvTable* table, const QString& name) {
  QByteArray bytes;
  if (!ReadEntryBytes(name, bytes) || bytes.isEmpty() || !table)
    return false;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  table->LoadFromXMLStream(&buffer);
  return true;
}
