#pragma once
// The administrator's tab of the partner programme: all contracts, and for the selected
// one its files, the month's report with the payment records and the bonus details, and
// the contract text; on the second page the register of all agents for a month.

#include <QList>
#include <QWidget>

#include "platform/sysutils.h"

class QSplitter;
class QTabWidget;
class TFr_kv_ComboBox;
class TFr_kv_DataBaseTableView;
class TFr_kv_HtmlDataView;
class TFr_kv_PartnerAmountDetailsView;
class TFr_kv_PartnerBinaryTableView;
class TGridItemStrings;
class TkvDBItem;
class TkvPartner;
class TkvPartnerFileTable;
class TkvPartnerListPane;
class TkvPartnerTable;
class TkvTable;

class TFr_kv_PartnersAdminPanel : public QWidget {
  Q_OBJECT
public:
  explicit TFr_kv_PartnersAdminPanel(QWidget* parent = nullptr);
  ~TFr_kv_PartnersAdminPanel() override;

  QTabWidget* Pages = nullptr;
  QWidget* TabContacts = nullptr;
  QWidget* TabAgents = nullptr;
  TFr_kv_DataBaseTableView* Contracts = nullptr;
  QSplitter* Splitter1 = nullptr;
  QTabWidget* ContractPages = nullptr;
  QWidget* TabPartnerFiles = nullptr;
  QWidget* TabPartnerReports = nullptr;
  QWidget* TabContractHTML = nullptr;
  TFr_kv_PartnerBinaryTableView* PartnerBinares = nullptr;
  TFr_kv_ComboBox* AmountMoth = nullptr;
  TFr_kv_HtmlDataView* AgentReport = nullptr;
  QSplitter* Splitter2 = nullptr;
  QTabWidget* PagesDetails = nullptr;
  QWidget* TabAmountDetails = nullptr;
  QWidget* TabAmountDetailsPrint = nullptr;
  TFr_kv_PartnerAmountDetailsView* PartnerPayDetailsView = nullptr;
  TFr_kv_HtmlDataView* DetailsBonus = nullptr;
  TFr_kv_HtmlDataView* ContractView = nullptr;
  TFr_kv_ComboBox* AgentsMonth = nullptr;
  TFr_kv_HtmlDataView* Agents = nullptr;

  bool Loaded() const { return FLoaded; }
  bool ContractShown() const { return FContractShown; }
  bool AgentsShown() const { return FAgentsShown; }
  TkvPartnerTable* ContractTable() const { return FContractTable; }
  TkvTable* PaymentTable() const { return FPaymentTable; }
  TkvPartnerFileTable* FileTable() const { return FFileTable; }
  const QList<TDateTime>& Months() const { return FMonths; }

  void Activate();
  TkvPartner* GetSelectedContract() const;
  void ContractSelected();
  void LoadContractRow(TkvDBItem* item, TGridItemStrings* cells);
  void ShowContract();
  // From April 2017 to the month of `now`; stored in the list when given.
  static int FillMonths(QList<TDateTime>* list, TDateTime now);
  void LoadDisplayConfiguration();
  void SaveDisplayConfiguration();
  void PagesChange();
  void ContractPagesChange();
  void ShowAmountData();
  void ShowAgentReport();
  void ShowBonusDetailsHtml();
  void ShowAgents();
  void PartnerPayDetailsViewActFixPaymentsExecute();

private:
  // The month chosen for the selected contract, or 0.
  TDateTime SelectedMonth() const;

  bool FLoaded = false;
  bool FDestroying = false;
  bool FContractShown = false;
  bool FAgentsShown = false;
  bool FLoadingConfiguration = false;
  TkvPartnerTable* FContractTable = nullptr;
  TkvTable* FPaymentTable = nullptr;
  TkvPartnerFileTable* FFileTable = nullptr;
  TkvPartnerListPane* FListPane = nullptr;
  QString FFileContractId;
  QList<TDateTime> FMonths;
  QList<TDateTime> FContractMonths;
};
