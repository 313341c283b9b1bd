#pragma once
// Helpers of the older fire models' input validations: the NULL marker test, the
// unique-name test in one pass, and the user's two calculation flags read at each run.

#include <QString>

#include <cstdint>
#include <vector>

#include "models/legacy/u_j_functions.h"

// A value is set when it is not exactly the NULL marker −1e300. The marker lies below
// every bound, so "value > bound" fails and "value < cap" passes for an unset value.
inline bool kv_is_set(double value) { return value != legacy_null_double; }

// Per name, whether another entry (any other index) holds exactly the same text. Equal to
// the models' all-pairs comparison, in one hashed pass.
std::vector<bool> kv_duplicate_names(const std::vector<QString>& names);

// The logged-in user's flags of "FF_RET_IMODEL_CALC_STEP" and "FF_RET_IMODEL_CALC_MAX_TIME"
// (TkvUserAccess through KvApplication); both false without an application object or its
// access flags. Read at each validation, never cached.
struct TkvModelCalcFlags {
  bool free_step = false;      // may set the calculation step freely
  bool long_fire_time = false;  // may set a fire time above 1800 s
};
TkvModelCalcFlags kv_model_calc_flags();

// The only calculation step allowed without the step flag: the double nearest 1E-5.
inline constexpr double kv_fixed_calc_step = 0.00001;
