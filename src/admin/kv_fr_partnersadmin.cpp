/*
 * Builds the administrator's panel in code and keeps its views in step with the contract selected
 * in the list. The constructor creates and wires the pages and fills the month list of the agents'
 * register; Activate then does its work once: it restores the layout, connects the contract table
 * and opens it. From there the current row of the list drives the rest: ContractSelected renews
 * the files table and the months, ShowAmountData loads the report, the bonus details and the
 * payment records of the chosen month, and the contract text waits until its page is in front.
 * FDestroying, FLoaded and FLoadingConfiguration silence handlers that fire while the panel is
 * being set up or torn down.
 */
#include "admin/kv_fr_partnersadmin.h"

#include <QDate>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "admin/kv_fr_partnerfiles.h"
#include "admin/kv_fr_partnerpayments.h"
#include "admin/kv_fr_partnerview.h"
#include "admin/kv_partnerdocs.h"
#include "admin/kv_partnerfiles.h"
#include "admin/kv_partners.h"
#include "core/kv_appparams.h"
#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tablesql.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_htmldataview.h"
#include "ui/kv_gridview.h"

using namespace kvpartners;

namespace kv_fr_partnersadmin_impl {

// The settings section for the splitter positions and the last open pages of this panel.
const QString AdminIniSection = QStringLiteral("PartnersAdmin");

// The page must already have its layout, because the box is appended to it. Callers therefore make
// the box before they add the widget that goes below it.
TFr_kv_ComboBox* MonthBox(QWidget* page, const char* name) {
  auto* box = new TFr_kv_ComboBox(page);
  box->setObjectName(QLatin1String(name));
  box->SetTitle(QStringLiteral("Отчётный месяц:"));
  box->SetDropDownList(true);
  box->ComboBox()->setMaxVisibleItems(20);
  page->layout()->addWidget(box);
  return box;
}

// Placing is left to the caller: a view made with a splitter as parent becomes its next pane by
// itself, one made on a page still has to be added to that page's layout.
TFr_kv_HtmlDataView* HtmlView(QWidget* parent, const char* name, const QString& title) {
  auto* view = new TFr_kv_HtmlDataView(parent);
  view->setObjectName(QLatin1String(name));
  view->SetTitle(title);
  return view;
}

// Null when there is no application object, so callers test the result before they read or write a
// setting.
TkvAppParams* AdminParams() { return KvApplicationIfExists() ? KvApplication()->Params() : nullptr; }

}  // namespace kv_fr_partnersadmin_impl

using namespace kv_fr_partnersadmin_impl;

