/*
 * Runs the commands of a scheme page, where rooms and openings are picked on a drawing but edited
 * through their lists. Buttons, keys and double clicks end in the same command methods, which read
 * the selected kind and index, select the matching list row, run the list's own command, then show
 * the scheme again and restore the selection. Kind 0 is a room, with its own index; kind 1 is an
 * opening, with the index of its link, which several openings may share. The page must be
 * connected before any command runs.
 */
#include "models/common/gui/kv_schemecommands.h"

#include <QDir>
#include <QLineEdit>
#include <QToolButton>

#include "models/common/gui/kv_gridheaders.h"
#include "models/common/gui/kv_schemeview.h"
#include "models/common/kv_itemcommands.h"
#include "models/common/kv_scheme.h"
#include "models/common/paint/kv_emf.h"
#include "models/evacuation/eteit/kv_eteit_filename.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/gui/u_j_edit.h"
#include "ui/kv_stringgrid.h"

namespace {

// One asker for the whole program, created empty at first use; while it is empty the ordinary save
// dialog is shown.
TkvSaveFileAsker& PictureAsker() {
  static TkvSaveFileAsker asker;
  return asker;
}

// Serves the openings' bar as well as the rooms'. Insert has no case because the insert commands
// test their button themselves.
QToolButton* room_button(const Tj_fr_sb_control_* bar, TkvItemAction action) {
  switch (action) {
    case TkvItemAction::Update: return bar->sb_update;
    case TkvItemAction::Copy: return bar->sb_copy;
    case TkvItemAction::View: return bar->sb_view;
    case TkvItemAction::Delete: return bar->sb_delete;
    case TkvItemAction::SetFire: return bar->sb_dop1;
  }
  return nullptr;
}

// The grid's row count, -1 while it is hidden.
int shown_rows(Tj_fr_sg_control_* list) { return list->sg()->isHidden() ? -1 : list->sg()->RowCount(); }

}  // namespace

// Hands back the asker it replaces, so that a caller can put it back afterwards.
TkvSaveFileAsker SetKvSchemePictureAsker(TkvSaveFileAsker asker) {
  TkvSaveFileAsker previous = std::move(PictureAsker());
  PictureAsker() = std::move(asker);
  return previous;
}

QString kv_scheme_picture_file_name(const QString& calc_name) {
  return QStringLiteral("Схема_к_расчету_") + kv_eteit::MakeSafeFileName(calc_name, 235) + QStringLiteral(".emf");
}

QString kv_ask_scheme_picture_file(QWidget* owner, const QString& calc_name) {
  const QString current = QDir::currentPath();
  const TkvSaveFileAsker& asker = PictureAsker();
  const QString name = kv_scheme_picture_file_name(calc_name);
  const QString filter = QStringLiteral("Enhanced Metafile файлы (*.emf *.EMF)");
  return asker ? asker(owner, current, name, QStringLiteral("emf"), filter)
               : KvAskSaveFileDialog(owner, current, name, QStringLiteral("emf"), filter);
}

// Call once per page: a second call would connect the buttons again and each click would run its
// command twice. The closures hold this, so the object must live as long as they can be called.
void TkvSchemeCommands::connect_scheme_commands(QObject* context, const TkvSchemePage& page) {
  FSchemePage = page;
  const auto bind = [context](QToolButton* button, std::function<void()> command) {
    // With context as the receiver, Qt drops the connection when context is destroyed.
    QObject::connect(button, &QToolButton::clicked, context, std::move(command));
  };
  Tj_fr_sb_control_* r = page.rooms;
  bind(r->sb_insert, [this] { scheme_room_insert(); });
  bind(r->sb_update, [this] { scheme_room_command(TkvItemAction::Update); });
  bind(r->sb_delete, [this] { scheme_room_command(TkvItemAction::Delete); });
  bind(r->sb_copy, [this] { scheme_room_command(TkvItemAction::Copy); });
  bind(r->sb_view, [this] { scheme_room_command(TkvItemAction::View); });
  bind(r->sb_dop1, [this] { scheme_room_command(TkvItemAction::SetFire); });
  bind(r->sb_find, [this] { scheme_find(); });
  Tj_fr_sb_control_* o = page.openings;
  bind(o->sb_insert, [this] { scheme_opening_insert(); });
  bind(o->sb_update, [this] { scheme_opening_command(TkvItemAction::Update); });
  bind(o->sb_delete, [this] { scheme_opening_command(TkvItemAction::Delete); });
  bind(o->sb_copy, [this] { scheme_opening_command(TkvItemAction::Copy); });
  bind(o->sb_view, [this] { scheme_opening_command(TkvItemAction::View); });
  bind(page.save->sb_dop2, [this] { scheme_save_picture(); });
  page.search->OnFound = [this](QObject*) { scheme_found(); };
}

