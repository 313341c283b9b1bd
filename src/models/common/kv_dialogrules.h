#pragma once
// The rules of the older models' room and opening dialogs, without widgets: which rooms an
// opening may lead to, when it must lie in a floor or ceiling, its automatic name and
// default level, the three level views kept in step, the save checks with their refusals
// and the control each refusal focuses, the computed work-zone height and the renaming of
// a room inside its openings' names. The integral and zone dialogs share them; they see
// their records only as the plain values below.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "models/legacy/u_j_functions.h"

// How far (m) a second room's floor or ceiling may lie outside the first room's floor and
// ceiling, and a hatch's level outside its room's.
inline constexpr double kv_hatch_tolerance = 0.7;

// A room as the dialogs see it (unset numbers are legacy_null_double).
struct TkvDialogRoom {
  QString name;
  int32_t number = -1;
  double floor_level = legacy_null_double;
  double height = legacy_null_double;
  double width = legacy_null_double;
  double length = legacy_null_double;
  double area = legacy_null_double;  // 0 or more: a round room of that area

  double top() const { return floor_level + height; }
  bool round() const { return area >= 0; }
  // Wall length an opening may take: the larger side, or the circumference 2·π·√(area/π).
  double wall() const;
  // Floor area: width × length, or the area of a round room.
  double floor_area() const;
};

// ---- the opening dialog ------------------------------------------------------------

// Indices (in rooms' order, first excluded) of the rooms offered as second room: their
// floor or their ceiling lies in [floor1 − 0.7, top1 + 0.7], ends included. Empty when
// first is out of range.
std::vector<int32_t> kv_second_room_choices(const std::vector<TkvDialogRoom>& rooms, int32_t first);
// A vertical opening needs a common height band: false when one room's ceiling is at or
// below the other's floor (touching rooms share none). True for the street (second null).
bool kv_vertical_allowed(const TkvDialogRoom& first, const TkvDialogRoom* second);
// "Из A на улицу" or "Из A в B", then " (1)", " (2)" … while taken(name) answers true
// (taken skips the opening being edited; a copy passes one that skips none).
QString kv_opening_auto_name(const QString& first, const QString& second, bool street,
                             const std::function<bool(const QString&)>& taken);
// The default level of the lower edge. 0 without a first room or without a chosen
// second-list position (second_chosen false). Vertical: floor1 (street) or the larger
// floor; horizontal: top1 (street) or f − (f − g) / 2, f the larger floor, g the smaller
// ceiling. second null with second_chosen: the street.
double kv_default_opening_level(const TkvDialogRoom* first, const TkvDialogRoom* second, bool second_chosen,
                                bool vertical);

// The three level views: 0 above the zero mark, 1 above the first room's floor, 2 above
// the second room's. Given the source's text, the texts of the two it feeds (float_to_str;
// both empty when the source text is no number). A view that is not fed (the second room's
// without a second room) is left as std::nullopt.
struct TkvLevelTexts {
  std::optional<QString> level, level1, level2;
};
TkvLevelTexts kv_sync_levels(int source, const QString& text, double floor1, const double* floor2);

// The opening's values as the dialog's controls hold them (texts as typed).
struct TkvOpeningForm {
  int32_t first = -1;           // index of the first room, -1 none chosen
  int32_t second_position = -1;  // second list: -1 none, 0 the street, 1.. a room
  int32_t second = -1;          // index of the second room when second_position >= 1
  QString name;
  bool name_taken = false;  // another opening bears the name (the caller's look-up)
  bool horizontal = false;
  bool window = false;
  bool always_open = true;
  QString square, height, width, consumption_coeff;
  QString slit_h1, slit_h2, slit_w1, slit_w2;
  QString close_time, opening_temperature, level;
};

// The control a refusal focuses.
enum class TkvOpeningField {
  placement1, placement2, name, square, height, width, consumption_coeff,
  slit_h1, slit_h2, slit_w1, slit_w2, close_time, opening_temperature, level
};

// Captions read from the controls at check time (the dialog passes what it shows).
struct TkvOpeningCaptions {
  QString name = QStringLiteral("Наименование");
  QString square = QStringLiteral("Площадь, м²");
  QString height = QStringLiteral("Высота, м");
  QString width = QStringLiteral("Ширина, м");
  QString consumption_coeff = QStringLiteral("Коэффициент расхода");
  QString close_time = QStringLiteral("Время закрытия проёма, с");
  QString opening_temperature = QStringLiteral("Температура вскрытия, °C");
  QString level = QStringLiteral("Относительно нулевой отметки, м");
};

template <class TField>
struct TkvDialogRefusal {
  TField field;
  QString message;  // the whole box text
};
using TkvOpeningRefusal = TkvDialogRefusal<TkvOpeningField>;

// The save checks in their order; the first refusal, or none when the opening may be saved.
std::optional<TkvOpeningRefusal> kv_check_opening(const TkvOpeningForm& form, const std::vector<TkvDialogRoom>& rooms,
                                                  const TkvOpeningCaptions& captions = {});