// The order of creation matters here. A QSplitter lines up its children in the order they are
// made, so the contract list has to come before ContractPages, and AgentReport before
// PagesDetails.
TFr_kv_PartnersAdminPanel::TFr_kv_PartnersAdminPanel(QWidget* parent) : QWidget(parent) {
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  main->addWidget(Pages);
  TabContacts = AddPartnerPage(Pages, "TabContacts", QStringLiteral("Партнёрские договора"));
  TabAgents = AddPartnerPage(Pages, "TabAgents", QStringLiteral("Реестр агентов"));

  Splitter1 = new QSplitter(Qt::Horizontal, TabContacts);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  TabContacts->layout()->addWidget(Splitter1);
  Contracts = new TFr_kv_DataBaseTableView(Splitter1);
  Contracts->setObjectName(QStringLiteral("Contracts"));
  Contracts->SetTitle(QStringLiteral("Партнёрские договора"));
  for (TkvToolButton* b : {Contracts->BtnAdd, Contracts->BtnCopy, Contracts->BtnPaste}) b->hide();
  ContractPages = new QTabWidget(Splitter1);
  ContractPages->setObjectName(QStringLiteral("ContractPages"));
  // until the ini says otherwise: the list as wide as its tool bar and columns
  FListPane = new TkvPartnerListPane(Splitter1, Contracts);
  TabPartnerFiles = AddPartnerPage(ContractPages, "TabPartnerFiles", QStringLiteral("Файлы партнёра"));
  TabPartnerReports = AddPartnerPage(ContractPages, "TabPartnerReports", QStringLiteral("Отчет для выплаты вознаграждения"));
  TabContractHTML = AddPartnerPage(ContractPages, "TabContractHTML", QStringLiteral("Партнёрский договор"));
  PartnerBinares = new TFr_kv_PartnerBinaryTableView(TabPartnerFiles);
  PartnerBinares->setObjectName(QStringLiteral("PartnerBinares"));
  TabPartnerFiles->layout()->addWidget(PartnerBinares);

  AmountMoth = MonthBox(TabPartnerReports, "AmountMoth");
  Splitter2 = new QSplitter(Qt::Vertical, TabPartnerReports);
  Splitter2->setObjectName(QStringLiteral("Splitter2"));
  TabPartnerReports->layout()->addWidget(Splitter2);
  AgentReport = HtmlView(Splitter2, "AgentReport", QStringLiteral("Отчет Агента по Агентскому договору"));
  PagesDetails = new QTabWidget(Splitter2);
  PagesDetails->setObjectName(QStringLiteral("PagesDetails"));
  TabAmountDetails = AddPartnerPage(PagesDetails, "TabAmountDetails", QStringLiteral("Детализация суммы вознаграждения "));
  TabAmountDetailsPrint =
      AddPartnerPage(PagesDetails, "TabAmountDetailsPrint", QStringLiteral("Детализация суммы вознаграждения  для печати"));
  PartnerPayDetailsView = new TFr_kv_PartnerAmountDetailsView(TabAmountDetails);
  PartnerPayDetailsView->setObjectName(QStringLiteral("PartnerPayDetailsView"));
  TabAmountDetails->layout()->addWidget(PartnerPayDetailsView);
  DetailsBonus = HtmlView(TabAmountDetailsPrint, "DetailsBonus", QStringLiteral("Детализация суммы вознаграждения  для печати"));
  TabAmountDetailsPrint->layout()->addWidget(DetailsBonus);
  ContractView = HtmlView(TabContractHTML, "ContractView", QStringLiteral("Партнёрский договор"));
  ContractView->BtnRefresh->hide();
  TabContractHTML->layout()->addWidget(ContractView);
  AgentsMonth = MonthBox(TabAgents, "AgentsMonth");
  Agents = HtmlView(TabAgents, "Agents", QStringLiteral("Реестр агентов"));
  TabAgents->layout()->addWidget(Agents);

  // the wiring of the stored form
  connect(Pages, &QTabWidget::currentChanged, this, [this] { PagesChange(); });
  // the list's width is the user's choice only once he moves the splitter
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    // Moved takes the width over from the splitter first, then it is stored. Sizes set in code
    // with setSizes do not emit splitterMoved, so the automatic fitting never ends up in the
    // settings as the user's width.
    FListPane->Moved();
    if (TkvAppParams* params = AdminParams())
      params->WriteInteger(AdminIniSection, QStringLiteral("Contracts"), FListPane->StoredWidth);
  });
  connect(Splitter2, &QSplitter::splitterMoved, this, [this] { SaveDisplayConfiguration(); });
  connect(ContractPages, &QTabWidget::currentChanged, this, [this] { ContractPagesChange(); });
  connect(PagesDetails, &QTabWidget::currentChanged, this, [this] { SaveDisplayConfiguration(); });
  // The activated signal comes only from a choice made by the user. Filling the box or setting its
  // index in code loads nothing, which is why ContractSelected calls ShowAmountData itself.
  connect(AmountMoth->ComboBox(), &QComboBox::activated, this, [this] { ShowAmountData(); });
  connect(AgentsMonth->ComboBox(), &QComboBox::activated, this, [this] { ShowAgents(); });
  PartnerPayDetailsView->ActFixPayments->OnExecute = [this](TkvAction*) {
    PartnerPayDetailsViewActFixPaymentsExecute();
  };
  DetailsBonus->ActRefresh->OnExecute = [this](TkvAction*) { ShowBonusDetailsHtml(); };
  AgentReport->ActRefresh->OnExecute = [this](TkvAction*) { ShowAgentReport(); };
  Agents->ActRefresh->OnExecute = [this](TkvAction*) { ShowAgents(); };

  FContractTable = new TkvPartnerTable(this);
  FContractTable->AdminMode = true;
  TGridColumns* columns = Contracts->GetGrid()->Columns();
  columns->BeginUpdate();
  // The captions stand in the order in which LoadContractRow adds its cells, eight of each. A
  // column added or moved here needs the same change there.
  for (const QString& caption :
       {QStringLiteral("Статус"), QStringLiteral("Номер\r\nдоговора"), QStringLiteral("Логин"), QStringLiteral("e-mail"),
        QStringLiteral("Телефон"), QStringLiteral("Фамилия"), QStringLiteral("Имя"), QStringLiteral("Отчество")})
    columns->AddCaption(caption)->SetAutoSize(casBoth);
  columns->EndUpdate();
  Contracts->GetDataLink()->OnCurrentChanged = [this](TkvDataLink*) { ContractSelected(); };
  Contracts->OnLoadItemData = [this](QObject*, TkvDBItem* item, TGridItemStrings* cells) {
    LoadContractRow(item, cells);
  };
  Contracts->EditCaptions[1] = QStringLiteral("Добавление партнёрского договора");
  Contracts->EditCaptions[2] = QStringLiteral("Редактирование партнёрского договора");
  Contracts->EditCaptions[3] = QStringLiteral("Просмотр партнёрского договора");
  // The partner's own view opens the same editor class. The editor tells the two uses apart by the
  // contract's IsAdminMode.
  Contracts->EditorClass = &TFr_kv_PartnerContractDataEdit::staticMetaObject;
  Contracts->SetTable(FContractTable);

  // This table has no query yet; ShowAmountData sets one for the contract and month in question.
  FPaymentTable = new TkvPartnerBuhPayTable(this);
  if (KvApplicationIfExists()) FPaymentTable->SetConnection(KvApplication()->Connection());
  PartnerPayDetailsView->SetTable(FPaymentTable);

  // The months of the register depend on no contract, so they are filled once, when the panel is
  // made. ShowAgents applies the index of the box directly to FMonths, so the entries and this
  // list must keep the same order.
  FillMonths(&FMonths, NowAsDateTime());
  QStringList entries;
  const int current = FillMonthList(&FMonths, &entries);
  AgentsMonth->SetItemTexts(entries);
  AgentsMonth->SetItemIndex(current);
}

