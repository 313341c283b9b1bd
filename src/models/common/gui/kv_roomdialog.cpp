/*
 * Edits one room of a calculation in a modal form that is filled afresh at each showing. FormShow
 * notes the room's index, loads its values through kv_room_form and apply_form, and sets the state
 * that depends on them; the click and change handlers then keep the visible and enabled edits in
 * step. The two detector heights follow the room height until the user gives them their own, which
 * the h_ofp_*_own flags remember. OK gathers the texts with form_values, has them checked,
 * converts them and stores them under the noted index, so FormShow must have run before it.
 */
#include "models/common/gui/kv_roomdialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "models/common/gui/kv_dialogparts.h"
#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_savechecks.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_status_bar.h"
#include "models/legacy/gui/u_j_edit.h"
#include "ui/kv_uiscale.h"

namespace {

// The overloads let the code below read both kinds of edit frame in the same way.
QString text_of(const Tj_fr_gb_edit* e) { return e->e_text->text(); }
QString text_of(const Tfr_gb_edit_cb_* e) { return e->e_text->text(); }
QString caption_of(const Tj_fr_gb_edit* e) { return e->gb_caption->title(); }
QString caption_of(const Tfr_gb_edit_cb_* e) { return e->gb_caption->title(); }

}  // namespace

// The texts set here matter beyond the first paint: FormShow clears only the name for a new room,
// so the first room created in a run starts from these values.
TkvRoomDialog::TkvRoomDialog(const TkvRoomDialogSetup& setup, QWidget* parent) : TkvItemDialog(parent) {
  setObjectName(QLatin1String(setup.object_name));
  setWindowTitle(QStringLiteral("Помещение"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // A frame width of 0 leaves the width to the layout; other widths are fixed after scaling.
  const auto plain = [this](const char* name, const QString& caption, int kind, int help, int frame_width) {
    Tj_fr_gb_edit* e = kv_make_plain_edit(this, name, caption, kind, help);
    e->owner_form = this;
    if (frame_width > 0) e->setFixedWidth(KvScaled(frame_width, this));
    return e;
  };
  // The value given here is only the starting default. FormShow replaces it with the calculation's
  // own at each showing.
  const auto with_default = [this](const char* name, const QString& caption, const QString& unit, double value,
                                   int kind, int help) {
    Tfr_gb_edit_cb_* e = kv_make_default_edit(this, {name, caption, unit, value, kind, help, QString()});
    e->owner_form = this;
    e->setFixedWidth(KvScaled(kv_dialog_default_frame, this));
    return e;
  };
  // Default-constructed sets of captions, check kinds and defaults, used to build the controls.
  // captions() later reads the titles back from the frames.
  const TkvRoomCaptions c;
  const TkvRoomKinds k;
  const TkvRoomDefaults d;
  e_name = plain("e_name", c.name, -1, setup.help_name, 0);
  e_floor_level = plain("e_floor_level", c.floor_level, k.floor_level, setup.help_floor, 0);
  e_floor_level->e_text->setText(QStringLiteral("0"));
  layout->addWidget(e_name);
  layout->addWidget(e_floor_level);

  layout->addWidget(kv_section_caption(this, "p_size_caption", QStringLiteral(" Размеры помещения")));
  // The call fills in rb_rectangle and rb_area, which the connects at the end of the constructor
  // need.
  gb_area_or_length = kv_radio_pair(this, "gb_area_or_length", QStringLiteral("Способ задания геометрии пола"),
                                    rb_rectangle, "rb_rectangle", QStringLiteral("прямоугольный"), rb_area, "rb_area",
                                    QStringLiteral("произвольной формы (приводится к круговому)"));
  kv_set_help_context(gb_area_or_length, setup.help_size);
  layout->addWidget(gb_area_or_length);
  e_length = plain("e_length", c.length, k.size, setup.help_size, kv_dialog_narrow_frame);
  e_width = plain("e_width", c.width, k.size, setup.help_size, kv_dialog_narrow_frame);
  e_area = plain("e_area", c.area, k.size, setup.help_size, kv_dialog_narrow_frame);
  for (Tj_fr_gb_edit* e : {e_length, e_width, e_area}) e->e_text->setText(QStringLiteral("0"));
  // Length and width share the row with the area, and the radio handlers swap them. The area
  // starts hidden to match the rectangular form.
  e_area->hide();
  layout->addWidget(kv_dialog_row(this, "p_size", {e_length, e_width, e_area}));
  e_height = plain("e_height", c.height, k.size, setup.help_size, 230);
  e_height->e_text->setText(QStringLiteral("3"));
  e_free_volume_percent = with_default("e_free_volume_percent", c.free_volume_percent, QStringLiteral("%"),
                                       d.free_volume_percent, k.free_volume_percent, setup.help_size);
  layout->addWidget(kv_dialog_row(this, "p_height", {e_height, e_free_volume_percent}));

  layout->addWidget(kv_section_caption(this, "p_work_zone_caption", QStringLiteral(" Высота рабочей зоны")));
  gb_work_zone = kv_radio_pair(this, "gb_work_zone", QStringLiteral("Способ задания высоты рабочей зоны"),
                               rb_work_zone_level, "rb_work_zone_level", QStringLiteral("Задать"),
                               rb_calcule_work_zone_level, "rb_calcule_work_zone_level", QStringLiteral("Рассчитать"));
  kv_set_help_context(gb_work_zone, setup.help_work_zone);
  layout->addWidget(gb_work_zone);
  e_work_zone_level = with_default("e_work_zone_level", c.work_zone_level, QStringLiteral(" м"), d.work_zone_level,
                                   k.work_zone, setup.help_work_zone);
  e_platform_height = plain("e_platform_height", c.platform_height, k.work_zone, setup.help_work_zone, kv_dialog_narrow_frame);
  e_level_difference = plain("e_level_difference", c.level_difference, k.work_zone, setup.help_work_zone, kv_dialog_narrow_frame);
  // These two belong to the calculated work zone and stay hidden until rb_calcule_work_zone_level
  // is checked.
  for (Tj_fr_gb_edit* e : {e_platform_height, e_level_difference}) {
    e->e_text->setText(QStringLiteral("0"));
    e->hide();
  }
  layout->addWidget(kv_dialog_row(this, "p_work_zone", {e_work_zone_level, e_platform_height, e_level_difference}));
  e_start_illumination = with_default("e_start_illumination", c.start_illumination, QStringLiteral(" лк"),
                                      d.start_illumination, k.illumination, setup.help_illumination);
  layout->addWidget(e_start_illumination);

  layout->addWidget(kv_section_caption(this, "p_vent_caption", QStringLiteral(" Противодымные вентиляции")));
  // Builds one flow edit with its pair of unit radios. The radio pointers come in by reference so
  // that the members themselves are set.
  const auto flow = [&](const char* name, const QString& caption, const char* panel, QRadioButton*& t,
                        const char* t_name, QRadioButton*& f, const char* f_name) {
    Tj_fr_gb_edit* e = plain(name, caption, k.vent, setup.help_vent, kv_dialog_narrow_frame);
    // Radio buttons exclude each other within one parent widget. A separate parent for each flow
    // keeps the choice for the intake from clearing the one for the exhaust.
    auto* units = new QWidget(this);
    units->setObjectName(QStringLiteral("%1_units").arg(QLatin1String(panel)));
    auto* unit_layout = new QVBoxLayout(units);
    unit_layout->setContentsMargins(KvScaled(4, this), 0, KvScaled(8, this), 0);
    unit_layout->setSpacing(0);
    t = new QRadioButton(QStringLiteral("кг/с"), units);
    t->setObjectName(QLatin1String(t_name));
    f = new QRadioButton(QStringLiteral("м³/с"), units);
    f->setObjectName(QLatin1String(f_name));
    // The first radio, кг/с, is the one saved as true in is_old_in_cc_unit and is_old_out_cc_unit.
    t->setChecked(true);
    unit_layout->addWidget(t);
    unit_layout->addWidget(f);
    kv_set_help_context(t, setup.help_vent);
    kv_set_help_context(f, setup.help_vent);
    return std::pair{e, kv_dialog_row(this, panel, {e, units})};
  };
  auto [in_edit, in_panel] = flow("e_vent_in_consumption_coeff", c.vent_in, "p_vent_in_consumption_coeff",
                                  rb_is_old_in_cc_unit_t, "rb_is_old_in_cc_unit_t", rb_is_old_in_cc_unit_f,
                                  "rb_is_old_in_cc_unit_f");
  auto [out_edit, out_panel] = flow("e_vent_out_consumption_coeff", c.vent_out, "p_vent_out_consumption_coeff",
                                    rb_is_old_out_cc_unit_t, "rb_is_old_out_cc_unit_t", rb_is_old_out_cc_unit_f,
                                    "rb_is_old_out_cc_unit_f");
  e_vent_in_consumption_coeff = in_edit;
  e_vent_out_consumption_coeff = out_edit;
  auto* vent = new QWidget(this);
  vent->setObjectName(QStringLiteral("p_vent"));
  auto* vent_layout = new QHBoxLayout(vent);
  vent_layout->setContentsMargins(0, 0, 0, 0);
  vent_layout->addWidget(in_panel);
  vent_layout->addWidget(out_panel, 1);
  layout->addWidget(vent);

  layout->addWidget(kv_section_caption(this, "p_ofp_caption", QStringLiteral(" Пожарные извещатели")));
  // The check box sits in a panel of its own, and set_editable disables that panel rather than the
  // box. The call adds the panel to the layout at once, so the order of calls is the order on
  // screen.
  const auto detector = [&](const char* panel_name, const char* box_name, const QString& box_text, QWidget*& panel,
                            QCheckBox*& box) {
    box = new QCheckBox(box_text, this);
    box->setObjectName(QLatin1String(box_name));
    kv_set_help_context(box, setup.help_detectors);
    panel = kv_dialog_row(this, panel_name, {box});
    panel->layout()->setContentsMargins(KvScaled(8, this), KvScaled(2, this), 0, KvScaled(2, this));
    layout->addWidget(panel);
  };
  detector("p_ofp_t2_exist", "cb_ofp_t2_exist", QStringLiteral("Есть тепловой или спринклерный ороситель"),
           p_ofp_t2_exist, cb_ofp_t2_exist);
  e_h_ofp_t2 = plain("e_h_ofp_t2", c.h_ofp_t, k.detector_height, setup.help_detectors, 0);
  e_ofp_t2 = with_default("e_ofp_t2", c.ofp_t, QStringLiteral("°C"), d.ofp_t, k.ofp_t, setup.help_detectors);
  layout->addWidget(e_h_ofp_t2);
  layout->addWidget(e_ofp_t2);
  detector("p_ofp_nu_exist", "cb_ofp_nu_exist", QStringLiteral("Есть дымовой"), p_ofp_nu_exist, cb_ofp_nu_exist);
  e_h_ofp_nu = plain("e_h_ofp_nu", c.h_ofp_nu, k.detector_height, setup.help_detectors, 0);
  e_ofp_nu = with_default("e_ofp_nu", c.ofp_nu, QStringLiteral(" дБ/м"), d.ofp_nu, k.ofp_nu, setup.help_detectors);
  layout->addWidget(e_h_ofp_nu);
  layout->addWidget(e_ofp_nu);
  // Both detector boxes start unchecked, so their edits start disabled; the toggled handlers
  // enable them.
  for (QWidget* w : {static_cast<QWidget*>(e_h_ofp_t2), static_cast<QWidget*>(e_ofp_t2),
                     static_cast<QWidget*>(e_h_ofp_nu), static_cast<QWidget*>(e_ofp_nu)})
    w->setEnabled(false);

  // The strip has to be there before its buttons are connected below.
  add_save_strips(layout, setup.help_form, setup.help_form);

  // a radio checked from code runs its handler as a click does
  connect(rb_rectangle, &QRadioButton::toggled, this, [this] { rb_rectangleClick(); });
  // Changing the choice makes both radios of a pair emit toggled, the one switched off as well.
  // That is why each handler returns at once when its own radio is not checked.
  connect(rb_area, &QRadioButton::toggled, this, [this] { rb_areaClick(); });
  connect(rb_work_zone_level, &QRadioButton::toggled, this, [this] { rb_work_zone_levelClick(); });
  connect(rb_calcule_work_zone_level, &QRadioButton::toggled, this, [this] { rb_calcule_work_zone_levelClick(); });
  connect(cb_ofp_t2_exist, &QCheckBox::toggled, this, [this] { cb_ofp_t2_existClick(); });
  connect(cb_ofp_nu_exist, &QCheckBox::toggled, this, [this] { cb_ofp_nu_existClick(); });
  // the room height moves the detector heights in place of its own live check
  disconnect(e_height->e_text, &QLineEdit::textChanged, e_height, nullptr);
  // This handler copies the height to the detectors, so it also runs when apply_form sets the
  // height from code.
  connect(e_height->e_text, &QLineEdit::textChanged, this, [this] { e_heighte_textChange(); });
  // While FormShow fills the form, the focus may leave this edit with a text from the last
  // showing. Without the FShowing test that would count as the user's own height.
  kv_on_focus_out(e_h_ofp_t2->e_text, [this] {
    if (!FShowing) e_h_ofp_t2e_textExit();
  });
  kv_on_focus_out(e_h_ofp_nu->e_text, [this] {
    if (!FShowing) e_h_ofp_nue_textExit();
  });
  connect(j_fr_bb_yes_no1->bb_yes, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_yesClick(); });
  connect(j_fr_bb_yes_no1->bb_no, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_noClick(); });
  resize(KvScaled(setup.client.width(), this), KvScaled(setup.client.height(), this));
}

