#pragma once
// How the older models' result tables write their values.

#include <QString>

// Rounds to `digits` decimals, halves to even; an unset value (legacy_null_double) or a
// non-finite one stays as it is.
double kv_round_to(double value, int digits);
// A result time in whole seconds (halves to even); empty when unset.
QString kv_seconds_text(double seconds);
