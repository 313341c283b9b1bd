#pragma once
// The legend of the individual-flow map: thirteen fixed entries explaining the plot
// outlines, the hatchings of occupied, final and congested plots, the link line and the
// path and direction arrows, in the colours of the map's current settings. Main thread only.

#include <QObject>
#include <QString>

#include <memory>

#include "graphics/objects/kv_legend.h"

class T_kv_EteIt_Map;
class TkvHatching;
class TkvPicture;
class TkvScene;

// "Легенда должны быть связана с картой участков"
extern const char* const KvEteItLegendWithoutMap;

// Entry codes besides 1..13.
constexpr qint32 KvEteItLegendErrorCode = 0x10000;

// An entry whose symbol is a hatched rectangle (codes 3, 4, 5).
class TkvEteItPlotLegend : public TkvLegendItem {
public:
  TkvEteItPlotLegend(TkvLegendItems* items, const QString& text, qint32 code);
  ~TkvEteItPlotLegend() override;

  TkvHatching* GetHatching() const { return FHatching; }
  void DrawSymbol(TkvScene* scene, const TRect2& rect) override;

private:
  TkvHatching* FHatching;
};

class TkvEteItLegend : public TkvLegend {
public:
  // Raises KvEteItLegendWithoutMap without a map.
  explicit TkvEteItLegend(T_kv_EteIt_Map* map, TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvEteItLegend"); }
  T_kv_EteIt_Map* GetMap() const { return FMap; }

  void DrawItemSymbol(TkvLegendItem* item, TkvScene* scene, const TRect2& rect) override;
  static void DrawSwatch(TkvScene* scene, const TRect2& rect, quint32 colour);
  static void DrawLinkSymbol(TkvScene* scene, const TRect2& rect);
  // A path arrow has its head centred on a shaft across the rectangle; a direction arrow
  // ends at the right side with a shaft of one and a half heads.
  static void DrawArrowSymbol(TkvScene* scene, const TRect2& rect, bool path, quint32 colour);
  // Head length and width for a symbol rectangle: from the height, or from the width
  // where the height would make the head longer than the rectangle is wide.
  static void ArrowHead(double width, double height, double& length, double& headWidth);

private:
  T_kv_EteIt_Map* FMap;
};

// A picture taken from a file beside the program (or an absolute path), loaded once at its
// first drawing through the registered PDF picture kind; its larger side is one unit.
class TkvPictureFile : public QObject {
public:
  TkvPictureFile(QObject* owner, const QString& fileName);
  ~TkvPictureFile() override;

  const QString& GetFileName() const { return FFileName; }
  // The program folder joined with the name; the name alone when absolute or without an
  // application.
  QString FullPath() const;
  TkvPicture* GetPicture() const { return FPicture; }
  bool GetLoadTried() const { return FLoadTried; }

  // Nothing for a missing or unreadable file: no picture.
  void Load();
  // Its larger side `size` units long, its own origin at the point; nothing for a size of
  // 0 or less, without a picture or while it loads.
  void Draw(TkvScene* scene, const TPoint3& point, double size);

private:
  QString FFileName;
  TkvPicture* FPicture = nullptr;
  bool FLoadTried = false;
};

// The sign of people of limited mobility (Images/DisabledMan.pdf), made on first use and
// owned by the application object.
TkvPictureFile* DisabledManPicture();
