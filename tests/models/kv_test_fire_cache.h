#pragma once
// Loads of the integral or zone model on a spy connection with real cache files in a folder
// of the test, for a user without the step and time rights: event types known without a
// server, error boxes collected, the application object made when there is none.

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "models/common/kv_modelcheck.h"
#include "models/integral/int_model_support.h"
#include "models/legacy/u_j_functions.h"

namespace kvtest {

template <class Calc>
class FireCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    FMadeApp = KvApplicationIfExists() == nullptr;
    GetCalcEventTypes()->Open(true);  // no server: every type unknown
    FPrevious = set_legacy_error_box([this](const QString& text) { boxes << text; });
    if constexpr (!kOwnFlags) FAccess = std::make_unique<int_model_support::TestAccess>();
    ASSERT_TRUE(FCache.isValid());
  }
  void TearDown() override {
    FAccess.reset();
    set_legacy_error_box(FPrevious);
    if (FMadeApp) FreeKvApplication();
  }
  std::unique_ptr<Calc> make() {
    auto calc = std::make_unique<Calc>();
    calc->cache_folder = FCache.path();
    if constexpr (kOwnFlags) calc->calc_flags = [] { return TkvModelCalcFlags{}; };
    return calc;
  }

  QStringList boxes;

private:
  // the zone model asks its own function for the rights, the integral one the application
  static constexpr bool kOwnFlags = requires(Calc& c) { c.calc_flags; };

  QTemporaryDir FCache;
  TLegacyErrorBox FPrevious;
  std::unique_ptr<int_model_support::TestAccess> FAccess;
  bool FMadeApp = false;
};

}  // namespace kvtest
