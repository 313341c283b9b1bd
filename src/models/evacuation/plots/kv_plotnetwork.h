#pragma once
// The plot network: plots (path sections with a four-cornered outline on a floor plan),
// directed links from one plot to the next, optionally through a one-point doorway plot,
// their tables, the numbering and naming of plots and doorways, change notices, and the
// chain that keeps every plot's derived geometry and its links in step with its outline.
// Everything here runs on the main thread, like the drawing it belongs to.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "calc/kv_calculationtable.h"
#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "graphics/engine/kv_geometry.h"

class TkvPoints;
class TEtePolyLine;
class TkvPlotsMap;
class T_kv_PlotsLayer;
class TPlotsMapSettings;
class TPlotOutputArrow;
class TEvacuationPathArrow;
class TPlotFacet;
class TOutputFacet;
struct TPlotAxle;
struct TPlotBounds;
class TkvPlotVertexLB;
class T_kv_Plot;
class TkvPlotLink;
class T_kv_PlotTable;
class TkvLinkTable;

// Path-section type codes (the catalogue's codes).
enum : int {
  PTP_HORIZONTAL = 0,
  PTP_EMBRASURE = 1,  // doorway
  PTP_LADDER_DOWN = 2,
  PTP_LADDER_UP = 3,
  PTP_RAMP_UP = 4,
  PTP_RAMP_DOWN = 5,
};

using TPlotLinkList = std::vector<TkvPlotLink*>;

// ---------------------------------------------------------------- indexed rows

// A row with its position number inside its calculation (stored as i_id; links refer
// to plots by it). Named IndexNo: Index() is the row's place in its collection.
class T_kv_IndexedDBItem : public TkvDBItem {
public:
  explicit T_kv_IndexedDBItem(TCollection* collection = nullptr);

  kvInt IndexNo;
};

class T_kv_IndexedTable : public TkvCalculationTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_IndexedTable(QObject* owner = nullptr);
  T_kv_IndexedTable(QObject* owner, uint32_t options, TkvDBItemClass itemClass);

  using TkvTable::FindItem;
  // By index number (checked against the id when both are given), else by id. None on
  // an empty table; none found with mustExist raises.
  virtual T_kv_IndexedDBItem* FindItem(const kvInt& index, const QString& id, bool mustExist);
};

// Without keepExisting every row gets its position; with it rows with an index >= 0
// keep it and the others follow the greatest kept one, in table order.
void RenumberIndexedItems(TkvTable* table, bool keepExisting);
T_kv_IndexedDBItem* FindIndexedItem(T_kv_IndexedTable* table, const kvInt& index, const QString& id,
                                    bool mustExist);

// ---------------------------------------------------------------- rows with a graphic

// A row that owns one graphic of the drawing. The graphic is made by CreateGraphic once
// the row is built (AfterConstruction) and points back to the row (TEtePolyLine's item);
// it calls GraphicChanged when its points change and GraphicDestroyed from its destructor.
class TEteDBItem : public T_kv_IndexedDBItem {
public:
  explicit TEteDBItem(TCollection* collection = nullptr);
  ~TEteDBItem() override;

  void AfterConstruction() override;
  void MarkModified() override;
  void DoDeleting() override;
  void UpdateStateChanged(bool entering) override;

  virtual TEtePolyLine* CreateGraphic() { return nullptr; }
  virtual void GraphicChanged();
  virtual void MarkGraphicModified();
  virtual void ApplySettings(TPlotsMapSettings* settings);

  TEtePolyLine* GetGraphic() const { return FGraphic; }
  // The graphic's points; none without a graphic.
  TkvPoints* GetPoints() const;
  int GetPointCount() const;
  void RefreshGraphic();
  void RecreateGraphic();
  void ReleaseGraphic();
  bool IsGraphicSelected() const;
  // From the graphic's destructor: the row forgets it.
  void GraphicDestroyed(TEtePolyLine* graphic);
  // A graphic the row had before (kept aside while the row was deleted) is its own again.
  void AdoptGraphic(TEtePolyLine* graphic) {
    ReleaseGraphic();
    SetGraphic(graphic);
  }