// The four operations differ only in mode and caption. FormShow decides by the room index whether
// there is a room to load, and looks at the mode only for copy and view.
void TkvRoomDialog::show_create() { run_modal(create_mode, QStringLiteral("Создание помещения")); }
void TkvRoomDialog::show_edit() { run_modal(edit_mode, QStringLiteral("Редактирование помещения")); }
void TkvRoomDialog::show_copy() { run_modal(copy_mode, QStringLiteral("Копирование помещения")); }
void TkvRoomDialog::show_view() { run_modal(view_mode, QStringLiteral("Просмотр помещения")); }

// Works in a fixed order: note the room, refresh the defaults, load the values, settle the
// detector heights, then lock or unlock the controls. Later steps read what earlier ones set.
void TkvRoomDialog::FormShow() {
  // noted first: a list refill queued before the showing may move the current item
  FShownIndex = room_index();
  FShowing = true;
  // Cleared before the height is filled in, so that flags left from the last room don't hold back
  // the detector heights of this one.
  h_ofp_t_own = false;
  h_ofp_nu_own = false;
  // The focus moves after FShowing is set, so an exit from a detector height caused here is
  // ignored.
  e_name->e_text->setFocus(Qt::OtherFocusReason);
  const TkvRoomDefaults d = room_defaults();
  // The defaults are renewed before the empty edits are filled, because default_text() is read
  // from the frames further down.
  e_free_volume_percent->set_default(QStringLiteral("%"), d.free_volume_percent);
  e_start_illumination->set_default(QStringLiteral(" лк"), d.start_illumination);
  e_work_zone_level->set_default(QStringLiteral(" м"), d.work_zone_level);
  e_ofp_t2->set_default(QStringLiteral("°C"), d.ofp_t);
  e_ofp_nu->set_default(QStringLiteral(" дБ/м"), d.ofp_nu);
  if (e_free_volume_percent->e_text->text().isEmpty())
    e_free_volume_percent->e_text->setText(QString::number(d.free_volume_percent));
  // Only empty edits take the default, so what the user typed for the previous room is kept for a
  // new one.
  for (Tfr_gb_edit_cb_* e : {e_start_illumination, e_work_zone_level, e_ofp_t2, e_ofp_nu})
    if (e->e_text->text().isEmpty()) e->e_text->setText(e->default_text());

  const int32_t index = FShownIndex;
  if (index < 0) {
    // a new room starts from what the dialog showed last
    e_name->e_text->clear();
  } else {
    // Read through the noted index, not through room_index() again, which may have moved since.
    const TkvRoomValues room = read_room(index);
    // apply_form doesn't touch the flow units, so the two radios are set from the room right after
    // it.
    apply_form(kv_room_form(room, form_values(), d.ofp_t, d.ofp_nu));
    (room.is_old_in_cc_unit ? rb_is_old_in_cc_unit_t : rb_is_old_in_cc_unit_f)->setChecked(true);
    (room.is_old_out_cc_unit ? rb_is_old_out_cc_unit_t : rb_is_old_out_cc_unit_f)->setChecked(true);
    // A stored height that differs from the room's counts as the user's own. With a room height of
    // 3 and a detector at 2.5 the flag is set, and a later change to 4 leaves 2.5 alone; a
    // detector at 3 would move to 4. The texts are compared, not the numbers, so "3" and "3.0"
    // differ. This must come before e_heighte_textChange below, which would overwrite the stored
    // height.
    if (cb_ofp_t2_exist->isChecked() && text_of(e_h_ofp_t2) != text_of(e_height)) h_ofp_t_own = true;
    if (cb_ofp_nu_exist->isChecked() && text_of(e_h_ofp_nu) != text_of(e_height)) h_ofp_nu_own = true;
  }
  // setText emits no textChanged when the text stays the same, yet the default may have changed.
  // Running the handler by hand brings each frame up to date either way.
  for (Tfr_gb_edit_cb_* e : {e_free_volume_percent, e_start_illumination, e_work_zone_level, e_ofp_t2, e_ofp_nu})
    e->e_textChange();
  // Called directly for the same reason: setChecked emits no toggled when the box already has that
  // state.
  cb_ofp_t2_existClick();
  cb_ofp_nu_existClick();
  // Gives the room height to every detector height that isn't the user's own, including those of
  // detectors that are switched off.
  e_heighte_textChange();
  // The source room has been read by now, so the index can be dropped. With -1, OK stores a new
  // room, and the name check exempts no room, so the source's name counts as taken.
  if (mode == copy_mode) {
    set_room_index(-1);
    FShownIndex = -1;
  }
  const bool view = mode == view_mode;
  j_fr_bb_yes_no1->bb_yes->setEnabled(!view);
  // Moves the focus from the name edit to Cancel, the button that stays enabled in view mode.
  if (view) j_fr_bb_yes_no1->bb_no->setFocus(Qt::OtherFocusReason);
  // Comes after the detector handlers because it reads whether their edits are enabled. It also
  // corrects the default boxes, which those handlers set by the read-only state of the previous
  // showing.
  set_editable(!view);
  // Cleared last; from here on, leaving a detector height counts as the user's doing.
  FShowing = false;
}

