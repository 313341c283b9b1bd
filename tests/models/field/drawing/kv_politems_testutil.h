#pragma once
// A drawing stand-in that counts what its tables and items ask of it, and tables of
// closed (room) and open (wall line) outlines built on the drawing's bases.

#include "db/kv_table.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_points.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_politems.h"
#include "platform/sysutils.h"

#include <memory>
#include <vector>

namespace kvpoltest {

// The name labels measure their text: the program installs a font manager at start-up
// (an OpenGL program its own, which serves here too).
inline void EnsureFontManager() {
  static const bool once = [] {
    try {
      AppFontManager();
    } catch (const Exception&) {
      InstallAppFontManager(new TkvFontManager());
    }
    return true;
  }();
  (void)once;
}

class TMapHost : public IkvPolMapHost {
public:
  TkvPolMap* GetPolMap() override { return nullptr; }
  void Invalidate3D(bool rebuild) override {
    ++Invalidations;
    LastRebuild = rebuild;
  }
  double GetCurrentLevel() override { return CurrentLevel; }

  int Invalidations = 0;
  bool LastRebuild = false;
  double CurrentLevel = 0;
};

// A volume with a closed outline.
class TRoomRow : public TkvPolVolume {
public:
  using TkvPolVolume::TkvPolVolume;
  TkvGraphicObject* CreateGraphic() override { return KvNewGraphic<TkvPolRoomGraphic>(nullptr); }
};

// An open outline.
class TLineRow : public TkvPolDBGItem {
public:
  using TkvPolDBGItem::TkvPolDBGItem;
  TkvGraphicObject* CreateGraphic() override { return KvNewGraphic<TkvPolVerticalWallGraphic>(nullptr); }
};

template <class Row>
std::unique_ptr<TkvPolMapTable> MakeTable(IkvPolMapHost* host, const QString& base = QStringLiteral("Объект")) {
  auto table = TkvTable::Create<TkvPolMapTable>(host, &kvMakeDBItem<Row>);
  table->SetUniqueNameBase(base);
  return table;
}

inline std::vector<TPoint3> Rect(double x1, double y1, double x2, double y2, double z = 0) {
  return {{x1, y1, z}, {x2, y1, z}, {x2, y2, z}, {x1, y2, z}};
}

// A row added to the table with its outline, as loading would give it.
template <class Row = TRoomRow>
Row* AddRow(TkvPolMapTable* table, const std::vector<TPoint3>& outline) {
  auto* row = static_cast<Row*>(table->AddItem());
  row->SetOutline(outline, 1);
  return row;
}

// Moves the outline as an editor does: the row reads the geometry back.
inline void MoveOutline(TkvPolDBGItem* row, double dx, double dy) {
  row->GetGraphic()->GetPoints()->Offset(TPoint3(dx, dy, 0));
}

}  // namespace kvpoltest
