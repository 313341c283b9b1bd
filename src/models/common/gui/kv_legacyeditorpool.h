#pragma once
// The pool of open editor frames of one older model: one frame per calculation id, made on
// its first open and kept (hidden) until the pool goes, so going back to a calculation shows
// it at once and reloads only what moved. Each frame's UI state is read when the frame is
// made and written, then the frame freed, when the pool goes.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "models/common/gui/kv_legacyeditorframe.h"
#include "models/common/gui/kv_uistatefile.h"
#include "models/common/kv_modelloader.h"
#include "platform/sysutils.h"

// TFrame derives from TkvLegacyEditorFrame.
template <class TFrame>
class TkvLegacyEditorPool {
public:
  // tag: the UI-state file's tag ("_TF_CALC_OFP_INT_size_"); folder: where the files go
  // (empty: no UI-state files).
  TkvLegacyEditorPool(QWidget* owner, QString tag, QString folder)
      : owner_frame(owner), FTag(std::move(tag)), FFolder(std::move(folder)) {}
  virtual ~TkvLegacyEditorPool() {
    for (int i = 0; i < count(); ++i) {
      save_ui_state(i);
      delete frames[i].data();
    }
  }
  TkvLegacyEditorPool(const TkvLegacyEditorPool&) = delete;
  TkvLegacyEditorPool& operator=(const TkvLegacyEditorPool&) = delete;

  QWidget* owner_frame = nullptr;
  bool write_right = true;
  int active_index = -1;
  // owned; a frame freed with a host it was shown in reads as null
  std::vector<QPointer<TFrame>> frames;

  std::function<void(QWidget* frame, bool editing)> on_show;
  std::function<void(TkvLegacyEditorFrame* sender)> on_changed;
  std::function<void(TkvLegacyEditorFrame* sender)> on_started;
  std::function<void()> on_share;
  std::function<void(const QString& id)> on_new_calc;
  // Makes a frame without owner; by default TFrame's default constructor.
  std::function<TFrame*()> make_frame;

  int count() const { return static_cast<int>(frames.size()); }
  TFrame* frame(int index) const { return index >= 0 && index < count() ? frames[index].data() : nullptr; }
  TFrame* active() const { return frame(active_index); }

  int index_of(const QString& id) const {
    for (int i = 0; i < count(); ++i)
      if (frames[i] && frames[i]->calc_id == id) return i;
    return -1;
  }

  int add() {
    TFrame* made = make_frame ? make_frame() : new TFrame();
    made->on_changed = on_changed;
    made->on_started = on_started;
    made->on_share = on_share;
    made->on_new_calc = on_new_calc;
    frames.emplace_back(made);
    return count() - 1;
  }

  bool show_if_open(const QString& id, const TFileChanges& stamps) {
    if (index_of(id) < 0) return false;
    open(id, stamps);
    return true;
  }

  void open(const QString& id, const TFileChanges& stamps) {
    // the program is ending: no load, no box
    if (kv_model_loads_ended()) return;
    int i = index_of(id);
    if (i < 0) {
      i = add();
      load_ui_state(i, id);
    }
    if (TFrame* shown = active(); shown && active_index != i) {
      shown->hide();
      shown->setParent(nullptr);
      shown->taken_down();
    }
    active_index = i;
    TFrame* f = frames[i].data();
    f->write_right = write_right;
    f->apply_write_right();
    f->open(id, stamps);
    f->apply_write_right();
    if (!on_show) throw Exception(QStringLiteral("Не установлен метод отображения расчёта"));
    if (!f->open_cancelled) on_show(f, false);
  }

  void hide_active() {
    TFrame* f = active();
    if (!f) return;
    f->hide();
    f->setParent(nullptr);
    active_index = -1;
  }

  QString ui_state_file(const QString& id) const { return kv_ui_state_file_name(FFolder, FTag, id); }

  void load_ui_state(int index, const QString& id) {
    TFrame* f = frame(index);
    if (!f || f->ui_state_count() <= 0) return;
    QVector<int32_t> values;
    if (kv_ui_state_read(ui_state_file(id), f->ui_state_count(), values)) f->apply_ui_state(values);
  }

  void save_ui_state(int index) {
    TFrame* f = frame(index);
    if (!f || f->ui_state_count() <= 0) return;
    kv_ui_state_write(ui_state_file(f->calc_id), f->ui_state());
  }

private:
  QString FTag, FFolder;
};
