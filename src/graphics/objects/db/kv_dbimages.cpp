/*
 * Holds underlay pictures, PDF or JPEG, and moves their bytes between files, the calculation file,
 * the local cache and the database. TkvDBImage owns the bytes in FDataStream and its picture reads
 * them by reference, so the picture is released before the stream is freed. Bytes come in through
 * ImportFromStream, which re-encodes rasters that do not fit the limits, or through LoadFromDB,
 * which looks in the cache, asks the server and stores what it gets. TkvDBImageItem is the row: it
 * reaches its graphic through the extra pointer FImage and forwards size, position, saving and
 * loading to it.
 */
#include "graphics/objects/db/kv_dbimages.h"

#include "calc/kv_calcfile.h"
#include "core/kv_appparams.h"
#include "core/kv_application.h"
#include "core/kv_cache.h"
#include "core/kv_cacheentrystream.h"
#include "core/kv_classfactory.h"
#include "core/kv_question.h"
#include "core/kv_tempfile.h"
#include "core/kv_tempfilestream.h"
#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_table.h"
#include "graphics/engine/kv_images.h"
#include "graphics/engine/kv_propinfo.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_stdprops.h"
#include "platform/sysutils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDevice>

const char* const KvDBImageSqlInsert = "SELECT sh_systems.fn_binary_iu($VALUES$);";
const char* const KvDBImageSqlConfirm = "SELECT sh_systems.fn_binary_u($VALUES$);";
const char* const KvDBImageSqlSelect = "SELECT * FROM sh_systems.vw_kv_binary_c WHERE oper_type <> 3 AND id = '$ITEM_ID$';";
// Returns no row when the stamp equals the server's; LoadFromDB then takes the cached copy.
const char* const KvDBImageSqlSelectIfNewer =
    "SELECT * FROM sh_systems.vw_kv_binary_c WHERE oper_type <> 3 AND id = '$ITEM_ID$' AND oper_date != '$TIMESTAMP$';";
const char* const KvDBImageErrNoData = "Изображение не содержит данных";
const char* const KvDBImageErrUnknownExt = "Неизвестный формат изображения";
const char* const KvDBImageErrNoCalcFile = "Для изображения не указан файл расчёта.";
const char* const KvDBImageDisplayName = "Подложка";

