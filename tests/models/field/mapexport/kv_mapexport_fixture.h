/*
 * Builds a small drawing for each test and shows it through the inherited scene in place of that
 * scene's own root. Set-up swaps the drawing in, the helpers then fill it with rows, floors and
 * pictures, and tear-down swaps the root back. The drawing belongs to the fixture and outlives
 * tear-down, so the scene has to let go of it there.
 */
#pragma once
// A field-model drawing as the OpenGL scene's model under Xvfb: 400 x 200 pixels over
// (-10, -5) .. (10, 5), 20 pixels per unit; objects made by kind key as the editor makes them.

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "graphics/objects/kv_shapesdraw_testutil.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "graphics/objects/opengl/kv_oglfonts_testutil.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polimages.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kvmapexporttest {

class TOGLFonts : public ::testing::Environment {
 public:
  void SetUp() override {
    if (kvshapesdraw::HasGL()) kvtest::EnsureOGLFontManager();
  }
};

struct TFreeMap {
  void operator()(TkvPolMap* map) const { TkvGraphicObject::Free(map); }
};

// Corners run round from (x1, y1) without repeating the first: Rect(0, 0, 4, 3) gives (0,0),
// (4,0), (4,3), (0,3).
inline std::vector<TPoint3> Rect(double x1, double y1, double x2, double y2, double z = 0) {
  return {{x1, y1, z}, {x2, y1, z}, {x2, y2, z}, {x1, y2, z}};
}

class PolPlanScene : public kvshapesdraw::ShapesDraw {
 protected:
  void SetUp() override {
    ShapesDraw::SetUp();
    if (IsSkipped()) return;
    // The static initializer runs once per process, although SetUp runs for each test.
    static const bool once = [] {
      KvgRegisterEngineClasses();
      KvRegisterBitmapPicture();
      return true;
    }();
    (void)once;
    Scene.SetModelObject(Map.get());
  }
  void TearDown() override {
    // This comes before the base tear-down, while the scene still exists; the map is freed later,
    // with the fixture's members.
    if (Root) Scene.SetModelObject(Root);
    ShapesDraw::TearDown();
  }

  // An unusable key fails the test without stopping it and returns null, so callers check the row
  // before using it. The height is ignored for rows that are not volumes.
  TkvPolDBGItem* Add(const char* key, const std::vector<TPoint3>& outline, double height = 3) {
    TkvCreateDesc desc;
    desc.ClassKey = QString::fromLatin1(key);
    IkvDBGraphic* bound = KvDBGraphicOf(Map->CreateObject(desc));
    auto* row = bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
    EXPECT_NE(row, nullptr) << key;
    if (!row) return nullptr;
    row->SetOutline(outline, 1);
    if (auto* volume = dynamic_cast<TkvPolVolume*>(row)) volume->SetHeight(height);
    row->SetName(QStringLiteral("Объект"));
    return row;
  }
  TkvPolLayer* AddFloor(double level, const QString& name) {
    auto* floor = static_cast<TkvPolLayer*>(Map->GetFloors()->AddItem());
    floor->SetLevel(level);
    floor->SetName(name);
    return floor;
  }
  // A JPEG underlay of 8 x 4 at (x, y, z), in the images layer.
  TkvPolImage* AddUnderlay(double x, double y, double z) {
    QImage picture(40, 20, QImage::Format_RGB32);
    // The mask keeps red within a byte: column 39 gives 273, which wraps to 17.
    for (int row = 0; row < 20; ++row)
      for (int column = 0; column < 40; ++column)
        picture.setPixel(column, row, qRgb((column * 7) & 255, (row * 13) & 255, 90));
    QBuffer jpeg;
    jpeg.open(QIODevice::ReadWrite);
    picture.save(&jpeg, "JPEG");
    // Saving leaves the buffer at its end; the import has to read from the start.
    jpeg.seek(0);
    auto* image = static_cast<TkvPolImage*>(Map->GetImages()->AddItem());
    image->GetImage()->ImportFromStream(&jpeg, false);
    image->SetName(QStringLiteral("Подложка"));
    image->SetImageSizeX(8);
    image->SetImageSizeY(4);
    image->GetPosition()->SetPoint(TPoint3(x, y, z));
    Map->AssignKindLayers();
    return image;
  }
  // The window pixel of a drawing point.
  static QPoint At(double x, double y) { return QPoint(Column(x), Row(y)); }

  std::unique_ptr<TkvPolMap, TFreeMap> Map{KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test"))};
};

}  // namespace kvmapexporttest
