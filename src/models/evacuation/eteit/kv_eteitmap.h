#pragma once
// The drawing of an individual-flow calculation: a plots map whose floors are the model's
// own layers. The calculation owns it and binds it to its plot table. The map keeps the
// floors on the server, the floors it has deleted until the next save, its clipboard
// format and its display settings in the local settings cache. Main thread, except the
// server read of the floors, which runs in the load thread and is attached on the main
// thread afterwards.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

#include "core/kv_nullable.h"
#include "models/evacuation/plots/kv_plotsmap.h"

class T_kv_EteIt_Map;
class TkvDataSet;
class TkvDBFields;
class TkvEteItImageTable;
class T_kv_EteItMarkerTable;
class TkvEteItModel;
class T_kv_EteItImage;
class TkvQuery;

// "Карта должна быть связана с расчётом."
extern const char* const KvEteItMapWithoutCalc;

// One floor of the individual-flow drawing.
class TkvEteItLayer : public T_kv_PlotsLayer {
public:
  explicit TkvEteItLayer(T_kv_EteIt_Map* map);
  ~TkvEteItLayer() override;
  QString ClassName() const override { return QStringLiteral("TkvEteItLayer"); }

  // The pictures of other floors that show here (listed or always drawn), in table order.
  std::vector<T_kv_EteItImage*> ForeignImages() const;

  // Images of other floors drawn on this one; kept in step with their further floors.
  const std::vector<T_kv_EteItImage*>& GetImages() const { return FImages; }
  void AddImage(T_kv_EteItImage* image);
  void RemoveImage(T_kv_EteItImage* image);

  T_kv_EteIt_Map* GetEteItMap() const;

  // The stored drawing that could not be read: written back as it was while the drawing
  // group stays empty, so a save does not erase what this build cannot show.
  const QByteArray& GetUnreadDrawing() const { return FUnreadDrawing; }
  void SetUnreadDrawing(const QByteArray& data) { FUnreadDrawing = data; }
  // The drawing group in the engine's object stream form; empty without children, or the
  // unread bytes above while nothing was drawn.
  QByteArray DrawingData();
  // The drawing group from its stream form; bytes that cannot be read are kept as the
  // unread drawing (and logged) with the group left empty: false then.
  bool ReadDrawing(const QByteArray& data);

protected:
  // The floor, then the foreign pictures over it.
  void DoDraw(TkvScene* scene) override;

private:
  QByteArray FUnreadDrawing;
  std::vector<T_kv_EteItImage*> FImages;
};

class T_kv_EteIt_Map : public TkvPlotsMap {
public:
  // The clipboard format name; the engine gives it a MIME type of its own.
  static const QString ClipboardFormat;  // "RUDODED_C_ETEIT_MAP"
  // The settings-cache key after the calculation id.
  static const QString SettingsKeySuffix;  // "ETEIT_MAPSET"

  explicit T_kv_EteIt_Map(TkvScene* scene = nullptr);
  ~T_kv_EteIt_Map() override;
  QString ClassName() const override { return QStringLiteral("T_kv_EteIt_Map"); }

  TkvEteItModel* GetCalculation() const { return FCalculation; }
  void SetCalculation(TkvEteItModel* calculation) { FCalculation = calculation; }
  // Raises KvEteItMapWithoutCalc without a calculation.
  TkvEteItModel* NeedCalculation() const;

  TkvEteItLayer* GetEteItFloor(int index) const;
  // None once the map is being destroyed.
  TkvEteItImageTable* GetImages() const { return FImages.get(); }
  T_kv_EteItMarkerTable* GetMarkers() const { return FMarkers.get(); }
  // The floors forget their ids, the markers and images theirs and become new: a
  // calculation saved under a new id gets new ones.
  void ResetIDs();

  // ---- server and file rows --------------------------------------------------------
  // id, name, z_floor, i_id, contains_legend, the four legend values (NULL without a
  // legend), then with graphics graphic_data (NULL for an empty drawing group).
  void WriteFloorFields(TkvEteItLayer* floor, TkvDBFields* fields, bool withGraphics);
  // The deletes of the floors deleted since the last save, then the upserts of every
  // floor in layer order, in one request; false when there was nothing to send.
  bool SaveFloors(TkvQuery* query);
  // The calculation's floor rows read with graphics (ReadFloors).
  void LoadFloors(TkvQuery* query);
  // The rows become the list of read floors, attached later by AttachLoadedFloors. A
  // drawing that cannot be read is kept as bytes and logged; any other failure drops the
  // list and is raised again, so that a load never goes on without its floors.
  void ReadFloors(TkvDataSet* dataSet, bool withGraphics);
  // The read floors replace the map's layers; nothing without a read list.
  void AttachLoadedFloors();
  // From ReadFloors until AttachLoadedFloors.
  bool IsReadingFloors() const { return !FReadFloors.empty(); }
  int GetReadFloorCount() const { return int(FReadFloors.size()); }
  TkvEteItLayer* GetReadFloor(int index) const { return FReadFloors[size_t(index)]; }

  // During a read the floors being read are searched first, otherwise the map's layers
  // (the rules of TkvPlotsMap::FindLayer). Plots and markers find their floors here.
  using TkvPlotsMap::FindLayer;
  T_kv_PlotsLayer* FindLayer(const kvInt& number, const QString& identifier) const override;
  TkvEteItLayer* FindFloor(const kvInt& number, const QString& identifier) const;

  // Floors deleted since the last save, kept for the server's delete.
  int GetDeletedFloorCount() const { return int(FDeletedFloors.size()); }
  TkvEteItLayer* GetDeletedFloor(int index) const { return FDeletedFloors[size_t(index)]; }

  // ---- settings cache ------------------------------------------------------------------
  // The display settings under the calculation id + SettingsKeySuffix, empty type. Both do
  // nothing without a calculation or its cache. A store makes a new entry file; an entry
  // that cannot be read gives the defaults and a log record.
  void SaveSettingsToCache();
  void LoadSettingsFromCache();

  // ---- clipboard -------------------------------------------------------------------------
  // The selected plots (openings come with the links that use them), the links among them
  // and the selected markers: three int32 counts, then each in its stream form. Nothing
  // without a plot or marker. A cut deletes the plots (not openings) and the markers.
  void SaveSelectionToStream(QIODevice* stream, bool cut) override;
  // Onto the work floor, with new ids: links re-attached among the pasted plots by their
  // stored ids (one that is not is dropped), plots renumbered after the highest number in
  // use. Nothing without a work floor or plot table. Counts the bytes cannot hold raise
  // before any row is made.
  bool LoadObjectsFromStream(QIODevice* stream, std::vector<TkvGraphicObject*>* list) override;
  QString GetClipboardFormatName() const override { return ClipboardFormat; }
  void Clear() override;

protected:
  void BeforeDestruction() override;
  TkvLayer* CreateLayer() override;
  void LayerDeleting(TkvLayer*& layer) override;

private:
  void ReleaseOwnData();
  void DropReadFloors();
  void FreeDeletedFloors();
  QString SettingsKey() const;

  TkvEteItModel* FCalculation = nullptr;
  std::unique_ptr<T_kv_EteItMarkerTable> FMarkers;
  std::unique_ptr<TkvEteItImageTable> FImages;
  std::vector<TkvEteItLayer*> FReadFloors;
  std::vector<TkvEteItLayer*> FDeletedFloors;
};
