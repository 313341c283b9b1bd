#pragma once
// A scheme view without OpenGL for the editors' offscreen tests: registered through the
// scheme-view factory, it hands its keys, clicks and double clicks to the frame's hooks as
// the real view does and counts what the frame asks of it.

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "models/common/gui/kv_dialogparts.h"
#include "models/common/gui/kv_schemeview.h"

namespace kvtest {

class TkvFakeSchemeView : public QWidget, public IkvSchemeView {
public:
  TkvFakeSchemeView(QWidget* parent, const TkvSchemeViewHooks& hooks) : QWidget(parent), FHooks(hooks) {
    setFocusPolicy(Qt::StrongFocus);
  }
  int refreshed = 0, centred = 0, skipped = 0;

  void refresh_scheme() override {
    ++refreshed;
    update();
  }
  void center_selection() override { ++centred; }
  void skip_next_mouse_down() override { ++skipped; }
  void element_at(int32_t, int32_t, int32_t& kind, int32_t& index) const override { kind = index = -1; }
  void picture_to_widget(int32_t x, int32_t y, int32_t& wx, int32_t& wy) const override {
    wx = x;
    wy = y;
  }

protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (FHooks.on_key) FHooks.on_key(e->key(), e->modifiers());
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (FHooks.on_click) FHooks.on_click();
  }
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (FHooks.on_dbl_click) FHooks.on_dbl_click();
  }

private:
  TkvSchemeViewHooks FHooks;
};

// Registers the fake view for a calculation kind while it lives; made: the last one made.
class TkvFakeSchemeViews {
public:
  explicit TkvFakeSchemeViews(int32_t kind) : FKind(kind) {
    kv_set_scheme_view_factory(kind, [this](QWidget* parent, TkvSchemeData&, const TkvSchemeViewHooks& hooks) {
      made = new TkvFakeSchemeView(parent, hooks);
      return made;
    });
  }
  ~TkvFakeSchemeViews() { kv_set_scheme_view_factory(FKind, {}); }
  TkvFakeSchemeView* made = nullptr;

private:
  int32_t FKind;
};

// A modal dialog that came up during an action: its object name and, for the room and
// opening dialogs, the mode it was shown in (-1 for others).
struct TkvShownDialog {
  QString name;
  int32_t mode = -1;
};

// "name/mode " for each, for failure messages.
inline std::string ShownText(const std::vector<TkvShownDialog>& shown) {
  std::string text;
  for (const TkvShownDialog& d : shown) text += d.name.toStdString() + "/" + std::to_string(d.mode) + " ";
  return text;
}

// Runs action; each modal dialog that comes up meanwhile is noted and handed to answer,
// which may drive it (a dialog still open afterwards is cancelled); without an answer it is
// cancelled at once.
inline std::vector<TkvShownDialog> RunNotingDialogs(const std::function<void()>& action,
                                                    const std::function<void(QDialog*)>& answer = {}) {
  std::vector<TkvShownDialog> shown;
  QPointer<QWidget> last;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) last = nullptr;  // the same dialog shown again counts again
    if (!dialog || dialog == last || !dialog->isVisible()) return;
    last = dialog;
    const auto* item = dynamic_cast<const TkvItemDialog*>(dialog);
    shown.push_back({dialog->objectName(), item ? item->mode : -1});
    if (answer) answer(dialog);
    if (dialog->isVisible()) dialog->reject();
  });
  poll.start();
  action();
  return shown;
}

}  // namespace kvtest