// Only writes the two values; repainting and the button states are left to the callers, some of
// which must first do other work.
void TkvSchemeCommands::select_scheme(int32_t kind, int32_t index) {
  scheme_selected_kind() = kind;
  scheme_selected_index() = index;
}

void TkvSchemeCommands::refresh_scheme_view() {
  QWidget* view = scheme_view_widget();
  if (!view) return;
  if (auto* scheme = dynamic_cast<IkvSchemeView*>(view))
    scheme->refresh_scheme();
  else
    view->update();
}

// The selection goes first, because after a delete its index could point at another item or past
// the end. The change is marked before show_scheme() so that the showing already knows of it.
void TkvSchemeCommands::scheme_forget_selection() {
  select_scheme(-1, -1);
  scheme_mark_changed();
  show_scheme();
  update_scheme_buttons();
}

void TkvSchemeCommands::scheme_show_selection(int32_t kind, int32_t index) {
  select_scheme(kind, index);
  refresh_scheme_view();
  update_scheme_buttons();
}

// Tells an added item from a cancelled insert by the change in row count. Row 0 is the header, so
// 5 rows hold items 0 to 3 and the new one is 5 - 2 = 3. The first item may turn a hidden grid
// (-1) into one of 2 rows, which gives 0.
int32_t TkvSchemeCommands::scheme_insert(Tj_fr_sg_control_* list, void (TkvSchemeCommands::*run)()) {
  const int before = shown_rows(list);
  (this->*run)();
  show_scheme();
  const int after = shown_rows(list);
  // the new item is the last one (known in the layout once it was built again)
  return after >= 0 && after != before ? after - 2 : -1;
}

void TkvSchemeCommands::scheme_room_insert() {
  if (FSchemePage.rooms->sb_insert->isHidden()) return;
  const int32_t room = scheme_insert(FSchemePage.room_list, &TkvSchemeCommands::scheme_run_room_insert);
  if (room >= 0)
    scheme_show_selection(0, room);
  else
    update_scheme_buttons();
}

void TkvSchemeCommands::scheme_room_command(TkvItemAction action) {
  // Keys and double clicks come here without the button, so its hidden state has to be tested
  // again.
  if (room_button(FSchemePage.rooms, action)->isHidden()) return;
  // Kept in a local because showing the scheme again can lose the selection, which is put back
  // from it below.
  const int32_t room = scheme_selected_index();
  if (scheme_selected_kind() != 0 || room < 0) {
    legacy_error_box(kv_room_refusal(action));
    return;
  }
  // List rows count from 1 below the header, so room 0 is row 1.
  FSchemePage.room_list->select_index(room + 1);
  scheme_run_room_list(action);
  // a refused delete question too: the layout is built again
  if (action == TkvItemAction::Delete) return scheme_forget_selection();
  if (action == TkvItemAction::Copy)
    scheme_room_copied();
  else
    show_scheme();
  // restored after show_scheme: a rebuilt layout starts without a selection
  select_scheme(0, room);
  // Runs with the edited room already selected again, so it can rely on the selection.
  if (action == TkvItemAction::Update) scheme_room_updated();
  scheme_show_selection(0, room);
}

void TkvSchemeCommands::scheme_opening_insert() {
  if (FSchemePage.openings->sb_insert->isHidden()) return;
  const int32_t opening = scheme_insert(FSchemePage.opening_list, &TkvSchemeCommands::scheme_run_opening_insert);
  if (opening >= 0)
    scheme_show_selection(1, scheme_link_of(opening));
  else
    update_scheme_buttons();
}

void TkvSchemeCommands::scheme_opening_command(TkvItemAction action) {
  if (room_button(FSchemePage.openings, action)->isHidden()) return;
  const int32_t link = scheme_selected_index();
  if (scheme_selected_kind() != 1 || link < 0) {
    legacy_error_box(kv_opening_refusal(action));
    return;
  }
  // Looks for the link's first opening, then for another after it. If the link has openings 4 and
  // 7, the first search gives 4, the second starts at 5 and finds 7, and the user is asked to
  // choose; a negative choice ends the command.
  int32_t opening = scheme_next_opening(link, 0);
  // the openings found decide, not a count the link's record may keep from before
  if (opening >= 0 && scheme_next_opening(link, opening + 1) >= 0) opening = scheme_choose_opening();
  if (opening < 0) return;
  FSchemePage.opening_list->select_index(opening + 1);
  scheme_run_opening_list(action);
  if (action == TkvItemAction::Delete) return scheme_forget_selection();
  show_scheme();
  // after a copy the source stays selected
  scheme_show_selection(1, opening < scheme_opening_count() ? scheme_link_of(opening) : -1);
}

