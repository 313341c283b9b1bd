#pragma once
// A generated field-model building for tests, benches and demos: floors of rooms in a
// grid, doors between neighbours (some closed), windows on the outer wall (some closed),
// a stair hole between floors, removed volumes that cut through a room and that cut it in
// 3D, measurement sections, ventilation strips and ceiling vents, obstacles standing and
// lying, and the fire plane. Every object is made by kind key, as the editor makes it.

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmap.h"

#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

namespace kvtest {

struct TPolBuildingPlan {
  int Floors = 1;
  int Columns = 2;
  int Rows = 2;
  double RoomSize = 4;
  double FloorHeight = 3;
  // Removed volumes, sections, ventilation, obstacles, windows, stairs and the fire plane;
  // without them only rooms and the doors between them.
  bool Features = true;
};

struct TPolBuildingCounts {
  int Rooms = 0;
  int Openings = 0;
  int ClosedOpenings = 0;
  int RemovedVolumes = 0;
  int Sections = 0;
  int Ventilation = 0;
  int Obstacles = 0;
};

class TPolBuilding {
public:
  explicit TPolBuilding(TkvPolMap* map) : FMap(map) {}

  TPolBuildingCounts Build(const TPolBuildingPlan& plan) {
    FPlan = plan;
    const double s = plan.RoomSize, h = plan.FloorHeight;
    for (int f = 0; f < plan.Floors; ++f) {
      const double z = f * h;
      std::vector<TkvPolRoom*> floor;
      for (int r = 0; r < plan.Rows; ++r)
        for (int c = 0; c < plan.Columns; ++c) floor.push_back(Room(c * s, r * s, z));
      // doors to the right-hand and upper neighbours; every third one closed
      for (int r = 0; r < plan.Rows; ++r)
        for (int c = 0; c < plan.Columns; ++c) {
          TkvPolRoom* room = floor[size_t(r * plan.Columns + c)];
          if (c + 1 < plan.Columns)
            Door(Rect((c + 1) * s - 0.1, r * s + 1.5, (c + 1) * s + 0.1, r * s + 2.5, z), room,
                 floor[size_t(r * plan.Columns + c + 1)]);
          if (r + 1 < plan.Rows)
            Door(Rect(c * s + 1.5, (r + 1) * s - 0.1, c * s + 2.5, (r + 1) * s + 0.1, z), room,
                 floor[size_t((r + 1) * plan.Columns + c)]);
        }
      if (!plan.Features) continue;
      for (int r = 0; r < plan.Rows; ++r) Window(Rect(-0.1, r * s + 1, 0.1, r * s + 3, z + 1), floor[size_t(r * plan.Columns)], r % 2 == 1);
      if (f + 1 < plan.Floors) Stairs(Rect(1, 1, 2, 2, z + h - 0.1));
      FloorFeatures(floor, z);
    }
    if (plan.Features) FirePlane(FFirstRoom);
    return FCounts;
  }

  // As the save prepares the build: numbers, outlines as vertices, links.
  static void Prepare(TkvPolMap* map) {
    map->RenumberObjects();
    map->Collect2DData();
    map->RelinkObjects(false);
  }

  static std::vector<TPoint3> Rect(double x1, double y1, double x2, double y2, double z) {
    return {{x1, y1, z}, {x2, y1, z}, {x2, y2, z}, {x1, y2, z}};
  }

