#pragma once
// The base of the program's forms.
//
// Forms are never rescaled by the screen's text size: Qt does no such scaling (only
// device-pixel scaling, which keeps sizes), so there is nothing to switch off.
//
// Shortcuts go to the actions of the controls around the focused control, not to every
// action of the window: several frames of one window may each carry Ctrl+C or Ctrl+D,
// and Qt's window-wide shortcuts would fire none of an ambiguous key (or one far away
// from the focus). An application event filter answers the ShortcutOverride of a key in
// a routing form:
//  1. an enabled action of the form's main menu (QMenuBar) with the key runs first;
//  2. an edit key (EditShortCuts) stays with a focused text box;
//  3. the focused control and its children are searched depth first, then the
//     controls around it, walking up to the form. A page control (QTabWidget,
//     QStackedWidget) is searched through its current page only, and the walk never
//     leaves the page that holds the focus.
// A control's actions are its QWidget::actions(), its context menu (SetKvPopupMenu)
// and, for a tool button, its drop-down menu. A key that some action of the form has
// but the walk did not reach goes to the focused control, never to Qt's shortcut map.

#include <QDialog>
#include <QKeyCombination>
#include <QList>

class QMenu;

class T_kv_Form : public QDialog {
public:
  explicit T_kv_Form(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~T_kv_Form() override;

  // Routes the key; true when an action took it. activeControl is the focused
  // control inside the form, or none. Descendants may take keys of their own first.
  virtual bool IsShortCut(QWidget* activeControl, QKeyCombination key);

  // The keys a focused text box keeps: Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+Z, Shift+Del,
  // Del (not Ctrl+X, not Ctrl+Ins).
  static const QList<QKeyCombination>& EditShortCuts();
};

// Routes the keys of another kind of form (a QMainWindow) the same way.
void EnableKvShortCutRouting(QWidget* form);
// The application's key handling (the routing above, and Enter on a focused push button
// clicks it in every window); made by the first routing form, or at start-up.
void InstallKvFormKeys();

// The routing walk for `form`; activeControl: the focused control inside it, or none.
bool KvFormIsShortCut(QWidget* form, QWidget* activeControl, QKeyCombination key);
// True when the key is an edit key and activeControl is a text box (a line edit, text
// edit, spin box or editable combo box).
bool KvIsEditShortCut(const QWidget* activeControl, QKeyCombination key);

// The context menu whose actions count as the control's own for the routing.
void SetKvPopupMenu(QWidget* control, QMenu* menu);
QMenu* KvPopupMenu(const QWidget* control);
