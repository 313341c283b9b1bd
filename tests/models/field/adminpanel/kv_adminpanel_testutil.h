#pragma once
// A field-model calculation with a small generated building whose 3D model is built, and
// the comparison of every pair of free-volume links that the duplicate test must agree with.

#include "../drawing/kv_politems_testutil.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/primitives/kv_pollinks.h"
#include "support/kv_test_polbuilding.h"

#include <QStringList>

#include <memory>

#include <gtest/gtest.h>

namespace kvadminpaneltest {

// A calculation of one floor of 2 × 1 rooms, built.
inline std::unique_ptr<TkvPolModel> BuiltModel() {
  kvpoltest::EnsureFontManager();
  auto model = std::make_unique<TkvPolModel>();
  model->GetMap()->GetFloors()->AddItem();
  kvtest::TPolBuilding(model->GetMap()).Build({1, 2, 1, 4, 3, false});
  model->GetFreeVolume()->BuildModel();
  return model;
}

// The rule as first written: each pair i < j of equal links gives a line named by entry i.
inline QStringList PairwiseDuplicateLines(TkvPolTriangleLinkTable* links) {
  QStringList lines;
  const auto& items = links->Items();
  for (size_t i = 0; i < items.size(); ++i)
    for (size_t j = i + 1; j < items.size(); ++j) {
      if (items[i]->ObjectID.compare(items[j]->ObjectID, Qt::CaseInsensitive) != 0 ||
          items[i]->PrimitiveID.compare(items[j]->PrimitiveID, Qt::CaseInsensitive) != 0)
        continue;
      auto* link = static_cast<TkvPolTriangleLink*>(items[i]);
      lines << QStringLiteral("Obj ID:%1   TrID:%2   Type:%3")
                   .arg(link->ObjectID, link->PrimitiveID)
                   .arg(link->GetTriangle()->Type());
    }
  return lines;
}

}  // namespace kvadminpaneltest
