#include "ui/kv_form.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

namespace kv_form_impl {

constexpr const char* kRouting = "kvShortCutRouting";
constexpr const char* kPopupMenu = "kvPopupMenu";
constexpr int kMaxMenuDepth = 16;

// The key of an event as a shortcut; an empty combination for a modifier alone.
QKeyCombination KeyOf(const QKeyEvent* e) {
  switch (e->key()) {
    case 0:
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return QKeyCombination();
    default: break;
  }
  const Qt::KeyboardModifiers mods =
      e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return QKeyCombination(mods, static_cast<Qt::Key>(e->key()));
}

bool IsEmpty(QKeyCombination key) { return key.toCombined() == 0; }

bool HasShortCut(const QAction* action, QKeyCombination key) {
  for (const QKeySequence& s : action->shortcuts())
    if (s.count() == 1 && s[0] == key) return true;
  return false;
}

// Runs the first enabled action with the key, submenus included.
bool RunAction(const QList<QAction*>& actions, QKeyCombination key, int depth = 0) {
  for (QAction* a : actions) {
    if (a->isEnabled() && HasShortCut(a, key)) {
      a->trigger();
      return true;
    }
    if (QMenu* sub = a->menu(); sub && depth < kMaxMenuDepth && RunAction(sub->actions(), key, depth + 1))
      return true;
  }
  return false;
}

bool HasAction(const QList<QAction*>& actions, QKeyCombination key, int depth = 0) {
  for (const QAction* a : actions) {
    if (a->isEnabled() && HasShortCut(a, key)) return true;
    if (QMenu* sub = a->menu(); sub && depth < kMaxMenuDepth && HasAction(sub->actions(), key, depth + 1))
      return true;
  }
  return false;
}

QList<QWidget*> ChildControls(const QWidget* control) {
  QList<QWidget*> result;
  for (QObject* o : control->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) result.append(w);
  return result;
}

QMenuBar* MainMenuOf(const QWidget* form) {
  if (auto* main = qobject_cast<const QMainWindow*>(form))
    if (auto* bar = qobject_cast<QMenuBar*>(main->menuWidget())) return bar;
  if (form->layout())
    if (auto* bar = qobject_cast<QMenuBar*>(form->layout()->menuBar())) return bar;
  return form->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
}

bool ExecuteControlShortCut(QWidget* control, QKeyCombination key) {
  if (!control) return false;
  if (RunAction(control->actions(), key)) return true;
  if (QMenu* popup = KvPopupMenu(control); popup && RunAction(popup->actions(), key)) return true;
  if (auto* button = qobject_cast<QToolButton*>(control); button && button->menu())
    return RunAction(button->menu()->actions(), key);
  return false;
}

bool FindShortCutInControl(QWidget* control, QKeyCombination key) {
  if (!control) return false;
  if (ExecuteControlShortCut(control, key)) return true;
  // the hidden pages of a page control never take keys
  if (auto* pages = qobject_cast<QStackedWidget*>(control)) return FindShortCutInControl(pages->currentWidget(), key);
  for (QWidget* child : ChildControls(control))
    if (FindShortCutInControl(child, key)) return true;
  return false;
}

bool FindShortCutAround(QWidget* form, QWidget* control, QKeyCombination key) {
  if (!control || control == form) return false;
  QWidget* parent = control->parentWidget();
  if (!parent) return false;
  if (ExecuteControlShortCut(parent, key)) return true;
  if (auto* pages = qobject_cast<QStackedWidget*>(parent)) {
    // a tab widget's pages sit in its private stack: the tab widget is the page control
    if (auto* tabs = qobject_cast<QTabWidget*>(pages->parentWidget()); tabs && ExecuteControlShortCut(tabs, key))
      return true;
    // the page control bounds the walk: nothing outside the page is in reach
    if (control == pages->currentWidget()) return false;
    return FindShortCutInControl(pages->currentWidget(), key);
  }
  for (QWidget* sibling : ChildControls(parent))
    if (sibling != control && FindShortCutInControl(sibling, key)) return true;
  return FindShortCutAround(form, parent, key);
}

bool FormHasActionFor(const QWidget* form, QKeyCombination key) {
  if (HasAction(form->actions(), key)) return true;
  for (const QWidget* w : form->findChildren<QWidget*>()) {
    if (HasAction(w->actions(), key)) return true;
    if (const QMenu* popup = KvPopupMenu(w); popup && HasAction(popup->actions(), key)) return true;
  }
  return false;
}

// The outermost routing form that holds `w` in w's own window.
QWidget* RoutingFormOf(QWidget* w) {
  QWidget* form = nullptr;
  for (QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
    if (p->property(kRouting).toBool()) form = p;
  return form;
}

// Answers ShortcutOverride for every routing form, and swallows the key press that
// follows a key an action took.
class TkvShortCutFilter : public QObject {
public:
  using QObject::QObject;

  static void Install() {
    static QPointer<TkvShortCutFilter> filter;
    if (filter || !qApp) return;
    filter = new TkvShortCutFilter(qApp);
    qApp->installEventFilter(filter);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) return Override(watched, static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::KeyPress && FSwallow) {
      auto* e = static_cast<QKeyEvent*>(event);
      if (KeyOf(e) == FSwallowKey && e->timestamp() == FSwallowTime) {
        FSwallow = false;
        e->accept();
        return true;
      }
    }
    if (event->type() == QEvent::KeyPress) return ClickFocusedButton(watched, static_cast<QKeyEvent*>(event));
    return false;
  }

private:
  // Enter on a focused push button clicks it, in every window. The buttons are made
  // without auto-default, so a dialog never picks a default button by itself and Enter
  // in a text box keeps to what the box or its form does with it.
  static bool ClickFocusedButton(QObject* watched, QKeyEvent* e) {
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return false;
    if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || e->isAutoRepeat()) return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || button->window()->focusWidget() != button || !button->isEnabled() || !button->isVisible())
      return false;
    if (button->autoDefault() || button->isDefault()) return false;  // Qt clicks these itself
    e->accept();
    button->click();
    return true;
  }

  bool Override(QObject* watched, QKeyEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    // the event travels up the parents of the focused control: route it once, at the
    // control itself
    QWidget* focus = w->window()->focusWidget();
    if (w != (focus ? focus : w->window())) return false;
    FSwallow = false;
    QWidget* form = RoutingFormOf(w);
    if (!form) return false;
    const QKeyCombination key = KeyOf(e);
    if (IsEmpty(key)) return false;
    // a focused tab bar stands for its tab widget
    QWidget* active = w == form ? nullptr : w;
    if (auto* bar = qobject_cast<QTabBar*>(active); bar && qobject_cast<QTabWidget*>(bar->parentWidget()))
      active = bar->parentWidget();

    bool took;
    if (auto* kvForm = dynamic_cast<T_kv_Form*>(form))
      took = kvForm->IsShortCut(active, key);
    else
      took = KvFormIsShortCut(form, active, key);
    if (took) {
      // set after the action ran: it may have run a modal loop of its own
      FSwallow = true;
      FSwallowKey = key;
      FSwallowTime = e->timestamp();
      e->accept();
      return true;
    }
    // the key goes to the focused control: a text box keeps its edit keys, and an
    // action the walk did not reach must not run through Qt's window-wide shortcuts
    if (KvIsEditShortCut(w, key) || FormHasActionFor(form, key)) {
      e->accept();
      return true;
    }
    return false;
  }

  bool FSwallow = false;
  QKeyCombination FSwallowKey;
  quint64 FSwallowTime = 0;
};

}  // namespace kv_form_impl

