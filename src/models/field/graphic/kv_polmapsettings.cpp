/*
 * Keeps a drawing's display choices and scales, derives the sizes that the graphics use, and
 * stores the choices as a fixed binary record. The option sets and scales report a change to
 * DataChanged, which recalculates sizes or updates the map's visible kinds before announcing it.
 * The cache and the defaults file share the same stream format, so both loads lead to
 * ReadFromStream, which checks the whole record before touching a setting. The derived sizes are
 * not stored and have to be recalculated whenever a scale changes.
 */
#include "models/field/graphic/kv_polmapsettings.h"

#include <QBuffer>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/kv_application.h"
#include "core/kv_cache.h"
#include "core/kv_streamio.h"
#include "graphics/engine/kv_gupdate.h"
#include "models/field/drawing/kv_polmap.h"
#include "platform/sysutils.h"

// --- TkvPolMapOptionSet, TkvPmsData

void TkvPolMapOptionSet::SetValue(int32_t value) {
  // An unchanged value ends here, so setting it again does not notify the settings or redraw.
  if (value == FValue) return;
  FValue = value;
  if (FSettings) FSettings->DataChanged(this);
}

void TkvPmsData::Changed() {
  if (FSettings) FSettings->DataChanged(this);
}

void TkvPmsScale::Assign(double& field, double value) {
  if (value == field) return;
  field = value;
  Changed();
}

// --- TkvPolMapSettings

TkvPolMapSettings::TkvPolMapSettings(TkvMap* map) : TkvMapSettings(map) { RecalcSizes(); }

TkvPolMapSettings::~TkvPolMapSettings() = default;

void TkvPolMapSettings::DataChanged(const void* source) {
  // The sender's address tells which part changed. Sizes are recalculated before Changed, so
  // whoever reacts to it finds the new ones.
  if (source == &FScales) RecalcSizes();
  if (source == &FObjectKinds)
    if (auto* polMap = dynamic_cast<TkvPolMap*>(GetMap())) polMap->SetVisibleKinds(FObjectKinds.GetValue());
  Changed();
}

void TkvPolMapSettings::RecalcSizes() {
  const double scale = GetScale();
  FBaseSize = scale * 1.0;
  FTextHeight = scale * 0.5;
  FHalfSize = scale * 0.5;
  FFirePointSize = scale * FScales.GetFirePoint() * 0.5;
  FVentSignScale = scale * FScales.GetVentilation() * 0.5;
  FVentArrowScale = scale * FScales.GetVentilation() * 0.5;
  const double hatch = scale * FScales.GetHatching();
  // The floor keeps the step from reaching zero at small scales: a scale of 0.01 with hatching 1.0
  // gives 0.005, which is raised to 0.01. With scale 1 and hatching 2 the three steps are 1.0, 1.1
  // and 1.2.
  FPlotHatchStep = std::max(hatch * 0.5, MinHatchStep);
  FVentHatchStep = std::max(hatch * 0.55, MinHatchStep);
  FFirePlaneHatchStep = std::max(hatch * 0.6, MinHatchStep);
}

TkvPolGraphicSettings TkvPolMapSettings::GetGraphicSettings() const {
  // The values are matched by position, so their order has to follow the members of
  // TkvPolGraphicSettings.
  return {FDisplay.GetValue(), FNameKinds.GetValue(), FSizeKinds.GetValue(), FHatchKinds.GetValue(),
          FTextHeight,         FPlotHatchStep,        FVentHatchStep,        FFirePlaneHatchStep,
          FFirePointSize,      FVentSignScale,        FVentArrowScale};
}

void TkvPolMapSettings::DoSetDefaults() {
  KvInUpdate(*this, [&] {
    FScales.SetVentilation(1.0);
    FScales.SetHatching(1.0);
    FScales.SetFirePoint(1.0);
    FDisplay.SetValue(-1);
    FNameKinds.SetValue(-1);
    FSizeKinds.SetValue(-1);
    FHatchKinds.SetValue(-1);
    // Setters given the value they already hold report nothing, so the sizes are recalculated here
    // in any case.
    RecalcSizes();
  });
}

void TkvPolMapSettings::DoScaleChanged() { RecalcSizes(); }

