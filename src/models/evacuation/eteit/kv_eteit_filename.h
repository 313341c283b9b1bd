#pragma once
// The individual-flow model's file-name sanitiser, also used for the older models' scheme
// pictures, and the two comparisons of doubles the model's sorts and checks share. Unlike
// the download dialog's function of the same name the sanitiser replaces the full stop as
// well, so it is applied to a base name only, never to one with its extension.

#include <QString>

namespace kv_eteit {

// The text cut to maximum characters (when 0 < maximum < length), then every
// . " / \ [ ] ? * ; | < > made "_" and every ":" made "-"; other characters stay.
QString MakeSafeFileName(const QString& text, int maximum);

// |a - b| <= 0.00001.
bool SameDouble(double a, double b);

// 1 when b > a, -1 when b < a, otherwise 0 (also when either is not a number). As the
// comparison of a sort, called with (first, second), it puts larger values first.
int CompareDoubles(double a, double b);

}  // namespace kv_eteit