// Setting the controls fires their handlers, so the visible and enabled edits follow as the values
// go in. For a pair of radios the chosen one is checked, which unchecks the other.
void TkvRoomDialog::apply_form(const TkvRoomForm& f) {
  e_name->e_text->setText(f.name);
  e_floor_level->e_text->setText(f.floor_level);
  (f.rectangle ? rb_rectangle : rb_area)->setChecked(true);
  e_length->e_text->setText(f.length);
  e_width->e_text->setText(f.width);
  e_area->e_text->setText(f.area);
  // The height has to go in before the detector heights: its change handler copies it into both of
  // them, and the stored values then replace the copies below.
  e_height->e_text->setText(f.height);
  (f.work_zone_given ? rb_work_zone_level : rb_calcule_work_zone_level)->setChecked(true);
  e_work_zone_level->e_text->setText(f.work_zone_level);
  e_level_difference->e_text->setText(f.level_difference);
  e_platform_height->e_text->setText(f.platform_height);
  e_free_volume_percent->e_text->setText(f.free_volume_percent);
  e_start_illumination->e_text->setText(f.start_illumination);
  e_vent_in_consumption_coeff->e_text->setText(f.vent_in);
  e_vent_out_consumption_coeff->e_text->setText(f.vent_out);
  cb_ofp_t2_exist->setChecked(f.heat_detector);
  e_h_ofp_t2->e_text->setText(f.h_ofp_t);
  e_ofp_t2->e_text->setText(f.ofp_t);
  cb_ofp_nu_exist->setChecked(f.smoke_detector);
  e_h_ofp_nu->e_text->setText(f.h_ofp_nu);
  e_ofp_nu->e_text->setText(f.ofp_nu);
}

