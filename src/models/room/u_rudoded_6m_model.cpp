// Room fire model: construction, the record arrays, the field tables, the analysis of
// the results, the validation and the report options XML.

#include "models/room/u_rudoded_6m_model.h"

#include <exception>
#include <initializer_list>

#include "models/common/kv_modelcheck.h"
#include "models/common/kv_reportoptions.h"

namespace {

using TParamRec = _RARADURU_6M_MODEL_CALC_PARAMETR_;
using TLoadRec = _RARADURU_6M_MODEL_COMBUSTIBLE_SUBSTANCE_;
using TFormat = _RARADURU_6M_MODEL_REPORT_FORMAT_;
using TResRec = _RARADURU_6M_MODEL_DATA_RES_;
using F = TkvSaveForm;

// Start value of the minimum searches. Whatever still holds it afterwards had no time.
constexpr double kNoTime = 1e300;

// Built on the first call and shared by all model objects. Each entry ties an XML name to a member
// and its default: "DOCX" for the file format, true for the methodic section.
const TkvReportOptionsXml<TFormat>& room_report_xml() {
  static const TkvReportOptionsXml<TFormat> xml{
      kv_option_text<TFormat>("fileFormat", &TFormat::fileFormat, "DOCX"),
      kv_option_flag<TFormat>("methodicSection", &TFormat::methodicSection, true)};
  return xml;
}

// The argument is UTF-8. An empty one gives the bare prefix, to which validate() appends the
// not-a-number texts.
QString input_error(const char* text) {
  return QStringLiteral("Ошибка в параметрах расчёта. ") + QString::fromUtf8(text);
}

}  // namespace

// Cache order: the CPE file's fields 2-32; the reserved bytes and the extinguishing flag
// after them are written by the cache code.
const TkvFieldTable<TParamRec>& room_model_param_fields() {
  // The number after each member is its place in the cache file, not in this list: calc_work_zone
  // has 20 but stands between 16 and 17. Place 0 is the file's field 2, after the stamp. The flag
  // with -1 is outside this sequence. Reading and writing both run over this table, so changing a
  // number makes existing files unreadable in the new order.
  static const TkvFieldTable<TParamRec> table({
      kv_text_field<TParamRec>("id", &TParamRec::id, 0, F::Id, false),
      kv_text_field<TParamRec>("id_parent", &TParamRec::id_parent, 1, F::Id),
      kv_text_field<TParamRec>("name", &TParamRec::name, 2, F::Quoted),
      kv_text_field<TParamRec>("description", &TParamRec::description, 3, F::Quoted),
      kv_text_field<TParamRec>("after_calc_mode", &TParamRec::after_calc_mode, 4, F::Id),
      kv_text_field<TParamRec>("report_format", &TParamRec::report_format, 5, F::Quoted),
      kv_real_field<TParamRec>("begin_temperature", &TParamRec::begin_temperature, 6),
      kv_real_field<TParamRec>("heat_loss_coeff", &TParamRec::heat_loss_coeff, 7),
      kv_real_field<TParamRec>("specific_heat_isobaric_flue_gas", &TParamRec::specific_heat_isobaric_flue_gas, 8),
      kv_flag_field<TParamRec>("fire_extinguishing_device", &TParamRec::fire_extinguishing_device, -1),
      kv_real_field<TParamRec>("width", &TParamRec::width, 9),
      kv_real_field<TParamRec>("height", &TParamRec::height, 10),
      kv_real_field<TParamRec>("length", &TParamRec::length, 11),
      kv_real_field<TParamRec>("area", &TParamRec::area, 12),
      kv_real_field<TParamRec>("free_volume_percent", &TParamRec::free_volume_percent, 13),
      kv_flag_field<TParamRec>("is_geometry", &TParamRec::is_geometry, 14),
      kv_real_field<TParamRec>("free_volume", &TParamRec::free_volume, 15),
      kv_flag_field<TParamRec>("is_rectangular", &TParamRec::is_rectangular, 16),
      // read by the load from its keyword
      kv_int_field<TParamRec>("calc_work_zone", &TParamRec::calc_work_zone, 20, 0.0, F::None, false),
      kv_real_field<TParamRec>("work_zone_level", &TParamRec::work_zone_level, 17),
      kv_real_field<TParamRec>("platform_height", &TParamRec::platform_height, 18),
      kv_real_field<TParamRec>("level_difference", &TParamRec::level_difference, 19),
      kv_real_field<TParamRec>("start_illumination", &TParamRec::start_illumination, 21),
      kv_flag_field<TParamRec>("has_spill_load", &TParamRec::has_spill_load, 22, F::None, false),
      kv_flag_field<TParamRec>("has_spread_load", &TParamRec::has_spread_load, 23, F::None, false),
      kv_real_field<TParamRec>("spill_square", &TParamRec::spill_square, 24),
      kv_flag_field<TParamRec>("is_linear_speed_crop2_10min", &TParamRec::is_linear_speed_crop2_10min, 27),
      kv_flag_field<TParamRec>("fire_type", &TParamRec::fire_type_radial, 25, F::None, false),
      kv_real_field<TParamRec>("fire_zone", &TParamRec::fire_zone, 26),
      kv_real_field<TParamRec>("reflection_coeff", &TParamRec::reflection_coeff, 28),
      kv_real_field<TParamRec>("max_smoke_visibility_distance", &TParamRec::max_smoke_visibility_distance, 29),
      // read by the load before the rest
      kv_int_field<TParamRec>("id_last_status", &TParamRec::id_last_status, 30, -1.0, F::Integer, false),
  });
  return table;
}