  bool IsDestroyedOrDeleted() const {
    return HasState(isDestroying) || HasState(isDeleting) || HasState(isDeleted);
  }

protected:
  void SetGraphic(TEtePolyLine* graphic);

private:
  TEtePolyLine* FGraphic = nullptr;
  // The graphics whose brackets the row's brackets opened, innermost last (a closing
  // bracket may run work that opens and closes another before it closes its own).
  std::vector<TEtePolyLine*> FBracketed;
};

// ---------------------------------------------------------------- plots

// Round4 of the hypotenuse, as a set value (the slope length of stairs and ramps).
kvDouble RoundedHypot(double a, double b);

class T_kv_Plot : public TEteDBItem {
public:
  // Working flags (not stored).
  enum : uint16_t {
    pfGeometryChanged = 1u << 0,
    pfApplyingSizes = 1u << 1,
    pfInUpdate = 1u << 2,
    pfMapLoading = 1u << 3,
    pfApplySizesPending = 1u << 4,
    pfSizesEntered = 1u << 5,
    pfClearingLinks = 1u << 6,
    pfFacetRecalcPending = 1u << 7,
    pfNoticePending = 1u << 8,
  };

  explicit T_kv_Plot(TCollection* collection = nullptr);
  ~T_kv_Plot() override;

  QString GetDisplayName() const override { return FName; }
  // A new plot of an auto-numbering table is named with the next free number.
  void InitNew() override;
  void DoDeleting() override;
  void UpdateStateChanged(bool entering) override;
  // Moving between tables moves the plot's name and number between their counts.
  void SetCollection(TCollection* collection) override;
  void SetName(const QString& name) override;
  QString GetName() const override { return FName; }
  // Name, type, sizes and the exit-edge lock (working copies of doorways).
  void DoAssign(TkvDBItem* source) override;
  TEtePolyLine* CreateGraphic() override;
  void GraphicChanged() override;
  void ApplySettings(TPlotsMapSettings* settings) override;
  // Called after the sizes changed through the geometry or the setters; empty here.
  virtual void SizesChanged() {}
  // Called whenever the exit edge's indexes change; empty here.
  virtual void OutputFacetChanged() {}

  // ---- fields ----
  int GetPlotType() const { return FPlotType; }
  void SetPlotType(int code);
  bool IsDoorway() const { return FPlotType == PTP_EMBRASURE; }
  bool IsSloped() const;
  const kvDouble& GetWidth() const { return FWidth; }
  const kvDouble& GetLength() const { return FLength; }
  const kvDouble& GetLadderLength() const { return FLadderLength; }
  const kvDouble& GetLadderHeight() const { return FLadderHeight; }
  void SetWidth(const kvDouble& value);
  void SetLength(const kvDouble& value);
  void SetLadderHeight(const kvDouble& value);
  void SetLadderLength(const kvDouble& value);
  // For loaders: stores without any chain or notice.
  kvDouble& WidthField() { return FWidth; }
  kvDouble& LengthField() { return FLength; }
  kvDouble& LadderLengthField() { return FLadderLength; }
  kvDouble& LadderHeightField() { return FLadderHeight; }

  T_kv_PlotsLayer* GetLayer() const { return FLayer; }
  void SetLayer(T_kv_PlotsLayer* layer);
  const TPlotLinkList& OutputLinks() const { return FOutputLinks; }
  const TPlotLinkList& InputLinks() const { return FInputLinks; }
  TOutputFacet& OutputFacet() const { return *FOutputFacet; }
  TPlotFacet& UpperEdge() const { return *FUpperEdge; }
  TPlotAxle& Axle() const { return *FAxle; }
  TkvPlotVertexLB& VertexLB() const { return *FVertexLB; }
  TPlotBounds& Bounds() const { return *FBounds; }
  const TPoint3& GetCenter() const { return FCenter; }
  TPlotOutputArrow* GetOutputArrow() const { return FOutputArrow; }
  void SetOutputArrow(TPlotOutputArrow* arrow);
  // From the arrow's destructor: the plot forgets it without freeing it.
  void OutputArrowDestroyed(TPlotOutputArrow* arrow);
  bool GetDirectionLocked() const { return FDirectionLocked; }
  void SetDirectionLocked(bool value);
  bool HasError = false;

