#pragma once
// The real object kinds on a plan: the classes registered, objects placed as the editor
// places them.

#include <gtest/gtest.h>

#include "kv_indplan_testutil.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indsubstance.h"

namespace kvindkindstest {

// A fresh plan per test, without a scene.
class TKindsPlanTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    kvindplantest::EnsureFontManager();
    KvRegisterIndastrialObjects();
  }
  void SetUp() override { FPlan = KvNewGraphic<T_kv_IndastrialMap>(); }
  void TearDown() override { TkvGraphicObject::Free(FPlan); }

  T_kv_IndastrialMap* FPlan = nullptr;
};

// Owned by the plan, put on it at (x, y); a substance kind of -1 leaves the substance as made.
template <class T>
T* PlaceOn(T_kv_IndastrialMap* plan, double x, double y, int substanceKind = -1) {
  T* object = KvNewGraphic<T>(plan);
  object->EnsureFirstVertex()->SetXYZ(x, y, 0);
  if (substanceKind >= 0) object->PrimarySubstance()->IdCsType = substanceKind;
  object->SetParent(plan);
  return object;
}

}  // namespace kvindkindstest
