#pragma once
// Settings of a field-model drawing: which object kinds show, which show their names,
// sizes and hatching, and how large texts, hatching and symbols are. Kept per calculation
// in the application's cache and as the user's defaults in a file.

#include "graphics/engine/kv_map.h"
#include "models/field/drawing/kv_polgraphic2d.h"

#include <QString>

#include <cstdint>

class QIODevice;
class TkvPolMapSettings;

// The kind sets hold TkvPolKindFlag bits (models/field/primitives/kv_polconsts.h).

// The display set's bits are TkvPolMapShow (models/field/drawing/kv_polgraphic2d.h).

// A 32-bit set of one settings object; a new value tells the settings.
class TkvPolMapOptionSet {
public:
  explicit TkvPolMapOptionSet(TkvPolMapSettings* settings) : FSettings(settings) {}
  virtual ~TkvPolMapOptionSet() = default;
  TkvPolMapOptionSet(const TkvPolMapOptionSet&) = delete;
  TkvPolMapOptionSet& operator=(const TkvPolMapOptionSet&) = delete;

  int32_t GetValue() const { return FValue; }
  void SetValue(int32_t value);
  bool Contains(int32_t bits) const { return (FValue & bits) == bits; }
  void Include(int32_t bits, bool on) { SetValue(on ? (FValue | bits) : (FValue & ~bits)); }

private:
  TkvPolMapSettings* FSettings;
  int32_t FValue = -1;
};

class TkvPolMapShowSet : public TkvPolMapOptionSet {
public:
  using TkvPolMapOptionSet::TkvPolMapOptionSet;
};

class TkvPolMapSetAllObjs : public TkvPolMapOptionSet {
public:
  using TkvPolMapOptionSet::TkvPolMapOptionSet;
};

// A data record of the settings; a change tells them.
class TkvPmsData {
public:
  explicit TkvPmsData(TkvPolMapSettings* settings) : FSettings(settings) {}
  virtual ~TkvPmsData() = default;
  TkvPmsData(const TkvPmsData&) = delete;
  TkvPmsData& operator=(const TkvPmsData&) = delete;
  TkvPolMapSettings* GetSettings() const { return FSettings; }

protected:
  void Changed();

private:
  TkvPolMapSettings* FSettings;
};

// Element scales, 1.0 by default.
class TkvPmsScale : public TkvPmsData {
public:
  using TkvPmsData::TkvPmsData;
  double GetVentilation() const { return FVentilation; }
  void SetVentilation(double value) { Assign(FVentilation, value); }
  double GetHatching() const { return FHatching; }
  void SetHatching(double value) { Assign(FHatching, value); }
  double GetFirePoint() const { return FFirePoint; }
  void SetFirePoint(double value) { Assign(FFirePoint, value); }

private:
  void Assign(double& field, double value);
  double FVentilation = 1.0;
  double FHatching = 1.0;
  double FFirePoint = 1.0;
};

class TkvPolMapSettings : public TkvMapSettings, public IkvPolGraphicSettings {
public:
  // map may be null (settings on their own).
  explicit TkvPolMapSettings(TkvMap* map);
  ~TkvPolMapSettings() override;

  static constexpr uint32_t StreamTag = 0x534D504Bu;  // "KPMS"
  static constexpr int32_t StreamVersion = 1;
  static constexpr int32_t RecordSize = 68;
  static constexpr double MinHatchStep = 0.01;

  const QString& GetKey() const { return FKey; }
  void SetKey(const QString& key) { FKey = key; }
  TkvPmsScale& Scales() { return FScales; }
  const TkvPmsScale& Scales() const { return FScales; }
  TkvPolMapShowSet& Display() { return FDisplay; }
  TkvPolMapSetAllObjs& ObjectKinds() { return FObjectKinds; }
  TkvPolMapSetAllObjs& NameKinds() { return FNameKinds; }
  TkvPolMapSetAllObjs& SizeKinds() { return FSizeKinds; }
  TkvPolMapSetAllObjs& HatchKinds() { return FHatchKinds; }
  const TkvPolMapShowSet& Display() const { return FDisplay; }
  const TkvPolMapSetAllObjs& ObjectKinds() const { return FObjectKinds; }
  const TkvPolMapSetAllObjs& NameKinds() const { return FNameKinds; }
  const TkvPolMapSetAllObjs& SizeKinds() const { return FSizeKinds; }
  const TkvPolMapSetAllObjs& HatchKinds() const { return FHatchKinds; }

  double GetBaseSize() const { return FBaseSize; }
  double GetTextHeight() const { return FTextHeight; }
  double GetPlotHatchStep() const { return FPlotHatchStep; }
  double GetVentHatchStep() const { return FVentHatchStep; }
  double GetFirePlaneHatchStep() const { return FFirePlaneHatchStep; }
  double GetHalfSize() const { return FHalfSize; }
  double GetFirePointSize() const { return FFirePointSize; }
  double GetVentSignScale() const { return FVentSignScale; }
  double GetVentArrowScale() const { return FVentArrowScale; }
  void RecalcSizes();
  // What the plan graphics take of them (message 100).
  TkvPolGraphicSettings GetGraphicSettings() const override;

  // The "KPMS" block. Reading: another tag or version, a short record, a size field other
  // than 68 or a scale that is not a finite number change nothing.
  void WriteToStream(QIODevice* stream);
  void ReadFromStream(QIODevice* stream);
  void SaveToStream(QIODevice* stream) override { WriteToStream(stream); }

  // "POL_MAP_S:" + key; nothing with an empty key or without the cache. Never raise.
  QString GetCacheKey() const;
  bool SaveToCache();
  bool LoadFromCache();

  // The data folder's "DefPolMapSettings.pms".
  static QString GetDefaultsFileName();
  // Raises when the file cannot be written; the old file then stays.
  void SaveAsDefault();
  // Never raises: an unreadable file resets the settings.
  void LoadDefaults();

  // A set or an element scale changed: the drawing shows the kinds and resets.
  void DataChanged(const void* source);

protected:
  void DoSetDefaults() override;
  void DoScaleChanged() override;
  void DoLoadFromStream(QIODevice* stream) override { ReadFromStream(stream); }

private:
  QString FKey;
  TkvPmsScale FScales{this};
  TkvPolMapShowSet FDisplay{this};
  TkvPolMapSetAllObjs FObjectKinds{this};
  TkvPolMapSetAllObjs FNameKinds{this};
  TkvPolMapSetAllObjs FSizeKinds{this};
  TkvPolMapSetAllObjs FHatchKinds{this};
  double FBaseSize = 0;
  double FTextHeight = 0;
  double FPlotHatchStep = 0;
  double FVentHatchStep = 0;
  double FFirePlaneHatchStep = 0;
  double FHalfSize = 0;
  double FFirePointSize = 0;
  double FVentSignScale = 0;
  double FVentArrowScale = 0;
};