  uint16_t Flags() const { return FFlags; }
  bool HasFlag(uint16_t flag) const { return (FFlags & flag) != 0; }
  void SetFlag(uint16_t flag, bool on) { FFlags = on ? uint16_t(FFlags | flag) : uint16_t(FFlags & ~flag); }
  // The plots map sets it on every plot while it finishes loading.
  void SetMapLoading(bool on) { SetFlag(pfMapLoading, on); }

  // ---- table and map ----
  T_kv_PlotTable* GetPlotTable() const;
  TkvPlotsMap* GetPlotsMap() const;
  QString GetLayerCaption() const;
  bool IsGeometrySynced() const;

  // ---- exit edge and geometry (the update chain) ----
  void SetOutputFacet(const TOutputFacet* facet);
  bool RecalcOutputFacet();
  virtual void MeasureSizes(double& width, double& length);
  void UpdateSizesFromGeometry();
  void ApplySizes();
  void ApplySizesToOutline();
  void UpdateDerivedGeometry(bool recalcFacet, bool updateSizes);
  void UpdateLinks();
  void ArrangeDoorways();
  // Centre, left-bottom vertex and upper edge from the outline.
  void UpdateOutlineGeometry();

  // ---- links ----
  void AddLink(TkvPlotLink* link, bool asInput);
  void RemoveLink(TkvPlotLink* link, bool fromInputs);
  void DetachLinks();
  void DeleteLinksExcept(bool outputs, bool inputs, TkvPlotLink* except);
  void DeleteLinks(bool inputs, bool outputs, bool unblockFacet);
  TkvPlotLink* LinkTo(T_kv_Plot* target, bool throughDoorway, double doorwayWidth);
  TkvPlotLink* FindLink(T_kv_Plot* target, bool throughDoorway) const;
  TkvPlotLink* GetExitLink() const;
  TkvPlotLink* FindLinkByDoorway(bool through) const;
  TkvPlotLink* GetFirstOutputLink() const { return FOutputLinks.empty() ? nullptr : FOutputLinks.front(); }
  TkvPlotLink* GetFirstInputLink() const { return FInputLinks.empty() ? nullptr : FInputLinks.front(); }
  void MarkSecondaryOutputs();

  // ---- doorways ----
  T_kv_Plot* CreateDoorway(double width);
  void MakeDoorwayName(TkvLinkTable* copyLinkTable, QString& name) const;
  void RenameDoorways(const QString& oldName);
  T_kv_Plot* FindDoorwayByName(const QString& name) const;
  void MarkSourceError();

  // The map-change notice (see T_kv_PlotTable::NotifyMapChanged); the row's own
  // NotifyChanged (bool) stays the base's.
  using TkvDBItem::NotifyChanged;
  void NotifyChanged();

private:
  friend class TkvPlotLink;
  friend class T_kv_PlotTable;
  void RunApplySizes();
  // Moves the plot's name and number in its table's counts to what it has now.
  void RenewNumbering();

  QString FName;
  // What the counts of FNumberedIn hold for the plot.
  T_kv_PlotTable* FNumberedIn = nullptr;
  QString FNumberedName;
  bool FHasNumber = false;
  int FNumber = 0;
  int FPlotType = PTP_HORIZONTAL;
  kvDouble FWidth;
  kvDouble FLength;
  kvDouble FLadderLength;
  kvDouble FLadderHeight;
  T_kv_PlotsLayer* FLayer = nullptr;
  TPlotLinkList FOutputLinks;
  TPlotLinkList FInputLinks;
  std::unique_ptr<TOutputFacet> FOutputFacet;
  std::unique_ptr<TPlotFacet> FUpperEdge;
  std::unique_ptr<TPlotAxle> FAxle;
  std::unique_ptr<TkvPlotVertexLB> FVertexLB;
  std::unique_ptr<TPlotBounds> FBounds;
  TPoint3 FCenter;
  TPlotOutputArrow* FOutputArrow = nullptr;
  bool FDirectionLocked = false;
  uint16_t FFlags = 0;
};