T_kv_Form::T_kv_Form(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
  EnableKvShortCutRouting(this);
}

T_kv_Form::~T_kv_Form() = default;

bool T_kv_Form::IsShortCut(QWidget* activeControl, QKeyCombination key) {
  return KvFormIsShortCut(this, activeControl, key);
}

const QList<QKeyCombination>& T_kv_Form::EditShortCuts() {
  static const QList<QKeyCombination> keys{
      Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_C,       Qt::CTRL | Qt::Key_V,
      Qt::CTRL | Qt::Key_Z, Qt::SHIFT | Qt::Key_Delete, QKeyCombination(Qt::Key_Delete),
      // the text box's redo, not that of a drawing around it
      Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z,
  };
  return keys;
}

void EnableKvShortCutRouting(QWidget* form) {
  if (!form) return;
  form->setProperty(kv_form_impl::kRouting, true);
  InstallKvFormKeys();
}

void InstallKvFormKeys() { kv_form_impl::TkvShortCutFilter::Install(); }

bool KvIsEditShortCut(const QWidget* activeControl, QKeyCombination key) {
  if (!activeControl || !T_kv_Form::EditShortCuts().contains(key)) return false;
  if (qobject_cast<const QLineEdit*>(activeControl) || qobject_cast<const QTextEdit*>(activeControl) ||
      qobject_cast<const QPlainTextEdit*>(activeControl) || qobject_cast<const QAbstractSpinBox*>(activeControl))
    return true;
  const auto* combo = qobject_cast<const QComboBox*>(activeControl);
  return combo && combo->isEditable();
}

bool KvFormIsShortCut(QWidget* form, QWidget* activeControl, QKeyCombination key) {
  if (!form) return false;
  if (QMenuBar* menu = kv_form_impl::MainMenuOf(form); menu && kv_form_impl::RunAction(menu->actions(), key))
    return true;
  if (kv_form_impl::IsEmpty(key)) return false;
  if (KvIsEditShortCut(activeControl, key)) return false;
  if (!activeControl || activeControl == form) return kv_form_impl::FindShortCutInControl(form, key);
  return kv_form_impl::FindShortCutInControl(activeControl, key) ||
         kv_form_impl::FindShortCutAround(form, activeControl, key);
}

void SetKvPopupMenu(QWidget* control, QMenu* menu) {
  if (!control) return;
  control->setProperty(kv_form_impl::kPopupMenu, QVariant::fromValue<QObject*>(menu));
  if (menu)
    QObject::connect(menu, &QObject::destroyed, control, [control, menu] {
      // compare the stored pointer: the menu is only a QObject any more
      if (control->property(kv_form_impl::kPopupMenu).value<QObject*>() == menu)
        control->setProperty(kv_form_impl::kPopupMenu, QVariant());
    });
}

QMenu* KvPopupMenu(const QWidget* control) {
  if (!control) return nullptr;
  const QVariant v = control->property(kv_form_impl::kPopupMenu);
  return v.isValid() ? qobject_cast<QMenu*>(v.value<QObject*>()) : nullptr;
}
