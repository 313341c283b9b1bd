#pragma once
// The vocabulary every field-model unit shares: the kinds of drawing objects (keys the
// drawing creates them by, captions, kind bits of the settings and layers, label codes),
// the prompts and messages about heights, and the colours of the 3D triangle types.

#include <QString>

#include <cstdint>
#include <span>

enum class TkvPolKind : int8_t {
  None = -1,
  Room,
  Embrasure,
  Door,  // the door leaf of an opening, no row of its own
  RemVolume,
  Plot,
  FirePlane,
  VentHoriz,
  VentVert,
  Sensor,
  WallHoriz,
  WallVert,
};
inline constexpr int kvPolKindCount = 11;

// Kind bits of the drawing settings' sets and of the layers' visibility.
enum TkvPolKindFlag : int32_t {
  pkfRoom = 0x1,
  pkfEmbrasure = 0x2,
  pkfRemVolume = 0x4,
  pkfPlot = 0x8,
  pkfVentilation = 0x10,
  pkfSensor = 0x20,
  pkfFirePlane = 0x40,
  pkfWall = 0x80,
  pkfImages = 0x1000000,
  pkfUser = 0x2000000,
};
inline constexpr int32_t kvPolAllKindFlags = pkfRoom | pkfEmbrasure | pkfRemVolume | pkfPlot | pkfVentilation |
                                             pkfSensor | pkfFirePlane | pkfWall | pkfImages | pkfUser;

// Type codes of stored labels.
enum TkvPolLabelType : int32_t {
  pltNone = 0,
  pltRoom = 1,
  pltEmbrasure = 2,
  pltRemVolume = 3,
  pltVentilation = 4,
  pltPlot = 5,
  pltWall = 6,
};

struct TkvPolKindInfo {
  TkvPolKind Kind;
  QString Key;      // class key; compared without letter case
  QString Caption;  // what the user sees
  int32_t KindFlag;    // 0 for the door
  int32_t LabelType;   // pltNone for kinds without label
  bool Vertical;       // ventilation and walls: the vertical variant
};

// The kinds in the order of TkvPolKind.
std::span<const TkvPolKindInfo> KvPolKinds();
// Null for TkvPolKind::None.
const TkvPolKindInfo* KvPolKindInfo(TkvPolKind kind);
// The kind of a class key in any letter case; None for any other text.
TkvPolKind KvPolKindByKey(const QString& key);
// Empty for None.
QString KvPolKindKey(TkvPolKind kind);
QString KvPolKindCaption(TkvPolKind kind);

inline const QString kvPolFloorNameBase = QStringLiteral("Этаж");
inline const QString kvPolHeightPromptTitle = QStringLiteral("Ввод высоты");
inline const QString kvPolRoomHeightPrompt = QStringLiteral("Укажите высоту помещения, м");
inline const QString kvPolEmbrasureHeightPrompt = QStringLiteral("Укажите высоту проёма, м");
inline const QString kvPolRemVolumeHeightPrompt = QStringLiteral("Укажите высоту удаляемого объёма, м");
inline const QString kvPolPlotZoneHeightPrompt = QStringLiteral("Укажите высоту рабочей зоны, м");
inline const QString kvPolErrNoMap = QStringLiteral("Объект не связан с чертежём полевой модели.");
inline const QString kvPolErrNoFloor = QStringLiteral("Чёртёж полевой модели не содержит этажа.");
inline const QString kvPolErrHeightNotPositive = QStringLiteral("Высота объекта должна быть положительным значением.");

// Starting illumination of a measurement section.
inline constexpr double kvPolPlotStartIllumination = 33.9445;
// Measurement sections per chart in the report settings.
inline constexpr int kvPolPlotsPerChart = 5;

// Triangle types of the 3D model; -3 is transient only and has no colour.
enum TkvPolTriangleType : int32_t {
  pttMerged = -3,  // merged away
  pttAperture = -2,
  pttMixed = -1,   // a face whose triangles differ
  pttPlot = 0,
  pttSurface = 1,
  pttOutside = 2,
  pttFirePlane = 3,
  pttWindowMembrane = 4,
  pttVentilation = 6,
  pttDoorMembrane = 7,
};

struct TkvPolTriangleTypeInfo {
  int32_t Type;
  int32_t Color;  // 0x00BBGGRR
  uint8_t Alpha;
  bool Scaled;    // the alpha is multiplied by the view's transparency factor
};

// All rows in table order.
std::span<const TkvPolTriangleTypeInfo> KvPolTriangleTypes();
// The row of the type; for a type without row null, or with raiseIfMissing an Exception
// "Не удалось получить информацию о типе треугольника <type>".
const TkvPolTriangleTypeInfo* GetTriangleTypeInfo(int32_t type, bool raiseIfMissing);
