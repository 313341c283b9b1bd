#pragma once
// What every knowledge-base algorithm editor shares: the functions toolbar on the right
// beside a splitter, SQL editors whose highlighters know the access functions and the
// variable names, the read-only check boxes of the server's verdicts under the caption
// "Ошибки в исходных данных", "Внедрено:", the question before a deployed entry is
// changed, and the hold on the edited row's table (a reset of that table waits until the
// editor lets the row go).
//
// A descendant adds its fields to ContainerWidget() in its constructor, its algorithm
// editors with AddAlgorithmEditor (or RegisterAlgorithmEditor for one made elsewhere),
// its check boxes with AddErrorCheck, then calls FinishSetup() once.

#include <QPoint>
#include <QString>

#include <memory>
#include <vector>

#include "ui/kv_fr_objectedititem.h"

class QLabel;
class QPlainTextEdit;
class QSplitter;
class QWidget;
class TFr_kv_CheckBox;
class TFr_kv_EditSQL;
class TFr_kv_KnowledgeBaseFunctionsToolBar;
class TkvKbRowEditLock;
class T_kv_SQLHighlighter;

class TFr_kv_KnowledgeBaseAlgorithmEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  explicit TFr_kv_KnowledgeBaseAlgorithmEdit(QWidget* parent = nullptr);
  // Lets the row go (a waiting reset of its table then runs).
  ~TFr_kv_KnowledgeBaseAlgorithmEdit() override;

  TFr_kv_KnowledgeBaseFunctionsToolBar* ToolBar = nullptr;
  QSplitter* Splitter = nullptr;
  QWidget* ErrorsPanel = nullptr;
  QLabel* ErrorsCaption = nullptr;
  TFr_kv_CheckBox* IsUsed = nullptr;

  // A titled SQL editor at the end of the fields, taking a share of the free height.
  TFr_kv_EditSQL* AddAlgorithmEditor(const QString& name, const QString& title, bool required);
  // Makes an editor made elsewhere a target of the toolbar (its highlighter is prepared).
  void RegisterAlgorithmEditor(TFr_kv_EditSQL* editor);
  // A target that is a bare text control with its own highlighter (may be none).
  void RegisterAlgorithmText(QPlainTextEdit* text, T_kv_SQLHighlighter* highlighter);
  // A read-only check box in the errors panel.
  TFr_kv_CheckBox* AddErrorCheck(const QString& name, const QString& title);
  // Runs ReadOnlyChanged once; the end of a descendant's constructor.
  void FinishSetup();

  // The toolbar's events. A control is accepted when the frame is not read-only and it
  // is the text control (or its viewport) of one of the registered editors.
  virtual bool CanInsert(QWidget* control) const;
  virtual void InsertText(QWidget* control, const QString& text, const QPoint& point);
  // The names of all variables into every registered highlighter.
  virtual void ListRebuilt();

  // The toolbar shows the knowledge base's variables.
  void ShowVariables();
  // False when the entry is deployed and the user declines the change.
  static bool ConfirmChange(bool deployed);

  void SetObject(const TkvEditObject& object) override;
  // Every editor takes the frame's read-only state; the check boxes stay read-only.
  void ReadOnlyChanged() override;

  // The text control a registered editor types into, or none for a foreign control.
  QPlainTextEdit* TargetText(QWidget* control) const;

private:
  struct TTarget {
    QPlainTextEdit* Text = nullptr;
    T_kv_SQLHighlighter* Highlighter = nullptr;
    TFr_kv_EditSQL* Editor = nullptr;
  };
  void PrepareHighlighter(T_kv_SQLHighlighter* highlighter);

  std::vector<TTarget> FTargets;
  std::vector<TFr_kv_CheckBox*> FErrorChecks;
  std::unique_ptr<TkvKbRowEditLock> FRowLock;
};