// The values a passed check writes (unset fields legacy_null_double; horizontal:
// consumption_coeff 1.0).
struct TkvOpeningValues {
  QString name;
  int32_t placement1_number = -1;
  int32_t placement2_number = -1;  // -1 the street
  double square = legacy_null_double, height = legacy_null_double, width = legacy_null_double;
  double consumption_coeff = legacy_null_double;
  double close_time = legacy_null_double, opening_temperature = legacy_null_double;
  double level = legacy_null_double;
  double slit_h1 = legacy_null_double, slit_h2 = legacy_null_double, slit_w1 = legacy_null_double,
         slit_w2 = legacy_null_double;
};
// Only after kv_check_opening passed.
TkvOpeningValues kv_opening_values(const TkvOpeningForm& form, const std::vector<TkvDialogRoom>& rooms);

// ---- the room dialog ---------------------------------------------------------------

// The computed work-zone height 1.7 − level_difference / 2 + platform_height.
double kv_work_zone_level(double level_difference, double platform_height);

struct TkvRoomForm {
  QString name;
  bool name_taken = false;  // another room bears the name (edit skips its own; create and copy none)
  QString floor_level;
  bool rectangle = true;
  QString length, width, area, height, free_volume_percent;
  bool work_zone_given = true;  // "Задать"; false: "Рассчитать"
  QString work_zone_level, platform_height, level_difference;
  QString start_illumination, vent_in, vent_out;
  bool heat_detector = false;
  QString h_ofp_t, ofp_t;  // height above the room floor, threshold
  bool smoke_detector = false;
  QString h_ofp_nu, ofp_nu;
};

enum class TkvRoomField {
  name, floor_level, length, width, area, height, free_volume_percent, work_zone_level, platform_height,
  level_difference, start_illumination, vent_in, vent_out, h_ofp_t, ofp_t, h_ofp_nu, ofp_nu
};
using TkvRoomRefusal = TkvDialogRefusal<TkvRoomField>;

struct TkvRoomCaptions {
  QString name = QStringLiteral("Наименование");
  QString floor_level = QStringLiteral("Высота размещения относительно нулевой отметки, м");
  QString length = QStringLiteral("Длина, м");
  QString width = QStringLiteral("Ширина, м");
  QString area = QStringLiteral("Площадь, м²");
  QString height = QStringLiteral("Высота помещения (от пола), м");
  QString free_volume_percent = QStringLiteral("Процент свободного объёма, %");
  QString work_zone_level = QStringLiteral("Высота рабочей зоны, м");
  QString platform_height = QStringLiteral("Высота площадки, м");
  QString level_difference = QStringLiteral("Разность высот пола, м");
  QString start_illumination = QStringLiteral("Начальная освещённость, лк");
  QString vent_in = QStringLiteral("Расход приточной");
  QString vent_out = QStringLiteral("Расход вытяжной");
  QString h_ofp_t = QStringLiteral("Высота размещения относительно пола помещения, м");
  QString ofp_t = QStringLiteral("Порог срабатывания, °C ");
  QString h_ofp_nu = QStringLiteral("Высота размещения относительно пола помещения, м");
  QString ofp_nu = QStringLiteral("Порог срабатывания, дб/м ");
};

// The check kinds of the room dialog's edits (check_field_text).
struct TkvRoomKinds {
  int floor_level = 101, size = 102, free_volume_percent = 102, work_zone = 102, illumination = 102, vent = 107,
      detector_height = 105, ofp_t = 106, ofp_nu = 102;
};

std::optional<TkvRoomRefusal> kv_check_room(const TkvRoomForm& form, const TkvRoomCaptions& captions = {},
                                            const TkvRoomKinds& kinds = {});

// The room's values as the dialog shows and stores them; detector heights are stored
// above the zero mark (shown + floor_level). Unset: legacy_null_double.
struct TkvRoomValues {
  QString name;
  double floor_level = legacy_null_double, length = legacy_null_double, width = legacy_null_double,
         area = legacy_null_double, height = legacy_null_double, free_volume_percent = -1,
         work_zone_level = legacy_null_double, platform_height = legacy_null_double,
         level_difference = legacy_null_double, start_illumination = legacy_null_double,
         vent_in = legacy_null_double, vent_out = legacy_null_double;
  bool is_old_in_cc_unit = false, is_old_out_cc_unit = false;
  double h_ofp_t = legacy_null_double, ofp_t = legacy_null_double, h_ofp_nu = legacy_null_double,
         ofp_nu = legacy_null_double;
};
// Only after kv_check_room passed (the units are the caller's).
TkvRoomValues kv_room_values(const TkvRoomForm& form);

// The form's texts for a stored room (float_to_str: an unset value shows an empty edit).
// Area below 0: rectangle; platform height or level difference above 0: computed work
// zone; ofp_t below -273.15: no heat detector (height := room height text, threshold :=
// default_ofp_t); ofp_nu 0 or less: no smoke detector (default_ofp_nu). Flows: empty
// unless above 0. Hidden choices keep their texts from `keep`.
TkvRoomForm kv_room_form(const TkvRoomValues& room, const TkvRoomForm& keep, double default_ofp_t,
                         double default_ofp_nu);

// The opening name after its room was renamed from old_name to new_name: the first
// " old" (blank before) is replaced by " new"; when at least two characters follow it,
// the first " old " (blank after too) is replaced instead, and with none the name stays.
QString kv_rename_room_in_opening(const QString& opening, const QString& old_name, const QString& new_name);
