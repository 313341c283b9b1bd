#pragma once
// A titled combo box over the rows of a table: one item per row, the choice kept by the
// frame's own link (not by the table), so several frames can show different rows of
// one table. Tool buttons on the right clear the choice, pick a row in the table's
// selection dialog, and reload the table.
//
//   auto* fr = new TFr_kv_DBComboBox(parent);
//   fr->SetTable(table);
//   fr->TableViewClass = &TFr_kv_DBTableView::staticMetaObject;  // for the dialog
//   fr->SelectById(id);

#include "ui/kv_fr_combobox.h"

#include <QString>

struct QMetaObject;
class QToolButton;
class QWidget;
class TkvDBItem;
class TkvDBLinkComboBox;
class TkvTable;

class TFr_kv_DBComboBox : public TFr_kv_ComboBox {
  Q_OBJECT

public:
  explicit TFr_kv_DBComboBox(QWidget* parent = nullptr);
  ~TFr_kv_DBComboBox() override;

  QWidget* ToolBarPanel() const { return FToolBarPanel; }
  QWidget* ToolBar() const { return FToolBar; }
  QToolButton* BtnDeselect() const { return FBtnDeselect; }
  QToolButton* BtnOpenTable() const { return FBtnOpenTable; }
  QToolButton* BtnRefresh() const { return FBtnRefresh; }
  TkvDBLinkComboBox* Link() const { return FLink; }

  // The table-view frame class the selection dialog hosts; none at creation.
  const QMetaObject* TableViewClass = nullptr;
  // Captions of the dialog's confirm and cancel buttons; empty keeps the dialog's own.
  QString DialogYesCaption;
  QString DialogNoCaption;

  TkvTable* GetTable() const;
  void SetTable(TkvTable* table);
  // The chosen row; none when nothing is chosen.
  TkvDBItem* GetSelectedItem() const;
  // False when the link is inactive or the row is not in the table.
  bool SelectItem(TkvDBItem* item);
  QString GetSelectedId() const;
  void SelectById(const QString& id);

  bool TableActionsEnabled() const { return FTableActionsEnabled; }
  void SetTableActionsEnabled(bool value);
  void SetButtonsVisible(bool deselect, bool openTable, bool refresh);
  void UpdateButtons();

  // The user's actions behind the tool buttons.
  void BtnDeselectClick();
  // Raises "Не указан класс просмотра таблицы TableViewClass." without a view class.
  void BtnOpenTableClick();
  void BtnRefreshClick();

  // TFr_kv_ComboBox.
  void ArrangeControls(TkvEditorArea& area) override;
  int ControlsMinWidth() const override;
  bool IsEmpty() const override;
  void SetReadOnly(bool value) override;
  void Realign() override;

protected:
  // The link's chosen row changed.
  virtual void CurrentItemChanged() {}
  void ComboBoxChange() override;
  // The height of the row the box and the tool bar share.
  int ContentHeight() const;

private:
  QToolButton* AddToolButton(const QString& name, int imageIndex, void (TFr_kv_DBComboBox::*onClick)());

  QWidget* FToolBarPanel = nullptr;
  QWidget* FToolBar = nullptr;
  QToolButton* FBtnDeselect = nullptr;
  QToolButton* FBtnOpenTable = nullptr;
  QToolButton* FBtnRefresh = nullptr;
  TkvDBLinkComboBox* FLink = nullptr;
  bool FTableActionsEnabled = true;
  bool FDestroying = false;
};
