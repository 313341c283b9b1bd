/*
 * Lays items out in one row and, when they do not fit, moves the tail out of sight and offers it
 * in a drop-down menu. setGeometry decides the split and records it in FFirstOverflowed;
 * OverflowedWidgets reads that index, and FillOverflowMenu rebuilds the menu from it each time the
 * menu is about to open. The overflow button is a child of the parent widget but not one of the
 * items, so it is placed by hand and does not count in the row.
 */
#include "ui/kv_overflowlayout.h"

#include "ui/kv_flowlayout.h"

#include <QAbstractButton>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

TkvOverflowLayout::TkvOverflowLayout(QWidget* parent, int spacing) : QLayout(parent), FSpacing(spacing) {
  FOverflow = new QToolButton(parent);
  FOverflow->setObjectName(QStringLiteral("ToolBarOverflow"));
  FOverflow->setText(QStringLiteral("»"));
  FOverflow->setToolTip(QStringLiteral("Другие команды"));
  FOverflow->setToolButtonStyle(Qt::ToolButtonTextOnly);
  FOverflow->setFocusPolicy(Qt::NoFocus);
  FOverflow->setPopupMode(QToolButton::InstantPopup);
  FMenu = new QMenu(FOverflow);
  FMenu->setObjectName(QStringLiteral("ToolBarOverflowMenu"));
  FOverflow->setMenu(FMenu);
  FOverflow->hide();
  QObject::connect(FMenu, &QMenu::aboutToShow, FMenu, [this] { FillOverflowMenu(); });
}

TkvOverflowLayout::~TkvOverflowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TkvOverflowLayout::addItem(QLayoutItem* item) {
  FItems.append(item);
  invalidate();
}

int TkvOverflowLayout::count() const { return static_cast<int>(FItems.size()); }

// value() gives null for an index out of range, which is how Qt's layout code finds the end of the
// items.
QLayoutItem* TkvOverflowLayout::itemAt(int index) const { return FItems.value(index); }

QLayoutItem* TkvOverflowLayout::takeAt(int index) {
  if (index < 0 || index >= FItems.size()) return nullptr;
  invalidate();
  return FItems.takeAt(index);
}

Qt::Orientations TkvOverflowLayout::expandingDirections() const { return {}; }

int TkvOverflowLayout::Spacing() const {
  if (FSpacing >= 0) return FSpacing;
  const QWidget* owner = parentWidget();
  // A style may answer -1 for "no uniform spacing"; the max below turns that, and a missing
  // parent, into 0.
  const int metric = owner ? owner->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, owner) : -1;
  return std::max(metric, 0);
}

QSize TkvOverflowLayout::sizeHint() const {
  // the whole row
  return KvOneRowSizeHint(FItems, Spacing(), contentsMargins());
}

QSize TkvOverflowLayout::minimumSize() const {
  // room for the overflow button alone; the height of the row whatever the width
  const QMargins margins = contentsMargins();
  const QSize button = FOverflow->sizeHint();
  return {button.width() + margins.left() + margins.right(),
          std::max(sizeHint().height(), button.height() + margins.top() + margins.bottom())};
}

void TkvOverflowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect area = rect.marginsRemoved(contentsMargins());
  QList<int> shown;
  int total = 0;
  for (int i = 0; i < FItems.size(); ++i) {
    // An item is empty while its widget is hidden, so hidden commands take neither room nor
    // spacing.
    if (FItems[i]->isEmpty()) continue;
    total += FItems[i]->sizeHint().width() + (shown.isEmpty() ? 0 : Spacing());
    shown << i;
  }
  const bool overflow = total > area.width();
  const int buttonWidth = FOverflow->sizeHint().width();
  // On overflow the button and one spacing are reserved first. Three items of 50 with spacing 4
  // need 158; in an area of 120 with a button of 20 the limit is 96, so the first fits and the
  // second, ending at 104, does not.
  const int limit = overflow ? area.width() - buttonWidth - Spacing() : area.width();
  // how many of the shown items stand in the row: those that fit, less a separator that
  // would end it
  int placed = 0;
  int x = 0;
  for (int i : shown) {
    const int w = FItems[i]->sizeHint().width();
    if (x + w > limit) break;
    x += w + Spacing();
    ++placed;
  }
  if (overflow)
    while (placed > 0 && !qobject_cast<QAbstractButton*>(FItems[shown[placed - 1]]->widget())) --placed;
  x = area.left();
  // Items past the split are moved, not hidden: hiding a widget would make its item empty, and it
  // would drop out of both the width sum and the menu.
  for (int n = 0; n < shown.size(); ++n) {
    QLayoutItem* item = FItems[shown[n]];
    const int w = item->sizeHint().width();
    // the rest lie past the row's end, where the parent clips them
    if (n == placed) x = std::max(x, rect.right() + 1 + buttonWidth);
    item->setGeometry(QRect(x, area.top(), w, area.height()));
    x += w + Spacing();
  }
  // Stores an index into FItems, not into `shown`, because OverflowedWidgets walks FItems.
  FFirstOverflowed = overflow && placed < shown.size() ? shown[placed] : -1;
  if (FFirstOverflowed >= 0) {
    // The button follows the last placed item, or starts the row when none fits.
    int left = area.left();
    if (placed > 0) {
      const QRect last = FItems[shown[placed - 1]]->geometry();
      left = last.right() + 1 + Spacing();
    }
    FOverflow->setGeometry(QRect(left, area.top(), buttonWidth, area.height()));
    if (FOverflow->isHidden()) FOverflow->show();
    // Raised so that a sibling widget does not cover it.
    FOverflow->raise();
  } else if (!FOverflow->isHidden()) {
    FOverflow->hide();
  }
}

QList<QWidget*> TkvOverflowLayout::OverflowedWidgets() const {
  QList<QWidget*> result;
  if (FFirstOverflowed < 0) return result;
  for (int i = FFirstOverflowed; i < FItems.size(); ++i)
    if (!FItems[i]->isEmpty())
      if (QWidget* widget = FItems[i]->widget()) result << widget;
  return result;
}

void TkvOverflowLayout::FillOverflowMenu() {
  // the sub-menus of the last fill go with their items
  for (QMenu* sub : FMenu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) delete sub;
  // clear() deletes the actions the menu owns, such as the separators and the items made for plain
  // buttons. Actions belonging to the tool buttons are just taken out.
  FMenu->clear();
  bool separate = false;
  for (QWidget* widget : OverflowedWidgets()) {
    auto* button = qobject_cast<QToolButton*>(widget);
    if (!button) {
      // A separator is only remembered here and added before the next button. That way several in
      // a row become one, and none stands at the start or end of the menu.
      separate = !FMenu->isEmpty();
      continue;
    }
    if (separate) FMenu->addSeparator();
    separate = false;
    QAction* action = button->defaultAction();
    if (QMenu* drop = button->menu()) {
      QMenu* sub = FMenu->addMenu(button->icon(), button->text());
      sub->setObjectName(button->objectName() + QStringLiteral("Menu"));
      sub->menuAction()->setEnabled(button->isEnabled());
      // the button's own command first, where its drop-down does not list it
      if (action && !drop->actions().contains(action)) {
        sub->addAction(action);
        sub->addSeparator();
      }
      // The same QAction objects are shared with the drop-down, so their checked and enabled
      // states match there.
      sub->addActions(drop->actions());
    } else if (action) {
      FMenu->addAction(action);
    } else {
      QAction* item = FMenu->addAction(button->icon(), button->text());
      item->setEnabled(button->isEnabled());
      // With the button as context object, the connection ends when the button is destroyed, so
      // the captured pointer is not used after that.
      QObject::connect(item, &QAction::triggered, button, [button] { button->click(); });
    }
  }
}
