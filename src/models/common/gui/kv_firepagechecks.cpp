/*
 * Appends fire-page checks to a TkvSaveChecks list, to be evaluated when the list is run, not when
 * it is built. The room step comes first among the steps that need geometry: it fills a floor
 * record shared by the later lambdas, which compare the load's spill area, circle or rectangle
 * with it. Which geometry step acts depends on the radio button checked at that moment. The
 * controls are captured as pointers, so the widgets must outlive the checks. Text that is not a
 * number becomes NaN, and the area comparisons are written so that NaN is refused.
 */
#include "models/common/gui/kv_firepagechecks.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/kv_application.h"
#include "db/kv_useraccess.h"
#include "models/common/gui/kv_savechecks.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/u_j_functions.h"

// what must be a whole sentence with its own full stop, because the tail opens with a space and
// starts a new sentence.
QString kv_refusal_text(const QString& what) {
  return QStringLiteral("В действие отказано! ") + what + QStringLiteral(" Исправьте ошибку и повторите попытку.");
}

// A null pointer or a widget that is not a QLineEdit also gives NaN, since qobject_cast then
// yields null.
double kv_edit_number(const QWidget* line_edit) {
  const auto* edit = qobject_cast<const QLineEdit*>(line_edit);
  double value = 0;
  return edit && try_float(edit->text(), value) ? value : std::nan("");
}

void kv_add_fire_page_checks(TkvSaveChecks& checks, const TkvFirePageControls& c,
                             std::function<bool(const QString& name, TkvRoomFloor& floor)> room,
                             std::function<bool(const QString& name)> load_known, TkvRoomFloor* floor) {
  // the steps run later than this call: the floor lives as long as they do
  auto shared = std::make_shared<TkvRoomFloor>();
  // Reads the floor at each call, so a step sees what the room step found in this run and not the
  // zeros present when the lambdas were built.
  const auto f = [shared] { return *shared; };
  // Decides which limit applies: a known positive area wins, otherwise width and length are used.
  // The legacy null is excluded by name, so its value does not matter here.
  const auto hasArea = [f] { return f().area != legacy_null_double && f().area > 0; };
  const auto chosen = [](QRadioButton* b) { return [b] { return b->isChecked(); }; };
  const auto num = [](Tj_fr_gb_edit* e) { return kv_edit_number(e->e_text); };
  checks.check(c.e_name)
      .refuse_if(
          [c, room, shared, floor] {
            // This step must stay ahead of the geometry steps, which read *shared. The caller's
            // *floor is written only after room has answered true, so a refusal leaves it as it
            // was.
            if (!room(c.cb_name_fire_placement->cb->currentText(), *shared)) return true;
            if (floor) *floor = *shared;
            return false;
          },
          kv_refusal_text(QStringLiteral("Выберете помещение пожара.")), c.cb_name_fire_placement->cb)
      .refuse_if([c, load_known] { return !load_known(c.cb_name_combustible_substance->cb->currentText()); },
                 kv_refusal_text(QStringLiteral("Выберете горючию нагрузку.")), c.cb_name_combustible_substance->cb)
      .refuse_if(
          [c] {
            return !c.rb_geom_comb_subst_is_all_placement->isChecked() &&
                   !c.rb_geom_comb_subst_is_spill_square->isChecked() && !c.rb_geom_comb_subst_is_w_l->isChecked() &&
                   !c.rb_geom_comb_subst_is_radius->isChecked();
          },
          kv_refusal_text(QStringLiteral("Выберите способ размещения горючей нагрузки.")),
          c.rb_geom_comb_subst_is_all_placement);
  // spill area
  const auto spill = chosen(c.rb_geom_comb_subst_is_spill_square);
  // The two refusals share the mode test and split on hasArea, so at most one of them can fire. In
  // a 4 × 5 room without an area the limit is 20: a spill of 20 passes, 20.5 is refused.
  checks.check_if(spill, c.e_s)
      .refuse_if([=] { return spill() && hasArea() && !(num(c.e_s) <= f().area); },
                 kv_refusal_text(QStringLiteral("Площадь разлива не может превышать площадь помещения.")), c.e_s)
      .refuse_if([=] { return spill() && !hasArea() && !(num(c.e_s) <= f().width * f().length); },
                 kv_refusal_text(QStringLiteral("Площадь разлива горючей нагрузки не может превышать площадь помещения.")),
                 c.e_s);
  // circle
  const auto circle = chosen(c.rb_geom_comb_subst_is_radius);
  checks.check_if(circle, c.e_r)
      .refuse_if(
          [=] {
            // A radius of 2 covers about 12.57, so it is refused for an area of 12 and passes for
            // 13.
            const double r = num(c.e_r);
            return circle() && hasArea() && !(r * r * 3.141592653589793 <= f().area);
          },
          kv_refusal_text(
              QStringLiteral("Площадь размещения(из радиуса) горючей нагрузки не может превышать площадь помещения.")),
          c.e_r)
      .refuse_if(
          [=] {
            // Without an area the circle must fit between the walls, which is stricter than
            // comparing areas: radius 2 in a 3 × 10 room is refused because 4 > 3, although 12.57
            // is less than 30.
            const double d = 2 * num(c.e_r);
            return circle() && !hasArea() && !(d <= f().width && d <= f().length);
          },
          kv_refusal_text(QStringLiteral(
              "Диаметр(радиус*2) размещения горючей нагрузки не может превышать длины или ширины помещения.")),
          c.e_r);
  // rectangle
  const auto rect = chosen(c.rb_geom_comb_subst_is_w_l);
  checks.check_if(rect, c.e_l)
      .check_if(rect, c.e_w)
      .refuse_if([=] { return rect() && hasArea() && !(num(c.e_l) * num(c.e_w) <= f().area); },
                 kv_refusal_text(QStringLiteral(
                     "Площадь размещения(длина * ширина) горючей нагрузки не может превышать площадь помещения.")),
                 c.e_l)
      .refuse_if(
          [=] {
            // The shorter sides and the longer sides are compared in pairs, so the load may be
            // turned by a right angle: 5 × 2 fits a 3 × 6 room, as 2 <= 3 and 5 <= 6.
            if (!rect() || hasArea()) return false;
            const double l = num(c.e_l), w = num(c.e_w);
            const double W = f().width, L = f().length;
            return !(std::min(l, w) <= std::min(W, L) && std::max(l, w) <= std::max(W, L));
          },
          kv_refusal_text(QStringLiteral("Прямоугольник описывающий размещение горючей нагрузки не может выходить за "
                                         "рамки прямоугольника описывающего геометрию пола помещения.")),
          c.e_l);
}

