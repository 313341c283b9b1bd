#pragma once
// The plots map: one drawing whose layers are the floors of a building. Each floor carries
// a fixed tree of groups the network's graphics are sorted into, so whole kinds of objects
// show or hide together; the map holds the display settings and pushes every change of
// them to the plots, links and graphics. Main thread only.

#include "core/kv_nullable.h"
#include "graphics/engine/kv_map.h"
#include "graphics/objects/kv_textobjects.h"

#include <QString>

#include <memory>

class QIODevice;
class TkvFont;
class T_kv_Plot;
class T_kv_PlotTable;
class T_kv_PlotsLayer;
class TkvPlotsMap;

// --- TPlotsMapSettings

// Display settings of one plots map. Only the stream block below persists; colours, fonts
// and the text alignments other than the size-label placement always start at defaults.
class TPlotsMapSettings : public TkvMapSettings {
public:
  // map may be null (a block read on its own).
  explicit TPlotsMapSettings(TkvPlotsMap* map);
  ~TPlotsMapSettings() override;

  static constexpr quint32 StreamTag = 0xFFCAE201u;
  static constexpr qint32 StreamVersion = 6;

  TkvPlotsMap* GetPlotsMap() const;

  // Defaults everywhere, fonts made anew; the map is not told.
  void ResetDefaults();
  // Sizes of 0 or less become 0.1; font heights and arrow sizes follow the sizes.
  void Recalc();
  // The map's ApplySettings; nothing without a map.
  void Apply();

  // Show flags; a setter stores a new value and applies the settings.
  bool GetShowImages() const { return FShowImages; }
  void SetShowImages(bool value);
  bool GetShowSalvationInEteIt() const { return FShowSalvationInEteIt; }
  void SetShowSalvationInEteIt(bool value);
  bool GetShowEteItInSalvation() const { return FShowEteItInSalvation; }
  void SetShowEteItInSalvation(bool value);
  bool GetShowLinks() const { return FShowLinks; }
  void SetShowLinks(bool value);
  bool GetShowEvacuationPaths() const { return FShowEvacuationPaths; }
  void SetShowEvacuationPaths(bool value);
  bool GetShowEvacuationTime() const { return FShowEvacuationTime; }
  void SetShowEvacuationTime(bool value);
  bool GetShowHatching() const { return FShowHatching; }
  void SetShowHatching(bool value);
  bool GetShowOutputArrow() const { return FShowOutputArrow; }
  void SetShowOutputArrow(bool value);
  bool GetShowPeoplesCount() const { return FShowPeoplesCount; }
  void SetShowPeoplesCount(bool value);
  bool GetShowPlotBounds() const { return FShowPlotBounds; }
  void SetShowPlotBounds(bool value);
  bool GetShowPlotSize() const { return FShowPlotSize; }
  void SetShowPlotSize(bool value);
  bool GetShowPlotSquare() const { return FShowPlotSquare; }
  void SetShowPlotSquare(bool value);
  bool GetShowPlotError() const { return FShowPlotError; }
  void SetShowPlotError(bool value);
  bool GetShowEvacuatedPeoplesCount() const { return FShowEvacuatedPeoplesCount; }
  void SetShowEvacuatedPeoplesCount(bool value);
  bool GetShowOutputWidth() const { return FShowOutputWidth; }
  void SetShowOutputWidth(bool value);
  bool GetShowIcomDisabledMan() const { return FShowIcomDisabledMan; }
  void SetShowIcomDisabledMan(bool value);

  // Sizes: a value of 0 or less becomes 0.01, then Recalc, then the map is told.
  double GetElementsSize() const { return FElementsSize; }
  void SetElementsSize(double value);
  double GetHatchingCoof() const { return FHatchingCoof; }
  void SetHatchingCoof(double value);
  double GetArrowHeadLength() const { return FArrowHeadLength; }
  double GetArrowHeadWidth() const { return FArrowHeadWidth; }
  double GetArrowLength() const { return FArrowLength; }
  double GetHatchStep() const { return FHatchStep; }

