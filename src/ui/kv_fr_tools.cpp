/*
 * Builds the frame that owns the standard actions, places tool buttons by hand in a bar and
 * repeats them in a popup menu and an overflow menu. A click on a bound button goes through
 * TkvAction::Execute, which refreshes the action's state, checks it and fires OnExecute; changes
 * to the action flow back to buttons and menu items through QAction::changed. The order in which
 * the constructor makes the actions gives them their index, which later sorts the buttons.
 * Subclasses add their buttons first; the first show then arranges the bar and builds the popup
 * menu.
 */
#include "ui/kv_fr_tools.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include "core/gui/kv_data.h"
#include "ui/kv_uiscale.h"

TkvAction::TkvAction(const QString& name, const QString& caption, const QString& hint, int imageIndex,
                     const QKeySequence& shortcut, QObject* owner)
    : QAction(caption, owner), FImageIndex(imageIndex) {
  setObjectName(name);
  setToolTip(hint);
  setStatusTip(hint);
  if (!shortcut.isEmpty()) {
    setShortcut(shortcut);
    // Limits the shortcut to the widget that holds the action and its children, so two frames in
    // one window can both use Ctrl+N without ambiguity. It depends on the addAction call in
    // MakeAction.
    setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  if (imageIndex >= 0 && KvData() && imageIndex < KvData()->Images16x16.Count())
    setIcon(KvData()->Images16x16.Icon(imageIndex));
  connect(this, &QAction::triggered, this, [this] {
    if (OnExecute)
      OnExecute(this);
  });
}

bool TkvAction::Update() {
  if (!OnUpdate)
    return false;
  OnUpdate(this);
  return true;
}

// Refreshing first refuses a command that became unavailable since the last update. A shortcut
// fires QAction::triggered directly and gets no such refresh.
bool TkvAction::Execute() {
  Update();
  if (!isEnabled())
    return false;
  trigger();
  return true;
}

TkvToolButton::TkvToolButton(const QString& name, QWidget* parent) : QToolButton(parent) {
  setObjectName(name);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setAutoRaise(false);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QToolButton::clicked, this, [this] {
    if (FAction)
      FAction->Execute();
    else if (OnClick)
      OnClick(this);
  });
}

// The old action is disconnected first, or its changes would still run sync on whatever FAction
// points to by then. With a null action the last text and icon stay, and clicks go to OnClick.
void TkvToolButton::SetAction(TkvAction* action) {
  if (FAction)
    disconnect(FAction, nullptr, this, nullptr);
  FAction = action;
  if (!action)
    return;
  auto sync = [this] {
    setText(FAction->text());
    setIcon(FAction->icon());
    setToolTip(FAction->toolTip());
    setEnabled(FAction->isEnabled());
    // Works one way only: an action that becomes visible again does not show the button, so a
    // button hidden by its frame stays hidden.
    if (!FAction->isVisible())
      hide();
  };
  sync();
  connect(action, &QAction::changed, this, sync);
}