// Edits become read-only rather than disabled, so their text can still be selected in view mode,
// and whether a detector edit is enabled stays a matter of its check box.
void TkvRoomDialog::set_editable(bool editable) {
  for (Tj_fr_gb_edit* e : {e_name, e_floor_level, e_length, e_width, e_area, e_height, e_platform_height,
                           e_level_difference, e_vent_in_consumption_coeff, e_vent_out_consumption_coeff, e_h_ofp_t2,
                           e_h_ofp_nu})
    e->e_text->setReadOnly(!editable);
  // The default box is enabled only when its edit is too. A detector that is switched off
  // therefore keeps its default box disabled even in an editable form.
  for (Tfr_gb_edit_cb_* e : {e_free_volume_percent, e_work_zone_level, e_start_illumination, e_ofp_t2, e_ofp_nu}) {
    e->e_text->setReadOnly(!editable);
    // in view mode the default boxes do nothing
    e->cb->setEnabled(editable && e->e_text->isEnabled());
  }
  // Disabling a group or panel disables the radios and boxes inside it. The unit radios are listed
  // one by one because their parent widgets are not kept as members.
  for (QWidget* w : {static_cast<QWidget*>(gb_area_or_length), static_cast<QWidget*>(gb_work_zone), p_ofp_t2_exist,
                     p_ofp_nu_exist, static_cast<QWidget*>(rb_is_old_in_cc_unit_t),
                     static_cast<QWidget*>(rb_is_old_in_cc_unit_f), static_cast<QWidget*>(rb_is_old_out_cc_unit_t),
                     static_cast<QWidget*>(rb_is_old_out_cc_unit_f)})
    w->setEnabled(editable);
}