TFr_kv_PartnersAdminPanel::~TFr_kv_PartnersAdminPanel() {
  // Has to come first. Detaching the tables can still report a changed selection, and with the
  // flag set ContractSelected, ShowAmountData and ShowAgents return at once instead of working on
  // a half-destroyed panel.
  FDestroying = true;
  // the views let go of the tables before the tables go
  PartnerBinares->SetTable(nullptr);
  PartnerPayDetailsView->SetTable(nullptr);
  Contracts->SetTable(nullptr);
  // The files table was made with nothing but a contract id, so the panel deletes it itself. The
  // pointer is null when no contract was ever selected, which delete accepts.
  delete FFileTable;
}

// Steps through the first days of the months, the month of `now` included. For 15 June 2017 the
// list gets 1 April, 1 May and 1 June and the result is 3; a date before April 2017 gives an empty
// list and 0. With a null list the months are only counted.
int TFr_kv_PartnersAdminPanel::FillMonths(QList<TDateTime>* list, TDateTime now) {
  if (list) list->clear();
  const QDate last = PartnerDate(now);
  int count = 0;
  for (QDate month(2017, 4, 1); month <= last; month = month.addMonths(1)) {
    if (list) list->append(PartnerDateTime(month));
    ++count;
  }
  return count;
}

void TFr_kv_PartnersAdminPanel::Activate() {
  if (FLoaded) return;
  TkvCursorScope wait;
  LoadDisplayConfiguration();
  if (KvApplicationIfExists()) FContractTable->SetConnection(KvApplication()->Connection());
  FContractTable->Open(false);
  // Asked for after the table is open, because the fitting measures the columns with their rows.
  FListPane->Fit();
  // If the agents' page is already in front, no page change need follow that would load the
  // register.
  if (Pages->currentWidget() == TabAgents) ShowAgents();
  // Set last, so that SaveDisplayConfiguration writes nothing while opening the table selects a
  // row. If opening throws, the flag stays false and the next call starts again.
  FLoaded = true;
}

// The cast gives null for a null item as well as for one of another type, so callers have a single
// case to test.
TkvPartner* TFr_kv_PartnersAdminPanel::GetSelectedContract() const {
  return dynamic_cast<TkvPartner*>(Contracts->GetSelectedItem());
}

