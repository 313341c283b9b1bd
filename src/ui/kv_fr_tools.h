#pragma once
// A titled frame with a tool bar, the standard actions and a popup menu that mirrors
// the tool buttons.

#include <QAction>
#include <QToolButton>

#include <functional>
#include <vector>

#include "ui/kv_fr_titled.h"

class QMenu;

// An action that may have its own update handler (then frames leave its state alone).
class TkvAction : public QAction {
  Q_OBJECT
public:
  TkvAction(const QString& name, const QString& caption, const QString& hint, int imageIndex,
            const QKeySequence& shortcut, QObject* owner);
  int ImageIndex() const { return FImageIndex; }
  int Index() const { return FIndex; }
  std::function<void(TkvAction* sender)> OnUpdate;
  std::function<void(TkvAction* sender)> OnExecute;
  // Runs the update handler; true when there is one.
  bool Update();
  // Updates, then runs the action when it is enabled; true when it ran.
  bool Execute();

private:
  friend class TFr_kv_ToolsControl;
  int FImageIndex;
  int FIndex = -1;
};

// A tool button bound to an action or carrying its own click handler.
class TkvToolButton : public QToolButton {
  Q_OBJECT
public:
  explicit TkvToolButton(const QString& name, QWidget* parent = nullptr);
  TkvAction* Action() const { return FAction; }
  void SetAction(TkvAction* action);
  std::function<void(TkvToolButton* sender)> OnClick;

private:
  TkvAction* FAction = nullptr;
};

class TFr_kv_ToolsControl : public TFr_kv_TitledControl {
  Q_OBJECT
public:
  explicit TFr_kv_ToolsControl(QWidget* parent = nullptr);
  ~TFr_kv_ToolsControl() override;

  QWidget* ToolBarPanel = nullptr;
  QWidget* ToolBar = nullptr;
  QMenu* PopupMenu = nullptr;
  // In action-list order.
  std::vector<TkvAction*> ActionList;

  TkvAction* ActAdd = nullptr;
  TkvAction* ActEdit = nullptr;
  TkvAction* ActView = nullptr;
  TkvAction* ActDelete = nullptr;
  TkvAction* ActRefresh = nullptr;
  TkvAction* ActCopy = nullptr;
  TkvAction* ActCut = nullptr;
  TkvAction* ActPaste = nullptr;
  TkvAction* ActExportToWord = nullptr;
  TkvAction* ActExportToExcel = nullptr;
  TkvAction* ActStartSearch = nullptr;
  TkvAction* ActMultiDelete = nullptr;

  bool ReadOnly() const { return FReadOnly; }
  virtual void SetReadOnly(bool value);
  std::function<void(QObject* sender)> OnUpdate;
  TkvAction* DefaultAction = nullptr;

  // Raises OnUpdate; descendants set their action states first.
  virtual void Update();
  void UpdateActions(QObject* sender);
  void ArrangeToolBar();
  void OrderToolButtons();
  virtual void RebuildPopupMenu();

  // Tool buttons in tool-bar order.
  const std::vector<TkvToolButton*>& ToolButtons() const { return FButtons; }
  // A new button at the end of the bar, bound to the action when given.
  TkvToolButton* AddToolButton(const QString& name, TkvAction* action);
  bool ArrangementPending() const { return FArrangePending; }
  bool Destroying() const { return FDestroying; }
  // The "»" button that offers the buttons a narrow bar cannot show; hidden while all fit.
  QToolButton* OverflowButton() const { return FOverflow; }
  // Buttons past the bar's right edge, in bar order.
  std::vector<TkvToolButton*> OverflowedButtons() const;

protected:
  virtual void ReadOnlyChanged() {}
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void LayoutToolBar();
  bool FDestroying = false;

private:
  TkvAction* MakeAction(const char* name, const QString& caption, const QString& hint, int image,
                        const QKeySequence& shortcut);
  bool FReadOnly = false;
  bool FArrangePending = true;
  std::vector<TkvToolButton*> FButtons;
  QToolButton* FOverflow = nullptr;
  int FOverflowLeft = 0;  // buttons from here on lie past the bar
};
