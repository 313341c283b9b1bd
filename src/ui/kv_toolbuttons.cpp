/*
 * Builds the text buttons, separators and action menus of a tool row; each gets the given parent,
 * and placing them is left to the caller.
 */
#include "ui/kv_toolbuttons.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QToolButton>

QToolButton* KvNewToolButton(QWidget* parent, QAction* action, QMenu* menu) {
  auto* button = new QToolButton(parent);
  button->setDefaultAction(action);
  // The first three characters are dropped whatever they are, so an action named ActCopy gives
  // BtnCopy.
  button->setObjectName(QStringLiteral("Btn") + action->objectName().mid(3));
  if (menu) {
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

QWidget* KvNewToolSeparator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QMenu* KvMakeActionMenu(QWidget* parent, std::initializer_list<QAction*> items) {
  auto* menu = new QMenu(parent);
  for (QAction* action : items) {
    if (action)
      menu->addAction(action);
    else
      menu->addSeparator();
  }
  return menu;
}