TFr_kv_ToolsControl::TFr_kv_ToolsControl(QWidget* parent) : TFr_kv_TitledControl(parent) {
  ToolBarPanel = new QWidget(this);
  ToolBarPanel->setObjectName(QStringLiteral("ToolBarPanel"));
  ToolBarPanel->setFixedHeight(KvScaled(26, this));
  FrameLayout()->insertWidget(0, ToolBarPanel);
  auto* barLayout = new QHBoxLayout(ToolBarPanel);
  const int barMargin = KvScaled(1, this);
  barLayout->setContentsMargins(barMargin, barMargin, barMargin, barMargin);
  ToolBar = new QWidget(ToolBarPanel);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  barLayout->addWidget(ToolBar);
  ToolBar->installEventFilter(this);
  // A narrow bar keeps its last buttons reachable through this menu, not only the popup menu.
  FOverflow = new QToolButton(ToolBar);
  FOverflow->setObjectName(QStringLiteral("ToolBarOverflow"));
  FOverflow->setText(QStringLiteral("»"));
  FOverflow->setToolTip(QStringLiteral("Другие команды"));
  FOverflow->setFocusPolicy(Qt::NoFocus);
  FOverflow->setPopupMode(QToolButton::InstantPopup);
  auto* overflowMenu = new QMenu(FOverflow);
  overflowMenu->setObjectName(QStringLiteral("ToolBarOverflowMenu"));
  FOverflow->setMenu(overflowMenu);
  FOverflow->hide();
  // Filled at each opening, because the set of overflowed buttons depends on the current width.
  // The action is updated before the button is read: its changes reach the button through sync,
  // and the item copies the button.
  connect(overflowMenu, &QMenu::aboutToShow, this, [this, overflowMenu] {
    overflowMenu->clear();
    for (TkvToolButton* b : OverflowedButtons()) {
      if (TkvAction* a = b->Action())
        a->Update();
      QAction* item = overflowMenu->addAction(b->icon(), b->text());
      item->setEnabled(b->isEnabled());
      connect(item, &QAction::triggered, b, [b] { b->click(); });
    }
  });
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));

  ActAdd = MakeAction("ActAdd", QStringLiteral("Добавить"), QStringLiteral("Добавить"), 0, QKeySequence(Qt::CTRL | Qt::Key_N));
  ActEdit = MakeAction("ActEdit", QStringLiteral("Редактировать"), QStringLiteral("Редактировать"), 1,
                       QKeySequence(Qt::CTRL | Qt::Key_E));
  ActView = MakeAction("ActView", QStringLiteral("Просмотреть"), QStringLiteral("Просмотреть"), 2,
                       QKeySequence(Qt::CTRL | Qt::Key_O));
  ActDelete = MakeAction("ActDelete", QStringLiteral("Удалить"), QStringLiteral("Удалить"), 3, QKeySequence(Qt::CTRL | Qt::Key_D));
  ActRefresh = MakeAction("ActRefresh", QStringLiteral("Обновить"), QStringLiteral("Обновить"), 4, QKeySequence(Qt::CTRL | Qt::Key_R));
  ActCopy = MakeAction("ActCopy", QStringLiteral("Копировать"), QStringLiteral("Копировать"), 16, QKeySequence(Qt::CTRL | Qt::Key_C));
  ActCut = MakeAction("ActCut", QStringLiteral("Вырезать"), QStringLiteral("Вырезать"), 17, QKeySequence(Qt::CTRL | Qt::Key_X));
  ActPaste = MakeAction("ActPaste", QStringLiteral("Вставить"), QStringLiteral("Вставить"), 18, QKeySequence(Qt::CTRL | Qt::Key_V));
  ActExportToWord = MakeAction("ActExportToWord", QStringLiteral("Экспорт в Word"),
                               QStringLiteral("Экспортировать данные в Microsoft Word"), 10, QKeySequence(Qt::Key_F2));
  ActExportToExcel = MakeAction("ActExportToExcel", QStringLiteral("Экспорт в Excel"),
                                QStringLiteral("Экспортировать данные в Microsoft Excel"), 11, QKeySequence(Qt::Key_F3));
  ActStartSearch = MakeAction("ActStartSearch", QStringLiteral("Поиск"), QStringLiteral("Поиск"), 8, QKeySequence(Qt::CTRL | Qt::Key_F));
  ActMultiDelete = MakeAction("ActMultiDelete", QStringLiteral("Удалить несколько"), QStringLiteral("Удалить несколько"), -1,
                              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
}

TFr_kv_ToolsControl::~TFr_kv_ToolsControl() { FDestroying = true; }

TkvAction* TFr_kv_ToolsControl::MakeAction(const char* name, const QString& caption, const QString& hint, int image,
                                           const QKeySequence& shortcut) {
  auto* action = new TkvAction(QString::fromLatin1(name), caption, hint, image, shortcut, this);
  // The size before push_back is the position the action is about to take: ActAdd gets 0, ActEdit
  // 1, ActView 2, ActDelete 3.
  action->FIndex = static_cast<int>(ActionList.size());
  ActionList.push_back(action);
  addAction(action);
  return action;
}

void TFr_kv_ToolsControl::SetReadOnly(bool value) {
  if (FReadOnly == value)
    return;
  FReadOnly = value;
  Update();
  ReadOnlyChanged();
}

void TFr_kv_ToolsControl::Update() {
  if (OnUpdate)
    OnUpdate(this);
}

void TFr_kv_ToolsControl::UpdateActions(QObject*) {
  if (!FDestroying)
    Update();
}

// Sorting comes first because the menu is built by walking FButtons in order.
void TFr_kv_ToolsControl::ArrangeToolBar() {
  OrderToolButtons();
  RebuildPopupMenu();
}

TkvToolButton* TFr_kv_ToolsControl::AddToolButton(const QString& name, TkvAction* action) {
  auto* button = new TkvToolButton(name, ToolBar);
  button->SetAction(action);
  FButtons.push_back(button);
  LayoutToolBar();
  return button;
}