// ---------------------------------------------------------------- links

class TkvPlotLink : public TEteDBItem {
public:
  explicit TkvPlotLink(TCollection* collection = nullptr);
  ~TkvPlotLink() override;

  void AfterConstruction() override;
  void MarkModified() override;
  void RestoreFrom(TkvDBItem* source) override;
  void UndoFrom(TkvDBItem* source) override;
  void DoDeleting() override;
  void DoItemChanged() override;
  void MarkGraphicModified() override {}
  void ApplySettings(TPlotsMapSettings* settings) override;
  // Called at the end of UpdateGeometry when the link has an outline graphic.
  virtual void GeometryUpdated() {}
  virtual void UpdateGeometry();

  // ---- ends ----
  T_kv_Plot* GetFromPlot() const { return FFromPlot; }
  T_kv_Plot* GetToPlot() const { return FToPlot; }
  void SetEnds(T_kv_Plot* from, T_kv_Plot* to, bool throughDoorway);
  // Raises the refusal SetEnds would give for these ends.
  static void CheckEnds(const T_kv_Plot* from, const T_kv_Plot* to, bool throughDoorway);
  void SetThroughDoorway(bool value);
  void SetExit(bool value);
  bool FromIsDoorway() const;
  bool ToIsDoorway() const;
  bool HasBothPlots() const { return FFromPlot && FToPlot; }
  bool IsThroughDoorway() const { return ToIsDoorway(); }
  T_kv_Plot* GetDoorway() const { return ToIsDoorway() ? FToPlot : nullptr; }
  bool IsExit() const;
  T_kv_Plot* GetSourcePlot() const;
  T_kv_Plot* GetTargetPlot() const;
  QString GetSourceName() const;
  QString GetTargetName() const;
  TkvPlotLink* GetIncomingLink() const;
  TkvPlotLink* GetEnteringLink() const;
  TkvPlotLink* GetOnwardLink() const;
  void Detach();

  // ---- values ----
  T_kv_PlotsLayer* GetLayer() const { return FLayer; }
  void SetLayer(T_kv_PlotsLayer* layer);
  const kvDouble& GetMergeCoordinate() const { return FMergeCoordinate; }
  void SetMergeCoordinate(double value);
  // For loaders: stores without any check or notice.
  kvDouble& MergeCoordinateField() { return FMergeCoordinate; }
  bool UpdateMergeCoordinate();
  TPoint2 GetMergePoint() const;
  const TPoint2& GetStartPoint() const { return FStartPoint; }
  const TPoint2& GetEndPoint() const { return FEndPoint; }
  bool GetSecondary() const { return FSecondary; }
  void SetSecondary(bool value);

  // Mobility groups 1..32 that may not use the link (bit n-1 for group n).
  uint32_t GetExcludedGroups() const { return FExcludedGroups; }
  void SetExcludedGroups(uint32_t groups);
  void ClearExcludedGroups() { SetExcludedGroups(0); }
  bool IsGroupAllowed(int n) const;
  void SetGroupAllowed(int n, bool allowed);

  TEvacuationPathArrow* GetPathArrow() const { return FPathArrow; }
  void ReleasePathArrow();
  // From the arrow's destructor: the link forgets it without freeing it.
  void PathArrowDestroyed(TEvacuationPathArrow* arrow);
  TkvLinkTable* GetLinkTable() const;

  // Steps of SetEnds.
  T_kv_Plot* CreateDoorway();
  void DeleteDoorway();
  TkvPlotLink* CreateOnwardLink(T_kv_Plot* doorway, T_kv_Plot* target);

private:
  friend class T_kv_Plot;
  void StoreMergeCoordinate(double value);

  T_kv_Plot* FFromPlot = nullptr;
  T_kv_Plot* FToPlot = nullptr;
  T_kv_PlotsLayer* FLayer = nullptr;
  uint32_t FExcludedGroups = 0;
  kvDouble FMergeCoordinate;
  TPoint2 FStartPoint;
  TPoint2 FEndPoint;
  bool FSecondary = false;
  TEvacuationPathArrow* FPathArrow = nullptr;
};