  TkvPolDBGItem* Add(const char* key, const std::vector<TPoint3>& outline, double height = 0) {
    TkvCreateDesc desc;
    desc.ClassKey = QString::fromLatin1(key);
    TkvGraphicObject* graphic = FMap->CreateObject(desc);
    IkvDBGraphic* bound = KvDBGraphicOf(graphic);
    auto* row = bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
    if (!row && QString::fromLatin1(key) == QStringLiteral("PolFirePlane")) row = FMap->GetFirePlane();
    if (!row) throw std::runtime_error(std::string("no row made for ") + key);
    row->SetOutline(outline, 1);
    if (auto* volume = dynamic_cast<TkvPolVolume*>(row); volume && height > 0) volume->SetHeight(height);
    return row;
  }

private:
  TkvPolRoom* Room(double x, double y, double z) {
    auto* room = static_cast<TkvPolRoom*>(Add("PolRoom", Rect(x, y, x + FPlan.RoomSize, y + FPlan.RoomSize, z), FPlan.FloorHeight));
    if (!FFirstRoom) FFirstRoom = room;
    ++FCounts.Rooms;
    return room;
  }
  TkvPolEmbrasure* Opening(const std::vector<TPoint3>& outline, double height) {
    auto* opening = static_cast<TkvPolEmbrasure*>(Add("PolEmbrasure", outline, height));
    ++FCounts.Openings;
    return opening;
  }
  void Door(const std::vector<TPoint3>& outline, TkvPolRoom* first, TkvPolRoom* second) {
    TkvPolEmbrasure* door = Opening(outline, 2);
    door->SetFirstRoom(first);
    door->SetSecondRoom(second);
    if (FCounts.Openings % 3 == 0) Close(door);
  }
  void Window(const std::vector<TPoint3>& outline, TkvPolRoom* room, bool closed) {
    TkvPolEmbrasure* window = Opening(outline, 1.2);
    window->SetWindow(true);
    window->SetFirstRoom(room);
    if (closed) Close(window);
  }
  void Close(TkvPolEmbrasure* opening) {
    opening->SetAlwaysOpen(false);
    ++FCounts.ClosedOpenings;
  }
  // A hole in the ceiling of the first room; its rooms come by automatic linking.
  void Stairs(const std::vector<TPoint3>& outline) {
    TkvPolEmbrasure* stairs = Opening(outline, 0.2);
    stairs->SetVertical(false);
    if (FCounts.Openings % 2 == 0) {
      stairs->SetClosingLevel(0.1);
      Close(stairs);
    }
  }
  void FloorFeatures(const std::vector<TkvPolRoom*>& floor, double z) {
    const double s = FPlan.RoomSize, h = FPlan.FloorHeight;
    const double x = floor.size() > 1 ? s : 0;
    // a column through the second room, a beam under its ceiling, a niche in the first
    Removed(Rect(x + 2.8, 2.8, x + 3.3, 3.3, z - 0.5), h + 1);
    Removed(Rect(x + 0.5, 0.5, x + s - 0.5, 1.0, z + h - 0.5), 0.5);
    Removed(Rect(0.5, 3.0, 1.5, 3.5, z), 1.0);
    auto* plot = static_cast<TkvPolPlot*>(Add("PolPlot", Rect(0.5, 0.5, 2.5, 2.5, z + 1.5)));
    plot->SetRoom(floor[0]);
    ++FCounts.Sections;
    auto* strip = static_cast<TkvPolVentilation*>(Add("PolVentVert", {{x + 1, 0, z + 2}, {x + 3, 0, z + 2}}));
    strip->SetRoom(floor.size() > 1 ? floor[1] : floor[0]);
    auto* vent = static_cast<TkvPolVentilation*>(Add("PolVentHoriz", Rect(2.8, 0.5, 3.5, 1.2, z + h)));
    vent->SetOperatingFace(1);
    vent->SetRoom(floor[0]);
    FCounts.Ventilation += 2;
    auto* wall = static_cast<TkvPolWall*>(Add("PolWallVert", {{0.5, 2.8, z}, {2.5, 2.8, z}}));
    wall->SetHeight(1.5);
    Add("PolWallHoriz", Rect(x + 1.0, 2.0, x + 2.0, 2.6, z + 0.8));
    FCounts.Obstacles += 2;
  }
  void Removed(const std::vector<TPoint3>& outline, double height) {
    Add("PolRemVolume", outline, height);
    ++FCounts.RemovedVolumes;
  }
  void FirePlane(TkvPolRoom* room) {
    auto* plane = static_cast<TkvPolFirePlane*>(Add("PolFirePlane", Rect(1.0, 1.5, 2.0, 2.5, 0.01)));
    plane->FirePoint = TPoint3(1.5, 2.0, 0.01);
    plane->GetRoomLink()->SetTarget(room);
  }

  TkvPolMap* FMap;
  TPolBuildingPlan FPlan;
  TPolBuildingCounts FCounts;
  TkvPolRoom* FFirstRoom = nullptr;
};

}  // namespace kvtest