// Sorts by action index; buttons that are hidden, have no visible action or have an index outside
// the list keep their places. A bar filled as Add, Edit, Delete, View, Refresh has indexes 0, 1,
// 3, 2, 4 and becomes Add, Edit, View, Delete, Refresh.
void TFr_kv_ToolsControl::OrderToolButtons() {
  std::vector<TkvToolButton*> slots(ActionList.size(), nullptr);
  std::vector<bool> moved(FButtons.size(), false);
  // Runs from the end, so of two buttons with one action the later takes the slot.
  for (int i = static_cast<int>(FButtons.size()) - 1; i >= 0; --i) {
    TkvToolButton* b = FButtons[i];
    TkvAction* a = b->Action();
    if (b->isHidden() || !a || !a->isVisible() || a->Index() < 0 || a->Index() >= static_cast<int>(slots.size()))
      continue;
    if (slots[a->Index()])
      continue;  // a second button of the same action stays where it is
    slots[a->Index()] = b;
    moved[i] = true;
  }
  // The moved buttons fill the places they left, in action order; the others stay put.
  size_t next = 0;
  for (size_t i = 0; i < FButtons.size(); ++i) {
    if (!moved[i])
      continue;
    // Cannot run past the end: each moved button filled exactly one slot, so one is left for each
    // place still to fill.
    while (!slots[next])
      ++next;
    FButtons[i] = slots[next++];
  }
  LayoutToolBar();
}

// Places buttons left to right and puts those that do not fit beyond the bar's edge. With room
// 100, an arrow of 20 and three buttons of 40, the total is 120 and the limit 80: two buttons end
// at 80, the arrow goes to 80 and the third button to 100.
void TFr_kv_ToolsControl::LayoutToolBar() {
  const int height = KvScaled(22, this);
  int total = 0;
  // isHidden tells whether the button itself was hidden; isVisible would be false for all of them
  // while the frame is off screen.
  for (TkvToolButton* b : FButtons)
    if (!b->isHidden())
      total += b->sizeHint().width();
  const int room = ToolBar->width();
  // Only a shown bar narrower than its buttons gets the overflow button.
  const bool overflow = ToolBar->isVisible() && total > room && room > 0;
  const int limit = overflow ? room - FOverflow->sizeHint().width() : room;
  int left = 0;
  // -1 means that no button overflows. Once it is set, the test below cannot pass again, so a
  // narrow button cannot slip back in front of the arrow.
  FOverflowLeft = -1;
  for (TkvToolButton* b : FButtons) {
    if (b->isHidden())
      continue;
    const int w = b->sizeHint().width();
    if (overflow && FOverflowLeft < 0 && left + w > limit) {
      // The rest goes past the bar's edge, in order, behind the arrow.
      FOverflowLeft = left;
      left = room;
    }
    b->setGeometry(left, 0, w, height);
    left += w;
  }
  if (FOverflowLeft >= 0) {
    FOverflow->setGeometry(FOverflowLeft, 0, FOverflow->sizeHint().width(), height);
    FOverflow->show();
    FOverflow->raise();
  } else {
    FOverflow->hide();
  }
}

std::vector<TkvToolButton*> TFr_kv_ToolsControl::OverflowedButtons() const {
  std::vector<TkvToolButton*> result;
  if (FOverflowLeft < 0)
    return result;
  for (TkvToolButton* b : FButtons)
    if (!b->isHidden() && b->geometry().left() >= ToolBar->width())
      result.push_back(b);
  return result;
}

bool TFr_kv_ToolsControl::eventFilter(QObject* watched, QEvent* e) {
  // LayoutToolBar reads the bar's width and visibility, and these events are when they change.
  if (watched == ToolBar && (e->type() == QEvent::Resize || e->type() == QEvent::Show))
    LayoutToolBar();
  return TFr_kv_TitledControl::eventFilter(watched, e);
}

void TFr_kv_ToolsControl::RebuildPopupMenu() {
  PopupMenu->clear();
  for (size_t i = 0; i < FButtons.size(); ++i) {
    TkvToolButton* b = FButtons[i];
    if (b->isHidden() || !b->parentWidget() || (!b->Action() && !b->OnClick))
      continue;
    QAction* item = PopupMenu->addAction(b->icon(), b->text());
    item->setObjectName(QStringLiteral("Menu") + b->objectName() + QString::number(i));
    if (TkvAction* a = b->Action()) {
      item->setEnabled(a->isEnabled());
      // With the item as context, the connection ends when clear() deletes the item, so rebuilding
      // leaves no lambda with a dangling item.
      connect(a, &QAction::changed, item, [item, a] {
        item->setEnabled(a->isEnabled());
        item->setText(a->text());
      });
      connect(item, &QAction::triggered, a, [a] { a->Execute(); });
    } else {
      connect(item, &QAction::triggered, b, [b] {
        if (b->OnClick)
          b->OnClick(b);
      });
    }
  }
}

void TFr_kv_ToolsControl::showEvent(QShowEvent* e) {
  TFr_kv_TitledControl::showEvent(e);
  // Waits for the first show, when subclass constructors have added their buttons. Buttons added
  // or hidden later reach the popup menu only through another ArrangeToolBar or RebuildPopupMenu.
  if (FArrangePending) {
    FArrangePending = false;
    ArrangeToolBar();
  }
}