// Hiding an edit doesn't clear it, so switching to the area and back brings the same length and
// width into view.
void TkvRoomDialog::rb_rectangleClick() {
  if (!rb_rectangle->isChecked()) return;
  e_length->show();
  e_width->show();
  e_area->hide();
}

// Going from rectangle to area, rb_rectangleClick returns at once and this one swaps the edits,
// whichever of the two signals comes first.
void TkvRoomDialog::rb_areaClick() {
  if (!rb_area->isChecked()) return;
  e_length->hide();
  e_width->hide();
  e_area->show();
}

// Shows the single level edit in place of the two from which the level is calculated; the hidden
// texts are kept.
void TkvRoomDialog::rb_work_zone_levelClick() {
  if (!rb_work_zone_level->isChecked()) return;
  e_work_zone_level->show();
  e_platform_height->hide();
  e_level_difference->hide();
}

// The reverse swap: platform height and level difference take the place of the given level.
void TkvRoomDialog::rb_calcule_work_zone_levelClick() {
  if (!rb_calcule_work_zone_level->isChecked()) return;
  e_work_zone_level->hide();
  e_platform_height->show();
  e_level_difference->show();
}

// The default box needs the read-only test as well, or switching the detector on would enable it
// in view mode.
void TkvRoomDialog::cb_ofp_t2_existClick() {
  const bool on = cb_ofp_t2_exist->isChecked();
  e_h_ofp_t2->setEnabled(on);
  e_ofp_t2->setEnabled(on);
  e_ofp_t2->cb->setEnabled(on && !e_ofp_t2->e_text->isReadOnly());
}