void TkvSchemeCommands::scheme_double_click() {
  if (QWidget* view = scheme_view_widget())
    if (auto* scheme = dynamic_cast<IkvSchemeView*>(view)) scheme->skip_next_mouse_down();
  const TkvItemAction action = scheme_read_only() ? TkvItemAction::View : TkvItemAction::Update;
  if (scheme_selected_kind() == 0)
    scheme_room_command(action);
  else if (scheme_selected_kind() == 1)
    scheme_opening_command(action);
}

// Insert and find work without a selection, the other keys act on the selected kind. Ctrl may be
// combined with other modifiers, as only its presence is tested.
void TkvSchemeCommands::scheme_key(int key, Qt::KeyboardModifiers modifiers) {
  if (!scheme_view_widget() || !(modifiers & Qt::ControlModifier)) return;
  if (key == Qt::Key_N) scheme_room_insert();
  if (key == Qt::Key_M) scheme_opening_insert();
  if (key == Qt::Key_F) scheme_find();
  if (scheme_selected_kind() == 0) {
    switch (key) {
      case Qt::Key_E: scheme_room_command(TkvItemAction::Update); break;
      case Qt::Key_D: scheme_room_command(TkvItemAction::Delete); break;
      case Qt::Key_O: scheme_room_command(TkvItemAction::View); break;
      case Qt::Key_C: scheme_room_command(TkvItemAction::Copy); break;
      default: break;
    }
  } else if (scheme_selected_kind() == 1) {
    // no copy key for openings
    switch (key) {
      case Qt::Key_E: scheme_opening_command(TkvItemAction::Update); break;
      case Qt::Key_D: scheme_opening_command(TkvItemAction::Delete); break;
      case Qt::Key_O: scheme_opening_command(TkvItemAction::View); break;
      default: break;
    }
  }
}

void TkvSchemeCommands::scheme_find() {
  Tj_fr_sb_control_* rooms = FSchemePage.rooms;
  // Tested here because Ctrl+F doesn't pass through the button.
  if (!rooms->isEnabled() || !rooms->sb_find->isEnabled()) return;
  Tj_fr_sg_search_* search = FSchemePage.search;
  // Only a hidden search panel is cleared and bound to the room list; one already open keeps its
  // text and just gets the focus.
  if (search->isHidden()) {
    search->edit->clear();
    search->bind(FSchemePage.room_list->sg(), FSchemePage.room_list->cols, -1);
    search->show();
  }
  if (search->edit->isEnabled()) search->edit->setFocus();
}

void TkvSchemeCommands::scheme_found() {
  // The search moves the row in the room list, so the found room is read from there and then
  // carried over to the drawing.
  const int32_t room = kv_selected_record(FSchemePage.room_list, scheme_room_count());
  scheme_set_current_room(room);
  if (QWidget* view = scheme_view_widget()) {
    select_scheme(0, room);
    if (auto* scheme = dynamic_cast<IkvSchemeView*>(view))
      scheme->center_selection();
    else
      view->update();
  }
  update_scheme_buttons();
}

void TkvSchemeCommands::scheme_save_picture() {
  if (scheme_room_count() <= 0) {
    legacy_error_box(QStringLiteral("В действие отказано!  Схема не построена."));
    return;
  }
  // The working directory is noted before the dialog and set back at the end, also after a cancel
  // or a failed save.
  const QString current = QDir::currentPath();
  const QString file = kv_ask_scheme_picture_file(FSchemePage.owner, scheme_calc_name());
  if (!file.isEmpty()) {
    if (!scheme_is_built()) show_scheme();
    // a picture painted before later edits is painted again
    const TkvSchemeData& data = scheme_data();
    // A picture of revision 3 for a canvas now at 5 is drawn anew, as is a missing one. It may
    // still be null afterwards, hence the second test below.
    if (scheme_picture().isNull() || data.picture_revision != data.canvas_revision) scheme_draw_picture();
    QString error;
    if (scheme_picture().isNull())
      legacy_error_box(QStringLiteral("Не удалось построить схему."));
    else if (!kv_emf_save_picture(file, scheme_picture(), &error))
      legacy_error_box(QStringLiteral("Не удалось сохранить схему в файл \"%1\".\n%2").arg(file, error));
  }
  QDir::setCurrent(current);
}
