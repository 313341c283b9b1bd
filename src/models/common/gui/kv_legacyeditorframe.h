#pragma once
// The base of the older models' editor frames: one calculation shown in view mode (a pool's
// frame) or edited in the write panel (the shell's own frame), the strip of start and
// export, the host's callbacks, and the UI state the pool keeps per calculation.

#include <QFrame>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <optional>

#include "db/kv_dbfiletable.h"

class QTabWidget;
class QToolButton;
class Tfr_shared_;
class Tu_fr_nve_calc_control_;

class TkvLegacyEditorFrame : public QFrame {
  Q_OBJECT
public:
  explicit TkvLegacyEditorFrame(QWidget* parent = nullptr);
  ~TkvLegacyEditorFrame() override;

  // The id of the calculation shown; empty for a new one never saved.
  QString calc_id;
  // False: the start and export buttons stay hidden (shared files).
  bool write_right = true;
  bool read_only = true;
  // Set when the frame wrote to the server; the host reloads its tree.
  bool reload_tree = false;
  // Set while the edit mode runs (edit_calc until done or cancel).
  bool editing = false;
  // Set by open when the user gave up a failed load: the frame hid itself and the pool
  // does not show it.
  bool open_cancelled = false;
  // Pages came from the UI-state file: the first open keeps them.
  bool ui_state_restored = false;
  QWidget* owner_form = nullptr;
  Tu_fr_nve_calc_control_* calc_control = nullptr;

  // The host's callbacks (the pool copies them into each new frame).
  std::function<void(TkvLegacyEditorFrame* sender)> on_changed;   // wrote to the server, or the edit ended
  std::function<void(TkvLegacyEditorFrame* sender)> on_started;   // started on the server
  std::function<void()> on_share;
  std::function<void(const QString& id)> on_new_calc;             // a calculation the frame created
  std::function<void(const QString& id)> on_saved;
  std::function<void(QWidget* frame, bool editing)> on_show;

  // The form that owns the frame's check messages; a model frame hands it on to its edits.
  virtual void set_owner_form(QWidget* form) { owner_form = form; }

  // View mode: shows the calculation, loading only the parts whose stamps moved.
  virtual void open(const QString& id, const TFileChanges& stamps) = 0;
  // Edit mode in the write panel; an empty id is a new calculation under parent_id.
  virtual void edit_calc(const QString& id, const QString& parent_id, const TFileChanges& stamps) = 0;
  // The loaded stamps become "-1", so that the next open reads every part again.
  virtual void forget_stamps() = 0;

  // The values the pool keeps in the UI-state file, and their count.
  virtual int ui_state_count() const { return 0; }
  virtual QVector<int32_t> ui_state() const { return {}; }
  // Each value checked (page index in range, width within limits); a bad one is ignored.
  virtual void apply_ui_state(const QVector<int32_t>& values) { Q_UNUSED(values); }
  // Releases what only the shown frame keeps (the scheme picture) when another is shown.
  virtual void taken_down() {}

  // Hides start and export without write right, and the whole strip when the status label
  // is hidden too.
  void apply_write_right();

  // Sets the page when the index is in range; false otherwise.
  static bool set_page_checked(QTabWidget* pages, int32_t index);
  // A named page control filling owner (which gets its layout), without margins.
  static QTabWidget* add_page_control(QWidget* owner, const char* name);
  // A named page at the end of pages.
  static QWidget* add_page(QTabWidget* pages, const char* name, const QString& caption);
  static void set_page_visible(QTabWidget* pages, QWidget* page, bool visible);
  // View mode: the same calculation, results, series and report stamps (the video one is
  // not the editors' own).
  static bool same_view_stamps(const TFileChanges& a, const TFileChanges& b);
  // Those four stamps become "-1", so that the next open reads each again.
  static void forget_view_stamps(TFileChanges& stamps);
  // Runs load until it succeeds, asking question (Yes: again, Cancel: give up) after each
  // failure; false after Cancel, and without asking once the program's end has begun.
  static bool load_with_retry(const std::function<bool()>& load, const QString& question);
  // The question of a failed load that closes only the calculation.
  static QString load_failed_question();
  // The bars' spare buttons as the fire models use them, with a picture of their own rather
  // than the bar's digit: the fire-room button of the room bars, the scheme's EMF save.
  static void set_fire_button(QToolButton* button);
  static void set_save_scheme_button(QToolButton* button);

protected:
  // View mode: the sharing pane of the calculation id, its users read and the page shown
  // only with write right.
  void show_share_page(Tfr_shared_* pane, QTabWidget* pages, QWidget* page, const QString& id);
  // View mode: the strip with the status in the texts of calculation kind, the fire time
  // and the calculation time (none: its caption and value hidden), both shown only for a
  // known status.
  void show_calc_status(int32_t kind, int32_t status, const QString& fire_time,
                        const std::optional<QString>& calc_time);
  // Calls on_changed (guarded: a frame without a host).
  void notify_changed();
  // After a successful save: the host reloads its tree, and a calculation the save made
  // (not in the tree yet) is selected there through on_new_calc.
  void report_saved(const QString& saved_id);
};

// The TkvLegacyStamps order (data, results, report, sharing, video) as the models' changes.
TFileChanges kv_legacy_changes(const QStringList& stamps);
