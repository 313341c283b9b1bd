/*
 * Decides whether a field's text breaks the rule of its check kind and composes the refusal shown
 * to the user. check_field_text picks the filled, real or integer check by the kind's range. The
 * helpers append their reasons to one shared text and return true on failure, the same sense as
 * the public function. A kind outside the handled ranges accepts whatever text it gets.
 */
#include "models/legacy/u_j_check.h"

#include "core/kv_convert.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_symbols.h"

#include <exception>

namespace u_j_check_impl {

// The bounds come in as text so that the message shows them as written, such as 1.0E-10, with no
// number formatting involved.
static QString Density(const QString& low, const QString& high) {
  return QStringLiteral(" должно принадлежать интервалу от ") + low + QStringLiteral(" кг/м") + sup_3 +
         QStringLiteral(" до ") + high + QStringLiteral(" кг/м") + sup_3 + QStringLiteral("! ");
}

// The kind's own range rule: the reason when `x` breaks it, else an empty text.
static QString KindRule(int kind, double x) {
  // Both bounds are excluded: for kind 303 a value of 60 fails and 60.5 passes. Written as a
  // negation, the test also counts a NaN as outside.
  const auto outside = [x](double low, double high) { return !(low < x && x < high); };
  // Kinds 102 and 107 share one rule here; they differ in check_field_text, where 107 lets an
  // empty text through. A real kind without a case, such as 101, has no rule beyond being a number
  // of acceptable size.
  switch (kind) {
    case 102:
    case 107:
      return x <= 0 ? QStringLiteral(" должно быть положительным действительным числом! ") : QString();
    case 103: return x > 0 ? QStringLiteral(" должно быть не положительным действительным числом! ") : QString();
    case 104: return x >= 0 ? QStringLiteral(" должно быть отрицательным действительным числом! ") : QString();
    case 105: return x < 0 ? QStringLiteral(" должно быть не отрицательным действительным числом! ") : QString();
    case 106:
      return x < -273.15 ? QStringLiteral(" должно быть больше или равно абсолютному нулю(-273.15°C).! ") : QString();
    case 201:
      return outside(-270.45, 4826.85) ? QStringLiteral(" должно принадлежать интервалу от -270.45°C до 4826.85°C! ")
                                       : QString();
    case 202:
      return outside(2.7, 5100) ? QStringLiteral(" должно принадлежать интервалу от 2.7°K до 5100°K! ") : QString();
    case 203:
      return outside(-90.15, 59.85) ? QStringLiteral(" должно принадлежать интервалу от -90.15°C до 59.85°C! ")
                                    : QString();
    case 204: return outside(183, 333) ? QStringLiteral(" должно принадлежать интервалу от 183°K до 333°K! ") : QString();
    case 301: return outside(1e-10, 22600) ? Density(QStringLiteral("1.0E-10"), QStringLiteral("22600")) : QString();
    case 302: return outside(1e-10, 10) ? Density(QStringLiteral("1.0E-10"), QStringLiteral("10")) : QString();
    case 303: return outside(60, 13500) ? Density(QStringLiteral("60"), QStringLiteral("13500")) : QString();
    case 304: return outside(1, 22600) ? Density(QStringLiteral("1"), QStringLiteral("22600")) : QString();
    default: return QString();
  }
}

static bool CheckReal(const QString& text, int kind, QString& m) {
  const QString notReal = QStringLiteral(" должно быть действительным числом! ");
  try {
    // The text is tested before conversion; should str_to_float still throw, the handler below
    // gives the same "not a real number" refusal.
    if (text.isEmpty() || !is_float(text, false)) {
      m += notReal;
      return true;
    }
    const double x = str_to_float(text);
    bool failed = false;
    // Zero is accepted, but a nonzero value closer to it than 1e-300 is not. The checks from here
    // on add up instead of stopping at the first: 2e300 with kind 103 collects this reason, the
    // sign reason and the upper limit reason.
    if (x < -1e300 || (-1e-300 < x && x < 0) || (0 < x && x < 1e-300) || x > 1e300) {
      m += QStringLiteral(" должно принадлежать интервалу [-1.E300;-1.E-300] или [1.E-300;1.E-300] или равняться 0! ");
      failed = true;
    }
    const QString rule = KindRule(kind, x);
    if (!rule.isEmpty()) {
      m += rule;
      failed = true;
    }
    if (x > 1e300) {
      m += QStringLiteral(" Должно быть не больше 1E300! ");
      failed = true;
    }
    return failed;
  } catch (const std::exception&) {
    m += notReal;
    return true;
  }
}

static bool CheckInteger(const QString& text, int kind, QString& m) {
  const QString notInteger = QStringLiteral(" должно быть целым числом! ");
  int v = 0;
  if (text.isEmpty() || !TryTextToInt(text, v)) {
    m += notInteger;
    return true;
  }
  // Each case appends its reason and returns the same condition. 0 passes kinds 12 and 14 and
  // fails 11 and 13; kind 10 reaches the default, so an integer of either sign will do.
  switch (kind) {
    case 11:
      if (v <= 0) m += QStringLiteral(" должно быть положительным целым числом! ");
      return v <= 0;
    case 12:
      if (v > 0) m += QStringLiteral(" должно быть не положительным целым числом! ");
      return v > 0;
    case 13:
      if (v >= 0) m += QStringLiteral(" должно быть отрицательным целым числом! ");
      return v >= 0;
    case 14:
      if (v < 0) m += QStringLiteral(" должно быть не отрицательным целым числом! ");
      return v < 0;
    default: return false;
  }
}

}  // namespace u_j_check_impl

bool check_field_text(const QString& caption, const QString& text, int kind, QString* message) {
  // Kind 107 is thus an optional positive number: empty is valid, while "0" is refused.
  if (kind == -1 || (kind == 107 && text.isEmpty())) return false;
  // The opening is built before the check runs, because the helpers append their reasons directly
  // after the caption.
  QString m = QStringLiteral("В действие отказано! ") + QStringLiteral("Поле '") + caption + QLatin1Char('\'');
  bool failed = false;
  if (kind == 0) {
    failed = text.isEmpty();
    if (failed) m += QStringLiteral(" должно быть заполненно! ");
  } else if (kind >= 101 && kind <= 99998) {
    failed = u_j_check_impl::CheckReal(text, kind, m);
  } else if (kind >= 10 && kind <= 14) {
    failed = u_j_check_impl::CheckInteger(text, kind, m);
  }
  m += QStringLiteral("Исправьте ошибку и повторите попытку. ");
  // The caller's text is replaced only on failure, so a valid field leaves it as it was; a null
  // pointer asks for the verdict alone.
  if (failed && message) *message = m;
  return failed;
}