namespace {

const char* const ErrItemNoData = "Изображение '%s' не содержит данных";
const char* const MissingImagesText =
    "Ошибка!\r\nОтсутствуют установленные подложки:\r\n\r\n%s\r\n\r\nДля восстановления подложки воспользуйтесь "
    "функцией «Перезагрузить подложку». Функция позволит восстановить подложку с учётом масштаба и прочих операций. "
    "Функция доступна до текущего сохранения и после него.Перед продолжением работы просим связаться с нами по "
    "телефону ";
const char* const MissingImagesTail = ".\r\nПродолжить сохранение?";
const QString SupportPhoneKey = QStringLiteral("SupportPhone");
const QString DefaultSupportPhone = QStringLiteral("+7 (000) 000-00-00");
const QString ImagesFolder = QStringLiteral("\\Images\\");
const QString FileField = QStringLiteral("file");
const QString ExtPdf = QStringLiteral("pdf");
const QString ExtJpg = QStringLiteral("jpg");
// the picture detector's own text, for a PNG or BMP it recognises but an underlay refuses
const char* const ErrUnrecognisedFormat = "Программе не удалось распознать формат графического файла.";

// Null without a connection; the loading code then works without a cache.
T_kv_Cache* CacheOf(TkvConnection* connection) { return connection ? connection->Cache() : nullptr; }

TkvConnection* ConnectionOf(const TkvDBItem* item) {
  auto* table = dynamic_cast<TkvTable*>(item->GetTable());
  return table ? table->GetConnection() : nullptr;
}

void CopyWhole(QIODevice* source, QIODevice* target) {
  source->seek(0);
  WriteImageBytes(target, source->readAll());
}

// Replaces the stream's whole content.
void ReplaceContent(QIODevice* stream, const QByteArray& bytes) {
  // The old content is cut off first, as a shorter replacement would otherwise leave the tail of
  // the old bytes behind it. The stream ends up at its start, ready to be read.
  if (auto* buffer = dynamic_cast<QBuffer*>(stream)) {
    buffer->buffer().clear();
  } else if (auto* file = dynamic_cast<QFileDevice*>(stream)) {
    if (!file->resize(0)) throw Exception(file->errorString());
  }
  stream->seek(0);
  WriteImageBytes(stream, bytes);
  stream->seek(0);
}

// Whether a raster picture must be re-encoded to be stored; its target size.
bool NeedsReencoding(QIODevice* stream, qint32& width, qint32& height) {
  qint32 format = KV_IMAGE_NONE;
  ProbeImage(stream, format, width, height, false);
  // All four conditions must hold, and the limits themselves still fit. A small PNG fails on its
  // format alone and is therefore converted.
  const bool fits = format == KV_IMAGE_JPEG && stream->size() <= KvDBImageMaxBytes && width <= KvDBImageMaxSide &&
                    height <= KvDBImageMaxSide;
  if (fits) return false;
  // The sizes are fitted only when the answer is true; otherwise they stay as probed.
  FitToSize(KvDBImageMaxSide, KvDBImageMaxSide, true, width, height);
  return true;
}

// "pdf" or "jpg" from the bytes; anything else raises the detector's own text.
QString DetectUnderlayExt(QIODevice* data) {
  data->seek(0);
  qint32 rasterFormat = 0;
  const qint32 kind = DetectPictureFormat(data, rasterFormat);
  // Detection moves the position, so the stream is rewound for whoever reads it next.
  data->seek(0);
  if (kind == KV_PICTURE_PDF) return ExtPdf;
  if (kind == KV_PICTURE_RASTER && rasterFormat == KV_IMAGE_JPEG) return ExtJpg;
  throw Exception(QString::fromUtf8(ErrUnrecognisedFormat));
}

std::unique_ptr<QIODevice> OpenShared(const QString& fileName) {
  auto file = std::make_unique<QFile>(fileName);
  // Raises instead of returning null, so callers use the result without a check.
  if (!file->open(QIODevice::ReadOnly)) throw Exception(file->errorString());
  return file;
}

}  // namespace

// False for a stream that is not a file, such as a QBuffer, and also for an open file whose name
// is gone from the disk.
bool IsHandleValid(const QIODevice* stream) {
  auto* file = dynamic_cast<const QFileDevice*>(stream);
  return file && file->isOpen() && QFile::exists(file->fileName());
}

// --- TkvDBImageItem

TkvDBImageItem::TkvDBImageItem(TCollection* collection) : TkvDBGItem(collection) {}

void TkvDBImageItem::AfterConstruction() {
  TkvDBGItem::AfterConstruction();
  // made here, where CreateGraphic is the row class's own
  if (!FImage) FImage = CheckObjectClass<TkvDBImage>(GetGraphic());
}

void TkvDBImageItem::CheckImage(bool checkData) {
  // Without checkData the image object alone is enough, which lets the position and size be used
  // before any bytes have arrived.
  if (!FImage || (checkData && (!FImage->GetDataStream() || FImage->GetDataStream()->size() == 0)))
    throw Exception(Format(QString::fromUtf8(ErrItemNoData), {GetDisplayName()}));
}

TkvTransformationPoint* TkvDBImageItem::GetPosition() {
  CheckImage(false);
  return FImage->NeedPosition();
}

TkvTransformationPoint* TkvDBImageItem::GetRotation() {
  CheckImage(false);
  return FImage->NeedRotation();
}

double TkvDBImageItem::GetSizeX() {
  CheckImage(false);
  return FImage->GetWidth();
}

double TkvDBImageItem::GetSizeY() {
  CheckImage(false);
  return FImage->GetHeight();
}

void TkvDBImageItem::SetImageSizeX(double value) {
  CheckImage(false);
  FImage->SetWidth(value);
}

void TkvDBImageItem::SetImageSizeY(double value) {
  CheckImage(false);
  FImage->SetHeight(value);
}

