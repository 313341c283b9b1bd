#pragma once
// The shell's interfaces of an older kind (src/shell/kv_calckinds.h) over a model's editor
// frame and its pool, so every older model registers the same way.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "models/common/gui/kv_legacyeditorframe.h"
#include "models/common/gui/kv_legacyeditorpool.h"
#include "shell/plugin/kv_calckinds.h"

// Installs the host's callbacks on a frame or a pool (same callback fields).
template <class T>
void kv_set_legacy_callbacks(T& target, const TkvLegacyCallbacks& callbacks, IkvLegacyCalcFrame* frameOf) {
  target.on_changed = [callbacks, frameOf](TkvLegacyEditorFrame*) {
    if (callbacks.OnDone) callbacks.OnDone(frameOf);
  };
  target.on_started = target.on_changed;
  target.on_share = callbacks.OnShare;
  target.on_new_calc = callbacks.OnSelect;
}

// The shell's editor: owns the frame (its widget may be reparented into the write panel).
template <class TFrame>
class TkvLegacyEditorAdapter : public IkvLegacyCalcEditor {
public:
  explicit TkvLegacyEditorAdapter(QWidget* owner) : FFrame(new TFrame(owner)) {}
  ~TkvLegacyEditorAdapter() override { delete FFrame.data(); }

  TFrame* frame() const { return FFrame.data(); }

  QWidget* Widget() override { return FFrame.data(); }
  QString CalculationId() const override { return FFrame ? FFrame->calc_id : QString(); }
  bool ChangedOnServer() const override { return FFrame && FFrame->reload_tree; }
  void SetCallbacks(const TkvLegacyCallbacks& callbacks) override {
    if (!FFrame) return;
    kv_set_legacy_callbacks(*FFrame, callbacks, this);
    FFrame->on_saved = callbacks.OnSaved;
    FFrame->on_show = callbacks.OnShow;
  }
  void SetMainForm(QWidget* form) override {
    if (FFrame) FFrame->set_owner_form(form);
  }
  void ForgetStamps() override {
    if (FFrame) FFrame->forget_stamps();
  }
  void OpenForEdit(const QString& id, const QString& parentId, const TkvLegacyStamps& stamps) override {
    if (FFrame) FFrame->edit_calc(id, parentId, kv_legacy_changes(stamps));
  }

private:
  QPointer<TFrame> FFrame;
};

// The shell's pool of viewers over the model's pool (TPool: a TkvLegacyEditorPool).
template <class TPool>
class TkvLegacyPoolAdapter : public IkvLegacyCalcPool {
public:
  explicit TkvLegacyPoolAdapter(std::unique_ptr<TPool> pool) : FPool(std::move(pool)) {}

  TPool& pool() const { return *FPool; }

  void SetCallbacks(const TkvLegacyCallbacks& callbacks) override {
    // the frames report to the shell through this one frame view of the pool's active frame
    FPool->on_changed = [callbacks, this](TkvLegacyEditorFrame* sender) {
      FSender.Frame = sender;
      if (callbacks.OnDone) callbacks.OnDone(&FSender);
    };
    FPool->on_started = FPool->on_changed;
    FPool->on_share = callbacks.OnShare;
    FPool->on_new_calc = callbacks.OnSelect;
    FPool->on_show = callbacks.OnShow;
  }
  void SetWriteRight(bool value) override { FPool->write_right = value; }
  bool show_if_open(const QString& id, const TkvLegacyStamps& stamps) override {
    return FPool->show_if_open(id, kv_legacy_changes(stamps));
  }
  void open(const QString& id, const TkvLegacyStamps& stamps) override { FPool->open(id, kv_legacy_changes(stamps)); }
  void hide_active() override { FPool->hide_active(); }

private:
  struct TSender : IkvLegacyCalcFrame {
    TkvLegacyEditorFrame* Frame = nullptr;
    QWidget* Widget() override { return Frame; }
    QString CalculationId() const override { return Frame ? Frame->calc_id : QString(); }
    bool ChangedOnServer() const override { return Frame && Frame->reload_tree; }
  };
  std::unique_ptr<TPool> FPool;
  TSender FSender;
};