  // Colours (0x00BBGGRR); a setter stores a new value and applies the settings.
  quint32 GetResultColour() const { return FResultColour; }
  void SetResultColour(quint32 value);
  quint32 GetOccupiedPlotColour() const { return FOccupiedPlotColour; }
  void SetOccupiedPlotColour(quint32 value);
  quint32 GetFinalPlotColour() const { return FFinalPlotColour; }
  void SetFinalPlotColour(quint32 value);
  quint32 GetCongestionColour() const { return FCongestionColour; }
  void SetCongestionColour(quint32 value);
  quint32 GetPlotOutlineColour() const { return FPlotOutlineColour; }
  void SetPlotOutlineColour(quint32 value);
  quint32 GetStairsOutlineColour() const { return FStairsOutlineColour; }
  void SetStairsOutlineColour(quint32 value);
  quint32 GetRampOutlineColour() const { return FRampOutlineColour; }
  void SetRampOutlineColour(quint32 value);
  quint32 GetErrorColour() const { return FErrorColour; }
  void SetErrorColour(quint32 value);

  // Fonts, made on first request (they need the application font manager) with the
  // default colour and the height the sizes give.
  TkvFont* GetNameFont();
  TkvFont* GetCountFont();
  TkvFont* GetDoorwayFont();
  TkvFont* GetResultFont();
  TkvFont* GetSizeFont();

  // Text alignments; an editor writes into them directly and then calls Apply. The layout
  // field of SizeAlignment is the size-label placement: 1 outside, 2 on the lines,
  // 3 inside the plot, 0 none chosen.
  TkvTextAlignment& NameAlignment() { return FNameAlignment; }
  TkvTextAlignment& CountAlignment() { return FCountAlignment; }
  TkvTextAlignment& DoorwayAlignment() { return FDoorwayAlignment; }
  TkvTextAlignment& ResultAlignment() { return FResultAlignment; }
  TkvTextAlignment& SizeAlignment() { return FSizeAlignment; }
  TkvTextAlignment& AreaAlignment() { return FAreaAlignment; }

  // The block: tag and version, the two sizes, the show flags in their stored order and
  // the size-label placement. Reading: a wrong tag or short data raises the stream's read
  // error and changes nothing; another version resets to the defaults silently.
  void WriteToStream(QIODevice* stream);
  void ReadFromStream(QIODevice* stream);

  void SaveToStream(QIODevice* stream) override { WriteToStream(stream); }

protected:
  void DoSetDefaults() override { ResetDefaults(); }
  void DoLoadFromStream(QIODevice* stream) override { ReadFromStream(stream); }

private:
  struct TStored;
  TStored Stored() const;
  void SetStored(const TStored& stored);
  void SetFlag(bool& field, bool value);
  void SetColour(quint32& field, quint32 value);
  TkvFont* NeedFont(std::unique_ptr<TkvFont>& font, qint32 colour, double factor);
  void FreeFonts();

  bool FShowImages = true;
  bool FShowSalvationInEteIt = true;
  bool FShowEteItInSalvation = true;
  bool FShowLinks = true;
  bool FShowEvacuationPaths = true;
  bool FShowEvacuationTime = true;
  bool FShowHatching = true;
  bool FShowOutputArrow = true;
  bool FShowPeoplesCount = true;
  bool FShowPlotBounds = true;
  bool FShowPlotSize = true;
  bool FShowPlotSquare = false;
  bool FShowPlotError = true;
  bool FShowEvacuatedPeoplesCount = true;
  bool FShowOutputWidth = true;
  bool FShowIcomDisabledMan = true;

  double FElementsSize = 1.2;
  double FHatchingCoof = 1.0;
  double FArrowHeadLength = 0;
  double FArrowHeadWidth = 0;
  double FArrowLength = 0;
  double FHatchStep = 0;