bool TkvDBImageItem::CheckImageData(bool raise) {
  auto fail = [raise](const char* message) {
    if (raise) throw Exception(QString::fromUtf8(message));
    return false;
  };
  QIODevice* data = FImage ? FImage->GetDataStream() : nullptr;
  if (!data || data->size() == 0) return fail(KvDBImageErrNoData);
  // Only file streams are tested on disk, because IsHandleValid is false for a picture held in
  // memory.
  if (dynamic_cast<QFileDevice*>(data) && !IsHandleValid(data)) return fail(KvDBImageErrNoData);
  if (FImage->GetExt().isEmpty()) return fail(KvDBImageErrUnknownExt);
  return true;
}

void TkvDBImageItem::WriteToCalcFile(TkvDBFields* fields, TkvCalcFile* file) {
  if (!file) throw Exception(QString::fromUtf8(KvDBImageErrNoCalcFile));
  if (!CheckImageData(false)) {
    // The field is added without a text, and ReadFromCalcFile takes an empty name as no picture.
    fields->Add(FileField);
    return;
  }
  // The same text is the field's value and the entry's name, which is how ReadFromCalcFile finds
  // the bytes again. An ID of A1 with the extension pdf gives \Images\A1.pdf.
  const QString name = ImagesFolder + GetID() + u'.' + FImage->GetExt();
  fields->SetText(FileField, name);
  QIODevice* data = FImage->GetDataStream();
  data->seek(0);
  file->AddStream(data, name);
}

void TkvDBImageItem::ReadFromCalcFile(TkvDataSet* dataSet, TkvCalcFile* file) {
  if (!file) throw Exception(QString::fromUtf8(KvDBImageErrNoCalcFile));
  if (!dataSet->FieldExists(FileField)) return;
  const QString name = dataSet->GetString(FileField);
  if (name.isEmpty() || !FImage) return;
  // an unreadable entry leaves the row without picture
  try {
    TkvTempFileStream temporary;
    // The import copies the bytes into the image's own stream, so the deferred picture does not
    // depend on the temporary, which ends with this block.
    if (file->ReadStream(name, &temporary)) FImage->ImportFromStream(&temporary, true);
  } catch (const std::exception&) {
  }
}

void TkvDBImageItem::SaveImage(QString& id) {
  CheckImage(false);
  QString newId;
  FImage->SaveToDB(ConnectionOf(this), id, newId);
  // Assigned only after the save has returned, so an exception leaves the caller's id as it was.
  id = newId;
}

bool TkvDBImageItem::LoadImage(const QString& id) {
  CheckImage(false);
  // The id is kept whatever the load returns, so the row still names its picture after a failed
  // download.
  FPictureId = id;
  return FImage->LoadFromDBDefault(ConnectionOf(this), FPictureId);
}

void TkvDBImageItem::CreateProperties(TkvPropertySet* set) {
  if (!FImage) return;
  const TkvPropGuard guard(FImage);
  new TkvStringProperty(
      set, [this](const QString& name) { SetName(name); }, [this] { return GetName(); }, &KVG_PROP_NAME, guard);
  new TkvPropertyRotation(set, GetRotation());
  new TkvPositionPropertyX(set, GetPosition());
  new TkvPositionPropertyY(set, GetPosition());
  new TkvPositionPropertyZ(set, GetPosition());
}

QString TkvDBImageItem::GetDisplayName() const {
  return FName.isEmpty() ? QString::fromUtf8(KvDBImageDisplayName) : FName;
}

void TkvDBImageItem::SetName(const QString& name) {
  if (name == FName) return;
  FName = name;
  DoChanged();
}

bool TkvDBImageItem::CanSave() const {
  const TkvPicture* picture = FImage ? FImage->GetPicture() : nullptr;
  // False while the picture is still loading, and false when there is none.
  return picture && !picture->GetLoading();
}

void TkvDBImageItem::ClearID() {
  TkvDBGItem::ClearID();
  // SaveToDB sends the bytes only for an empty id, so a row that gets a new identity must not keep
  // the old picture id.
  FPictureId.clear();
}

void TkvDBImageItem::DoDeleting() {
  TkvDBGItem::DoDeleting();
  if (!CurrentGraphic()) return;
  // An undo of the deletion must show the picture again: it stays with the row while a
  // history holds the deletion.
  const TkvEditHistory* history = GetHistory();
  if (history && history->GetEnabled()) return;
  if (!FPictureId.isEmpty()) {
    if (T_kv_Cache* cache = CacheOf(ConnectionOf(this))) cache->RemoveEntry(FPictureId);
  }
  // FImage points to the same object as the row's graphic. DestroyGraphic unbinds the image before
  // freeing it, so the image's BeforeDestruction no longer finds the row and could not clear this
  // pointer.
  FImage = nullptr;
  DestroyGraphic();
}