// ---------------------------------------------------------------- tables

class T_kv_PlotTable : public T_kv_IndexedTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_PlotTable(QObject* owner = nullptr);
  // For descendants with their own plot class.
  T_kv_PlotTable(QObject* owner, TkvDBItemClass itemClass);
  ~T_kv_PlotTable() override;

  // Open as soon as it exists (a server table is marked open without loading).
  void AfterConstruction() override;
  T_kv_Plot* GetPlot(int index) const { return static_cast<T_kv_Plot*>(GetItem(index)); }

  TkvPlotsMap* PlotsMap = nullptr;
  TkvLinkTable* LinkTable = nullptr;
  TkvLinkTable* GetLinkTable() const { return LinkTable; }
  bool MapChangePending = false;
  bool AutoNumbering = true;
  bool GeometrySync = true;
  int NextNumber = -1;

  // Exact, case-sensitive (the table's own FindByName ignores case).
  T_kv_Plot* FindByName(const QString& name) const;
  T_kv_Plot* AddDoorway(const QString& name, double width);
  int GetMaxNumber() const;
  int NextFreeNumber(const std::vector<T_kv_Plot*>* except);
  void MakeNewPlotName(QString& name);
  void RenumberPlots(int start, const std::vector<T_kv_Plot*>& plots, QStringList* clashes);
  void CheckLinkTable() const;
  void NotifyMapChanged();
  void ApplySettings(TPlotsMapSettings* settings);
  bool IsLoadingTable() const { return HasState(tsLoading) || HasState(tsReadingXML); }
  bool IsDestroyingTable() const { return FDestroying; }

protected:
  void UpdateStateChanged(bool entering) override;

private:
  friend class T_kv_Plot;
  void CountName(const QString& name, int delta);
  void CountNumber(int number, int delta);

  bool FDestroying = false;
  // Every row's name and every plot's number (doorways aside), with how many carry it:
  // the next number without a scan of the table.
  QHash<QString, int> FNameCounts;
  std::map<int, int> FNumberCounts;
};

class TkvLinkTable : public T_kv_IndexedTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvLinkTable(QObject* owner = nullptr);
  TkvLinkTable(QObject* owner, TkvDBItemClass itemClass);
  ~TkvLinkTable() override;

  TkvPlotLink* GetLink(int index) const { return static_cast<TkvPlotLink*>(GetItem(index)); }

  T_kv_PlotTable* PlotTable = nullptr;
  // For a working copy: the plot whose links were copied, and the copies of their doorways.
  T_kv_Plot* CopyOf = nullptr;
  // Owned; made with the plot table as its QObject owner, which frees it should it
  // outlive this copy.
  QPointer<T_kv_PlotTable> DoorwayCopies;

  void CheckPlotTable() const;
  TkvLinkTable* MakeCopy(T_kv_Plot* plot);
  void ApplyCopy(TkvLinkTable* copy);
  void RenameCopiedDoorways(const QString& newName);
  void ApplySettings(TPlotsMapSettings* settings);
};

// ---------------------------------------------------------------- helpers

TkvPlotLink* FindLinkBetween(TkvLinkTable* linkTable, T_kv_Plot* source, T_kv_Plot* target);
bool IsDoorway(const T_kv_Plot* plot);
bool IsStairs(const T_kv_Plot* plot);
bool IsRamp(const T_kv_Plot* plot);
bool HasNoOutputLinks(const T_kv_Plot* plot);
// The first row of any table whose name equals the text exactly (case-sensitive).
TkvDBItem* FindNamedItem(const TkvTable* table, const QString& name);
T_kv_Plot* CheckIsPlot(TkvDBItem* item);
TkvPlotLink* CheckIsLink(TkvDBItem* item);
T_kv_PlotTable* CheckIsPlotTable(QObject* table);
TkvLinkTable* CheckIsLinkTable(QObject* table);