  quint32 FResultColour = 0;
  quint32 FOccupiedPlotColour = 0;
  quint32 FFinalPlotColour = 0;
  quint32 FCongestionColour = 0;
  quint32 FPlotOutlineColour = 0;
  quint32 FStairsOutlineColour = 0;
  quint32 FRampOutlineColour = 0;
  quint32 FErrorColour = 0;

  std::unique_ptr<TkvFont> FNameFont;
  std::unique_ptr<TkvFont> FCountFont;
  std::unique_ptr<TkvFont> FDoorwayFont;
  std::unique_ptr<TkvFont> FResultFont;
  std::unique_ptr<TkvFont> FSizeFont;

  TkvTextAlignment FNameAlignment;
  TkvTextAlignment FCountAlignment;
  TkvTextAlignment FDoorwayAlignment;
  TkvTextAlignment FResultAlignment;
  TkvTextAlignment FSizeAlignment;
  TkvTextAlignment FAreaAlignment;
};

// --- T_kv_PlotsLayerGroup

// A container of one kind of objects on a floor. Unlike an engine layer its select mode
// is its own: some groups are not selectable at all.
class T_kv_PlotsLayerGroup : public TkvLayer {
public:
  explicit T_kv_PlotsLayerGroup(TkvGraphicObject* owner);
  QString ClassName() const override { return QStringLiteral("T_kv_PlotsLayerGroup"); }
  qint32 GetSelectMode() const override { return TkvGraphicObject::GetSelectMode(); }
};

// --- T_kv_PlotsLayer

// One floor of the plots map.
class T_kv_PlotsLayer : public TkvLayer {
public:
  explicit T_kv_PlotsLayer(TkvPlotsMap* map);
  ~T_kv_PlotsLayer() override;
  // Makes the ten groups.
  void AfterConstruction() override;

  QString ClassName() const override { return QStringLiteral("T_kv_PlotsLayer"); }
  // The caption, then " (Z ", the level, ")".
  QString GetDisplayName() const override;

  // The plots map the floor belongs to, or none.
  TkvPlotsMap* GetPlotsMap() const;
  // Its settings, none without a map.
  TPlotsMapSettings* GetMapSettings() const;

  // A new GUID text on first request, kept for the floor's life.
  QString GetIdentifier();
  void SetIdentifier(const QString& identifier) { FIdentifier = identifier; }
  int GetNumber() const { return FNumber; }
  void SetNumber(int number) { FNumber = number; }
  double GetZ() const { return FZ; }
  void SetZ(double z);
  TkvGraphicObject* GetLegend() const { return FLegend; }
  // The current legend is freed; the new one goes into LegendGroup.
  void SetLegend(TkvGraphicObject* legend);

  T_kv_PlotsLayerGroup* GetUnderlayGroup() const { return FUnderlayGroup; }
  T_kv_PlotsLayerGroup* GetPicturesGroup() const { return FPicturesGroup; }
  T_kv_PlotsLayerGroup* GetDrawingsGroup() const { return FDrawingsGroup; }
  T_kv_PlotsLayerGroup* GetEteItGroup() const { return FEteItGroup; }
  T_kv_PlotsLayerGroup* GetSalvationGroup() const { return FSalvationGroup; }
  T_kv_PlotsLayerGroup* GetPlotsGroup() const { return FPlotsGroup; }
  T_kv_PlotsLayerGroup* GetLinksGroup() const { return FLinksGroup; }
  T_kv_PlotsLayerGroup* GetMarkersGroup() const { return FMarkersGroup; }
  T_kv_PlotsLayerGroup* GetLegendGroup() const { return FLegendGroup; }
  T_kv_PlotsLayerGroup* GetPathsGroup() const { return FPathsGroup; }

  // A legend taken away or destroyed is forgotten.
  void ChildNotify(TkvGraphicObject* child, int kind) override;

protected:
  // Links and path arrows follow the map's show flags.
  void DoUpdateLayer() override;
  // Deletes the plots of the floor (with their links and doorways) before the floor goes.
  void DoDelete(bool& handled) override;

private:
  T_kv_PlotsLayerGroup* AddGroup(TkvGraphicObject* parent, qint32 selectMode, bool followsParent);

