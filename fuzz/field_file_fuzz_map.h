#pragma once
// The drawing the field-file targets read entries against: three rooms and two closable
// openings with door symbols, each under a fixed id (the seed corpus was stored for these
// ids), and the comparison of what two drawings read.

#include <QString>
#include <QStringList>

#include <memory>

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_points.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"

namespace kvfuzz {

// Rooms 1..3, openings 11..12.
inline QString FieldFileId(int n) {
  return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

inline void RegisterFieldFileClasses() {
  static const bool once = [] {
    // the name labels take fonts through the application's font manager
    InstallAppFontManager(new TkvFontManager());
    KvgRegisterEngineClasses();
    return true;
  }();
  (void)once;
}

struct TFreeFieldMap {
  void operator()(TkvPolMap* map) const { TkvGraphicObject::Free(map); }
};

struct TFieldFileMap {
  std::unique_ptr<TkvPolMap, TFreeFieldMap> Map{KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("s"))};

  TFieldFileMap() {
    for (int k = 1; k <= 3; ++k) {
      TkvPolDBGItem* room = Add("PolRoom");
      room->SetID(FieldFileId(k));
      const double x = 4.0 * (k - 1);
      room->SetOutline({{x, 0, 0}, {x + 4, 0, 0}, {x + 4, 4, 0}, {x, 4, 0}}, 1);
    }
    for (int k = 1; k <= 2; ++k) {
      auto* opening = static_cast<TkvPolEmbrasure*>(Add("PolEmbrasure"));
      opening->SetID(FieldFileId(10 + k));
      const double x = 4.0 * k;
      opening->SetOutline({{x - 0.1, 1, 0}, {x + 0.1, 1, 0}, {x + 0.1, 2, 0}, {x - 0.1, 2, 0}}, 1);
      opening->SetHeight(2);
      opening->SetAlwaysOpen(false);
    }
  }

  TkvPolDBGItem* Add(const char* key) {
    TkvCreateDesc desc;
    desc.ClassKey = QString::fromLatin1(key);
    IkvDBGraphic* bound = KvDBGraphicOf(Map->CreateObject(desc));
    return static_cast<TkvPolDBGItem*>(bound->GetDBItem());
  }
};

inline QString PointsOf(TkvGraphicObject* graphic) {
  QStringList points;
  if (graphic && graphic->HasPoints())
    for (int i = 0; i < graphic->GetPoints()->GetCount(); ++i) {
      const TPoint3 p = graphic->GetPoints()->GetItem(i)->GetPoint();
      points << QString::number(p.X, 'g', 17) + ',' + QString::number(p.Y, 'g', 17) + ',' +
                    QString::number(p.Z, 'g', 17);
    }
  return points.join(';');
}

inline TkvPolText* LabelOf(TkvDBItem* row) {
  auto* bound = dynamic_cast<TkvDBGItem*>(row);
  auto* graphic = bound ? dynamic_cast<TkvPolGraphic2D*>(bound->CurrentGraphic()) : nullptr;
  return graphic ? graphic->GetLabel() : nullptr;
}

}  // namespace kvfuzz
