/*
 * Replaces reserved characters in text meant for file names, and compares doubles by tolerance or
 * by order.
 */
#include "models/evacuation/eteit/kv_eteit_filename.h"

#include <cmath>

namespace kv_eteit {

QString MakeSafeFileName(const QString& text, int maximum) {
  // Cutting comes first and each replacement is one character for one, so the maximum still holds.
  QString result = maximum > 0 && maximum < text.size() ? text.left(maximum) : text;
  static const QString kUnderscored = QStringLiteral(".\"/\\[]?*;|<>");
  for (QChar& c : result) {
    if (c == QLatin1Char(':'))
      c = QLatin1Char('-');
    else if (kUnderscored.contains(c))
      c = QLatin1Char('_');
  }
  return result;
}

bool SameDouble(double a, double b) { return std::fabs(a - b) <= 0.00001; }

int CompareDoubles(double a, double b) {
  if (b > a)
    return 1;
  if (b < a)
    return -1;
  return 0;
}

}  // namespace kv_eteit