  QString FIdentifier;
  int FNumber = 0;
  double FZ = 0;
  TkvGraphicObject* FLegend = nullptr;
  T_kv_PlotsLayerGroup* FUnderlayGroup = nullptr;
  T_kv_PlotsLayerGroup* FPicturesGroup = nullptr;
  T_kv_PlotsLayerGroup* FDrawingsGroup = nullptr;
  T_kv_PlotsLayerGroup* FEteItGroup = nullptr;
  T_kv_PlotsLayerGroup* FSalvationGroup = nullptr;
  T_kv_PlotsLayerGroup* FPlotsGroup = nullptr;
  T_kv_PlotsLayerGroup* FLinksGroup = nullptr;
  T_kv_PlotsLayerGroup* FMarkersGroup = nullptr;
  T_kv_PlotsLayerGroup* FLegendGroup = nullptr;
  T_kv_PlotsLayerGroup* FPathsGroup = nullptr;
};

// --- TkvPlotsMap

class TkvPlotsMap : public TkvMap {
public:
  explicit TkvPlotsMap(TkvScene* scene = nullptr);
  ~TkvPlotsMap() override;

  QString ClassName() const override { return QStringLiteral("TkvPlotsMap"); }

  // 0 the individual-flow model, 1 the rescue model, 2 both; others raise.
  int GetSection() const { return FSection; }
  void SetSection(int section);
  void ApplySectionToLayers();
  void ApplySection(T_kv_PlotsLayer* layer);

  // Not owned.
  T_kv_PlotTable* GetPlotTable() const { return FPlotTable; }
  void SetPlotTable(T_kv_PlotTable* table) { FPlotTable = table; }
  void CheckPlotTable() const;

  TPlotsMapSettings* GetPlotsSettings() const;
  // Layers, sections, plots, links, then engine message 100 to every graphic.
  void ApplySettings();

  // A new plot of the plot table on the work floor.
  T_kv_Plot* AddPlot();

  // Refresh at once, or when the last bracket closes and loading has ended.
  void RefreshNetwork();
  bool GetRefreshPending() const { return FRefreshPending; }
  // The individual-flow map rebuilds its own graphics here; nothing in this class.
  virtual void Refresh() {}

  // The floors as the plots map's own.
  int GetFloorCount() const { return GetLayerCount(); }
  T_kv_PlotsLayer* GetFloor(int index) const;
  // A null number looks by identifier only; a number without identifier takes the first
  // floor of that number; otherwise both must match, falling back to the identifier.
  using TkvMap::FindLayer;
  virtual T_kv_PlotsLayer* FindLayer(const kvInt& number, const QString& identifier) const;
  T_kv_PlotsLayer* FindLayerByIdentifier(const QString& identifier) const;
  // A new floor, made the work floor.
  T_kv_PlotsLayer* AddFloor(const QString& caption, double z);

protected:
  void CreateSettings(std::unique_ptr<TkvMapSettings>& settings) override;
  void DoUpdating(bool starting) override;
  TkvLayer* CreateLayer() override;
  void DoLoading(bool starting) override;
  void CompareLayers(TkvLayer* a, TkvLayer* b, qint32& result) override;
  void LayerAdded(TkvLayer* layer) override;

private:
  int FSection = 0;
  T_kv_PlotTable* FPlotTable = nullptr;
  bool FRefreshPending = false;
};

// The class check of a floor (the type-cast error otherwise).
T_kv_PlotsLayer* CheckIsPlotsLayer(TkvGraphicObject* object);
// The object taken as a floor without a check, where it is known to be one.
inline T_kv_PlotsLayer* AsPlotsLayer(TkvGraphicObject* object) { return static_cast<T_kv_PlotsLayer*>(object); }
