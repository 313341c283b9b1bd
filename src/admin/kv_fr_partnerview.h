#pragma once
// The partner's own tab: his contract (text, status, create / edit / view), the promo code
// of an active contract, the users who applied it, the accruals log and the monthly report.
// The contract editor serves the administrator's panel too, with its administration panel.

#include <QList>

#include <memory>

#include "platform/sysutils.h"
#include "ui/kv_fr_htmldataview.h"
#include "ui/kv_fr_objectedititem.h"

class QLabel;
class QSplitter;
class QTabWidget;
class TFr_kv_ComboBox;
class TFr_kv_DateTimePicker;
class TFr_kv_Edit;
class TFr_kv_SQLResultView;
class TFr_kv_TableControl;
class TFr_kv_TableControlEx;
class TkvHTMLView;
class TkvPartner;
class TkvPartnerUserTable;

// Shared with the administrator's panel: a stored page index limited to the pages there
// are (0 without the program's ini), and a page filled by one column of widgets.
int PartnerPageIndex(const QString& section, const QString& key, int count);
QWidget* AddPartnerPage(QTabWidget* pages, const char* name, const QString& caption);

// Sizes a splitter's first pane, a list frame, to a stored width or else to what the list's
// tool bar and columns need (the columns up to half the width, the other pane keeping
// 30 %), once the splitter is shown: before that its sizes are only proportions of a size
// it does not have yet.
class TkvPartnerListPane : public QObject {
public:
  TkvPartnerListPane(QSplitter* splitter, TFr_kv_TableControl* list);
  // From the ini; 0 sizes to the content.
  int StoredWidth = 0;
  // Sizes when the splitter shows (now or when it first does), after the pending events.
  void Fit();
  // The user moved the splitter: his width is kept.
  void Moved();
  // The widths the list's tool bar and all its columns need, the frames around them included.
  static int ToolBarWidth(TFr_kv_TableControl* list);
  static int ColumnsWidth(TFr_kv_TableControl* list);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Apply();
  QSplitter* FSplitter;
  TFr_kv_TableControl* FList;
  bool FPending = false;
};

// The contract text with its status line and the contract actions.
class TFr_kv_PartnerContractView : public TFr_kv_HtmlDataView {
  Q_OBJECT
public:
  explicit TFr_kv_PartnerContractView(QWidget* parent = nullptr);

  TkvToolButton* BtnAdd = nullptr;
  TkvToolButton* BtnEdit = nullptr;
  TkvToolButton* BtnView = nullptr;
  TkvToolButton* BtnDelete = nullptr;
  QWidget* PanelContactState = nullptr;
  QLabel* LabelContactStateTitle = nullptr;
  QLabel* LabelContactState = nullptr;
};

class TFr_kv_PartnerContractDataEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_PartnerContractDataEdit(QWidget* parent = nullptr);

  QTabWidget* Pages = nullptr;
  QWidget* TabData = nullptr;
  QWidget* TabContract = nullptr;
  QWidget* PanelAdmin = nullptr;
  TFr_kv_ComboBox* ContractStatus = nullptr;
  TFr_kv_Edit* PercentBonus = nullptr;
  TFr_kv_Edit* BonusIntervalDays = nullptr;
  TFr_kv_DateTimePicker* ContractDate = nullptr;
  TFr_kv_Edit *LastName = nullptr, *FirstName = nullptr, *Patronimyc = nullptr;
  TFr_kv_Edit *PassportSeries = nullptr, *PassportNumber = nullptr, *PassportIssuedBy = nullptr,
              *PassportUnitCode = nullptr;
  TFr_kv_DateTimePicker* PassportIssuedDate = nullptr;
  TFr_kv_Edit *PassportAddress = nullptr, *INN = nullptr, *SNILS = nullptr;
  TFr_kv_Edit *MailAddress = nullptr, *MailIndex = nullptr;
  TFr_kv_Edit *BankName = nullptr, *BankRS = nullptr, *BankKS = nullptr, *BankBIK = nullptr;
  TkvHTMLView* Preview() const { return FPreview; }

  TkvPartner* GetContract() const;
  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;

  void WriteFields(TkvPartner& contract) const;
  void FillStatuses(int current);
  void AddStatus(int code);
  // The codes the status list offers, in its order.
  QList<int> StatusCodes() const { return FStatusCodes; }
  void ShowContractPreview();
  void PagesChange();

private:
  TkvHTMLView* FPreview = nullptr;
  QList<int> FStatusCodes;
};

class TFr_kv_PartnerView : public QWidget {
  Q_OBJECT
public:
  explicit TFr_kv_PartnerView(QWidget* parent = nullptr);
  ~TFr_kv_PartnerView() override;

  TFr_kv_Edit* PartnerCode = nullptr;
  QTabWidget* Pages = nullptr;
  QWidget* TabPayments = nullptr;
  QWidget* TabReportForPayments = nullptr;
  QWidget* TabContract = nullptr;
  TFr_kv_TableControlEx* Users = nullptr;
  QSplitter* Splitter1 = nullptr;
  TFr_kv_SQLResultView* Amounts = nullptr;
  TFr_kv_ComboBox* AmountMoth = nullptr;
  TFr_kv_HtmlDataView* AmountReport = nullptr;
  TFr_kv_PartnerContractView* ContractView = nullptr;

  bool Loaded() const { return FLoaded; }
  TkvPartner* Contract() const { return FContract.get(); }
  // Whether the page is offered (a hidden page is out of the tab bar).
  bool IsPageShown(QWidget* page) const;

  bool Activate();
  void UpdateContractState();
  void ShowContractState();
  void ShowContract();
  void ShowUsers();
  void ShowAmountsReport();
  void LoadDisplayConfiguration();
  void SaveDisplayConfiguration();
  void PagesChange();
  void PartnerCodeEditEnter();
  void ActionListUpdate();
  void ActCreateContractExecute();
  void ActEditContractExecute();
  void ActViewContactExecute();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void SetPageShown(QWidget* page, bool shown);

  bool FLoaded = false;
  bool FDestroying = false;
  bool FFillingPages = false;
  std::unique_ptr<TkvPartner> FContract;
  std::unique_ptr<TkvPartnerUserTable> FUsers;
  TkvPartnerListPane* FListPane = nullptr;
  QList<TDateTime> FMonthDates;
};
