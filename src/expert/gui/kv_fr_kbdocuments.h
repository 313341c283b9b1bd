#pragma once
// Regulatory documents with their clauses ("ТПБ") and the tree of report parts
// the clauses are assigned to: the two windows, their lists and the row
// editors.

#include <QString>
#include <QTreeView>
#include <QWidget>

#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedititem.h"
#include "ui/kv_fr_tree.h"

class QLineEdit;
class QSplitter;
class QTabWidget;
class TFr_kv_CheckBox;
class TFr_kv_DateTimePicker;
class TFr_kv_DBComboBox;
class TFr_kv_Edit;
class TFr_kv_HTMLEdit;
class TFr_kv_MemoEdit;
class TkvErrorList;
class TkvTreeNodeTextEditor;
class T_kv_FSRStructurePartTable;
class T_kv_ReportPart;

// ---------------------------------------------------------------- editors

class TFr_kv_KnowledgeBaseFSRStructureEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseFSRStructureEdit(QWidget* parent = nullptr);
  TFr_kv_Edit* ShortName = nullptr;
  TFr_kv_Edit* Num = nullptr;
  TFr_kv_Edit* DocType = nullptr;
  TFr_kv_MemoEdit* FullName = nullptr;
  TFr_kv_DateTimePicker* DateBegin = nullptr;
  TFr_kv_CheckBox* SetDateEnd = nullptr;
  TFr_kv_DateTimePicker* DateEnd = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
  // The end date shows right below its box while the box is ticked.
  void SetDateEndCheckBoxClick();
};

class TFr_kv_KnowledgeBaseFSRStructurePartEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseFSRStructurePartEdit(QWidget* parent = nullptr);
  QTabWidget* Tabs = nullptr;
  QWidget* TabMain = nullptr;
  QWidget* TabBody = nullptr;
  QWidget* TabMefsBody = nullptr;
  TFr_kv_Edit* Sort = nullptr;
  TFr_kv_Edit* Paragraph = nullptr;
  TFr_kv_Edit* Num = nullptr;
  TFr_kv_DateTimePicker* DateWorkBegin = nullptr;
  TFr_kv_DBComboBox* ReportPart = nullptr;
  TFr_kv_DBComboBox* Structure = nullptr;
  TFr_kv_HTMLEdit* Body = nullptr;
  TFr_kv_HTMLEdit* MefsBody = nullptr;

  // The owner the clause's list belongs to is fixed: its table buttons are off.
  void LoadFromItem() override;
  // Rebinding closes the old and the new owners' clause lists, which then
  // reload.
  bool SaveToItem() override;
  bool CheckErrors(TkvErrorList* errorList) override;
  void ReadOnlyChanged() override;
};

class TFr_kv_KnowledgeBaseReportPartEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseReportPartEdit(QWidget* parent = nullptr);
  TFr_kv_Edit* Title = nullptr;
  TFr_kv_Edit* Sort = nullptr;
  // Offers neither the edited part nor any part below it.
  TFr_kv_DBComboBox* ParentPart = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
};

// ---------------------------------------------------------------- lists

class TFr_kv_KnowledgeBaseFSRStructureTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseFSRStructureTableView(QWidget* parent = nullptr);
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};

class TFr_kv_KnowledgeBaseFSRStructurePartTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseFSRStructurePartTableView(QWidget* parent = nullptr);
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};

// The report parts as a tree; a drop makes the part a child of the target (or
// top-level on empty space) unless that would put it below itself.
class TFr_kv_KnowledgeBaseReportPartTableView : public TFr_kv_DBTreeControl {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseReportPartTableView(QWidget* parent = nullptr);
  static inline const QString RenameCaption = QStringLiteral("Переименование части отчёта");
  static inline const QString RenameQuestion =
      QStringLiteral("Вы уверенны, что хотите переименовать часть отчёта '%s' в '%s'");
  static inline const QString RenameError = QStringLiteral("Ошибка переименования части отчёта.\r\n");

  // Whether part lies below ancestor (cyclic rows end the walk).
  static bool IsBelow(const T_kv_ReportPart* part, const T_kv_ReportPart* ancestor);

  // Renaming in place (a slow click on the selected node; Return or leaving keeps, Esc
  // cancels).
  QLineEdit* NameEditor() const;
  bool StartNameEdit();
  void FinishNameEdit(bool accept);
  // The edited text of the part's node: blanks or the same name write nothing, "No" puts
  // the name back; a stored rename reloads the tree later. A failed write raises.
  void NameEdited(TkvDBItem* item, QString& text);

private:
  TkvTreeNodeTextEditor* FNodeEditor = nullptr;
};

// ---------------------------------------------------------------- windows

class TFr_kv_KnowledgeBaseFSRStructureAndPartsTableView : public QWidget {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseFSRStructureAndPartsTableView(QWidget* parent = nullptr);
  QSplitter* Splitter = nullptr;
  TFr_kv_KnowledgeBaseFSRStructureTableView* Structures = nullptr;
  TFr_kv_KnowledgeBaseFSRStructurePartTableView* Parts = nullptr;

  // Loads the documents when not loaded, then shows the current one's clauses.
  void Activate();
  Q_INVOKABLE void Refresh() { Activate(); }
  void ShowParts();
};

class TFr_kv_KnowledgeBaseReportPartStructuresPartTableView : public QWidget {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseReportPartStructuresPartTableView(QWidget* parent = nullptr);
  QSplitter* Splitter = nullptr;
  TFr_kv_KnowledgeBaseReportPartTableView* ReportParts = nullptr;
  TFr_kv_KnowledgeBaseFSRStructurePartTableView* StructuresParts = nullptr;

  void Activate();
  Q_INVOKABLE void Refresh() { Activate(); }
  void ShowParts();
};

// The makers of the two windows (they load at every showing, not here).
QWidget* MakeKbFsrStructurePage(QWidget* tab);
QWidget* MakeKbReportPartsPage(QWidget* tab);
