/*
 * Finds values and names that a model's validation must reject, and builds the message texts for
 * them. The volume check works in layers: kv_free_volume_fault picks the operands,
 * kv_product_fault recomputes the product, and kv_product_culprit returns the blamed operand as a
 * position in the list, which is then mapped back to a volume part. Nothing is stored between
 * calls.
 */
#include "models/common/kv_modelcheck.h"

#include <QHash>

#include <cmath>

#include "core/kv_application.h"
#include "db/kv_useraccess.h"

std::vector<bool> kv_duplicate_names(const std::vector<QString>& names) {
  QHash<QString, int32_t> seen;
  seen.reserve(static_cast<qsizetype>(names.size()));
  for (const QString& name : names) ++seen[name];
  std::vector<bool> duplicate(names.size());
  // The counts must be complete before this pass, so that the first of two equal names is marked
  // as well as the second.
  for (size_t i = 0; i < names.size(); ++i) duplicate[i] = seen.value(names[i]) > 1;
  return duplicate;
}

TkvModelCalcFlags kv_model_calc_flags() {
  TkvModelCalcFlags flags;
  const TkvApplication* app = KvApplicationIfExists();
  const TkvUserAccess* access = app ? app->UserAccess() : nullptr;
  if (!access) return flags;
  flags.free_step = access->RetIModelCalcStep;
  flags.long_fire_time = access->RetIModelCalcMaxTime;
  return flags;
}

namespace {

int32_t kv_product_culprit(std::initializer_list<double> operands) {
  int32_t culprit = -1;
  int32_t i = 0;
  for (const double d : operands) {
    if (kv_nonfinite(d)) return i;
    // The strict comparison keeps the first of equals: {2, 1e200, 1e200} overflows and gives 1,
    // not 2.
    if (culprit < 0 || std::fabs(d) > std::fabs(*(operands.begin() + culprit))) culprit = i;
    ++i;
  }
  return culprit;
}

}  // namespace

int32_t kv_product_fault(std::initializer_list<double> operands, double divisor) {
  double value = 1.0;
  for (const double d : operands) {
    // The marker is finite, so without this exit −1e300 times a large operand could overflow and
    // be blamed.
    if (d == legacy_null_double) return -1;
    value *= d;
  }
  return kv_nonfinite(value / divisor) ? kv_product_culprit(operands) : -1;
}

int32_t kv_free_volume_fault(double area, double width, double length, double height, double percent) {
  // An unset area is −1e300 and fails this test, so width and length are used instead.
  if (area > 0) {
    static constexpr int32_t parts[] = {kv_volume_area, kv_volume_height, kv_volume_percent};
    // The operands must stay in the order of parts, since k indexes both: {20, inf, 80} gives 1,
    // the height.
    const int32_t k = kv_product_fault({area, height, percent}, 100.0);
    return k < 0 ? -1 : parts[k];
  }
  static constexpr int32_t parts[] = {kv_volume_width, kv_volume_length, kv_volume_height, kv_volume_percent};
  const int32_t k = kv_product_fault({width, length, height, percent}, 100.0);
  return k < 0 ? -1 : parts[k];
}

QString kv_not_a_number_text(const char* caption) {
  return QStringLiteral("Поле '") + QString::fromUtf8(caption) + QStringLiteral("' должно быть действительным числом.");
}

std::vector<QString> kv_number_faults(std::initializer_list<TkvCaptionedNumber> fields) {
  std::vector<QString> out;
  for (const TkvCaptionedNumber& f : fields)
    if (kv_nonfinite(f.value)) out.push_back(kv_not_a_number_text(f.caption));
  return out;
}

QString kv_nonfinite_refusal(const QString& where) {
  return QStringLiteral("В действие отказано! В параметрах ") + where +
         QStringLiteral(" задано значение, которое не является числом. Исправьте ошибку и повторите попытку.");
}
