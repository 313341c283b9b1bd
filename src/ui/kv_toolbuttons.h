#pragma once
// Tool buttons of the plan editors: a text button that runs its action, with an arrow
// that opens a menu of related actions.

#include <initializer_list>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

// A button named "Btn" + the action's name without its "Act"; with a menu, the click runs
// the action and the arrow shows the menu. The caller places it (a layout or a tool bar).
QToolButton* KvNewToolButton(QWidget* parent, QAction* action, QMenu* menu);

// A vertical line between groups of buttons in a row; the caller places it.
QWidget* KvNewToolSeparator(QWidget* parent);

// A menu of the actions in order; a null entry is a separator.
QMenu* KvMakeActionMenu(QWidget* parent, std::initializer_list<QAction*> items);
