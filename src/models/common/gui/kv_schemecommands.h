#pragma once
// The scheme page's commands of the older models' editors (integral and zone): the room and
// opening commands of the two scheme bars on what the scheme has selected, the view's double
// click and Ctrl shortcuts, the room search and the picture saved as an enhanced metafile.
// A command whose button is hidden (view mode) does nothing, whichever way it was reached.
// The frame implements the model's side and hands over its bars and lists.

#include <QImage>
#include <QString>
#include <qnamespace.h>

#include <cstdint>
#include <functional>

#include "ui/kv_f_httpdownloadfile.h"

class QObject;
class QWidget;
class Tj_fr_sb_control_;
class Tj_fr_sg_control_;
class Tj_fr_sg_search_;
enum class TkvItemAction;
struct TkvSchemeData;

// The save question of the scheme picture; returns the previous one (empty: the desktop's
// dialog).
TkvSaveFileAsker SetKvSchemePictureAsker(TkvSaveFileAsker asker);

// The file name proposed for a calculation's scheme picture.
QString kv_scheme_picture_file_name(const QString& calc_name);
// Asks where to save a calculation's scheme picture (in the current folder, the proposed
// name); the chosen file, empty on cancel.
QString kv_ask_scheme_picture_file(QWidget* owner, const QString& calc_name);

// The scheme page's controls the commands use.
struct TkvSchemePage {
  QWidget* owner = nullptr;  // the frame
  Tj_fr_sb_control_* rooms = nullptr;
  Tj_fr_sb_control_* openings = nullptr;
  Tj_fr_sb_control_* save = nullptr;
  Tj_fr_sg_control_* room_list = nullptr;
  Tj_fr_sg_control_* opening_list = nullptr;
  Tj_fr_sg_search_* search = nullptr;
};

class TkvSchemeCommands {
public:
  virtual ~TkvSchemeCommands() = default;

  void scheme_room_insert();
  // Update, Copy, View, Delete or SetFire of the selected room.
  void scheme_room_command(TkvItemAction action);
  void scheme_opening_insert();
  // Update, Copy, View or Delete of the selected link's opening (chosen when it has more).
  void scheme_opening_command(TkvItemAction action);
  // The view's double click: the selected item shown (view mode) or edited.
  void scheme_double_click();
  // The view's key: with Ctrl, N M F, then E D O C by the selected kind.
  void scheme_key(int key, Qt::KeyboardModifiers modifiers);
  // The search bar bound to the room list; the room it finds is selected and centred.
  void scheme_find();
  void scheme_found();
  // The scheme picture as an EMF file; painted again when the scheme changed since.
  void scheme_save_picture();

  // Binds the bars' buttons and the search bar (context: the frame).
  void connect_scheme_commands(QObject* context, const TkvSchemePage& page);

  // The model's side.
  virtual QWidget* scheme_view_widget() const = 0;
  virtual int32_t& scheme_selected_kind() = 0;
  virtual int32_t& scheme_selected_index() = 0;
  virtual int32_t scheme_room_count() const = 0;
  virtual int32_t scheme_opening_count() const = 0;
  // The link an opening is drawn in (-1 none) and the next opening of a link from start.
  virtual int32_t scheme_link_of(int32_t opening) const = 0;
  virtual int32_t scheme_next_opening(int32_t link, int32_t start) const = 0;
  // The opening choice of the selected link; -1 when nothing was chosen.
  virtual int32_t scheme_choose_opening() = 0;
  // The room and opening lists' own commands on their current rows.
  virtual void scheme_run_room_list(TkvItemAction action) = 0;
  virtual void scheme_run_room_insert() = 0;
  virtual void scheme_run_opening_list(TkvItemAction action) = 0;
  virtual void scheme_run_opening_insert() = 0;
  virtual void show_scheme() = 0;
  virtual void update_scheme_buttons() = 0;
  virtual bool scheme_is_built() const = 0;
  virtual void scheme_mark_changed() = 0;
  virtual void scheme_set_current_room(int32_t room) = 0;
  // After a room's update and copy, as each model redraws.
  virtual void scheme_room_updated() = 0;
  virtual void scheme_room_copied() = 0;
  virtual bool scheme_read_only() const = 0;
  virtual QString scheme_calc_name() const = 0;
  virtual TkvSchemeData& scheme_data() = 0;
  virtual QImage& scheme_picture() = 0;
  virtual void scheme_draw_picture() = 0;

protected:
  // The view shows the scheme's records, hover and selection again.
  void refresh_scheme_view();
  TkvSchemePage FSchemePage;

private:
  void select_scheme(int32_t kind, int32_t index);
  // After a delete: nothing selected, the layout built again.
  void scheme_forget_selection();
  // The selection set, shown in the view, the buttons following it.
  void scheme_show_selection(int32_t kind, int32_t index);
  // Runs an insert of list; the new item's index (the last), -1 when the list did not grow.
  int32_t scheme_insert(Tj_fr_sg_control_* list, void (TkvSchemeCommands::*run)());
};
