#pragma once
// A drawing of its own with objects made by kind key, as the editor makes them, and a
// label placed by hand.

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "kv_politems_testutil.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmap.h"

#include <gtest/gtest.h>

#include <memory>

namespace kvpoltest {

struct TFreeMap {
  void operator()(TkvPolMap* map) const { TkvGraphicObject::Free(map); }
};

class PolDrawing : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    EnsureFontManager();
    KvgRegisterEngineClasses();
  }

  TkvPolDBGItem* Add(const char* key, const std::vector<TPoint3>& outline, double height = 3) {
    TkvCreateDesc desc;
    desc.ClassKey = QString::fromLatin1(key);
    IkvDBGraphic* bound = KvDBGraphicOf(Map->CreateObject(desc));
    auto* row = bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
    EXPECT_NE(row, nullptr) << key;
    if (!row) return nullptr;
    row->SetOutline(outline, 1);
    if (auto* volume = dynamic_cast<TkvPolVolume*>(row)) volume->SetHeight(height);
    return row;
  }
  static TkvPolText* LabelOf(TkvPolDBGItem* row) {
    auto* graphic = dynamic_cast<TkvPolGraphic2D*>(row->GetGraphic());
    return graphic ? graphic->GetLabel() : nullptr;
  }
  // The user drags the label and turns it by angle (radians in the rotation's z).
  static TkvPolText* Place(TkvPolDBGItem* row, const TPoint3& at, double angle = 0) {
    TkvPolText* label = LabelOf(row);
    label->SetFollowsObject(false);
    label->NeedPosition()->SetPoint(at);
    label->NeedRotation()->SetPoint(TPoint3(0, 0, angle));
    return label;
  }
  TkvPolDBVertex* VertexByID(const QString& id) const { return Map->GetVertexTable()->FindVertexByID(id); }

  std::unique_ptr<TkvPolMap, TFreeMap> Map{KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test"))};
};

}  // namespace kvpoltest