const TkvFieldTable<TLoadRec>& room_model_load_fields() {
  // Serves both the server rows and the cache file, so the names must match the column aliases of
  // the loads query.
  static const TkvFieldTable<TLoadRec> table({
      kv_text_field<TLoadRec>("id", &TLoadRec::id, 0, F::Id),
      kv_text_field<TLoadRec>("name", &TLoadRec::name, 1, F::Quoted),
      kv_real_field<TLoadRec>("q", &TLoadRec::q, 2),
      kv_real_field<TLoadRec>("lin_speed", &TLoadRec::lin_speed, 3),
      kv_real_field<TLoadRec>("psi_ud", &TLoadRec::psi_ud, 4),
      kv_real_field<TLoadRec>("dm", &TLoadRec::dm, 5),
      kv_real_field<TLoadRec>("l_o2", &TLoadRec::l_o2, 6),
      kv_real_field<TLoadRec>("l_co", &TLoadRec::l_co, 7),
      kv_real_field<TLoadRec>("l_co2", &TLoadRec::l_co2, 8),
      kv_real_field<TLoadRec>("l_hcl", &TLoadRec::l_hcl, 9),
      kv_text_field<TLoadRec>("description", &TLoadRec::description, 10, F::None),
  });
  return table;
}

const TkvFieldTable<TResRec>& room_model_res_fields() {
  // Filled from the rows of the loads query, which also selects the times. first_factor has no
  // entry: analyse_results() works it out again after a cache read.
  static const TkvFieldTable<TResRec> table({
      kv_text_field<TResRec>("id", &TResRec::id, 0, F::None),
      kv_text_field<TResRec>("name", &TResRec::name, 1, F::None),
      kv_real_field<TResRec>("time_temperature", &TResRec::time_temperature, 2, F::None),
      kv_real_field<TResRec>("time_visible", &TResRec::time_visible, 3, F::None),
      kv_real_field<TResRec>("time_o2", &TResRec::time_o2, 4, F::None),
      kv_real_field<TResRec>("time_co", &TResRec::time_co, 5, F::None),
      kv_real_field<TResRec>("time_co2", &TResRec::time_co2, 6, F::None),
      kv_real_field<TResRec>("time_hcl", &TResRec::time_hcl, 7, F::None),
      kv_flag_field<TResRec>("can_decrease_linear_speed", &TResRec::can_decrease_linear_speed, 8, F::None),
  });
  return table;
}

