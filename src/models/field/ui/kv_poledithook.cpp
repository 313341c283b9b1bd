#include "models/field/ui/kv_poledithook.h"

#include "ui/kv_fr_textedit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

class TkvPolEditHook : public QObject {
public:
  TkvPolEditHook(QObject* parent, bool onEnter, std::function<void()> handler)
      : QObject(parent), FOnEnter(onEnter), FHandler(std::move(handler)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (FOnEnter && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) FHandler();
    } else if (!FOnEnter && event->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // another window or a popup takes the focus for a while: the user is not done
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) FHandler();
    }
    return QObject::eventFilter(watched, event);
  }

private:
  bool FOnEnter;
  std::function<void()> FHandler;
};

}  // namespace

std::array<QObject*, 2> KvPolHookEnterAndExit(TFr_kv_Edit* edit, const std::function<void()>& run) {
  QLineEdit* line = edit->Edit();
  // filters run last installed first: the exit hook goes under the edit's own filter,
  // the Enter hook over it
  auto* onExit = new TkvPolEditHook(edit, false, run);
  auto* onEnter = new TkvPolEditHook(edit, true, run);
  line->removeEventFilter(edit);
  line->installEventFilter(onExit);
  line->installEventFilter(edit);
  line->installEventFilter(onEnter);
  return {onExit, onEnter};
}