TkvGraphicObject* TkvDBImageItem::CreateGraphic() { return KvNewGraphic<TkvDBImage>(nullptr); }

// --- TkvDBImage

TkvDBImage::TkvDBImage(TkvGraphicObject* owner) : TkvImage(owner) { SetAsyncPictures(true); }

TkvDBImage::~TkvDBImage() { EnsureDestroyed(); }

void TkvDBImage::BeforeDestruction() {
  if (TkvDBImageItem* row = std::exchange(FDBItem, nullptr)) {
    // FImage is compared first, since the row may already hold another image.
    if (row->FImage == this) row->FImage = nullptr;
    row->GraphicDestroyed(this);
  }
  // the picture reads the data by reference: it goes first
  TkvImage::BeforeDestruction();
  FreeDataStream();
}

void TkvDBImage::SetDBItem(TkvDBItem* item) {
  FDBItem = item ? CheckObjectClass<TkvDBImageItem>(item) : nullptr;
}

QString TkvDBImage::GetDisplayName() const { return QString::fromUtf8(KvDBImageDisplayName); }

void TkvDBImage::CreateHandles(TKvHandleContainer* container) {
  // an underlay is moved, never resized by handles
  CreateMoveHandle(container, -1);
}

void TkvDBImage::CreateProperties(TkvPropertySet* set) {
  if (FDBItem) FDBItem->CreateProperties(set);
}

void TkvDBImage::LoadFromFile(const QString& fileName) {
  std::unique_ptr<QIODevice> file = OpenShared(fileName);
  // Loaded at once, not deferred. The file may close on return because the import works on its own
  // copy.
  ImportFromStream(file.get(), false);
}

void TkvDBImage::FreeDataStream() {
  try {
    // Errors while closing are swallowed, as this runs during destruction and in the clean-up of
    // other failures.
    FDataStream.reset();
  } catch (...) {
  }
}

QIODevice* TkvDBImage::NewDataStream() {
  FreeDataStream();
  const TkvApplication* app = KvApplicationIfExists();
  // A temporary file in the application's data folder is tried first, or in the system's temporary
  // folder without an application. When no file can be made, the bytes are held in memory instead.
  const QString name = GetTempFileNameIn(app ? app->DataFolder() : QDir::tempPath());
  if (!name.isEmpty()) {
    try {
      FDataStream = TkvTempFileStream::CreateWithName(name);
      // FDataStream keeps ownership; the returned pointer is good until the next FreeDataStream.
      return FDataStream.get();
    } catch (const std::exception&) {
      QFile::remove(name);
    }
  }
  auto buffer = std::make_unique<QBuffer>();
  buffer->open(QIODevice::ReadWrite);
  FDataStream = std::move(buffer);
  return FDataStream.get();
}

void TkvDBImage::ClearData() {
  FExt.clear();
  // The picture is released before the stream it reads from.
  ReleasePicture();
  FreeDataStream();
}

bool TkvDBImage::IsKnownFormat(const QString& ext) {
  return ext.compare(ExtPdf, Qt::CaseInsensitive) == 0 || ext.compare(ExtJpg, Qt::CaseInsensitive) == 0;
}

