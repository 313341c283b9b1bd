/*
 * Runs the 3D build over a drawing in memory and flattens the result into text lines that two runs
 * can compare for equality. A caller sets up fonts and classes once, makes a map, fills it and
 * hands it to the build helper, which reads the tables back before it returns. Row ids match
 * between runs only if each run has a fresh counter as the GUID source, alive for as long as ids
 * are drawn.
 */
#pragma once
// A drawing of its own for the 3D build: objects by kind key, the save's preparation, a
// build on a chosen number of workers, and the stored rows the save would send, as text.

#include "db/kv_dbfieldtext.h"
#include "graphics/engine/kv_fonts.h"
#include "models/field/calc/kv_polmodeller.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/primitives/kv_pollinks.h"
#include "platform/sysutils.h"
#include "support/kv_test_errors.h"
#include "support/kv_test_polbuilding.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstring>
#include <memory>

namespace kvpolmodellertest {

// Lets unique_ptr release the map through the graphics' own Free instead of delete.
struct TFreeMap {
  void operator()(TkvPolMap* map) const { TkvGraphicObject::Free(map); }
};
using TMapPtr = std::unique_ptr<TkvPolMap, TFreeMap>;

inline void EnsureDrawingApp() {
  static const bool once = [] {
    try {
      // Asked for only to see whether a font manager is installed: the exception means there is
      // none, so one another fixture installed is kept.
      AppFontManager();
    } catch (const Exception&) {
      InstallAppFontManager(new TkvFontManager());
    }
    KvgRegisterEngineClasses();
    return true;
  }();
  (void)once;
}

inline TMapPtr NewMap() { return TMapPtr(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test"))); }

// GUIDs from a counter, so that two builds of one drawing can be compared row by row.
class TCounterGUIDs {
public:
  // The source captures this, so the counter must outlive every id drawn from it. Counting starts
  // at 1 in each instance: the tenth id ends in 000000000010.
  TCounterGUIDs() {
    SetNewGUIDTextSource([this] {
      return QStringLiteral("00000000-0000-0000-0000-%1").arg(++FNext, 12, 10, QLatin1Char('0'));
    });
  }
  ~TCounterGUIDs() { SetNewGUIDTextSource(nullptr); }
  TCounterGUIDs(const TCounterGUIDs&) = delete;
  TCounterGUIDs& operator=(const TCounterGUIDs&) = delete;

private:
  int FNext = 0;
};

// Equal text means identical bits, with no tolerance: 1.0 gives 3ff0000000000000, while 0.0 and
// -0.0 differ.
inline QString Bits(double v) {
  quint64 bits;
  std::memcpy(&bits, &v, 8);
  return QString::number(bits, 16);
}

// The tuples the save uploads: vertices, triangles, faces and every link table, the
// coordinates to the bit.
inline QStringList StoredRows(TkvPolMap* map, TkvPolTriangleLinkTable* freeVolume) {
  // Rows keep the order of the tables and are not sorted, so a build that stores the same items in
  // another order compares as different.
  QStringList rows;
  TkvPolVertexTable* vertices = map->GetVertexTable();
  for (int i = 0; i < vertices->Count(); ++i) {
    TkvPolDBVertex* v = (*vertices)[i];
    const TPoint3 p = v->GetPoint();
    rows << QStringLiteral("v %1 %2 %3 %4 %5").arg(v->GetIDText()).arg(v->IID).arg(Bits(p.X), Bits(p.Y), Bits(p.Z));
  }
  TkvPolTriangleTable* triangles = map->GetTriangleTable();
  for (int i = 0; i < triangles->Count(); ++i) {
    TkvPolDBTriangle* t = (*triangles)[i];
    QString line = QStringLiteral("t %1 %2 %3 %4").arg(t->GetIDText()).arg(t->IID).arg(t->FaceID).arg(t->Type());
    for (int k = 0; k < 3; ++k) line += QLatin1Char(' ') + static_cast<TkvPolDBVertex*>(t->Vertex(k))->GetIDText();
    rows << line;
  }
  TkvPolFaceTable* faces = map->GetFaceTable();
  for (int i = 0; i < faces->Count(); ++i) {
    TkvPolFace* f = (*faces)[i];
    QString line = QStringLiteral("f %1 %2 %3").arg(f->GetIDText()).arg(f->IID).arg(f->TriangleType);
    for (TkvVertex* v : f->Outline.Items()) line += QLatin1Char(' ') + static_cast<TkvPolDBVertex*>(v)->GetIDText();
    rows << line;
  }
  const auto links = [&rows](const char* kind, TkvPolDBLinkTable* table) {
    // A null table adds no rows, so callers pass optional link tables unchecked.
    for (int i = 0; table && i < table->Count(); ++i) {
      TkvPolDBLink* l = table->Get(i);
      QString line = QStringLiteral("%1 %2 %3 %4 %5").arg(QLatin1String(kind), l->ObjectID, l->PrimitiveID).arg(l->Ordinal).arg(l->PrimitiveIndex);
      if (auto* vent = dynamic_cast<TkvPolVentFaceLink*>(l)) line += QLatin1Char(' ') + vent->HalfSpacePointID;
      rows << line;
    }
  };
  for (TkvPolMapTable* table : map->GetObjectTables()) {
    links("lv", table->GetVertexLinks());
    links("lt", table->GetTriangleLinks());
    links("lf", table->GetFaceLinks());
  }
  if (TkvPolFirePlane* plane = map->GetFirePlane()) links("lp", plane->GetTriangleLinks());
  links("lfv", freeVolume);
  return rows;
}

// The save's preparation, then a build on the given workers; the stored rows.
struct TBuildResult {
  int State = -1;
  QString Error;
  QStringList Rows;
  std::vector<QString> Captions;
};

inline TBuildResult BuildOnce(TkvPolMap* map, int threads,
                              const std::function<void(TkvPolModeller&)>& beforeRun = nullptr) {
  kvtest::TPolBuilding::Prepare(map);
  TkvPolTriangleLinkTable freeVolume;
  freeVolume.TriangleTable = map->GetTriangleTable();
  TkvPolModeller modeller;
  modeller.SetMap(map);
  modeller.SetFreeVolumeLinks(&freeVolume);
  modeller.SetThreadCount(threads);
  // Called after the setters, so the callback can override them, the thread count included.
  if (beforeRun) beforeRun(modeller);
  TBuildResult result;
  result.State = modeller.BuildModel();
  result.Error = modeller.BuildErrorText();
  result.Captions = modeller.FilledCaptions();
  // Must be read before returning, as the free-volume links live in a local table.
  result.Rows = StoredRows(map, &freeVolume);
  map->GetCollector()->ClearSearchVolume();
  return result;
}

}  // namespace kvpolmodellertest
