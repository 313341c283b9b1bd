#include "models/evacuation/eteit/kv_eteit_filename.h"

namespace kv_eteit {

QString MakeSafeFileName(const QString& text, int maximum) {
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

}  // namespace kv_eteit