void TkvDBImage::ImportFromStream(QIODevice* source, bool deferred) {
  // The old picture and bytes go before the source is looked at, so the source must not be this
  // image's own data stream. If detection then raises, the image stays empty.
  ReleasePicture();
  FExt.clear();
  FreeDataStream();
  qint32 rasterFormat = 0;
  const qint32 kind = DetectPictureFormat(source, rasterFormat);
  source->seek(0);
  QIODevice* data = NewDataStream();
  try {
    if (kind == KV_PICTURE_PDF) {
      FExt = ExtPdf;
      CopyWhole(source, data);
    } else {
      // Everything that is not a PDF is stored as JPEG: a PNG always fails the fit test and is
      // converted, while a JPEG within the limits is copied byte for byte.
      FExt = ExtJpg;
      qint32 width = 0, height = 0;
      if (NeedsReencoding(source, width, height))
        ConvertImage(source, data, KV_IMAGE_JPEG, width, height);
      else
        CopyWhole(source, data);
    }
    data->seek(0);
    // By reference: data must stay alive and in place as long as this picture does.
    LoadPicture(data, TkvPicture::psoReference, deferred);
  } catch (const std::exception& e) {
    // The failure leaves as an Exception with the same text, after the half-made picture, its
    // bytes and the extension have been dropped.
    const QString message = QString::fromUtf8(e.what());
    ReleasePicture();
    FreeDataStream();
    FExt.clear();
    throw Exception(message);
  }
}

void TkvDBImage::ShrinkJpeg(QIODevice* stream, QIODevice* temporary) {
  qint32 width = 0, height = 0;
  stream->seek(0);
  // When the picture already fits, nothing is written, not even to temporary; a caller that passes
  // one must use the original stream if it stays empty.
  if (!NeedsReencoding(stream, width, height)) return;
  stream->seek(0);
  if (temporary) {
    ConvertImage(stream, temporary, KV_IMAGE_JPEG, width, height);
    temporary->seek(0);
    return;
  }
  // Converted into a second buffer, since the stream cannot be overwritten while it is still being
  // read.
  QBuffer converted;
  converted.open(QIODevice::ReadWrite);
  ConvertImage(stream, &converted, KV_IMAGE_JPEG, width, height);
  ReplaceContent(stream, converted.data());
}

void TkvDBImage::SaveToDB(TkvConnection* connection, const QString& id, QString& newId) {
  TkvQuery query(nullptr, connection);
  // An empty id means a picture not stored yet: it gets a new GUID and its bytes are sent. A given
  // id comes back unchanged.
  newId = id.isEmpty() ? NewGUIDText() : id;
  TkvDBFields* fields = query.Fields();
  fields->SetUUID(QStringLiteral("oper_id_user"), KvCurrentUserId());
  fields->SetInet(QStringLiteral("oper_ip"), KvCurrentClientIP());
  fields->SetUUID(QStringLiteral("id"), newId);
  if (!id.isEmpty()) {
    // stored already: the bytes are not sent again
    query.ExecValues(QString::fromUtf8(KvDBImageSqlConfirm));
    return;
  }
  QByteArray bytes;
  // The held bytes are sent as they are; only without them does the picture write itself out. The
  // stream is rewound afterwards because the picture may still read from it.
  if (FDataStream) {
    FDataStream->seek(0);
    bytes = FDataStream->readAll();
    FDataStream->seek(0);
  } else if (TkvPicture* picture = GetPicture()) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture->SaveToStream(&buffer);
  }
  fields->SetText(QStringLiteral("ext"), FExt);
  fields->SetBytes(QStringLiteral("bin"), bytes);
  query.ExecValues(QString::fromUtf8(KvDBImageSqlInsert));
}

// With load false only the file name, stamp and extension are looked up, which LoadFromDB needs to
// choose its query; with load true the entry is opened and shown.
bool TkvDBImage::LoadFromCache(T_kv_Cache* cache, const QString& key, bool load) {
  FCachedFileName.clear();
  FTimeStamp.clear();
  if (!cache || key.isEmpty()) return false;
  bool found = false;
  bool remove = false;
  try {
    QString type;
    found = cache->GetEntryInfo(key, FCachedFileName, FTimeStamp, type);
    if (found && !IsKnownFormat(type)) {
      // An entry of a type that an underlay cannot show counts as missing and is removed below.
      found = false;
      remove = true;
    }
    if (found) FExt = type;
    if (found && load) {
      ReleasePicture();
      FreeDataStream();
      FDataStream = OpenShared(FCachedFileName);
      LoadPicture(FDataStream.get(), TkvPicture::psoReference, true);
    }
  } catch (const std::exception&) {
    // An entry that cannot be opened or shown is removed as well, so the next load fetches the
    // picture from the server.
    found = false;
    remove = true;
    if (load) {
      ReleasePicture();
      FreeDataStream();
    }
  }
  if (!found) {
    FExt.clear();
    FCachedFileName.clear();
    FTimeStamp.clear();
    if (remove) cache->RemoveEntry(key);
  }
  return found;
}

