/*
 * Builds the form for one opening between two rooms, or between a room and the street, fills it
 * from the model and hands checked values back. FormShow loads the rooms and the stored opening,
 * and the change handlers then keep the second-room list, orientation, automatic name and levels
 * in step while the user edits. The flags name_own and level_own decide whether a computed value
 * may still overwrite its field. Saving collects the raw texts with form_values, checks them, and
 * only then calls store_opening with the index noted at the showing.
 */
#include "models/common/gui/kv_openingdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "models/common/gui/kv_dialogparts.h"
#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_savechecks.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_status_bar.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/u_j_symbols.h"
#include "ui/kv_uiscale.h"

namespace {

const QString kStreet = QStringLiteral("На улицу");

// An opening framed by its four slits, 78 × 78.
QPixmap slit_picture() {
  // The figure is symmetric: with a one-pixel pen the outer slits run from 4 to 73 in a picture of
  // 0 to 77, which leaves a margin of 4 pixels on each side.
  QPixmap picture(78, 78);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setPen(QPen(QColor(0, 0, 128), 1));
  p.setBrush(QColor(200, 200, 200));
  p.drawRect(14, 14, 49, 49);
  p.setBrush(QColor(0, 0, 128));
  p.drawRect(14, 4, 49, 5);   // upper
  p.drawRect(14, 68, 49, 5);  // lower
  p.drawRect(4, 14, 5, 49);   // left
  p.drawRect(68, 14, 5, 49);  // right
  return picture;
}

QLineEdit* slit_edit(QWidget* parent, const char* name, int help) {
  auto* e = new QLineEdit(QStringLiteral("0"), parent);
  e->setObjectName(QLatin1String(name));
  e->setFixedWidth(KvScaled(60, parent));
  set_legacy_edit_font(e);
  filter_edit_keys(e, [] { return 105; });
  kv_set_help_context(e, help);
  return e;
}

}  // namespace

