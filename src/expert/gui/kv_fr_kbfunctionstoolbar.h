#pragma once
// The side panel of the knowledge-base algorithm editors: the variables grouped by the
// access functions that read or write them. A click on a button starts a pick (the mouse
// is captured); the next click into an algorithm editor of the hosting frame inserts the
// call at the clicked text position. Escape, a click anywhere else, a click into a
// read-only editor or a rebuild end the pick inserting nothing.

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "ui/kv_fr_titled.h"

class QKeyEvent;
class QLineEdit;
struct QMetaObject;
class TkvAction;
class TkvCategoryButtonItem;
class TkvCategoryButtons;
class TkvToolButton;
class T_kv_VariableTable;

class TFunctionInfo {
public:
  explicit TFunctionInfo(const QString& text);
  QString Text;
  // Text before its first "(" (all of it without one).
  QString FunctionName;
};

class TFr_kv_KnowledgeBaseFunctionsToolBar : public TFr_kv_TitledControl {
  Q_OBJECT
public:
  explicit TFr_kv_KnowledgeBaseFunctionsToolBar(QWidget* parent = nullptr);
  // Ends a pick before the buttons and their data go.
  ~TFr_kv_KnowledgeBaseFunctionsToolBar() override;

  QWidget* ToolBarPanel = nullptr;
  QLineEdit* FilterText = nullptr;
  QWidget* ToolBar = nullptr;
  TkvAction* ActClearFilterText = nullptr;
  TkvAction* ActEditVariablesTable = nullptr;
  TkvAction* ActReloadTable = nullptr;
  TkvToolButton* BtnClearFilterText = nullptr;
  TkvToolButton* BtnEditVariablesTable = nullptr;
  TkvToolButton* BtnReloadTable = nullptr;
  TkvCategoryButtons* Buttons = nullptr;

  // Set by the hosting editor.
  std::function<bool(QWidget* control)> OnCanInsert;
  // The point is in the control's coordinates.
  std::function<void(QWidget* control, const QString& text, const QPoint& point)> OnInsertText;
  std::function<void()> OnListRebuilt;

  // The view the table dialog shows the variables in (the knowledge base's variable
  // list); a plain table view when none.
  static const QMetaObject* VariableTableViewClass;

  T_kv_VariableTable* Variables() const { return FVariables; }
  // Nothing for the table shown already; else opens it when closed, rebuilds and tells.
  void SetVariables(T_kv_VariableTable* table);
  void Rebuild(bool notify);

  TkvCategoryButtonItem* Pick() const { return FPick; }
  bool Picking() const { return FPick != nullptr; }
  void SetPick(TkvCategoryButtonItem* item);
  // Whether the control under the screen point takes the pick; when not probing, inserts
  // it there and ends the pick.
  bool TryInsert(const QPoint& screenPoint, bool probe);
  void UpdateActions();
  // The innermost widget of this frame's window at the screen point, or none.
  QWidget* ControlAt(const QPoint& screenPoint) const;
  int FunctionInfoCount() const { return static_cast<int>(FInfos.size()); }

  void ActClearFilterTextExecute();
  void ActEditVariablesTableExecute();
  void ActReloadTableExecute();
  void FilterTextChange();
  bool ButtonsKeyDown(QKeyEvent* event);
  bool ButtonsMouseMove(const QPoint& screenPoint);
  bool ButtonsMouseDown(const QPoint& screenPoint);

private:
  void ButtonClicked(TkvCategoryButtonItem* item);

  T_kv_VariableTable* FVariables = nullptr;
  TkvCategoryButtonItem* FPick = nullptr;
  std::vector<std::unique_ptr<TFunctionInfo>> FInfos;
};