void TkvDBImage::ReadDownload(TkvQuery* query, QIODevice* target) { query->GetBinary(QStringLiteral("bin"), target); }

void TkvDBImage::KeepDownload(T_kv_Cache* cache, const QString& id, const QByteArray& bytes) {
  // Picture and stream are let go first, since the old stream may be open on the very cache file
  // about to be replaced.
  ReleasePicture();
  FreeDataStream();
  FCachedFileName.clear();
  if (cache) {
    std::unique_ptr<QIODevice> entry;
    if (cache->CreateEntryStream(id, FTimeStamp, entry)) {
      auto* stream = static_cast<TkvCacheEntryStream*>(entry.get());
      // The entry is committed only when every byte was written; a short write is discarded, so
      // the cache does not get a cut-off picture.
      if (stream->write(bytes) != bytes.size()) {
        stream->Discard();
      } else if (stream->Commit()) {
        cache->SetEntryType(id, FExt);
        // Set only after a commit, so the name tells the code below whether the cache took the
        // picture.
        FCachedFileName = stream->EntryFileName();
      }
    }
  }
  if (!FCachedFileName.isEmpty()) {
    // The writing stream ended with the block above, so the file is opened here only for reading.
    FDataStream = OpenShared(FCachedFileName);
    return;
  }
  // no cache to keep it: a temporary file of its own
  QIODevice* data = NewDataStream();
  WriteImageBytes(data, bytes);
  data->seek(0);
  // A picture held in memory has no file, and the name then stays empty.
  if (auto* file = dynamic_cast<QFileDevice*>(data)) FCachedFileName = file->fileName();
}

bool TkvDBImage::LoadFromDB(TkvConnection* connection, const QString& id, const QString& sqlWithStamp,
                            const QString& sqlWithout, TFormatRule rule) {
  FDownloadFailed = false;
  T_kv_Cache* cache = CacheOf(connection);
  const bool cached = LoadFromCache(cache, id, false);
  // A cached entry without a stamp cannot be compared with the server, so the picture is asked for
  // in full, as if there were no entry.
  const bool withStamp = cached && !FTimeStamp.isEmpty();
  // ids and stamps come from calculation and cache files too: each becomes one literal
  QString sql = ReplaceSQLID(withStamp ? sqlWithStamp : sqlWithout, QStringLiteral("$ITEM_ID$"), id);
  if (withStamp) sql = ReplaceSQLID(sql, QStringLiteral("$TIMESTAMP$"), FTimeStamp);
  TkvQuery query(nullptr, connection);
  query.BinaryResults = true;
  query.ExecSQL(sql);
  if (query.Eof()) {
    // nothing newer on the server: the cached copy stands
    return cached && LoadFromCache(cache, id, true);
  }
  QString ext = query.GetString(QStringLiteral("ext"));
  const bool detect = rule == TFormatRule::DetectEmptyExt && ext.isEmpty();
  // Neither pdf nor jpg and no detection allowed: the load ends here without touching the picture
  // or setting FDownloadFailed.
  if (!detect && !IsKnownFormat(ext)) return false;
  // The download goes into memory first, so the current picture and the cache entry are left alone
  // until the bytes have proved usable.
  QBuffer download;
  download.open(QIODevice::ReadWrite);
  bool good = false;
  try {
    ReadDownload(&query, &download);
    good = download.size() > 0;
    if (good && detect) ext = DetectUnderlayExt(&download);
    // Only JPEG data is brought within the limits; a PDF is kept as received.
    if (good && ext.compare(ExtJpg, Qt::CaseInsensitive) == 0) ShrinkJpeg(&download, nullptr);
  } catch (const std::exception&) {
    good = false;
  }
  // a cut-off download changes nothing: the earlier copy, cached or shown, stays
  if (!good) {
    FDownloadFailed = true;
    return false;
  }
  // Extension and stamp have to be set before KeepDownload, which writes both into the cache
  // entry.
  FExt = ext;
  FTimeStamp = cache ? query.GetString(QStringLiteral("oper_date")) : QString();
  KeepDownload(cache, id, download.data());
  LoadPicture(FDataStream.get(), TkvPicture::psoReference, true);
  return true;
}

