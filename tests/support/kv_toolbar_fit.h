#pragma once
// The width at which a tools frame shows its whole tool bar: a narrow bar puts its last
// buttons behind an overflow arrow, so pictures and fit checks of such frames are taken at
// least this wide. And a command run from a one-row tool bar's "»" menu, as a user runs
// one the row has no room for.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include "ui/kv_fr_tools.h"
#include "ui/kv_overflowlayout.h"

namespace kvtest {

// `frame` must be laid out (shown); never less than `least`.
inline int ToolBarFittingWidth(const TFr_kv_ToolsControl* frame, int least) {
  int right = 0;
  for (const TkvToolButton* b : frame->ToolButtons())
    if (!b->isHidden()) right += b->sizeHint().width();
  const int chrome = frame->width() - frame->ToolBar->width();
  return std::max(least, right + chrome);
}

// The actions the overflow menu of `bar` (a panel laid out by TkvOverflowLayout) offers
// now, its sub-menus' included.
inline QList<QAction*> OverflowMenuActions(QWidget* bar) {
  QList<QAction*> result;
  auto* row = dynamic_cast<TkvOverflowLayout*>(bar->layout());
  if (!row) return result;
  row->FillOverflowMenu();
  QList<QMenu*> menus{row->OverflowMenu()};
  for (int i = 0; i < menus.size(); ++i)
    for (QAction* item : menus[i]->actions()) {
      if (item->menu()) menus << item->menu();
      else if (!item->isSeparator()) result << item;
    }
  return result;
}

// The menu holding `action`, `menu` itself or one of its sub-menus at any depth.
inline QMenu* MenuHolding(QMenu* menu, QAction* action) {
  if (menu->actions().contains(action)) return menu;
  for (QAction* item : menu->actions())
    if (item->menu())
      if (QMenu* holder = MenuHolding(item->menu(), action)) return holder;
  return nullptr;
}

// The "»" menu of `bar` opened and the item that runs `action` clicked, through the
// sub-menus that lead to it (a button's drop-down, a sub-menu of that); false when the
// menu offers no such item.
inline bool RunFromOverflowMenu(QWidget* bar, QAction* action) {
  auto* row = dynamic_cast<TkvOverflowLayout*>(bar->layout());
  if (!row || !row->OverflowButton()->isVisible()) return false;
  QToolButton* arrow = row->OverflowButton();
  QMenu* menu = row->OverflowMenu();
  menu->popup(arrow->mapToGlobal(QPoint(0, arrow->height())));
  if (!QTest::qWaitForWindowExposed(menu)) return false;
  QMenu* holder = MenuHolding(menu, action);
  while (holder && menu != holder) {
    // the item of the open menu that leads towards the holder opens its sub-menu
    QAction* step = nullptr;
    for (QAction* item : menu->actions())
      if (item->menu() && MenuHolding(item->menu(), action)) step = item;
    QTest::mouseMove(menu, menu->actionGeometry(step).center());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(step).center());
    if (!QTest::qWaitFor([step] { return step->menu()->isVisible(); }, 2000)) return false;
    if (!QTest::qWaitForWindowExposed(step->menu())) return false;
    menu = step->menu();
  }
  if (!holder) {
    row->OverflowMenu()->close();
    return false;
  }
  QTest::mouseClick(holder, Qt::LeftButton, {}, holder->actionGeometry(action).center());
  QApplication::processEvents();
  return true;
}

}  // namespace kvtest
