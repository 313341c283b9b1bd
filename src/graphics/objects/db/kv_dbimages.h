#pragma once
// Plan underlays ("Подложка"): picture rows (TkvDBImageItem) whose graphic is a
// TkvDBImage. The picture's bytes live apart from the row: on the server in
// sh_systems.tbl_binary_c under a picture id (read through the view vw_kv_binary_c, which
// shows a picture only to its user and the readers of a calculation showing it), in the
// settings cache under that id with the server's oper_date text as time stamp, and in
// offline calculation files as an entry "\Images\<row id>.<ext>". Every imported raster
// picture is stored as a JPEG of at most 4096 × 4096 pixels and 4 MiB; a PDF is stored as
// it is.
//
// A download goes into a new cache entry that replaces the old one only once complete:
// a cut-off download keeps the earlier copy.

#include "graphics/objects/db/kv_dbgraphic.h"
#include "graphics/objects/kv_pictures.h"

#include <QString>

#include <functional>
#include <memory>

class QIODevice;
class T_kv_Cache;
class TkvCalcFile;
class TkvConnection;
class TkvDataSet;
class TkvDBFields;
class TkvDBImage;
class TkvQuery;
class TkvTable;
class TkvTransformationPoint;

// Limits of a stored raster picture.
constexpr qint64 KvDBImageMaxBytes = 4194304;
constexpr qint32 KvDBImageMaxSide = 4096;

// Server statements.
extern const char* const KvDBImageSqlInsert;         // fn_binary_iu
extern const char* const KvDBImageSqlConfirm;        // fn_binary_u
extern const char* const KvDBImageSqlSelect;         // by id
extern const char* const KvDBImageSqlSelectIfNewer;  // by id and another oper_date
// Messages.
extern const char* const KvDBImageErrNoData;       // "Изображение не содержит данных"
extern const char* const KvDBImageErrUnknownExt;   // "Неизвестный формат изображения"
extern const char* const KvDBImageErrNoCalcFile;   // "Для изображения не указан файл расчёта."
extern const char* const KvDBImageDisplayName;     // "Подложка"

// The stream is open and its file still exists.
bool IsHandleValid(const QIODevice* stream);

class TkvDBImageItem : public TkvDBGItem {
public:
  explicit TkvDBImageItem(TCollection* collection = nullptr);

  void AfterConstruction() override;

  TkvDBImage* GetImage() const { return FImage; }
  const QString& GetPictureId() const { return FPictureId; }
  void SetPictureId(const QString& id) { FPictureId = id; }
  bool GetImageChanged() const { return FImageChanged; }
  void SetImageChanged(bool value) { FImageChanged = value; }
  bool GetNewRecordOnReload() const { return FNewRecordOnReload; }
  void SetNewRecordOnReload(bool value) { FNewRecordOnReload = value; }

  // Raises "Изображение '<name>' не содержит данных" without image or, with checkData,
  // without bytes.
  void CheckImage(bool checkData);
  TkvTransformationPoint* GetPosition();
  TkvTransformationPoint* GetRotation();
  double GetSizeX();
  double GetSizeY();
  void SetImageSizeX(double value);
  void SetImageSizeY(double value);
  // Whether the picture's bytes are usable; with raise a failure is an exception.
  bool CheckImageData(bool raise);
  // Offline calculation files: the entry "\Images\<id>.<ext>" named in the field "file".
  void WriteToCalcFile(TkvDBFields* fields, TkvCalcFile* file);
  void ReadFromCalcFile(TkvDataSet* dataSet, TkvCalcFile* file);

  // Stores the picture under id (empty: a new one) on the table's connection.
  virtual void SaveImage(QString& id);
  virtual bool LoadImage(const QString& id);
  virtual void CreateProperties(TkvPropertySet* set);

  QString GetDisplayName() const override;
  QString GetName() const override { return FName; }
  void SetName(const QString& name) override;
  // Not while the picture loads.
  bool CanSave() const override;
  void ClearID() override;
  // While a history could bring the row back, the picture stays with it; otherwise the
  // cache entry and the picture go.
  void DoDeleting() override;
  TkvGraphicObject* CreateGraphic() override;

private:
  friend class TkvDBImage;
  TkvDBImage* FImage = nullptr;
  QString FPictureId;
  QString FName;
  bool FImageChanged = false;
  bool FNewRecordOnReload = false;
};

