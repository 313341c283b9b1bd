#pragma once
// The fire-safety measures as a tree: the catalogue editor the main menu opens, and the
// calculation's tab where the user ticks the measures that apply (required ones always
// ticked). The tab keeps its choice by measure id: every write to the shared catalogue
// reloads it and frees its measure objects.

#include <QStringList>

#include "ui/kv_dbtreenode.h"
#include "ui/kv_fr_objectedititem.h"
#include "ui/kv_fr_tree.h"

class T_kv_Activity;
class T_kv_CalculationActivitys;
class TFr_kv_CheckBox;
class TFr_kv_Edit;

class T_kv_ActivityNode : public T_kv_DBTreeNode {
public:
  using T_kv_DBTreeNode::T_kv_DBTreeNode;

  T_kv_Activity* Activity() const;
  bool Chosen() const { return FChosen; }
  bool ChoiceMode() const { return FChoiceMode; }
  void SetChoiceMode(bool value) { FChoiceMode = value; }
  void SetItem(TkvDBItem* item) override;
  // Only for a measure that is not required.
  void SetChosen(bool value);
  void UpdateStateImage();

private:
  bool FChosen = false;
  bool FChoiceMode = false;
};

class TFr_kv_ActivitysTableView : public TFr_kv_DBTreeControl {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_ActivitysTableView(QWidget* parent = nullptr);
  ~TFr_kv_ActivitysTableView() override;

  bool ChoiceMode() const { return FChoiceMode; }
  void ClearChoice();
  T_kv_ActivityNode* GetSelectedNode() const;
  T_kv_ActivityNode* NodeOf(T_kv_Activity* measure) const;
  virtual void ChoiceChanged(T_kv_Activity* measure, bool chosen) {}
  // A click at the node's state picture in choice mode (viewport point).
  bool StateIconClick(const QPoint& at);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void CreateActivityNode(TkvDBItem* item, TTreeNode*& node);
  void UpdateNodeImage(TTreeNode* node);

  bool FChoiceMode = false;
};

class TFr_kv_CalcActivitys : public TFr_kv_ActivitysTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CalcActivitys(QWidget* parent = nullptr);
  ~TFr_kv_CalcActivitys() override;

  // The chosen measures by id, newest last.
  const QStringList& Choice() const { return FChoice; }
  void ChoiceChanged(T_kv_Activity* measure, bool chosen) override;
  void ApplyChoice();
  void LoadChoice(T_kv_CalculationActivitys* chosen);
  void StoreChoice(T_kv_CalculationActivitys* chosen);
  bool ReadOnly() const { return OwnReadOnly(); }

  void ActSelectActivityExecute(bool chosen);
  void ActAddUpdate(TkvAction* sender);

private:
  QStringList FChoice;
};

class TFr_kv_ActivityEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_ActivityEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* NameEdit = nullptr;
  TFr_kv_CheckBox* Required = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
};
