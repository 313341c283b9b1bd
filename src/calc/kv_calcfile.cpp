#include "calc/kv_calcfile.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVariant>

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
#include "core/kv_xmldocumentreader.h"
#include "core/kv_xmlreader.h"
#include "core/kv_xmlnode.h"
#include "core/kv_ziptexts.h"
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

const TkvCalcFile::TLimits TkvCalcFile::DefaultLimits = {
    // the file's identity and one row of the model's parameters: kilobytes
    .MainEntryBytes = int64_t(64) << 20,
    // a model table becomes rows several times its XML's size in memory: a larger one could
    // not be loaded anyway
    .XMLEntryBytes = int64_t(2) << 30,
    // pictures and result data, copied to where the model keeps them
    .StreamEntryBytes = MaxEntryBytes,
    // a field's value, a binary one as hex text included; refusing a longer token holds
    // about four times this at the peak (the window grows by doubling), within 100 MB
    .TokenBytes = qint64(16) << 20,
    // the writer puts "FileInfo" first, within a few hundred bytes
    .ProbeBytes = qint64(4) << 20,
};

namespace kv_calcfile_impl {

const QString sOpenFailed = QStringLiteral("Не удалось открыть файл расчёта '%s': %s");
const QString sWriteFailed = QStringLiteral("Не удалось записать файл расчёта '%s': %s");
const QString sEntryFailed = QStringLiteral("Не удалось добавить элемент '%s' в файл расчёта: %s");
const QString sEntryTooLarge = QStringLiteral("Элемент '%s' файла расчёта слишком велик (%d МБ).");
const QString sBadVersion = QStringLiteral("Версия файла '%s' вне допустимых пределов (0..65535).");
const QString sTokenTooLong = QStringLiteral("Элемент '%s' файла расчёта повреждён: фрагмент XML длиннее %d МБ.");
const QString sNoIdentity =
    QStringLiteral("Элемент '%s' файла расчёта повреждён: в первых %d МБ нет сведений о файле.");

constexpr qint64 ChunkBytes = 256 * 1024;
// After a parse error the rest of an entry is read to tell damage from a bad document only
// when it is this short: a damaged file may claim gigabytes.
constexpr qint64 DrainAfterErrorBytes = TkvCalcFile::DrainedRestBytes;
// zlib's usual level: the library's own default (9) is many times slower on model arrays
constexpr zip_uint32_t DeflateLevel = 6;

QString ZipErrorText(zip_error_t* error) { return KvZipErrorText(zip_error_code_zip(error)); }

// A save's temporary untouched this long was left by a save that died.
constexpr qint64 StaleTemporarySeconds = 60 * 60;

// The library's temporary of a save killed midway: an archive begun and never ended. A
// complete one (a user's copy named alike) or any other file is not.
bool IsPartialArchive(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.read(4) != QByteArrayLiteral("PK\x03\x04"))
    return false;
  // the end record lies within the last 64 KiB (its comment is shorter)
  const qint64 tail = std::min<qint64>(file.size(), 65536 + 22);
  return file.seek(file.size() - tail) && !file.read(tail).contains(QByteArrayLiteral("PK\x05\x06"));
}

void CheckEntrySize(const TkvCalcEntryStream& entry, const QString& name, int64_t cap) {
  if (entry.DeclaredSize() > std::min(cap, TkvCalcFile::MaxEntryBytes))
    throw Exception(Format(sEntryTooLarge, {name, entry.DeclaredSize() / (1024 * 1024)}));
}

qint64 Megabytes(qint64 bytes) { return std::max<qint64>(1, bytes / (1024 * 1024)); }