class TkvDBImage : public TkvImage, public IkvDBGraphic {
public:
  explicit TkvDBImage(TkvGraphicObject* owner = nullptr);
  ~TkvDBImage() override;

  QString ClassName() const override { return QStringLiteral("TkvDBImage"); }
  // Unbinds the row first, so it never keeps a freed image.
  void BeforeDestruction() override;

  TkvDBItem* GetDBItem() const override { return FDBItem; }
  TkvDBImageItem* GetDBImageItem() const { return FDBItem; }
  // Only a TkvDBImageItem or null.
  void SetDBItem(TkvDBItem* item) override;
  void DBItemChanged() override {}

  const QString& GetExt() const { return FExt; }
  const QString& GetCachedFileName() const { return FCachedFileName; }
  const QString& GetTimeStamp() const { return FTimeStamp; }
  QIODevice* GetDataStream() const { return FDataStream.get(); }

  QString GetDisplayName() const override;
  void CreateHandles(TKvHandleContainer* container) override;
  void CreateProperties(TkvPropertySet* set) override;
  // Imported and normalised at once.
  void LoadFromFile(const QString& fileName) override;

  // A new stream for the bytes: a temporary file in the data folder deleted with it,
  // else memory.
  QIODevice* NewDataStream();
  // The bytes go; the picture stays.
  void ClearData();
  static bool IsKnownFormat(const QString& ext);
  // The picture from a source: a PDF as it is, any raster picture as a bounded JPEG.
  void ImportFromStream(QIODevice* source, bool deferred);
  // Re-encodes a downloaded JPEG that exceeds the limits, in place (no temporary given)
  // or into the temporary stream.
  static void ShrinkJpeg(QIODevice* stream, QIODevice* temporary);
  // Uploads the bytes under a new GUID (empty id) or only confirms a stored picture.
  void SaveToDB(TkvConnection* connection, const QString& id, QString& newId);
  bool LoadFromCache(T_kv_Cache* cache, const QString& key, bool load);
  // How a download's "ext" is taken: the built underlays refuse an empty one; the
  // field-model drawing's underlays tell it from the bytes (a PDF "pdf", a JPEG "jpg").
  enum class TFormatRule { KnownExt, DetectEmptyExt };
  // A cached picture is downloaded only when the server's oper_date differs.
  bool LoadFromDB(TkvConnection* connection, const QString& id, const QString& sqlWithStamp,
                  const QString& sqlWithout, TFormatRule rule = TFormatRule::KnownExt);
  // The last LoadFromDB had a row whose bytes were cut off, empty or of no known format.
  bool GetDownloadFailed() const { return FDownloadFailed; }
  bool LoadFromDBDefault(TkvConnection* connection, const QString& id);

protected:
  // Reads the column "bin" of the current row into target.
  virtual void ReadDownload(TkvQuery* query, QIODevice* target);
  void DoChanged() override;
  void DoDraw(TkvScene* scene) override;
  virtual void DrawSelection(TkvScene* scene, const TPointList& points);

private:
  void FreeDataStream();
  // The bytes of a finished download become the data, in the cache when there is one.
  void KeepDownload(T_kv_Cache* cache, const QString& id, const QByteArray& bytes);

  TkvDBImageItem* FDBItem = nullptr;
  QString FExt;
  QString FCachedFileName;
  QString FTimeStamp;
  std::unique_ptr<QIODevice> FDataStream;
  bool FDownloadFailed = false;
};

// Before a model is saved: names the underlays without usable picture and asks whether
// to go on; true without such rows. The event may change each name.
using TkvImageNameEvent = std::function<void(TkvDBImageItem* item, QString& name)>;
bool CheckImagesAvailable(TkvTable* table, const TkvImageNameEvent& event = {});
// The question's text for a list of names.
QString KvMissingImagesQuestion(const QString& names);
// The support telephone number of the question: the ini key "SupportPhone" of the default
// section, else the number the About page shows.
QString KvSupportPhone();

// The loader of the reload action: the file into the row's picture, stored anew.
void ReplaceDBImageData(TkvDBImageItem* item, const QString& fileName);