// The index of the box is an index into FContractMonths, so ContractSelected replaces both
// together. No contract, no choice (-1) or an index past the list all give 0, which the show
// methods take as "empty the view".
TDateTime TFr_kv_PartnersAdminPanel::SelectedMonth() const {
  const int index = AmountMoth->GetItemIndex();
  return GetSelectedContract() && index >= 0 && index < FContractMonths.size() ? FContractMonths.at(index) : 0;
}

void TFr_kv_PartnersAdminPanel::LoadContractRow(TkvDBItem* item, TGridItemStrings* cells) {
  auto* c = dynamic_cast<TkvPartner*>(item);
  if (!c) return;
  // a code outside 0..4 shows its message instead of raising at every paint
  cells->Add(PartnerStatusCellText(c->Status));
  for (const QString* text : {&c->Number, &c->Login, &c->Email, &c->Phone, &c->Surname, &c->FirstName, &c->MiddleName})
    cells->Add(*text);
}

void TFr_kv_PartnersAdminPanel::ContractSelected() {
  if (FDestroying) return;
  // The former contract's text must not stay behind. Clearing the flag lets ContractPagesChange,
  // at the end of this method, build the new text if its page is in front, or later when the user
  // turns to it.
  if (FContractShown) {
    FContractShown = false;
    ContractView->ClearHTML();
  }
  TkvPartner* contract = GetSelectedContract();
  if (!contract) {
    PartnerBinares->SetTable(nullptr);
    FContractMonths.clear();
    AmountMoth->SetItemTexts({});
    AgentReport->ClearHTML();
    DetailsBonus->ClearHTML();
    FPaymentTable->Close();
    return;
  }
  TkvCursorScope wait;
  // The table is kept while the same contract is reported again, so its files are not loaded
  // twice. For another contract the view lets go of the old table before that is deleted.
  if (!FFileTable || FFileContractId != contract->GetID()) {
    PartnerBinares->SetTable(nullptr);
    delete FFileTable;
    FFileContractId = contract->GetID();
    FFileTable = new TkvPartnerFileTable(FFileContractId);
  }
  PartnerBinares->SetTable(FFileTable);
  if (!FFileTable->GetActive()) PartnerBinares->OpenTable();
  QStringList entries;
  const int index = FillMonthList(contract->GetMonths(), &entries, &FContractMonths);
  AmountMoth->SetItemTexts(entries);
  AmountMoth->SetItemIndex(index);
  ShowAmountData();
  ContractPagesChange();
}

void TFr_kv_PartnersAdminPanel::ContractPagesChange() {
  if (ContractPages->currentWidget() == TabContractHTML && !FContractShown) ShowContract();
  SaveDisplayConfiguration();
}

void TFr_kv_PartnersAdminPanel::ShowContract() {
  TkvPartner* contract = GetSelectedContract();
  if (!contract) return;
  FContractShown = true;
  TkvCursorScope wait;
  ContractView->SetHTML(BuildContractText(*contract));
}

void TFr_kv_PartnersAdminPanel::ShowAmountData() {
  if (FDestroying) return;
  TkvPartner* contract = GetSelectedContract();
  const TDateTime month = SelectedMonth();
  if (!contract || month == 0) {
    AgentReport->ClearHTML();
    FPaymentTable->Close();
    DetailsBonus->ClearHTML();
    return;
  }
  ShowAgentReport();
  ShowBonusDetailsHtml();
  TkvCursorScope wait;
  // The select is a script of four parts: the user, the contract, the period of the month and then
  // the payments query. The preludes go first, so that what they set up is there when the query
  // runs.
  FPaymentTable->GetSQL()->SetSelect(ReplaceSQLID(PreludeUser, sqlvUserID, KvCurrentUserId()) +
                                     PartnerContractPrelude(contract->GetID()) +
                                     SetPeriodVariables(PreludePeriod, month) + PaymentsSQL);
  FPaymentTable->Refresh();
}