// Reads "Calculation.xml" only as far as the root's first "FileInfo", which carries the
// file's kind and version: the explorer probes every file it shows, and what follows is no
// concern of the probe, however long or damaged.
class TkvCalcIdentityReader : public TkvXMLDocumentReader {
public:
  struct TStop {};
  std::function<void(TkvXMLNode*)> OnInfo;
  bool Found = false;

protected:
  void DoStartElement(TkvXMLReaderNode* node) override {
    // another root: no calculation file, as the whole read would find
    if (node->Depth == 0 && !Root() && node->LocalName.compare(TkvCalcFile::RootElement, Qt::CaseInsensitive) != 0)
      throw TStop{};
    TkvXMLDocumentReader::DoStartElement(node);
  }
  void DoEndElement(TkvXMLReaderNode* node) override {
    TkvXMLDocumentReader::DoEndElement(node);
    if (node->Depth == 0)
      throw TStop{};  // the root ended without it
    auto* element = static_cast<TkvXMLNode*>(node->UserData);
    if (node->Depth == 1 && element && element->SameName(QStringLiteral("FileInfo"), true)) {
      OnInfo(element);
      Found = true;
      throw TStop{};
    }
  }
};

// A version number: false for a text that is no number; out of 0..65535 raises.
bool VersionNumber(const QString& text, const QString& whole, int& value) {
  int64_t number = 0;
  if (!TryTextToInt64(text, number)) {
    // digits too many for any integer are a number out of range all the same
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (digits.match(text).hasMatch())
      throw Exception(Format(sBadVersion, {whole}));
    return false;
  }
  if (number < 0 || number > 65535)
    throw Exception(Format(sBadVersion, {whole}));
  value = int(number);
  return true;
}



}  // namespace kv_calcfile_impl

// ---- the archive -----------------------------------------------------------------------------

// The open libzip archive and, while writing, the data of the added entries: libzip reads
// its sources only when the archive is closed, so they live as long as the archive.
class TkvCalcFile::TArchive {
public:
  TArchive(const QString& path, bool forWriting, uint64_t& inflated) : FPath(path), FInflated(inflated) {
    int code = 0;
    const QByteArray name = QFile::encodeName(path);
    const int flags = forWriting ? (ZIP_CREATE | ZIP_TRUNCATE) : (ZIP_RDONLY | ZIP_CHECKCONS);
    FZip = zip_open(name.constData(), flags, &code);
    if (!FZip)
      throw Exception(Format(kv_calcfile_impl::sOpenFailed, {path, KvZipOpenErrorText(code, path)}));
  }
  // An archive that was not committed is dropped: a file being written never reaches the path.
  ~TArchive() {
    // a stream left open by a model must not read from a freed archive
    for (TkvCalcEntryStream* entry : FEntries) {
      FInflated += entry->FDone;
      entry->Detach();
    }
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
      throw Exception(Format(kv_calcfile_impl::sEntryFailed, {name, kvsZipTempWriteFailed}));
    const QByteArray fileName = QFile::encodeName(file->fileName());
    FFiles.push_back(std::move(file));
    zip_source_t* source = zip_source_file(FZip, fileName.constData(), 0, -1);
    AddSource(source, name);
  }

  // Index of an entry by its exact name, -1 when absent.
  zip_int64_t Locate(const QString& name) const {
    return zip_name_locate(FZip, name.toUtf8().constData(), 0);
  }

  // The entry's inflated bytes as a stream, checked against the declared size.
  std::unique_ptr<TkvCalcEntryStream> OpenEntry(zip_int64_t index, const QString& name) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(FZip, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
      throw Exception(Format(TkvCalcFile::sBadEntry, {name}));
    zip_file_t* file = zip_fopen_index(FZip, zip_uint64_t(index), 0);
    if (!file)
      throw Exception(Format(kv_calcfile_impl::sOpenFailed, {name, kv_calcfile_impl::ZipErrorText(zip_get_error(FZip))}));
    std::unique_ptr<TkvCalcEntryStream> entry(new TkvCalcEntryStream(file, name, stat.size));
    TkvCalcEntryStream* kept = entry.get();
    FEntries.push_back(kept);
    kept->FOnClose = [this, kept] {
      FInflated += kept->FDone;
      FEntries.erase(std::find(FEntries.begin(), FEntries.end(), kept));
    };
    if (FProgress)
      kept->FOnRead = [this](uint64_t bytes) {
        FRead += bytes;
        // an entry read twice must not carry the count past the whole
        FProgress(std::min(FRead, FTotal), FTotal);
      };
    return entry;
  }