bool TkvDBImage::LoadFromDBDefault(TkvConnection* connection, const QString& id) {
  return LoadFromDB(connection, id, QString::fromUtf8(KvDBImageSqlSelectIfNewer), QString::fromUtf8(KvDBImageSqlSelect));
}

void TkvDBImage::DoChanged() {
  TkvImage::DoChanged();
  // Changes the row makes itself, while loading or while it updates the graphic, are not reported
  // back to it.
  if (!FDBItem || FDBItem->IsLoading() || FDBItem->IsUpdatingGraphic()) return;
  // changes made while the picture loads are not the user's
  const TkvPicture* picture = GetPicture();
  if (picture && picture->GetLoading()) return;
  FDBItem->DoChanged();
}

void TkvDBImage::DoDraw(TkvScene* scene) {
  TkvImage::DoDraw(scene);
  // Four points are needed, as points 0 and 2 are used as opposite corners.
  if (!GetSelected() || GetPointCount() < 4) return;
  const TPoint3 a = GetPoint(0)->GetPoint();
  const TPoint3 c = GetPoint(2)->GetPoint();
  TPointList outline;
  // The two corners are spread into an upright rectangle. With a at 0,0 and c at 10,5 the outline
  // runs 0,0 then 0,5 then 10,5 then 10,0.
  outline.Add(TPoint3(a.X, a.Y, a.Z));
  outline.Add(TPoint3(a.X, c.Y, a.Z));
  outline.Add(TPoint3(c.X, c.Y, c.Z));
  outline.Add(TPoint3(c.X, a.Y, c.Z));
  DrawSelection(scene, outline);
}

void TkvDBImage::DrawSelection(TkvScene* scene, const TPointList& points) { scene->DrawHighlight(points, true); }

// --- unit operations

QString KvSupportPhone() {
  TkvApplication* app = KvApplicationIfExists();
  TkvAppParams* params = app ? app->Params() : nullptr;
  if (!params) return DefaultSupportPhone;
  const QString phone = params->ReadString(TkvAppParams::DefaultSection, SupportPhoneKey, DefaultSupportPhone);
  // A setting that exists but is empty gives the default number too.
  return phone.isEmpty() ? DefaultSupportPhone : phone;
}

QString KvMissingImagesQuestion(const QString& names) {
  // Only the names pass through Format. The phone and the tail are appended afterwards, so a
  // percent sign in the configured phone is not read as a placeholder.
  return Format(QString::fromUtf8(MissingImagesText), {names}) + KvSupportPhone() + QString::fromUtf8(MissingImagesTail);
}

// True means that saving may go on: no picture is missing, or the user agreed to continue without
// those listed.
bool CheckImagesAvailable(TkvTable* table, const TkvImageNameEvent& event) {
  if (!table || table->GetCount() == 0) return true;
  QString list;
  for (int i = 0; i < table->GetCount(); ++i) {
    auto* row = CheckObjectClass<TkvDBImageItem>(table->GetItem(i));
    if (row->CheckImageData(false)) continue;
    if (!list.isEmpty()) list += QStringLiteral(",\r\n");
    QString name = row->GetDisplayName();
    // The handler gets the name by reference and may replace the text that the user sees for this
    // row.
    if (event) event(row, name);
    list += name;
  }
  if (list.isEmpty()) return true;
  return KvAskYesNo(KvMissingImagesQuestion(list), QCoreApplication::applicationName());
}

void ReplaceDBImageData(TkvDBImageItem* item, const QString& fileName) {
  item->CheckImage(false);
  // Loading comes first because it can raise; the row's flags and ids are then still unchanged.
  item->GetImage()->LoadFromFile(fileName);
  item->SetImageChanged(true);
  // Without an id the next save sends the new bytes instead of only confirming the old record.
  item->SetPictureId(QString());
  if (item->GetNewRecordOnReload()) {
    // Here the row itself becomes a new record: it is marked new and its ID is cleared, not just
    // the picture's.
    item->SetState(TkvDBItem::isNew, true);
    item->ClearID();
  }
  item->DoChanged();
}