// Also runs on its own from the refresh action of the report, so it checks contract and month
// itself.
void TFr_kv_PartnersAdminPanel::ShowAgentReport() {
  TkvPartner* contract = GetSelectedContract();
  const TDateTime month = SelectedMonth();
  if (!contract || month == 0) {
    AgentReport->ClearHTML();
    return;
  }
  TkvCursorScope wait;
  // If the build fails, the report of another contract or month must not stay under the new
  // selection. The view is emptied and the error goes on to the caller.
  try {
    AgentReport->SetHTML(BuildAgentReportDocument(*contract, month));
  } catch (...) {
    AgentReport->ClearHTML();
    throw;
  }
}

void TFr_kv_PartnersAdminPanel::ShowBonusDetailsHtml() {
  TkvPartner* contract = GetSelectedContract();
  const TDateTime month = SelectedMonth();
  if (!contract || month == 0) {
    DetailsBonus->ClearHTML();
    return;
  }
  TkvCursorScope wait;
  DetailsBonus->SetHTML(BuildBonusDetails(*contract, month));
}

void TFr_kv_PartnersAdminPanel::ShowAgents() {
  if (FDestroying) return;
  const int index = AgentsMonth->GetItemIndex();
  if (index < 0 || index >= FMonths.size()) {
    Agents->ClearHTML();
    return;
  }
  // From now on PagesChange no longer loads the register by itself; a new month or the refresh
  // action calls this method directly.
  FAgentsShown = true;
  TkvCursorScope wait;
  Agents->SetHTML(BuildAgencyRegister(FMonths.at(index)));
}

void TFr_kv_PartnersAdminPanel::PagesChange() {
  if (Pages->currentWidget() == TabAgents && !FAgentsShown) ShowAgents();
}

void TFr_kv_PartnersAdminPanel::PartnerPayDetailsViewActFixPaymentsExecute() {
  Tf_kv_PartnerFixPaymentsDialog dialog(this);
  dialog.SetTable(FPaymentTable);
  const bool fixed = dialog.Execute();
  // The dialog only borrows the panel's table. It gives it back before the reload below and before
  // the dialog itself is destroyed.
  dialog.SetTable(nullptr);
  if (fixed) {
    TkvCursorScope wait;
    FPaymentTable->Refresh();
  }
}

void TFr_kv_PartnersAdminPanel::SaveDisplayConfiguration() {
  TkvAppParams* params = AdminParams();
  // Restoring the pages raises the same signals as a click of the user. Setting ContractPages, for
  // example, comes here before PagesDetails has its stored page, and saving then would overwrite
  // that stored value.
  if (!params || FLoadingConfiguration || !FLoaded) return;
  params->WriteInteger(AdminIniSection, QStringLiteral("AgentReport"), AgentReport->height());
  params->WriteInteger(AdminIniSection, QStringLiteral("PartnerPage"), ContractPages->currentIndex());
  params->WriteInteger(AdminIniSection, QStringLiteral("DetailsPage"), PagesDetails->currentIndex());
}

void TFr_kv_PartnersAdminPanel::LoadDisplayConfiguration() {
  TkvAppParams* params = AdminParams();
  if (!params) return;
  FLoadingConfiguration = true;
  // Gives the first pane the wanted size, at most the whole, and the second one the rest. With
  // panes of 300 and 500, a wanted 350 gives 350 and 450, and a wanted 1000 gives 800 and 0. A
  // splitter that has no size yet is left alone.
  auto sizeTo = [](QSplitter* splitter, int first) {
    QList<int> sizes = splitter->sizes();
    if (sizes.size() != 2 || sizes[0] + sizes[1] <= 0) return;
    const int total = sizes[0] + sizes[1];
    splitter->setSizes({std::min(first, total), std::max(0, total - first)});
  };
  // The default 0 means that the user has not moved the splitter; the list pane then works out a
  // width itself.
  FListPane->StoredWidth = params->ReadInteger(AdminIniSection, QStringLiteral("Contracts"), 0);
  sizeTo(Splitter2, params->ReadInteger(AdminIniSection, QStringLiteral("AgentReport"), AgentReport->height()));
  auto pageOf = [&](QTabWidget* pages, const QString& key) {
    pages->setCurrentIndex(PartnerPageIndex(AdminIniSection, key, pages->count()));
  };
  pageOf(ContractPages, QStringLiteral("PartnerPage"));
  pageOf(PagesDetails, QStringLiteral("DetailsPage"));
  FLoadingConfiguration = false;
}
