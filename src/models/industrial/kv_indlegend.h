#pragma once
// The site plan's legend: one row per kind of object and substance, either the kinds the
// plan holds or every kind, each kind can be hidden; its settings travel with the plan
// as a short Name=Value text. And the safe-radius zones an equipment object shows around
// itself, made from its accident situations.

#include <QMargins>
#include <QString>

#include <array>

#include "graphics/objects/kv_pictures.h"
#include "platform/collection.h"

class QPainter;
class QRect;
class T_kv_IndastrialMap;
class T_kv_IndastrialObject;
class T_kv_Legend;
class TkvPolyLineEx;

inline const QString kvsLegendNoPlan = QStringLiteral("Для легенды не установлена карта.");

// The editor code of the legend (the object kinds use 1000 to 1007).
constexpr qint32 kvIndLegendTypeCode = 1100;

// The glyph of a kind (type key, any letter case) and substance kind in the rectangle: a
// band for the outlines, a dot for the circle kinds; nothing for an unknown key.
void KvIndPaintLegendGlyph(QPainter& painter, const QRect& rect, const QString& key, int substanceKind);
// "Нет данных": what a legend without rows shows, in dark red.
inline const QString kvsLegendNoData = QStringLiteral("Нет данных");

// One entry of the legend's fixed list of kinds.
class TLegendTypeItem : public TCollectionItem {
public:
  explicit TLegendTypeItem(TCollection* collection = nullptr) : TCollectionItem(collection) {}

  T_kv_Legend* Legend = nullptr;
  QString Key;
  int SubstanceKind = 0;
  QString Caption;

  QString GetDisplayName() const override { return Caption; }
  bool GetVisible() const { return FVisible; }
  // A change marks the legend for rebuilding.
  void SetVisible(bool visible);
  // The key, with "_gas", "_liquid", "_liquefied" or "_twophase" for substance kinds 1 to 4.
  QString GetStateKey() const;

private:
  bool FVisible = true;
};

// A row currently shown.
class TLegendItem : public TCollectionItem {
public:
  explicit TLegendItem(TCollection* collection = nullptr) : TCollectionItem(collection) {}

  QString Key;
  int SubstanceKind = 0;
  QString Caption;

  QString GetDisplayName() const override { return Caption; }
};

class T_kv_Legend : public TkvImage {
public:
  // Owned by the plan; none raises kvsLegendNoPlan.
  explicit T_kv_Legend(T_kv_IndastrialMap* plan);
  ~T_kv_Legend() override;

  QString ClassName() const override { return QStringLiteral("T_kv_Legend"); }
  qint32 GetTypeCode() const override { return kvIndLegendTypeCode; }
  bool IsRegular() const override { return false; }
  // One per plan, made by the plan: never copied.
  quint8 GetClipboardOptions() const override { return 0; }

  T_kv_IndastrialMap* GetPlan() const { return FPlan; }
  TTypedCollection<TLegendItem>& Rows() { return FRows; }
  TTypedCollection<TLegendTypeItem>& Types() { return FTypes; }
  // The type of that key (any letter case) and substance kind; null when none.
  TLegendTypeItem* FindType(const QString& key, int substanceKind) const;

  QString Title = QStringLiteral("Условные обозначения");
  // Pixels.
  int Width = 256;
  int Height = 128;
  int Border = 1;
  int SymbolWidth = 40;
  QMargins Margins{3, 3, 3, 4};
  QMargins Paddings{2, 2, 2, 2};

  // 0 the kinds present on the plan, 1 every kind of the list.
  int GetMode() const { return FMode; }
  void SetMode(int mode);
  bool IsDirty() const { return FDirty; }
  // redraw: the scene also redraws the legend.
  void Invalidate(bool redraw);
  // Refills the rows; true when there is at least one.
  bool Rebuild();
  // The rows made anew for the picture; the legend is clean until the next change.
  void Build();

  // Visible, Mode, X, Y, then each type's visibility under its state key.
  QString SaveState() const;
  // An empty text changes nothing; a missing name takes its default.
  void LoadState(const QString& text);

protected:
  // Rebuilt when dirty, 256 pixels wide at every zoom, highlighted when selected.
  void DoDraw(TkvScene* scene) override;
  bool CalcPointsBounds(TkvBounds& /*bounds*/) override { return false; }
  // The plan's notice of a changed object marks the legend for rebuilding.
  void DoMessage(TkvGraphicMessage& message) override;

private:
  // Adds a row for a visible type of that key and kind, once.
  void Offer(const QString& key, int substanceKind);

  T_kv_IndastrialMap* FPlan;
  TTypedCollection<TLegendItem> FRows;
  TTypedCollection<TLegendTypeItem> FTypes;
  int FMode = 0;
  bool FDirty = true;
};

// The safe-radius zones of an equipment object: a child of the object, kept on its Clear.
class T_kv_SafeRadiusDisplay : public TkvGraphicObject {
public:
  explicit T_kv_SafeRadiusDisplay(T_kv_IndastrialObject* object);
  ~T_kv_SafeRadiusDisplay() override;

  QString ClassName() const override { return QStringLiteral("T_kv_SafeRadiusDisplay"); }

  T_kv_IndastrialObject* GetObject() const { return FObject; }
  // The outline kept for a safe-radius identifier 1 to 12; null until made.
  TkvPolyLineEx* GetZone(int identifier) const;
  // The largest radius the object's situations give for the identifier (values below
  // 0.0001 left out), at most 1000000; 0 when none gives one.
  double ZoneRadius(int identifier) const;
  // The kept outline, else a new band twice the radius wide over the object's vertices in
  // the identifier's colour; null when no situation gives a radius (tried again once the
  // situations change). Outlines kept from situations that changed since are made anew.
  // Other identifiers than 1 to 12 raise the settings' error.
  TkvPolyLineEx* NeedZone(int identifier);
  // Frees the outlines with everything the display owns.
  void Clear() override;
  // The zone of the identifier, made when a situation gives a radius.
  void DrawZone(TkvScene* scene, int identifier);

protected:
  // The zones the plan's settings choose; none while hit-testing.
  void DoDraw(TkvScene* scene) override;

private:
  // The outlines and the radii found missing go once the situations changed.
  void FollowSituations();

  T_kv_IndastrialObject* FObject;
  std::array<TkvPolyLineEx*, 12> FZones{};
  quint16 FNoRadius = 0;  // bit n - 1: identifier n gives no radius
  quint64 FSituationsRevision = 0;
};