namespace {

// Offsets inside the record.
constexpr int kSizeAt = 0, kDisplayAt = 12, kObjectsAt = 16, kNamesAt = 20, kSizesAt = 24, kUnusedAt = 28,
              kHatchAt = 32, kScaleAt = 36, kHatchScaleAt = 44, kVentScaleAt = 52, kFireScaleAt = 60;

void PutInt(char* record, int at, int32_t value) { qToLittleEndian(value, record + at); }
void PutDouble(char* record, int at, double value) {
  quint64 bits;
  // Copying the bits lets the double be stored as an integer in little-endian order, so the record
  // reads the same on machines of either byte order.
  std::memcpy(&bits, &value, 8);
  qToLittleEndian(bits, record + at);
}
int32_t GetInt(const char* record, int at) { return qFromLittleEndian<qint32>(record + at); }
double GetDouble(const char* record, int at) {
  const quint64 bits = qFromLittleEndian<quint64>(record + at);
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

}  // namespace

void TkvPolMapSettings::WriteToStream(QIODevice* stream) {
  // Bytes 4 to 11 are not written below and stay zero. The last double starts at 60 and takes 8
  // bytes, which ends the record at 68.
  char record[RecordSize] = {};
  PutInt(record, kSizeAt, RecordSize);
  PutInt(record, kDisplayAt, FDisplay.GetValue());
  PutInt(record, kObjectsAt, FObjectKinds.GetValue());
  PutInt(record, kNamesAt, FNameKinds.GetValue());
  PutInt(record, kSizesAt, FSizeKinds.GetValue());
  // Fills a slot that ReadFromStream does not look at; dropping it would move the fields behind
  // it.
  PutInt(record, kUnusedAt, -1);
  PutInt(record, kHatchAt, FHatchKinds.GetValue());
  PutDouble(record, kScaleAt, GetScale());
  PutDouble(record, kHatchScaleAt, FScales.GetHatching());
  PutDouble(record, kVentScaleAt, FScales.GetVentilation());
  PutDouble(record, kFireScaleAt, FScales.GetFirePoint());
  TkvStreamIO io(stream);
  io.WriteSignature(StreamTag, StreamVersion);
  io.WriteBuffer(record, RecordSize);
}

void TkvPolMapSettings::ReadFromStream(QIODevice* stream) {
  if (!stream) return;
  TkvStreamIO io(stream);
  if (!io.CheckSignature(StreamTag, StreamVersion)) return;
  char record[RecordSize];
  // The stored size is compared as well as the number of bytes read, so a block of another layout
  // is refused even when it is long enough.
  if (io.TryReadBuffer(record, RecordSize) != RecordSize || GetInt(record, kSizeAt) != RecordSize) return;
  const double scale = GetDouble(record, kScaleAt);
  const double hatching = GetDouble(record, kHatchScaleAt);
  const double ventilation = GetDouble(record, kVentScaleAt);
  const double firePoint = GetDouble(record, kFireScaleAt);
  // a NaN or infinite size would spread into every graphic of the drawing
  for (double value : {scale, hatching, ventilation, firePoint})
    if (!std::isfinite(value)) return;
  // From here on nothing is refused, so a bad record cannot leave the settings half changed.
  KvInUpdate(*this, [&] {
    FDisplay.SetValue(GetInt(record, kDisplayAt));
    FObjectKinds.SetValue(GetInt(record, kObjectsAt));
    FNameKinds.SetValue(GetInt(record, kNamesAt));
    FSizeKinds.SetValue(GetInt(record, kSizesAt));
    FHatchKinds.SetValue(GetInt(record, kHatchAt));
    FScales.SetHatching(hatching);
    FScales.SetVentilation(ventilation);
    FScales.SetFirePoint(firePoint);
    SetScale(scale);
    // The scale setters above recalculated with the old drawing scale, so the sizes are derived
    // once more after SetScale.
    DoScaleChanged();
  });
}

namespace {

T_kv_Cache* SettingsCache() {
  TkvApplication* app = KvApplicationIfExists();
  T_kv_Cache* cache = app ? app->Cache() : nullptr;
  // A disabled cache is treated like a missing one, which leaves callers a single null test.
  return cache && cache->Enabled() ? cache : nullptr;
}

}  // namespace

QString TkvPolMapSettings::GetCacheKey() const { return QStringLiteral("POL_MAP_S:") + FKey; }

bool TkvPolMapSettings::SaveToCache() {
  T_kv_Cache* cache = SettingsCache();
  // Without a key, different drawings would share the bare prefix as their entry.
  if (!cache || FKey.isEmpty()) return false;
  try {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteToStream(&buffer);
    // The data is handed over with its length because the record contains zero bytes.
    return cache->WriteBuffer(GetCacheKey(), QString(), buffer.size(), buffer.data().constData());
  } catch (const std::exception&) {
    return false;
  }
}

bool TkvPolMapSettings::LoadFromCache() {
  T_kv_Cache* cache = SettingsCache();
  if (!cache || FKey.isEmpty()) return false;
  try {
    std::unique_ptr<QIODevice> stream;
    if (!cache->OpenCachedFile(GetCacheKey(), stream) || !stream) return false;
    LoadFromStream(stream.get());
    // True means that the entry was opened and loading raised nothing; it does not tell whether a
    // setting changed.
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

QString TkvPolMapSettings::GetDefaultsFileName() {
  return KvApplication()->DataFolder() + QStringLiteral("DefPolMapSettings.pms");
}

void TkvPolMapSettings::SaveAsDefault() { SaveToFile(GetDefaultsFileName()); }

void TkvPolMapSettings::LoadDefaults() {
  const QString fileName = GetDefaultsFileName();
  // Without a defaults file the current settings stay as they are.
  if (!QFileInfo::exists(fileName)) return;
  try {
    LoadFromFile(fileName);
  } catch (const std::exception&) {
    KvInUpdate(*this, [&] {
      // The scale is set on its own because DoSetDefaults does not touch it.
      SetScale(1.0);
      SetDefaults();
    });
  }
}
