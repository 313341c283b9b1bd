#pragma once
// The individual-flow model's file-name sanitiser, also used for the older models' scheme
// pictures. Unlike the download dialog's function of the same name it replaces the full
// stop as well, so it is applied to a base name only, never to one with its extension.

#include <QString>

namespace kv_eteit {

// The text cut to maximum characters (when 0 < maximum < length), then every
// . " / \ [ ] ? * ; | < > made "_" and every ":" made "-"; other characters stay.
QString MakeSafeFileName(const QString& text, int maximum);

}  // namespace kv_eteit
