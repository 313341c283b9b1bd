#pragma once
// The bonus payment records of a partner contract and month, their grid, and the dialog
// in which the administrator marks records and fixes their payment date.

#include <functional>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_tabletyped.h"
#include "platform/sysutils.h"
#include "ui/kv_f_standarddialog.h"
#include "ui/kv_fr_dbtableview.h"

class TFr_kv_CheckBox;
class TFr_kv_DateTimePicker;
class TkvQuery;

class TkvPartnerBuhPay : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  bool Marked = false;
  TDateTime PaidDate = 0;
  QString AccountType, AccountDescription, AccountantNote;
  kvDouble Amount, Bonus, Tax, ToPay;

  void ReadFields(TkvDataSet* dataSet) override;
  bool IsPaid() const { return PaidDate != 0; }
  // A change makes the grid reload the row.
  void SetMarked(bool value);
};

using TkvPartnerBuhPayTable = TkvTableTyped<TkvPartnerBuhPay>;

class TFr_kv_PartnerAmountDetailsView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  explicit TFr_kv_PartnerAmountDetailsView(QWidget* parent = nullptr);

  TkvToolButton* BtnFixPayments = nullptr;
  TkvAction* ActFixPayments = nullptr;
  bool FixMode() const { return FFixMode; }
  bool ChangePending() const { return FChangePending; }
  // Told once after the current event, however many rows changed in it.
  std::function<void(TFr_kv_PartnerAmountDetailsView* sender)> OnChange;

  void SetFixMode();
  void PostChange();
  void LoadGridItem(QObject* sender, TDBGridItem* row) override;
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  void ActFixPaymentsUpdate(TkvAction* sender);
  // A click on the check image of a row.
  void CheckImageClick(TDBGridItem* row);

private:
  void DeliverChange();
  bool FFixMode = false;
  bool FChangePending = false;
};

class Tf_kv_PartnerFixPaymentsDialog : public TkvStandartDialog {
  Q_OBJECT
public:
  explicit Tf_kv_PartnerFixPaymentsDialog(QWidget* parent = nullptr);

  TFr_kv_DateTimePicker* FixateDate = nullptr;
  TFr_kv_CheckBox* CheckAll = nullptr;
  TFr_kv_CheckBox* CheckOnlyNew = nullptr;
  TFr_kv_CheckBox* UncheckAll = nullptr;
  TFr_kv_PartnerAmountDetailsView* TableView = nullptr;

  TkvTable* Table() const { return FTable; }
  void SetTable(TkvTable* table);
  void SyncCheckBoxes();
  void BtnFixateClick();
  void CheckAllCheckBoxClick();
  void UncheckAllCheckBoxClick();
  void CheckOnlyNewCheckBoxClick();

private:
  template <class F>
  void ForEachRecord(F&& f);
  TkvTable* FTable = nullptr;
  bool FSyncing = false;
};