// Does the same for the smoke detector, whose state is independent of the heat detector's.
void TkvRoomDialog::cb_ofp_nu_existClick() {
  const bool on = cb_ofp_nu_exist->isChecked();
  e_h_ofp_nu->setEnabled(on);
  e_ofp_nu->setEnabled(on);
  e_ofp_nu->cb->setEnabled(on && !e_ofp_nu->e_text->isReadOnly());
}

// Copies the text as it stands at each keystroke, even when it is empty or not yet a number.
// Setting the detector heights doesn't come back here, since only the room height's edit is
// connected to this handler.
void TkvRoomDialog::e_heighte_textChange() {
  const QString height = text_of(e_height);
  if (!h_ofp_nu_own) e_h_ofp_nu->e_text->setText(height);
  if (!h_ofp_t_own) e_h_ofp_t2->e_text->setText(height);
}

void TkvRoomDialog::e_h_ofp_t2e_textExit() {
  if (text_of(e_h_ofp_t2) != text_of(e_height)) h_ofp_t_own = true;
}

// Decided on leaving the edit rather than at each keystroke, so a half-typed height doesn't count.
void TkvRoomDialog::e_h_ofp_nue_textExit() {
  if (text_of(e_h_ofp_nu) != text_of(e_height)) h_ofp_nu_own = true;
}

// Collects the texts unconverted, those of hidden and disabled edits included. The rectangle, work
// zone and detector flags go along to tell which of them apply. The flow units are not in the
// form; OK reads them separately.
TkvRoomForm TkvRoomDialog::form_values() const {
  TkvRoomForm f;
  f.name = text_of(e_name);
  // The shown room is exempt, so saving it under its own name is no clash. For a new or copied
  // room the index is -1 and no room is exempt.
  f.name_taken = room_name_taken(f.name, FShownIndex);
  f.floor_level = text_of(e_floor_level);
  f.rectangle = rb_rectangle->isChecked();
  f.length = text_of(e_length);
  f.width = text_of(e_width);
  f.area = text_of(e_area);
  f.height = text_of(e_height);
  f.free_volume_percent = text_of(e_free_volume_percent);
  f.work_zone_given = rb_work_zone_level->isChecked();
  f.work_zone_level = text_of(e_work_zone_level);
  f.platform_height = text_of(e_platform_height);
  f.level_difference = text_of(e_level_difference);
  f.start_illumination = text_of(e_start_illumination);
  f.vent_in = text_of(e_vent_in_consumption_coeff);
  f.vent_out = text_of(e_vent_out_consumption_coeff);
  f.heat_detector = cb_ofp_t2_exist->isChecked();
  f.h_ofp_t = text_of(e_h_ofp_t2);
  f.ofp_t = text_of(e_ofp_t2);
  f.smoke_detector = cb_ofp_nu_exist->isChecked();
  f.h_ofp_nu = text_of(e_h_ofp_nu);
  f.ofp_nu = text_of(e_ofp_nu);
  return f;
}