  // Reports the bytes the entries give against what all of them declare.
  void Watch(std::function<void(uint64_t, uint64_t)> progress) {
    FProgress = std::move(progress);
    FRead = 0;
    FTotal = 0;
    const zip_int64_t count = zip_get_num_entries(FZip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t stat;
      zip_stat_init(&stat);
      // a damaged size counts for no more than an entry may hold
      if (zip_stat_index(FZip, zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
        FTotal += std::min<uint64_t>(stat.size, uint64_t(TkvCalcFile::MaxEntryBytes));
    }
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
  uint64_t& FInflated;
  zip_t* FZip = nullptr;
  std::list<QByteArray> FBuffers;
  std::vector<std::unique_ptr<TkvTempFileStream>> FFiles;
  std::vector<TkvCalcEntryStream*> FEntries;
  std::function<void(uint64_t, uint64_t)> FProgress;
  uint64_t FRead = 0;
  uint64_t FTotal = 0;
};

// ---- an entry being read ---------------------------------------------------------------------

TkvCalcEntryStream::TkvCalcEntryStream(zip_file* file, const QString& name, uint64_t declared)
    : FFile(file), FName(name), FDeclared(declared) {
  open(QIODevice::ReadOnly);
}

TkvCalcEntryStream::~TkvCalcEntryStream() {
  if (FOnClose)
    FOnClose();
  if (FFile)
    zip_fclose(FFile);
}

void TkvCalcEntryStream::Detach() {
  FOnClose = nullptr;
  if (FFile)
    zip_fclose(FFile);
  FFile = nullptr;
  if (!FEnd && !Failed())
    Fail(TkvCalcFile::sNotOpen);
}

qint64 TkvCalcEntryStream::bytesAvailable() const {
  const qint64 left = FEnd || Failed() ? 0 : qint64(FDeclared - FDone);
  return QIODevice::bytesAvailable() + left;
}

void TkvCalcEntryStream::Fail(const QString& message) {
  FError = message;
  setErrorString(message);
}

void TkvCalcEntryStream::Check() const {
  if (Failed())
    throw Exception(FError);
}

void TkvCalcEntryStream::Finish() {
  std::vector<char> rest(size_t(std::min<qint64>(bytesAvailable() + 1, kv_calcfile_impl::ChunkBytes)));
  while (read(rest.data(), qint64(rest.size())) > 0) {
  }
  Check();
}

qint64 TkvCalcEntryStream::readData(char* data, qint64 maxSize) {
  if (Failed())
    return -1;
  if (FEnd || maxSize <= 0)
    return 0;
  zip_int64_t n = 0;
  if (FDone < FDeclared) {
    if (FDone >= FBudget) {
      Fail(FBudgetError);
      return -1;
    }
    n = zip_fread(FFile, data, zip_uint64_t(std::min<uint64_t>(uint64_t(maxSize), FBudget - FDone)));
    if (n < 0) {
      Fail(Format(kv_calcfile_impl::sOpenFailed, {FName, kv_calcfile_impl::ZipErrorText(zip_file_get_error(FFile))}));
      return -1;
    }
    FDone += zip_uint64_t(n);
    if (n == 0 || FDone > FDeclared) {
      Fail(Format(TkvCalcFile::sBadEntry, {FName}));
      return -1;
    }
    if (FOnRead)
      FOnRead(uint64_t(n));
  }
  if (FDone == FDeclared) {
    // the end (no bytes beyond, the checksum) is checked before the last bytes are handed
    // out, so a reader never takes a damaged entry for a whole one
    char extra;
    const zip_int64_t more = zip_fread(FFile, &extra, 1);
    if (more != 0) {
      Fail(more < 0 ? Format(kv_calcfile_impl::sOpenFailed,
                             {FName, kv_calcfile_impl::ZipErrorText(zip_file_get_error(FFile))})
                    : Format(TkvCalcFile::sBadEntry, {FName}));
      return -1;
    }
    FEnd = true;
  }
  return qint64(n);
}

// ---- version ---------------------------------------------------------------------------------

QString TkvFileVersion::ToText() const { return QStringLiteral("%1.%2").arg(Major).arg(Minor); }

void TkvFileVersion::Parse(const QString& text) {
  Reset();
  if (text.isEmpty())
    return;
  const qsizetype dot = text.indexOf(QLatin1Char('.'));
  int major = 0, minor = 0;
  if (dot >= 0) {
    if (!kv_calcfile_impl::VersionNumber(text.left(dot), text, major) ||
        !kv_calcfile_impl::VersionNumber(text.mid(dot + 1), text, minor))
      return;
  } else if (!kv_calcfile_impl::VersionNumber(text, text, major)) {
    return;
  }
  Set(uint16_t(major), uint16_t(minor));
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

int TkvCalcFile::RemoveStaleTemporaries(const QString& path) {
  const QFileInfo saved(path);
  const QDir folder = saved.absoluteDir();
  const QString suffix = saved.suffix();
  const QString pattern = suffix.isEmpty() ? saved.fileName() + QStringLiteral(".??????")
                                           : QStringLiteral("*.") + suffix + QStringLiteral(".??????");
  // "<file>.XXXXXX", the X letters or digits, as the library makes it
  static const QRegularExpression random(QStringLiteral("^[A-Za-z0-9]{6}$"));
  const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-kv_calcfile_impl::StaleTemporarySeconds);
  int removed = 0;
  for (const QFileInfo& info : folder.entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System)) {
    const QString name = info.fileName();
    const QString base = name.left(name.size() - 7);
    if (!random.match(name.right(6)).hasMatch() || name[name.size() - 7] != QLatin1Char('.'))
      continue;
    if (base != saved.fileName() && !QFileInfo(folder.filePath(base)).isFile())
      continue;
    if (info.lastModified().toUTC() > stale || !kv_calcfile_impl::IsPartialArchive(info.filePath()))
      continue;
    if (QFile::remove(info.filePath()))
      ++removed;
  }
  return removed;
}

void TkvCalcFile::SaveToFile(const QString& path) {
  CheckCalculation();
  // what an earlier save that died left beside the file goes with this one
  RemoveStaleTemporaries(path);
  FArchive = std::make_unique<TArchive>(path, true, FInflated);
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
  LoadFromFile(path, [](const std::function<void()>& read) { read(); });
}

void TkvCalcFile::LoadFromFile(const QString& path, const TReadRunner& runner) {
  if (!NoCalculation())
    CheckCalculation();
  FArchive = std::make_unique<TArchive>(path, false, FInflated);
  if (OnProgress)
    FArchive->Watch(OnProgress);
  bool ok = false;
  std::exception_ptr error;
  try {
    if (FCalculation)
      FCalculation->StartReadFile(this);
    runner([this, &ok] {
      ok = ReadMainXML();
      if (ok)
        ReadData();
    });
  } catch (...) {
    // a model that fails half way leaves nothing that looks loaded
    ok = false;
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

bool TkvCalcFile::ProbeMainXML() {
  std::unique_ptr<TkvCalcEntryStream> entry = OpenEntry(MainEntry);
  if (!entry)
    return false;
  kv_calcfile_impl::CheckEntrySize(*entry, MainEntry, FLimits.MainEntryBytes);
  if (entry->DeclaredSize() == 0)
    return false;
  entry->SetBudget(uint64_t(std::max<qint64>(FLimits.ProbeBytes, 1)),
                   Format(kv_calcfile_impl::sNoIdentity, {MainEntry, kv_calcfile_impl::Megabytes(FLimits.ProbeBytes)}));
  kv_calcfile_impl::TkvCalcIdentityReader reader;
  reader.OnInfo = [this](TkvXMLNode* info) { ReadFileInfo(info); };
  try {
    reader.LoadFromStream(entry.get());
  } catch (const kv_calcfile_impl::TkvCalcIdentityReader::TStop&) {
    return reader.Found;
  } catch (...) {
    // a damaged entry explains itself better than the parser
    entry->Check();
    throw;
  }
  return false;
}

bool TkvCalcFile::ReadMainXML() {
  if (!FCalculation)
    return ProbeMainXML();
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
      throw Exception(Format(kv_calcfile_impl::sEntryFailed, {name, kvsZipTempWriteFailed}));
  }
  FArchive->AddFile(std::move(copy), name);
}

std::unique_ptr<TkvCalcEntryStream> TkvCalcFile::OpenEntry(const QString& name) {
  CheckOpen();
  const zip_int64_t index = FArchive->Locate(name);
  if (index < 0)
    return nullptr;
  return FArchive->OpenEntry(index, name);
}

bool TkvCalcFile::ReadStream(const QString& name, QIODevice* target) {
  std::unique_ptr<TkvCalcEntryStream> entry = OpenEntry(name);
  if (!entry)
    return false;
  kv_calcfile_impl::CheckEntrySize(*entry, name, FLimits.StreamEntryBytes);
  std::vector<char> chunk(size_t(std::min<qint64>(entry->DeclaredSize() + 1, kv_calcfile_impl::ChunkBytes)));
  qint64 n;
  while ((n = entry->read(chunk.data(), qint64(chunk.size()))) > 0) {
    if (target->write(chunk.data(), n) != n)
      throw Exception(QStringLiteral("Ошибка записи данных"));
  }
  entry->Check();
  target->seek(0);
  return true;
}

bool TkvCalcFile::LoadEntry(const QString& name, int64_t cap, const std::function<void(QIODevice*)>& load) {
  std::unique_ptr<TkvCalcEntryStream> entry = OpenEntry(name);
  if (!entry)
    return false;
  kv_calcfile_impl::CheckEntrySize(*entry, name, cap);
  if (entry->DeclaredSize() == 0) {
    entry->Finish();
    return false;
  }
  entry->setProperty(TkvCustomXMLReader::TokenLimitProperty, FLimits.TokenBytes);
  std::exception_ptr loadError;
  try {
    load(entry.get());
  } catch (...) {
    loadError = std::current_exception();
  }
  if (loadError && entry->property(TkvCustomXMLReader::TokenRefusedProperty).toBool())
    loadError = std::make_exception_ptr(
        Exception(Format(kv_calcfile_impl::sTokenTooLong, {name, kv_calcfile_impl::Megabytes(FLimits.TokenBytes)})));
  // read to the end even after a parse error, as damage explains it better than the parser;
  // but a long rest is not inflated only to be thrown away: one a loader that succeeded
  // left is no part of what it reads, and the entry is damaged
  const bool longRest = entry->bytesAvailable() > kv_calcfile_impl::DrainAfterErrorBytes;
  if (!longRest)
    entry->Finish();
  else
    entry->Check();
  if (loadError)
    std::rethrow_exception(loadError);
  if (longRest)
    throw Exception(Format(sBadEntry, {name}));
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
  std::unique_ptr<TkvXMLDocument> document;
  LoadEntry(name, name == MainEntry ? FLimits.MainEntryBytes : FLimits.XMLEntryBytes, [&](QIODevice* stream) {
    auto loaded = std::make_unique<TkvXMLDocument>();
    try {
      if (loaded->LoadFromStream(stream))
        document = std::move(loaded);
    } catch (...) {
      throw Exception(ExceptionMessage(std::current_exception()));
    }
  });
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
  if (!table) {
    CheckOpen();
    return false;
  }
  bool loading = false;
  try {
    return LoadEntry(name, FLimits.XMLEntryBytes, [&](QIODevice* stream) {
      loading = true;
      table->LoadFromXMLStream(stream);
    });
  } catch (...) {
    // rows from an entry found damaged afterwards are not kept
    if (loading)
      table->Close();
    throw;
  }
}