// These case numbers are what first_factor and critical_factor hold. A number outside 0 to 5 gives
// the unset marker instead of a time.
double _RARADURU_6M_MODEL_DATA_RES_::time(int factor) const {
  switch (factor) {
    case 0: return time_temperature;
    case 1: return time_visible;
    case 2: return time_o2;
    case 3: return time_co;
    case 4: return time_co2;
    case 5: return time_hcl;
    default: return legacy_null_double;
  }
}

Raraduru_6m_model_calc::Raraduru_6m_model_calc() {
  // "-1" stands for a part never read: cache_write() stores nothing under it.
  for (TFileChanges* stamps : {&loaded_stamps, &server_stamps, &cache_stamps}) {
    stamps->Calc = stamps->Res = stamps->Data = stamps->Report = QStringLiteral("-1");
    stamps->VideoRes.clear();
  }
  clear_loads();
  clear_results();
  clear_errors();
  clear_report_orders();
  // Gives the options usable values before any XML has been read.
  report_format_default(params.report_options);
}

Raraduru_6m_model_calc::~Raraduru_6m_model_calc() = default;

void Raraduru_6m_model_calc::clear_loads() { loads.clear(); }

// critical_row may afterwards point past the emptied rows, so it has a meaning only while there
// are rows.
void Raraduru_6m_model_calc::clear_results() {
  results.rows.clear();
  results.critical_factor = 0;
  results.critical_time = 0.0;
  results.critical_load_id.clear();
}

void Raraduru_6m_model_calc::clear_errors() { errors.clear(); }

// The selected index is dropped along with the orders, as it would point outside the empty array.
void Raraduru_6m_model_calc::clear_report_orders() {
  reports.clear();
  report_index = -1;
}

int32_t Raraduru_6m_model_calc::add_errors(int32_t n) { return errors.add(n); }

// One pass finds the earliest time of each row and of each factor; the critical factor is then
// picked, the rows are sorted and the critical row is looked up again. Example: A has temperature
// 120 and visibility 90, B has visibility 75 and CO 200. The factor minima are 120, 75 and 200, so
// factor 1 is critical at 75.0 with load B, the order becomes B, A, and critical_row is 0.
void Raraduru_6m_model_calc::analyse_results() {
  auto& rows = results.rows;
  if (rows.empty()) {
    clear_results();
    return;
  }
  double best_time[kv_6m_factor_count];
  int32_t best_row[kv_6m_factor_count];
  for (int f = 0; f < kv_6m_factor_count; ++f) {
    best_time[f] = kNoTime;
    best_row[f] = -1;
  }
  // Runs parallel to rows: entry i is the earliest time of row i, and the sort must keep it so.
  std::vector<double> minima(static_cast<size_t>(rows.count()), kNoTime);
  for (int32_t i = 0; i < rows.count(); ++i) {
    auto& row = rows[i];
    // Discards the value of an earlier analysis; -1 remains when the row has no time.
    row.first_factor = -1;
    double& minimum = minima[static_cast<size_t>(i)];
    for (int f = 0; f < kv_6m_factor_count; ++f) {
      const double t = row.time(f);
      // Without this the unset marker would be compared as if it were a time.
      if (!kv_is_set(t)) continue;
      // The first time that is set is taken unconditionally. After that the strict comparison
      // keeps the lower factor number on a tie.
      if (row.first_factor < 0 || t < minimum) {
        minimum = t;
        row.first_factor = f;
      }
      // On equal times the row that came first stays the best one for the factor.
      if (t < best_time[f]) {
        best_time[f] = t;
        best_row[f] = i;
      }
    }
  }
  // Factor 0 stands when no other is strictly earlier, and also when there is no time at all;
  // critical_row then stays -1 to tell the two apart.
  int factor = 0;
  for (int f = 1; f < kv_6m_factor_count; ++f)
    if (best_time[f] < best_time[factor]) factor = f;
  results.critical_factor = factor;
  // The trip through text rounds to one decimal: 83.26 becomes "83.3" and then 83.3. The sort
  // below still uses the unrounded minima.
  results.critical_time = QString::number(best_time[factor], 'f', 1).toDouble();
  // no time at all: no row is critical, none outside the array is read
  results.critical_load_id = best_row[factor] >= 0 ? rows[best_row[factor]].id : QString();

  // Must come after the load id was taken, because best_row holds positions from before the sort.
  // Rows without a time have 1e300 as minimum and end up last.
  for (int32_t i = 0; i + 1 < rows.count(); ++i)
    for (int32_t j = i + 1; j < rows.count(); ++j)
      if (minima[static_cast<size_t>(j)] < minima[static_cast<size_t>(i)]) {
        // Row and minimum move together, or later comparisons would use another row's time.
        std::swap(rows[i], rows[j]);
        std::swap(minima[static_cast<size_t>(i)], minima[static_cast<size_t>(j)]);
      }
  // The sort has made best_row stale, so the row is found again by its id; the first match counts.
  results.critical_row = -1;
  if (best_row[factor] >= 0)
    for (int32_t i = 0; i < rows.count(); ++i)
      if (rows[i].id == results.critical_load_id) {
        results.critical_row = i;
        break;
      }
}