// Reads the titles from the frames, so a refusal names each edit just as the screen does.
TkvRoomCaptions TkvRoomDialog::captions() const {
  TkvRoomCaptions c;
  c.name = caption_of(e_name);
  c.floor_level = caption_of(e_floor_level);
  c.length = caption_of(e_length);
  c.width = caption_of(e_width);
  c.area = caption_of(e_area);
  c.height = caption_of(e_height);
  c.free_volume_percent = caption_of(e_free_volume_percent);
  c.work_zone_level = caption_of(e_work_zone_level);
  c.platform_height = caption_of(e_platform_height);
  c.level_difference = caption_of(e_level_difference);
  c.start_illumination = caption_of(e_start_illumination);
  c.vent_in = caption_of(e_vent_in_consumption_coeff);
  c.vent_out = caption_of(e_vent_out_consumption_coeff);
  c.h_ofp_t = caption_of(e_h_ofp_t2);
  c.ofp_t = caption_of(e_ofp_t2);
  c.h_ofp_nu = caption_of(e_h_ofp_nu);
  c.ofp_nu = caption_of(e_ofp_nu);
  return c;
}

// Leads from a refused field to its control. A field added to TkvRoomField needs a case here, or
// its refusal gets a null control.
QWidget* TkvRoomDialog::control_of(TkvRoomField field) const {
  using F = TkvRoomField;
  switch (field) {
    case F::name: return e_name;
    case F::floor_level: return e_floor_level;
    case F::length: return e_length;
    case F::width: return e_width;
    case F::area: return e_area;
    case F::height: return e_height;
    case F::free_volume_percent: return e_free_volume_percent;
    case F::work_zone_level: return e_work_zone_level;
    case F::platform_height: return e_platform_height;
    case F::level_difference: return e_level_difference;
    case F::start_illumination: return e_start_illumination;
    case F::vent_in: return e_vent_in_consumption_coeff;
    case F::vent_out: return e_vent_out_consumption_coeff;
    case F::h_ofp_t: return e_h_ofp_t2;
    case F::ofp_t: return e_ofp_t2;
    case F::h_ofp_nu: return e_h_ofp_nu;
    case F::ofp_nu: return e_ofp_nu;
  }
  return nullptr;
}

// Nothing is stored until the whole form has passed. The form is gathered once, so the values
// converted are exactly those that were checked.
void TkvRoomDialog::j_fr_bb_yes_no1bb_yesClick() {
  const TkvRoomForm form = form_values();
  if (const auto refusal = kv_check_room(form, captions())) {
    // Only the one refusal that kv_check_room returned is reported, and the dialog stays open with
    // the entries as typed.
    TkvSaveChecks::refuse(refusal->message, control_of(refusal->field));
    return;
  }
  // The texts are converted only after the check, so the conversion works on accepted input.
  TkvRoomValues values = kv_room_values(form);
  // The units are added by hand because the form doesn't carry them; true stands for кг/с.
  values.is_old_in_cc_unit = rb_is_old_in_cc_unit_t->isChecked();
  values.is_old_out_cc_unit = rb_is_old_out_cc_unit_t->isChecked();
  // The index noted at the showing, not the current one: if the current item moved meanwhile, the
  // edit still goes to the room the user saw.
  const int32_t index = FShownIndex;
  // The old name has to be read before store_room replaces it; a new room has none and passes an
  // empty string.
  const QString old_name = index >= 0 ? read_room(index).name : QString();
  // store_room answers with the room's index, which becomes the current one. For a new room this
  // turns -1 into the place it was given.
  set_room_index(store_room(index, values, old_name));
  accept();
}

// Leaves without calling store_room, so the typed values stay in the controls only.
void TkvRoomDialog::j_fr_bb_yes_no1bb_noClick() { reject(); }