TkvOpeningDialog::TkvOpeningDialog(const TkvOpeningDialogSetup& setup, QWidget* parent) : TkvItemDialog(parent) {
  setObjectName(QLatin1String(setup.object_name));
  setWindowTitle(QStringLiteral("Проём"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const TkvOpeningCaptions c;
  // A frame_width of 0 leaves the width to the layout; a positive one is scaled and fixed.
  const auto plain = [this](const char* name, const QString& caption, int kind, int help, int frame_width) {
    Tj_fr_gb_edit* e = kv_make_plain_edit(this, name, caption, kind, help);
    e->owner_form = this;
    if (frame_width > 0) e->setFixedWidth(KvScaled(frame_width, this));
    return e;
  };
  // Each of these edits gets a row widget of its own, so that the type and orientation handlers
  // can show or hide it as a whole.
  const auto panel = [this](const char* name, QWidget* content) {
    QWidget* p = kv_dialog_row(this, name, {content});
    return p;
  };

  p_placement = new QWidget(this);
  p_placement->setObjectName(QStringLiteral("p_placement"));
  auto* placement_layout = new QVBoxLayout(p_placement);
  placement_layout->setContentsMargins(KvScaled(6, this), 0, KvScaled(6, this), 0);
  gb_placement = new QGroupBox(QStringLiteral("Проём между"), p_placement);
  gb_placement->setObjectName(QStringLiteral("gb_placement"));
  auto* rooms_layout = new QVBoxLayout(gb_placement);
  rooms_layout->setContentsMargins(KvScaled(7, this), KvScaled(2, this), KvScaled(7, this), KvScaled(4, this));
  for (QComboBox** combo : {&cb_placement1, &cb_placement2}) {
    *combo = new QComboBox(gb_placement);
    QFont font = (*combo)->font();
    font.setBold(true);
    (*combo)->setFont(font);
    QPalette palette = (*combo)->palette();
    palette.setColor(QPalette::Text, QColor(0, 0, 128));
    palette.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    (*combo)->setPalette(palette);
    kv_set_help_context(*combo, setup.help_rooms);
    rooms_layout->addWidget(*combo);
  }
  cb_placement1->setObjectName(QStringLiteral("cb_placement1"));
  cb_placement2->setObjectName(QStringLiteral("cb_placement2"));
  placement_layout->addWidget(gb_placement);
  layout->addWidget(p_placement);

  e_name = plain("e_name", c.name, 0, setup.help_name, 0);
  layout->addWidget(e_name);

  auto* p_main = new QWidget(this);
  p_main->setObjectName(QStringLiteral("p_main"));
  auto* main_layout = new QVBoxLayout(p_main);
  main_layout->setContentsMargins(KvScaled(6, this), 0, KvScaled(6, this), 0);
  main_layout->setSpacing(0);
  gb_orintation = kv_radio_pair(p_main, "gb_orintation", QStringLiteral("Ориентация плоскости размещения проёма"),
                                rb_gorison, "rb_gorison", QStringLiteral("горизонтальная"), rb_vertikal, "rb_vertikal",
                                QStringLiteral("вертикальная"));
  rb_vertikal->setChecked(true);
  kv_set_help_context(gb_orintation, setup.help_orientation);
  main_layout->addWidget(gb_orintation);
  gb_type = kv_radio_pair(p_main, "gb_type", QStringLiteral("Тип"), rb_window, "rb_window", QStringLiteral("Окно"),
                          rb_not_window, "rb_not_window", QStringLiteral("Дверь"));
  rb_not_window->setChecked(true);
  kv_set_help_context(gb_type, setup.help_size);
  main_layout->addWidget(gb_type);
  e_square = plain("e_square", c.square, 102, setup.help_size, kv_dialog_narrow_frame);
  e_height = plain("e_height", c.height, 102, setup.help_size, kv_dialog_narrow_frame);
  e_width = plain("e_width", c.width, 102, setup.help_size, kv_dialog_narrow_frame);
  for (Tj_fr_gb_edit* e : {e_square, e_height, e_width}) e->e_text->setText(QStringLiteral("0"));
  // The door coefficient is the starting default because rb_not_window was checked above;
  // rb_not_windowClick changes the default when the type changes.
  e_consumption_coeff = kv_make_default_edit(
      this, {"e_consumption_coeff", c.consumption_coeff, QString(), TkvOpeningDefaults{}.door_consumption_coeff, 102,
             setup.help_size, QString()});
  e_consumption_coeff->owner_form = this;
  e_consumption_coeff->setFixedWidth(KvScaled(kv_dialog_default_frame, this));
  p_square = panel("p_square", e_square);
  p_height = panel("p_height", e_height);
  p_width = panel("p_width", e_width);
  p_consumption_coeff = panel("p_consumption_coeff", e_consumption_coeff);
  // The area belongs to horizontal openings, and the form starts as vertical; rb_vertikalClick
  // swaps this panel with height, width and coefficient.
  p_square->hide();
  auto* sizes = new QWidget(p_main);
  sizes->setObjectName(QStringLiteral("p_sizes"));
  auto* sizes_layout = new QHBoxLayout(sizes);
  sizes_layout->setContentsMargins(0, 0, 0, 0);
  sizes_layout->setSpacing(0);
  for (QWidget* w : {p_square, p_height, p_width}) sizes_layout->addWidget(w);
  sizes_layout->addStretch(1);
  main_layout->addWidget(sizes);
  main_layout->addWidget(p_consumption_coeff);

  gb_ch = new QGroupBox(QStringLiteral("Щели, м"), p_main);
  gb_ch->setObjectName(QStringLiteral("gb_ch"));
  kv_set_help_context(gb_ch, setup.help_slits);
  auto* slits = new QGridLayout(gb_ch);
  slits->setContentsMargins(KvScaled(7, this), KvScaled(2, this), KvScaled(7, this), KvScaled(4, this));
  i_slit = new QLabel(gb_ch);
  i_slit->setObjectName(QStringLiteral("i_slit"));
  i_slit->setPixmap(slit_picture());
  i_slit->setFixedSize(78, 78);
  e_slit_w1 = slit_edit(gb_ch, "e_slit_w1", setup.help_slits);
  e_slit_h1 = slit_edit(gb_ch, "e_slit_h1", setup.help_slits);
  e_slit_h2 = slit_edit(gb_ch, "e_slit_h2", setup.help_slits);
  e_slit_w2 = slit_edit(gb_ch, "e_slit_w2", setup.help_slits);
  // The stretching outer columns keep the group centred. The four edits stand around the picture
  // where their slits are drawn: w1 above, h1 left, h2 right, w2 below.
  slits->setColumnStretch(0, 1);
  slits->setColumnStretch(4, 1);
  slits->addWidget(e_slit_w1, 0, 2, Qt::AlignCenter);
  slits->addWidget(e_slit_h1, 1, 1, Qt::AlignRight | Qt::AlignVCenter);
  slits->addWidget(i_slit, 1, 2, Qt::AlignCenter);
  slits->addWidget(e_slit_h2, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
  slits->addWidget(e_slit_w2, 2, 2, Qt::AlignCenter);
  main_layout->addWidget(gb_ch);

  e_opening_temperature =
      kv_make_default_edit(this, {"e_opening_temperature", c.opening_temperature, QStringLiteral("°C"),
                                  TkvOpeningDefaults{}.opening_temperature, 106, setup.help_opening_temperature,
                                  QString()});
  e_opening_temperature->owner_form = this;
  e_opening_temperature->setFixedWidth(KvScaled(kv_dialog_default_frame, this));
  p_opening_temperature = panel("p_opening_temperature", e_opening_temperature);
  main_layout->addWidget(p_opening_temperature);
  gb_close_time = new QGroupBox(c.close_time, p_main);
  gb_close_time->setObjectName(QStringLiteral("gb_close_time"));
  kv_set_help_context(gb_close_time, setup.help_close_time);
  auto* close_layout = new QHBoxLayout(gb_close_time);
  close_layout->setContentsMargins(KvScaled(7, this), KvScaled(2, this), KvScaled(7, this), KvScaled(4, this));
  cb_close_time_null = new QCheckBox(QStringLiteral("Всегда открыт"), gb_close_time);
  cb_close_time_null->setObjectName(QStringLiteral("cb_close_time_null"));
  cb_close_time_null->setChecked(true);
  e_close_time = new QLineEdit(QStringLiteral("0"), gb_close_time);
  e_close_time->setObjectName(QStringLiteral("e_close_time"));
  e_close_time->setFixedWidth(KvScaled(121, this));
  set_legacy_edit_font(e_close_time);
  filter_edit_keys(e_close_time, [] { return 107; });
  // Hidden to match the box checked above; cb_close_time_nullClick shows it once the opening is no
  // longer always open.
  e_close_time->hide();
  close_layout->addWidget(cb_close_time_null);
  close_layout->addWidget(e_close_time);
  close_layout->addStretch(1);
  main_layout->addWidget(gb_close_time);
  layout->addWidget(p_main);

  layout->addWidget(kv_section_caption(this, "p_level_caption", QStringLiteral(" Уровень нижней границы проёма")));
  e_level = plain("e_level", c.level, 101, setup.help_level, 0);
  e_level_placement1 = plain("e_level_placement1", QStringLiteral("Относительно пола 1-ого помещения, м"), 101,
                             setup.help_level, 0);
  e_level_placement2 = plain("e_level_placement2", QStringLiteral("Относительно пола 2-ого помещения, м"), 101,
                             setup.help_level, 0);
  for (Tj_fr_gb_edit* e : {e_level, e_level_placement1, e_level_placement2}) e->e_text->setText(QStringLiteral("0"));
  layout->addWidget(e_level);
  layout->addWidget(e_level_placement1);
  // The second level has a panel of its own, which cb_placement2Change hides when the second side
  // is the street, where there is no second floor to measure from.
  p_level_placement2 = new QWidget(this);
  p_level_placement2->setObjectName(QStringLiteral("p_level_placement2"));
  auto* level2_layout = new QVBoxLayout(p_level_placement2);
  level2_layout->setContentsMargins(0, 0, 0, 0);
  e_level_placement2->setParent(p_level_placement2);
  level2_layout->addWidget(e_level_placement2);
  layout->addWidget(p_level_placement2);

  add_save_strips(layout, setup.help_form, setup.help_buttons);

  // The handlers are connected last, so the setChecked and setText calls above could not run them
  // while controls were still missing. The activated signal is sent for a user's choice alone, so
  // code that sets an index must call the handler itself, as FormShow does.
  connect(cb_placement1, &QComboBox::activated, this, [this] { cb_placement1Change(); });
  connect(cb_placement2, &QComboBox::activated, this, [this] { cb_placement2Change(); });
  // a radio checked from code runs its handler as a click does
  for (QRadioButton* rb : {rb_gorison, rb_vertikal})
    connect(rb, &QRadioButton::toggled, this, [this] { rb_vertikalClick(); });
  for (QRadioButton* rb : {rb_window, rb_not_window})
    connect(rb, &QRadioButton::toggled, this, [this] { rb_not_windowClick(); });
  connect(cb_close_time_null, &QCheckBox::toggled, this, [this] { cb_close_time_nullClick(); });
  connect(e_close_time, &QLineEdit::textChanged, this, [this] { e_close_timeChange(); });
  kv_on_focus_out(e_name->e_text, [this] {
    // Focus may move while FormShow fills the fields; without this test a half-loaded form could
    // mark the name as the user's own.
    if (!FShowing) e_namee_textExit();
  });
  const Tj_fr_gb_edit* levels[3] = {e_level, e_level_placement1, e_level_placement2};
  // The source number is the position of the edit: 0 the common level, 1 relative to the first
  // room, 2 relative to the second. sync_levels indexes its own array by the same order, so both
  // must change together.
  for (int source = 0; source < 3; ++source) {
    QLineEdit* text = levels[source]->e_text;
    // the level views feed each other in place of their own live checks
    disconnect(text, &QLineEdit::textChanged, levels[source], nullptr);
    connect(text, &QLineEdit::textChanged, this, [this, source] { sync_levels(source); });
    kv_on_focus_out(text, [this] {
      if (!FShowing) e_levele_textExit();
    });
  }
  connect(j_fr_bb_yes_no1->bb_yes, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_yesClick(); });
  connect(j_fr_bb_yes_no1->bb_no, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_noClick(); });
  resize(KvScaled(setup.client.width(), this), KvScaled(setup.client.height(), this));
}

void TkvOpeningDialog::show_create(int32_t start_room) {
  // An index into the rooms list, not a room number. It must be set before the form runs, because
  // FormShow takes it once and resets it to -1.
  start_placement = start_room;
  run_modal(create_mode, QStringLiteral("Создание проёма"));
}
void TkvOpeningDialog::show_edit() { run_modal(edit_mode, QStringLiteral("Редактирование проёма")); }
void TkvOpeningDialog::show_copy() { run_modal(copy_mode, QStringLiteral("Копирование проёма")); }
void TkvOpeningDialog::show_view() { run_modal(view_mode, QStringLiteral("Просмотр проёма")); }

// The lists hold only names, so a choice is turned back into an index of FRooms by its text; the
// first match wins, and -1 means no such room.
int32_t TkvOpeningDialog::room_by_name(const QString& name) const {
  for (size_t i = 0; i < FRooms.size(); ++i)
    if (FRooms[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

// The pointer leads into FRooms and is good only until FormShow replaces that vector at the next
// showing.
const TkvDialogRoom* TkvOpeningDialog::first_room() const {
  if (cb_placement1->currentIndex() < 0) return nullptr;
  const int32_t i = room_by_name(cb_placement1->currentText());
  return i >= 0 ? &FRooms[i] : nullptr;
}

// Position 0 is the street, so rooms begin at position 1. Null therefore stands both for the
// street and for no choice; callers that must tell them apart also look at the current index, 0 or
// -1.
const TkvDialogRoom* TkvOpeningDialog::second_room() const {
  if (cb_placement2->currentIndex() < 1) return nullptr;
  const int32_t i = room_by_name(cb_placement2->currentText());
  return i >= 0 ? &FRooms[i] : nullptr;
}

void TkvOpeningDialog::FormShow() {
  // noted first: a list refill queued before the showing may move the current item
  FShownIndex = opening_index();
  FShowing = true;
  // Until proved otherwise the name and level count as computed, so the handlers called below may
  // fill them in; the loading branch sets the flags again from the stored values.
  name_own = false;
  level_own = false;
  level_sync = true;
  const TkvOpeningDefaults defaults = opening_defaults();
  // The defaults are asked for at each showing. A temperature already in the field stays, and only
  // an empty field takes the default text.
  e_opening_temperature->set_default(QStringLiteral("°C"), defaults.opening_temperature);
  if (e_opening_temperature->e_text->text().isEmpty())
    e_opening_temperature->e_text->setText(e_opening_temperature->default_text());

  FRooms = dialog_rooms();
  {
    const QSignalBlocker quiet(cb_placement1);
    cb_placement1->clear();
    for (const TkvDialogRoom& room : FRooms) cb_placement1->addItem(room.name);
    cb_placement1->setCurrentIndex(-1);
  }
  // A start room outside the list counts as none: with three rooms 2 is kept, while 3 becomes -1.
  // The member is then cleared, so that a later showing does not inherit it.
  const int32_t start = start_placement >= 0 && start_placement < static_cast<int32_t>(FRooms.size()) ? start_placement
                                                                                                      : -1;
  start_placement = -1;
  {
    const QSignalBlocker quiet(cb_placement2);
    cb_placement2->clear();
  }
  FSecondChoices.clear();
  // Called directly because the radio may already be in the right state and send no signal, while
  // the coefficient's default still has to be renewed.
  rb_not_windowClick();

  const int32_t index = FShownIndex;
  // Without a stored opening only the name and rooms are set here. The level follows through the
  // room handlers, since level_own is still false.
  if (index < 0) {
    e_name->e_text->clear();
    if (start >= 0) {
      cb_placement1->setCurrentIndex(start);
      cb_placement1Change();
    }
  } else {
    // A stored opening refers to its rooms by number, while the form works with positions in
    // FRooms, so both numbers are looked up before anything is selected.
    const TkvStoredOpening e = read_opening(index);
    // an opening whose first room is gone leaves the first list without a choice
    int32_t first = -1;
    for (size_t i = 0; i < FRooms.size(); ++i)
      if (FRooms[i].number == e.placement1_number) first = static_cast<int32_t>(i);
    if (first >= 0) {
      cb_placement1->setCurrentIndex(first);
      cb_placement1Change();
      // A negative second number means the street, position 0. Otherwise the position is that of
      // the room's name in the second list, or -1 when the room is gone or is not among the
      // choices for this first room.
      int32_t second_position = 0;
      if (e.placement2_number >= 0) {
        second_position = -1;
        for (size_t i = 0; i < FRooms.size(); ++i)
          if (FRooms[i].number == e.placement2_number) second_position = cb_placement2->findText(FRooms[i].name);
      }
      const QSignalBlocker quiet(cb_placement2);
      cb_placement2->setCurrentIndex(second_position < cb_placement2->count() ? second_position : -1);
    }
    e_name->e_text->setText(e.name);
    // A stored name equal to the automatic one goes on following the rooms; a different one is
    // kept when they change. The rooms must be selected before this comparison, since the
    // automatic name is made from them.
    name_own = e.name != auto_name();
    // A positive area is what marks a horizontal opening. An area of 2.5 checks rb_gorison and
    // fills e_square alone; an area of 0 checks rb_vertikal and loads height, width and
    // coefficient.
    if (e.square > 0) {
      rb_gorison->setChecked(true);
      e_square->e_text->setText(float_to_str(e.square));
    } else {
      rb_vertikal->setChecked(true);
      e_height->e_text->setText(float_to_str(e.height));
      e_width->e_text->setText(float_to_str(e.width));
      e_consumption_coeff->e_text->setText(float_to_str(e.consumption_coeff));
    }
    // an unset slit is no slit
    const auto slit_text = [](double v) { return v == legacy_null_double ? QStringLiteral("0") : float_to_str(v); };
    e_slit_h1->setText(slit_text(e.slit_h1));
    e_slit_h2->setText(slit_text(e.slit_h2));
    e_slit_w1->setText(slit_text(e.slit_w1));
    e_slit_w2->setText(slit_text(e.slit_w2));
    // Only a temperature above absolute zero makes a window: 300 does, while -273.15 itself gives
    // the other type. For that type a negative closing time means always open, and the time field
    // is then left alone.
    if (e.opening_temperature > -273.15) {
      rb_window->setChecked(true);
      e_opening_temperature->e_text->setText(float_to_str(e.opening_temperature));
    } else {
      rb_not_window->setChecked(true);
      cb_close_time_null->setChecked(e.close_time < 0);
      if (e.close_time >= 0) e_close_time->setText(float_to_str(e.close_time));
    }
    // Both are called directly because toggled is sent only on a change; a box or radio already in
    // the stored state would leave visibility and defaults out of date.
    cb_close_time_nullClick();
    rb_not_windowClick();
    e_level->e_text->setText(float_to_str(e.level));
    // Compares the stored level with the default for the rooms and orientation chosen above, so it
    // must follow them. Without it level_own would stay false and the cb_placement2Change call
    // below would overwrite a stored level that differs.
    e_levele_textExit();
  }
  if (mode == copy_mode) {
    // The fields are already loaded from the source; dropping the index makes saving pass -1 to
    // store_opening. The name check no longer excepts the source either, so an automatic name is
    // worked out afresh by the cb_placement2Change call below.
    set_opening_index(-1);
    FShownIndex = -1;
  }
  const bool view = mode == view_mode;
  j_fr_bb_yes_no1->bb_yes->setEnabled(!view);
  if (view) j_fr_bb_yes_no1->bb_no->setFocus(Qt::OtherFocusReason);
  set_editable(!view);
  if (mode == create_mode || mode == edit_mode) cb_placement1->setFocus(Qt::OtherFocusReason);
  if (mode == copy_mode) e_name->e_text->setFocus(Qt::OtherFocusReason);
  // The second room was selected without its handler, so this brings placement2_index, the allowed
  // orientations, the panels and the computed fields into line. It runs after the copy branch,
  // whose cleared index the automatic name depends on.
  cb_placement2Change();
  FShowing = false;
}

// Text fields become read-only, so their contents can still be selected and copied; the lists,
// radio groups and check boxes are disabled instead.
void TkvOpeningDialog::set_editable(bool editable) {
  for (QWidget* w : {p_placement, static_cast<QWidget*>(gb_orintation), static_cast<QWidget*>(gb_type),
                     static_cast<QWidget*>(cb_close_time_null)})
    w->setEnabled(editable);
  for (Tj_fr_gb_edit* e : {e_name, e_square, e_height, e_width, e_level, e_level_placement1, e_level_placement2})
    e->e_text->setReadOnly(!editable);
  for (Tfr_gb_edit_cb_* e : {e_consumption_coeff, e_opening_temperature}) {
    e->e_text->setReadOnly(!editable);
    e->cb->setEnabled(editable);
  }
  for (QLineEdit* e : {e_slit_h1, e_slit_h2, e_slit_w1, e_slit_w2, e_close_time}) e->setReadOnly(!editable);
}

void TkvOpeningDialog::cb_placement1Change() {
  {
    const QSignalBlocker quiet(cb_placement2);
    cb_placement2->clear();
    placement2_index = -1;
    // The second list depends on the first room, so it is rebuilt and falls back to the street at
    // each change. The street takes position 0, which puts FSecondChoices[0] at position 1,
    // FSecondChoices[1] at position 2 and so on.
    FSecondChoices.clear();
    const int32_t first = first_room() ? room_by_name(cb_placement1->currentText()) : -1;
    if (first >= 0) {
      FSecondChoices = kv_second_room_choices(FRooms, first);
      cb_placement2->addItem(kStreet);
      for (int32_t i : FSecondChoices) cb_placement2->addItem(FRooms[i].name);
      cb_placement2->setCurrentIndex(0);
    }
  }
  cb_placement2Change();
  if (!name_own) e_name->e_text->setText(auto_name());
}

void TkvOpeningDialog::cb_placement2Change() {
  const int position = cb_placement2->currentIndex();
  placement2_index = position >= 1 ? room_by_name(cb_placement2->currentText()) : -1;
  const TkvDialogRoom* first = first_room();
  const TkvDialogRoom* second = second_room();
  if (position >= 1 && first && second && !kv_vertical_allowed(*first, second)) {
    // rooms that share no height band meet only through a floor or ceiling
    rb_vertikal->setEnabled(false);
    // The choice is forced, since a disabled radio would otherwise stay checked. The street never
    // comes here, because the test asks for position 1 or more.
    rb_gorison->setChecked(true);
  } else {
    rb_vertikal->setEnabled(true);
  }
  // Needed even when the orientation did not change: the default level depends on the rooms, and
  // toggled would not be sent.
  rb_vertikalClick();
  p_level_placement2->setVisible(position != 0);
  if (!name_own) e_name->e_text->setText(auto_name());
}

// Switching the pair toggles both radios, so this runs twice for one click; it only derives state
// from rb_vertikal, and the second run changes nothing. The rename of the second type and the slit
// unit follow the orientation as well.
void TkvOpeningDialog::rb_vertikalClick() {
  const bool vertical = rb_vertikal->isChecked();
  rb_not_window->setText(vertical ? QStringLiteral("Дверь") : QStringLiteral("Люк"));
  gb_ch->setTitle(vertical ? QStringLiteral("Щели, м") : QStringLiteral("Щели, м") + sup_2);
  p_height->setVisible(vertical);
  p_width->setVisible(vertical);
  p_consumption_coeff->setVisible(vertical);
  p_square->setVisible(!vertical);
  // A level the user entered, or a stored one that differs from the default, is left as it is.
  if (!level_own) e_level->e_text->setText(float_to_str(default_level()));
}

void TkvOpeningDialog::rb_not_windowClick() {
  // The box is read before set_default is called. A coefficient that was the default moves on to
  // the new type's default, while one entered by hand stays unless its field is empty.
  const bool was_default = e_consumption_coeff->cb->isChecked();
  const bool door = rb_not_window->isChecked();
  const TkvOpeningDefaults defaults = opening_defaults();
  e_consumption_coeff->set_default(QString(), door ? defaults.door_consumption_coeff
                                                   : defaults.window_consumption_coeff);
  if (was_default || e_consumption_coeff->e_text->text().isEmpty())
    e_consumption_coeff->e_text->setText(e_consumption_coeff->default_text());
  p_opening_temperature->setVisible(rb_window->isChecked());
  gb_close_time->setVisible(door);
}

void TkvOpeningDialog::cb_close_time_nullClick() { e_close_time->setVisible(!cb_close_time_null->isChecked()); }

void TkvOpeningDialog::e_namee_textExit() {
  // The flag is only raised here: typing the automatic name back does not lower it, and the next
  // FormShow does.
  if (e_name->e_text->text() != auto_name()) name_own = true;
}

void TkvOpeningDialog::e_levele_textExit() {
  // The comparison is of texts, not numbers, so the same level written with an extra trailing zero
  // already counts as the user's own and stops following the rooms.
  if (e_level->e_text->text() != float_to_str(default_level())) level_own = true;
}

void TkvOpeningDialog::e_close_timeChange() {
  check_and_mark_edit(gb_close_time->title(), e_close_time, 107, toolTip());
}

QString TkvOpeningDialog::auto_name() const {
  // The opening being edited is passed as the exception, so that its own stored name need not
  // count as taken; for a new opening or a copy this is -1.
  const int32_t except = FShownIndex;
  return kv_opening_auto_name(cb_placement1->currentText(), cb_placement2->currentText(),
                              cb_placement2->currentIndex() == 0,
                              [this, except](const QString& name) { return opening_name_taken(name, except); });
}

double TkvOpeningDialog::default_level() const {
  // The third argument tells the street from an empty choice, since second_room() is null for
  // both.
  return kv_default_opening_level(first_room(), second_room(), cb_placement2->currentIndex() >= 0,
                                  rb_vertikal->isChecked());
}

void TkvOpeningDialog::sync_levels(int source) {
  const TkvDialogRoom* first = first_room();
  // Without a first room there is no floor to measure from, so the texts stay as typed.
  if (!level_sync || !first) return;
  const TkvDialogRoom* second = second_room();
  const double floor2 = second ? second->floor_level : 0;
  Tj_fr_gb_edit* const edits[3] = {e_level, e_level_placement1, e_level_placement2};
  // Each setText below sends textChanged and would enter this method again with another source;
  // the lowered flag makes those calls return at once. It must be raised again on the way out, or
  // the three levels would stop following each other.
  level_sync = false;
  const TkvLevelTexts texts =
      kv_sync_levels(source, edits[source]->e_text->text(), first->floor_level, second ? &floor2 : nullptr);
  if (texts.level) e_level->e_text->setText(*texts.level);
  if (texts.level1) e_level_placement1->e_text->setText(*texts.level1);
  if (texts.level2) e_level_placement2->e_text->setText(*texts.level2);
  level_sync = true;
}

TkvOpeningForm TkvOpeningDialog::form_values() const {
  TkvOpeningForm f;
  f.first = first_room() ? room_by_name(cb_placement1->currentText()) : -1;
  // The position travels along with the index because second is -1 both for the street, position
  // 0, and for no choice, position -1.
  f.second_position = cb_placement2->currentIndex();
  f.second = f.second_position >= 1 ? room_by_name(cb_placement2->currentText()) : -1;
  f.name = e_name->e_text->text();
  f.name_taken = opening_name_taken(f.name, FShownIndex);
  f.horizontal = rb_gorison->isChecked();
  f.window = rb_window->isChecked();
  f.always_open = cb_close_time_null->isChecked();
  // Numbers are passed on as typed, so that the check can refuse a bad text and name its field
  // before anything is converted.
  f.square = e_square->e_text->text();
  f.height = e_height->e_text->text();
  f.width = e_width->e_text->text();
  f.consumption_coeff = e_consumption_coeff->e_text->text();
  f.slit_h1 = e_slit_h1->text();
  f.slit_h2 = e_slit_h2->text();
  f.slit_w1 = e_slit_w1->text();
  f.slit_w2 = e_slit_w2->text();
  f.close_time = e_close_time->text();
  f.opening_temperature = e_opening_temperature->e_text->text();
  f.level = e_level->e_text->text();
  return f;
}

// Titles are read from the live controls, so a refusal names a field by the caption the user sees
// at that moment.
TkvOpeningCaptions TkvOpeningDialog::captions() const {
  TkvOpeningCaptions c;
  c.name = e_name->gb_caption->title();
  c.square = e_square->gb_caption->title();
  c.height = e_height->gb_caption->title();
  c.width = e_width->gb_caption->title();
  c.consumption_coeff = e_consumption_coeff->gb_caption->title();
  c.close_time = gb_close_time->title();
  c.opening_temperature = e_opening_temperature->gb_caption->title();
  c.level = e_level->gb_caption->title();
  return c;
}

QWidget* TkvOpeningDialog::control_of(TkvOpeningField field) const {
  using F = TkvOpeningField;
  // Every field a refusal can name needs a case here; a value without one falls through to null,
  // and the refusal then has no control to point to.
  switch (field) {
    case F::placement1: return cb_placement1;
    case F::placement2: return cb_placement2;
    case F::name: return e_name;
    case F::square: return e_square;
    case F::height: return e_height;
    case F::width: return e_width;
    case F::consumption_coeff: return e_consumption_coeff;
    case F::slit_h1: return e_slit_h1;
    case F::slit_h2: return e_slit_h2;
    case F::slit_w1: return e_slit_w1;
    case F::slit_w2: return e_slit_w2;
    case F::close_time: return e_close_time;
    case F::opening_temperature: return e_opening_temperature;
    case F::level: return e_level;
  }
  return nullptr;
}

void TkvOpeningDialog::j_fr_bb_yes_no1bb_yesClick() {
  const TkvOpeningForm form = form_values();
  // A refusal leaves the form open with the entries untouched, and nothing is stored.
  if (const auto refusal = kv_check_opening(form, FRooms, captions())) {
    TkvSaveChecks::refuse(refusal->message, control_of(refusal->field));
    return;
  }
  // The index noted by FormShow is used, not the list's current one, which a refill may have
  // moved; -1 goes in for a new opening or a copy. Storing comes before accept(), so the caller
  // finds the model updated when the form closes.
  store_opening(FShownIndex, kv_opening_values(form, FRooms));
  accept();
}

void TkvOpeningDialog::j_fr_bb_yes_no1bb_noClick() { reject(); }