// Sizes are not checked here. An unset or infinite one goes into the product, and validate()
// reports on it.
double Raraduru_6m_model_calc::floor_area() const {
  return params.is_rectangular ? params.width * params.length : params.area;
}

void Raraduru_6m_model_calc::compute_free_volume() {
  // A 6 by 4 floor, 3 high, with 80 percent free gives 72 × 80 / 100 = 57.6. The division comes
  // last, so huge sizes can overflow to infinity before it.
  params.free_volume = floor_area() * params.height * params.free_volume_percent / 100.0;
}

// The rules do not stop at the first failure, so one call can give several messages, in the order
// of the checks. Most rules test kv_nonfinite beside the range because a comparison with NaN is
// false and would let it pass. The inputs themselves are not changed.
bool Raraduru_6m_model_calc::validate() {
  clear_errors();
  const auto add = [this](const QString& text) { errors[add_errors(1)].text = text; };
  try {
    const TParamRec& p = params;
    // Used by the spill rule below, for either floor shape.
    const double floor = floor_area();
    // a free volume past the double range of sizes that are given numbers: the editor's
    // words for it (a size unset or no number is named by its own rule)
    const auto given = [](std::initializer_list<double> sizes) {
      for (const double v : sizes)
        if (!kv_is_set(v) || kv_nonfinite(v)) return false;
      return true;
    };
    // True when the product is not finite although each size in use is: a width and a length of
    // 1e200 multiply to infinity. An infinite width does not count here, as its own rule names it.
    const bool volume_overflow =
        kv_nonfinite(p.free_volume) && (p.is_rectangular ? given({p.width, p.length, p.height, p.free_volume_percent})
                                                         : given({p.area, p.height, p.free_volume_percent}));
    // A height of exactly 6 passes, 0 does not.
    if (p.height <= 0 || p.height > 6 || kv_nonfinite(p.height))
      add(input_error("Высота помещения должна быть больше 0 и меньше 6 м."));
    // The range matters for a rectangular floor only, but a value that is no finite number fails
    // for either shape. Length and area below follow the same pattern, area with the shape
    // reversed.
    if ((p.is_rectangular && p.width <= 0) || kv_nonfinite(p.width))
      add(input_error("Ширина помещения должна быть больше 0."));
    if ((p.is_rectangular && p.length <= 0) || kv_nonfinite(p.length))
      add(input_error("Длина помещения должна быть больше 0."));
    if ((!p.is_rectangular && p.area <= 0) || kv_nonfinite(p.area))
      add(input_error("Площадь помещения должна быть больше 0."));
    // Covers the default and the hand-set level. The calculated one, mode 2, has its own rule
    // further down, where zero fails too.
    if ((p.calc_work_zone == 0 || p.calc_work_zone == 1) &&
        (p.work_zone_level > p.height || kv_nonfinite(p.work_zone_level)))
      add(input_error("Высота рабочей зоны не должна превышать высоту помещения."));
    // A difference equal to the room height still passes.
    if (p.level_difference > p.height || kv_nonfinite(p.level_difference))
      add(input_error("Разность высот пола должна быть не больше высоты помещения."));
    if (p.free_volume_percent > 100 || kv_nonfinite(p.free_volume_percent))
      add(input_error("Процент свободного объёма не может больше 100%."));
    // The advice names the sizes that the floor shape really uses.
    if (volume_overflow)
      add(input_error(p.is_rectangular
                          ? "Переполнение при рассчёте свободного объема помещения. Уменьшите длину, ширину и/или процент."
                          : "Переполнение при рассчёте свободного объема помещения. Уменьшите площадь и/или процент."));
    // Without a spill load the area may be zero or negative, but it must still be a finite number.
    if ((p.has_spill_load && p.spill_square <= 0) || kv_nonfinite(p.spill_square))
      add(input_error("Площадь розлива должна быть больше 0."));
    // The test for a positive area keeps a zero or negative one from getting this message on top
    // of the previous. With a floor of 24 a spill of 30 fails and one of 24 passes.
    if (p.has_spill_load && p.spill_square > 0 && p.spill_square > floor)
      add(input_error("Площадь розлива не должна превышать площадь помещения."));
    // The zone size counts only when flame spreads and not radially; a radial fire may leave it at
    // zero.
    if ((p.has_spread_load && !p.fire_type_radial && p.fire_zone <= 0) || kv_nonfinite(p.fire_zone))
      add(input_error("Перпендикулярный к направлению движения пламени размер зоны горения должен быть больше нуля."));
    // The platform is compared with the room height in mode 2 only.
    if ((p.calc_work_zone == 2 && p.platform_height > p.height) || kv_nonfinite(p.platform_height))
      add(input_error("Высота площадки, на которой находятся люди, не должна превышать высоту помещения."));
    if (p.calc_work_zone == 2 &&
        (p.work_zone_level > p.height || p.work_zone_level == 0 || kv_nonfinite(p.work_zone_level)))
      add(input_error("Высота рассчитанной рабочей зоны не должна превышать высоту помещения или равна нулю."));
    // A load dropped by read_calc() for its empty id does not count, so a calculation can load and
    // still fail here.
    if (loads.empty()) add(input_error("Должна быть выбрана хотя бы одна пожарная нагрузка."));
    // An unset coefficient is allowed. A given one must lie strictly between 0 and 1.
    if (kv_is_set(p.heat_loss_coeff) &&
        (p.heat_loss_coeff <= 0 || p.heat_loss_coeff >= 1 || kv_nonfinite(p.heat_loss_coeff)))
      add(input_error("Коэффициент теплопотерь должен быть больше нуля и меньше 1."));
    // Optional like the heat loss, but here 1 itself is allowed.
    if (kv_is_set(p.reflection_coeff) &&
        (p.reflection_coeff <= 0 || p.reflection_coeff > 1 || kv_nonfinite(p.reflection_coeff)))
      add(input_error("Коэффициент отражения предметов должен быть больше нуля и меньше либо равен единице."));
    if (p.max_smoke_visibility_distance <= 0 || kv_nonfinite(p.max_smoke_visibility_distance))
      add(input_error("Предельная дальность видимости в дыму должна быть больше нуля."));
    // Both bounds are excluded: -273 and 70 fail, the default 38 passes.
    if (p.begin_temperature >= 70 || p.begin_temperature <= -273 || kv_nonfinite(p.begin_temperature))
      add(input_error("Начальная температура воздуха в помещениях должна быть больше -273°C и меньше 70°C."));
    // sent, but looked at by no rule: the captions of their edits
    if (kv_nonfinite(p.start_illumination)) add(input_error("") + kv_not_a_number_text("Начальная освещенность, лк"));
    if (kv_nonfinite(p.specific_heat_isobaric_flue_gas))
      add(input_error("") + kv_not_a_number_text("Удельная изобарная теплоёмкость дымовых газов МДж/(кг*К)"));

    // One rule for one property of a load. The member pointer lets a single loop run them all.
    struct TLoadCheck {
      double TLoadRec::*value;
      bool zero_fails;  // "> 0" required, else ">= 0"
      const char* text;
    };
    // The order here is the order of a load's messages. Each text starts with the quote that
    // closes the load's name, which the loop puts in front.
    static const TLoadCheck checks[] = {
        {&TLoadRec::q, true, "': Низшая теплота сгорания горючей нагрузки должна быть больше нуля."},
        {&TLoadRec::lin_speed, true, "': Линейная скорость распространения пламени должна быть больше нуля."},
        {&TLoadRec::l_hcl, false, "': Количество выделяющегося при горении HCl не должно быть отрицательным."},
        {&TLoadRec::l_co2, false, "': Количество выделяющегося при горении СО2 не должно быть отрицательным."},
        {&TLoadRec::l_co, false, "': Количество выделяющегося при горении СО не должно быть отрицательным."},
        {&TLoadRec::l_o2, false, "': Количество выделяющегося при горении О2 не должно быть отрицательным."},
        {&TLoadRec::dm, false, "': Дымообразующая способность горючей нагрузки не должна быть отрицательной."},
        {&TLoadRec::psi_ud, true, "': Удельная массовая скорость выгорания горючей нагрузки должна быть больше нуля."},
    };
    // Loads form the outer loop, so the messages of one load stay together.
    for (const TLoadRec& load : loads)
      for (const TLoadCheck& check : checks) {
        const double v = load.*check.value;
        // An unset property gets no message.
        if (!kv_is_set(v)) continue;
        // Exactly -1 is the mark, and read_calc() turns other negative speeds into it. Without
        // this line a spill load would fail the rule that speed is above zero.
        if (check.value == &TLoadRec::lin_speed && v == -1) continue;  // a spill spreads no flame
        // With zero_fails a value of 0 is an error, as for q; without it 0 passes and -0.1 fails,
        // as for l_co.
        if ((check.zero_fails ? v <= 0 : v < 0) || kv_nonfinite(v))
          add(QStringLiteral("Ошибка в параметрах расчёта.'") + load.name + QString::fromUtf8(check.text));
      }
  } catch (const std::exception&) {
    // the checks end here; what was found so far stands
  }
  // Depends on the messages alone, so a check cut short by an exception still gives true if none
  // had been added.
  return errors.empty();
}

// Sets the defaults given in room_report_xml(); the constructor uses it for a new object.
void Raraduru_6m_model_calc::report_format_default(_RARADURU_6M_MODEL_REPORT_FORMAT_& format) const {
  room_report_xml().set_defaults(format, TkvReportContext());
}

// Uses the same option list as the reading below, so a name or member changed there changes both
// directions.
QString Raraduru_6m_model_calc::report_format_to_xml(const _RARADURU_6M_MODEL_REPORT_FORMAT_& format) const {
  return room_report_xml().to_xml(format, TkvReportContext());
}

// Serves the calculation's own options as well as the format of each cached order, so it writes
// only to the format passed in.
void Raraduru_6m_model_calc::report_format_from_xml(const QString& xml,
                                                    _RARADURU_6M_MODEL_REPORT_FORMAT_& format) const {
  room_report_xml().from_xml(xml, format, TkvReportContext());
}