void kv_add_fire_time_limit_check(TkvSaveChecks& checks, Tfr_gb_edit_cb_* edit) {
  checks.refuse_if(
      [edit] {
        // Looked up on each run, so a changed access flag counts at once. With no application or
        // no access record the limit applies: 1800 passes, 1801 is refused.
        const TkvUserAccess* access = KvApplication() ? KvApplication()->UserAccess() : nullptr;
        if (access && access->RetIModelCalcMaxTime) return false;
        return kv_edit_number(edit->e_text) > 1800;
      },
      [edit] {
        // The message is a lambda too, so it quotes the caption the field has when the check
        // refuses.
        return QStringLiteral("В действие отказано!  Поле '") + edit->gb_caption->title() +
               QStringLiteral("' должно быть меньше 1800 с. Исправьте ошибку и повторите попытку.");
      },
      edit);
}

void kv_add_empty_or_positive_check(TkvSaveChecks& checks, Tfr_gb_edit_cb_* edit) {
  // Empty text is let through before any parsing; after that "0", "-3" and "abc" are all refused,
  // the last because NaN > 0 is false.
  checks.refuse_if(
      [edit] { return !edit->e_text->text().isEmpty() && !(kv_edit_number(edit->e_text) > 0); },
      [edit] {
        return QStringLiteral("В действие отказано!  Поле '") + edit->gb_caption->title() +
               QStringLiteral("'(Если не указанно \"По эмперичиским зависимостям\") должно быть положительным "
                              "числом. Исправьте ошибку и повторите попытку.");
      },
      edit);
}
