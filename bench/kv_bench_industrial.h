#pragma once

// The industrial benches' site: 200 buildings of 40 x 40 in a grid of 20 columns at a
// pitch of 60, each with 10 pipelines of 20 vertices, the even ones inside it and the odd
// ones in the corridor to its right; and the application their code labels need.

#include <QGuiApplication>

#include "graphics/engine/kv_fonts.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indmap.h"
#include "platform/sysutils.h"

namespace kvbench {

constexpr int kIndColumns = 20;
constexpr int kIndBuildings = 200;
constexpr int kIndPipesPerBuilding = 10;  // even ones inside
constexpr double kIndPitch = 60;          // buildings are 40 x 40, corridors 20 wide
constexpr double kIndSide = 40;

// The code labels measure their text: fonts need an application object (a widget
// bench asks for a QApplication).
template <class TApp = QGuiApplication>
void EnsureIndustrialApp(const char* name) {
  static int argc = 1;
  static char* argv[] = {nullptr, nullptr};
  static const bool once = [name] {
    argv[0] = const_cast<char*>(name);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new TApp(argc, argv);
    try {
      AppFontManager();
    } catch (const Exception&) {
      InstallAppFontManager(new TkvFontManager());
    }
    KvRegisterIndastrialObjects();
    return true;
  }();
  (void)once;
}

inline double IndOriginX(int building) { return (building % kIndColumns) * kIndPitch; }
inline double IndOriginY(int building) { return (building / kIndColumns) * kIndPitch; }

// A square of five vertices per side.
inline T_kv_Building* MakeIndBuilding(int index, TkvGraphicObject* owner = nullptr) {
  auto* b = KvNewGraphic<T_kv_Building>(owner);
  const double x = IndOriginX(index), y = IndOriginY(index), step = kIndSide / 5;
  for (int i = 0; i < 5; ++i) b->GetPoints()->AddXYZ(x + i * step, y, 0);
  for (int i = 0; i < 5; ++i) b->GetPoints()->AddXYZ(x + kIndSide, y + i * step, 0);
  for (int i = 0; i < 5; ++i) b->GetPoints()->AddXYZ(x + kIndSide - i * step, y + kIndSide, 0);
  for (int i = 0; i < 5; ++i) b->GetPoints()->AddXYZ(x, y + kIndSide - i * step, 0);
  return b;
}

// A zigzag of 20 vertices: inside its building, or in the corridor to its right.
inline T_kv_Pipeline* MakeIndPipe(int building, int index, TkvGraphicObject* owner = nullptr) {
  auto* p = KvNewGraphic<T_kv_Pipeline>(owner);
  const bool inside = index % 2 == 0;
  const double x = IndOriginX(building) + (inside ? 5 : kIndSide + 4);
  const double y = IndOriginY(building) + 2 + index * 3.5;
  const double step = inside ? 1.5 : 0.6;
  for (int i = 0; i < 20; ++i) p->GetPoints()->AddXYZ(x + i * step, y + (i % 2 ? 0.5 : -0.5), 0);
  return p;
}

}  // namespace kvbench
