/*
 * Holds the partner's view of his own contract and earnings, the contract editor, and a few
 * helpers that the administrator's panel uses too: making a page, restoring a page index and
 * fitting the width of a list. TFr_kv_PartnerView owns one TkvPartner; Activate loads it, and
 * UpdateContractState decides from its status which pages appear and what they are filled with.
 * The create and edit actions open the editor on that same object, and a confirmed editor leads
 * back to UpdateContractState. In the editor LoadFromItem carries the contract into the controls
 * and WriteFields carries them back, for the preview into a temporary copy.
 */
#include "admin/kv_fr_partnerview.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "admin/kv_partnerdocs.h"
#include "admin/kv_partnerfiles.h"
#include "admin/kv_partners.h"
#include "core/kv_appparams.h"
#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "db/kv_sqltemplate.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_date.h"
#include "ui/kv_fr_sqlresult.h"
#include "ui/kv_fr_table.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_htmlview.h"

using namespace kvpartners;

namespace kv_fr_partnerview_impl {

// A section of its own, apart from the administrator's panel, so the two lists keep separate
// widths and pages.
const QString ViewIniSection = QStringLiteral("Partners");

// A null amount counts as zero here, so a money cell is never left blank.
QString MoneyText(const kvDouble& value) { return FloatToTextF(value.IsNull() ? 0.0 : value.Value(), ffFixed, 15, 2); }

// A date the contract lacks (the zero date, the picker's minimum) shows as a blank instead
// of 30.12.1899; its calendar opens on the current month rather than in 1899, and a digit
// typed into the blank starts from today's date (Qt ignores typing over a blank).
class TkvBlankZeroDate : public QObject {
public:
  // The picker becomes the parent and destroys the filter with itself, so the caller need not keep
  // the pointer. The edit must have its calendar popup switched on, otherwise Qt has no calendar
  // widget to return here.
  explicit TkvBlankZeroDate(TFr_kv_DateTimePicker* picker) : QObject(picker), FEdit(picker->Edit()) {
    // Qt shows this text in place of the date whenever the date equals the minimum. It has to be a
    // space, as an empty text switches the feature off.
    FEdit->setSpecialValueText(QStringLiteral(" "));
    FEdit->calendarWidget()->installEventFilter(this);
    FEdit->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // only these two: the others come during the picker's destruction too
    if (event->type() != QEvent::Show && event->type() != QEvent::KeyPress) return false;
    // A real date is left entirely to Qt; only the blank needs help.
    if (FEdit->date() != FEdit->minimumDate()) return false;
    if (event->type() == QEvent::Show && watched != FEdit) {
      const QDate today = QDate::currentDate();
      // The filter sits on two objects only, and the test above has excluded the edit, so the
      // watched object is the calendar.
      static_cast<QCalendarWidget*>(watched)->setCurrentPage(today.year(), today.month());
    } else if (event->type() == QEvent::KeyPress && watched == FEdit) {
      const QString text = static_cast<QKeyEvent*>(event)->text();
      if (!text.isEmpty() && text.at(0).isDigit()) {
        FEdit->setDate(QDate::currentDate());
        // With the day selected, the digit that was typed replaces it while month and year stay
        // those of today. Typing 5 on 17 March begins the date 5 March.
        FEdit->setSelectedSection(QDateTimeEdit::DaySection);
      }
    }
    // The event is never swallowed. The key press has to reach the edit after the date was set, or
    // the typed digit would be lost.
    return false;
  }

private:
  QDateEdit* FEdit;
};

}  // namespace kv_fr_partnerview_impl

using namespace kv_fr_partnerview_impl;

// Limits the stored index to the pages there are: with 3 pages a stored 7 gives 2 and a stored -1
// gives 0. Without settings or without pages the result is 0.
int PartnerPageIndex(const QString& section, const QString& key, int count) {
  TkvAppParams* params = KvApplicationIfExists() ? KvApplication()->Params() : nullptr;
  const int stored = params ? params->ReadInteger(section, key, 0) : 0;
  return std::clamp(stored, 0, std::max(0, count - 1));
}

// The page gets its layout here, so callers can add to page->layout() straight away. It is made
// without a parent because addTab takes it over.
QWidget* AddPartnerPage(QTabWidget* pages, const char* name, const QString& caption) {
  auto* page = new QWidget;
  page->setObjectName(QLatin1String(name));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  pages->addTab(page, caption);
  return page;
}

TkvPartnerListPane::TkvPartnerListPane(QSplitter* splitter, TFr_kv_TableControl* list)
    : QObject(splitter), FSplitter(splitter), FList(list) {
  // The factors address the panes by index, so this object is made once both are in the splitter.
  // Factor 0 keeps the list at its width when the window is resized, and the other pane takes up
  // the difference.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->installEventFilter(this);
}

// Sums the size hints rather than the present widths, so a button that has no room at the moment
// still counts in full. Three visible buttons of 24 in a list 310 wide whose bar is 300 wide give
// 72 + 310 - 300 = 82.
int TkvPartnerListPane::ToolBarWidth(TFr_kv_TableControl* list) {
  int bar = 0;
  for (const TkvToolButton* b : list->ToolButtons())
    if (!b->isHidden()) bar += b->sizeHint().width();
  // with the frames around the bar: what the list is wider than the bar
  return bar + list->width() - list->ToolBar->width();
}

// The width at which the columns need no horizontal scrolling. The vertical scroll bar is counted
// whether or not it shows, so that it does not cover the last column when more rows bring it up.
int TkvPartnerListPane::ColumnsWidth(TFr_kv_TableControl* list) {
  TkvGridView* grid = list->TableControl();
  grid->RunLayout();  // the measured column widths written
  const QHeaderView* rowHeader = grid->verticalHeader();
  const int columns = grid->horizontalHeader()->length() + (rowHeader->isHidden() ? 0 : rowHeader->width()) +
                      2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
  // The list is wider than its grid by its own frames, which are added as in ToolBarWidth.
  return columns + list->width() - grid->width();
}

// Only asks for the fitting. A visible splitter is fitted from the event queue, one not yet
// visible at its next Show, because its sizes mean nothing before that. Several calls before the
// show set the same flag and lead to one fitting.
void TkvPartnerListPane::Fit() {
  if (FSplitter->isVisible())
    // after the rows the list was just given are in its grid
    QMetaObject::invokeMethod(this, [this] { Apply(); }, Qt::QueuedConnection);
  else
    FPending = true;
}

bool TkvPartnerListPane::eventFilter(QObject* watched, QEvent* event) {
  if (FPending && watched == FSplitter && event->type() == QEvent::Show) {
    // Cleared so that later shows, for instance after a change of tabs, do not fit the list again
    // and undo a width the user has dragged meanwhile.
    FPending = false;
    // after the show has laid out the frames inside the list
    QMetaObject::invokeMethod(this, [this] { Apply(); }, Qt::QueuedConnection);
  }
  return false;
}

// Keeps the width in memory; the owner of the pane writes it to the settings. Apply takes a
// positive value as the user's choice, so a list collapsed to 0 counts as no choice and is
// measured again.
void TkvPartnerListPane::Moved() {
  const QList<int> sizes = FSplitter->sizes();
  if (!sizes.isEmpty()) StoredWidth = sizes[0];
}

void TkvPartnerListPane::Apply() {
  const QList<int> sizes = FSplitter->sizes();
  // Needs both panes, and below that a splitter with a size; otherwise there is nothing to divide.
  if (sizes.size() != 2) return;
  const int total = sizes[0] + sizes[1];
  if (total <= 0) return;
  // the whole tool bar, and the columns as far as half the width (beyond it they scroll);
  // the other pane keeps 30 % at least (at 11 pt the bar with its pictures takes two thirds of 1400)
  const int wanted = StoredWidth > 0 ? StoredWidth
                                     : std::max(ToolBarWidth(FList), std::min(ColumnsWidth(FList), total / 2));
  // With a total of 1000 the list may take at most 1000 - 300 = 700. Without a stored width, a
  // tool bar of 400 and columns of 650 give max(400, min(650, 500)) = 500. A stored 900 is cut to
  // 700, but StoredWidth keeps the 900 for a later call with more room.
  const int first = std::clamp(wanted, std::min(FList->minimumSizeHint().width(), total), total - total * 3 / 10);
  FSplitter->setSizes({first, total - first});
}

// ---------------------------------------------------------------- contract view

TFr_kv_PartnerContractView::TFr_kv_PartnerContractView(QWidget* parent) : TFr_kv_HtmlDataView(parent) {
  // The view only offers these buttons. What their actions do, and when they are enabled, is set
  // by TFr_kv_PartnerView.
  BtnAdd = AddToolButton(QStringLiteral("BtnAdd"), ActAdd);
  BtnEdit = AddToolButton(QStringLiteral("BtnEdit"), ActEdit);
  BtnView = AddToolButton(QStringLiteral("BtnView"), ActView);
  BtnDelete = AddToolButton(QStringLiteral("BtnDelete"), ActDelete);
  PanelContactState = new QWidget(this);
  PanelContactState->setObjectName(QStringLiteral("PanelContactState"));
  auto* line = new QHBoxLayout(PanelContactState);
  line->setContentsMargins(4, 2, 4, 2);
  LabelContactStateTitle = new QLabel(QStringLiteral("Статус договора: "), PanelContactState);
  LabelContactStateTitle->setObjectName(QStringLiteral("LabelContactStateTitle"));
  // A placeholder until ShowContractState puts in the status.
  LabelContactState = new QLabel(QStringLiteral("-"), PanelContactState);
  LabelContactState->setObjectName(QStringLiteral("LabelContactState"));
  QFont bold = LabelContactState->font();
  bold.setBold(true);
  LabelContactState->setFont(bold);
  line->addWidget(LabelContactStateTitle);
  line->addWidget(LabelContactState);
  line->addStretch(1);
  FrameLayout()->insertWidget(1, PanelContactState);
  ArrangeToolBar();
}

// ---------------------------------------------------------------- contract editor

TFr_kv_PartnerContractDataEdit::TFr_kv_PartnerContractDataEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  // the base's scroll box becomes the data page
  auto* frameLayout = static_cast<QVBoxLayout*>(layout());
  // The scroll box has to leave the frame's layout before it moves to TabData, since the tabs take
  // its place there.
  frameLayout->removeWidget(Container());
  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  frameLayout->addWidget(Pages);
  TabData = new QWidget;
  TabData->setObjectName(QStringLiteral("TabData"));
  TabContract = new QWidget;
  TabContract->setObjectName(QStringLiteral("TabContract"));
  Pages->addTab(TabData, QStringLiteral("Данные о партнёре"));
  Pages->addTab(TabContract, QStringLiteral("Условия договора"));
  auto* dataLayout = new QVBoxLayout(TabData);
  dataLayout->setContentsMargins(0, 0, 0, 0);
  dataLayout->setSpacing(0);

  PanelAdmin = new QWidget(TabData);
  PanelAdmin->setObjectName(QStringLiteral("PanelAdmin"));
  auto* adminLayout = new QVBoxLayout(PanelAdmin);
  adminLayout->setContentsMargins(4, 4, 4, 4);
  auto* adminTitle = new QLabel(QStringLiteral("Администрирование договора:"), PanelAdmin);
  QFont bold = adminTitle->font();
  bold.setBold(true);
  adminTitle->setFont(bold);
  adminLayout->addWidget(adminTitle);
  ContractStatus = new TFr_kv_ComboBox(PanelAdmin);
  ContractStatus->setObjectName(QStringLiteral("ContractStatus"));
  ContractStatus->SetTitle(QStringLiteral("Статус договора:"));
  ContractStatus->SetDropDownList(true);
  PercentBonus = new TFr_kv_Edit(PanelAdmin);
  PercentBonus->setObjectName(QStringLiteral("PercentBonus"));
  PercentBonus->SetTitle(QStringLiteral("Вознаграждение Агента, %:"));
  BonusIntervalDays = new TFr_kv_Edit(PanelAdmin);
  BonusIntervalDays->setObjectName(QStringLiteral("BonusIntervalDays"));
  BonusIntervalDays->SetTitle(QStringLiteral("Срок действия вознаграждения Агента от операций пользователя с момента "
                                             "применения промо-кода пользователем, дней:"));
  for (QWidget* w : {static_cast<QWidget*>(ContractStatus), static_cast<QWidget*>(PercentBonus),
                     static_cast<QWidget*>(BonusIntervalDays)})
    adminLayout->addWidget(w);
  // Stays hidden unless LoadFromItem meets a contract in administrator mode.
  PanelAdmin->hide();
  dataLayout->addWidget(PanelAdmin);
  Container()->setObjectName(QStringLiteral("EditorsContainer"));
  Container()->setParent(TabData);
  dataLayout->addWidget(Container(), 1);

  QWidget* content = ContainerWidget();
  auto* rows = static_cast<QVBoxLayout*>(content->layout());
  auto heading = [&](const QString& text) {
    auto* label = new QLabel(text, content);
    label->setFont(bold);
    rows->addWidget(label);
  };
  // Each call appends a row, as `heading` and `date` do too, so the order of the calls below is
  // the order on the page.
  auto edit = [&](const char* name, const QString& title) {
    auto* e = new TFr_kv_Edit(content);
    e->setObjectName(QLatin1String(name));
    e->SetTitle(title);
    rows->addWidget(e);
    return e;
  };
  auto date = [&](const char* name, const QString& title) {
    auto* e = new TFr_kv_DateTimePicker(content);
    e->setObjectName(QLatin1String(name));
    e->SetTitle(title);
    new TkvBlankZeroDate(e);
    rows->addWidget(e);
    return e;
  };
  heading(QStringLiteral("Реквизиты договора партнёрской программы:"));
  ContractDate = date("ContractDate", QStringLiteral("Дата договора:"));
  LastName = edit("LastName", QStringLiteral("Фамилия в именительном падеже:"));
  FirstName = edit("FirstName", QStringLiteral("Имя в именительном падеже:"));
  Patronimyc = edit("Patronimyc", QStringLiteral("Отчество в именительном падеже:"));
  PassportSeries = edit("PassportSeries", QStringLiteral("Серия паспорта гражданина РФ:"));
  PassportNumber = edit("PassportNumber", QStringLiteral("Номер паспорта гражданина РФ:"));
  PassportIssuedBy = edit("PassportIssuedBy", QStringLiteral("Кем выдан паспорт:"));
  PassportUnitCode = edit("PassportUnitCode", QStringLiteral("Код подразделения, выдавшего паспорт:"));
  PassportIssuedDate = date("PassportIssuedDate", QStringLiteral("Дата выдачи паспорта:"));
  PassportAddress = edit("PassportAddress", QStringLiteral("Адрес регистрации по постоянному месту жительства:"));
  INN = edit("INN", QStringLiteral("ИНН:"));
  SNILS = edit("SNILS", QStringLiteral("СНИЛС:"));
  heading(QStringLiteral("Реквизиты направления корреспонденции:"));
  MailAddress = edit("MailAddress", QStringLiteral("Адрес:"));
  MailIndex = edit("MailIndex", QStringLiteral("Почтовый индекс:"));
  heading(QStringLiteral("Реквизиты для перечисления вознаграждения:"));
  BankName = edit("BankName", QStringLiteral("Наименование банка:"));
  BankRS = edit("BankRS", QStringLiteral("Расчётный счёт:"));
  BankKS = edit("BankKS", QStringLiteral("Корреспондентский счёт:"));
  BankBIK = edit("BankBIK", QStringLiteral("БИК:"));
  // one title column for the long titles
  int titleWidth = 0;
  // Takes the widest title plus 8 pixels of gap: titles of 60, 210 and 150 give 218 for every
  // editor. This has to follow the last `edit` or `date` call, or a later editor would be missed.
  // The editors of PanelAdmin lie outside `content` and keep their own title width.
  for (auto* e : content->findChildren<TFr_kv_CustomEditor*>())
    titleWidth = std::max(titleWidth, e->Title()->fontMetrics().horizontalAdvance(e->Title()->text()) + 8);
  for (auto* e : content->findChildren<TFr_kv_CustomEditor*>()) e->SetTitleWidth(titleWidth);

  auto* previewLayout = new QVBoxLayout(TabContract);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  FPreview = new TkvHTMLView(TabContract);
  FPreview->setObjectName(QStringLiteral("ContractPreview"));
  previewLayout->addWidget(FPreview);
  // Connected after the tabs were added, because adding the first one already changes the current
  // page, and at that moment there was no preview.
  connect(Pages, &QTabWidget::currentChanged, this, [this] { PagesChange(); });
  resize(900, 640);
}

// Both PagesChange and ShowContractPreview take a null result as "no contract loaded" and do
// nothing.
TkvPartner* TFr_kv_PartnerContractDataEdit::GetContract() const { return Object().As<TkvPartner>(); }

// The counterpart of WriteFields. A field added to one belongs in the other as well; if it is
// shown here but not written there, the user's change is lost without notice.
void TFr_kv_PartnerContractDataEdit::LoadFromItem() {
  const TkvPartner* c = Object().Checked<TkvPartner>();
  ContractDate->SetDate(c->DocDate);
  LastName->SetText(c->Surname);
  FirstName->SetText(c->FirstName);
  Patronimyc->SetText(c->MiddleName);
  PassportSeries->SetText(c->Passport.Series);
  PassportNumber->SetText(c->Passport.Number);
  PassportIssuedBy->SetText(c->Passport.IssuedBy);
  PassportUnitCode->SetText(c->Passport.UnitCode);
  PassportIssuedDate->SetDate(c->Passport.IssueDate);
  PassportAddress->SetText(c->Passport.Address);
  INN->SetText(c->INN);
  SNILS->SetText(c->SNILS);
  MailAddress->SetText(c->MailAddress);
  MailIndex->SetText(c->MailIndex);
  BankName->SetText(c->Bank.Bank);
  BankRS->SetText(c->Bank.RS);
  BankKS->SetText(c->Bank.KS);
  BankBIK->SetText(c->Bank.BIK);
  const bool admin = c->IsAdminMode();
  PanelAdmin->setVisible(admin);
  // SaveToItem uses the same condition, so the hidden controls, which are not filled for a
  // partner, never write their values into his contract.
  if (admin) {
    FillStatuses(c->Status);
    PercentBonus->SetDoubleValue(c->PercentBonus);
    BonusIntervalDays->SetIntValue(c->BonusIntervalDays);
  }
  // a reload shows the data page; the preview is built when its page shows
  FPreview->Clear();
  Pages->setCurrentWidget(TabData);
}

// Writes into whatever contract it is given: SaveToItem passes the edited one, ShowContractPreview
// a temporary copy. Status, percentage and days are left to SaveToItem, as they belong to the
// administrator only.
void TFr_kv_PartnerContractDataEdit::WriteFields(TkvPartner& c) const {
  c.DocDate = ContractDate->GetDate();
  c.Surname = LastName->GetText();
  c.FirstName = FirstName->GetText();
  c.MiddleName = Patronimyc->GetText();
  c.Passport.Series = PassportSeries->GetText();
  c.Passport.Number = PassportNumber->GetText();
  c.Passport.IssuedBy = PassportIssuedBy->GetText();
  c.Passport.UnitCode = PassportUnitCode->GetText();
  c.Passport.Address = PassportAddress->GetText();
  c.INN = INN->GetText();
  c.SNILS = SNILS->GetText();
  c.MailAddress = MailAddress->GetText();
  c.MailIndex = MailIndex->GetText();
  c.Bank.Bank = BankName->GetText();
  c.Bank.RS = BankRS->GetText();
  c.Bank.KS = BankKS->GetText();
  c.Bank.BIK = BankBIK->GetText();
  c.Passport.IssueDate = PassportIssuedDate->GetDate();
}

bool TFr_kv_PartnerContractDataEdit::SaveToItem() {
  TkvPartner* c = Object().Checked<TkvPartner>();
  WriteFields(*c);
  if (c->IsAdminMode()) {
    const int index = ContractStatus->GetItemIndex();
    // The index points into FStatusCodes and is not a code itself: for an active contract the list
    // is active, archive, so index 1 means archive. With no choice (-1) the status stays as it
    // was.
    if (index >= 0 && index < FStatusCodes.size()) c->Status = FStatusCodes.at(index);
    c->PercentBonus = PercentBonus->GetValue();
    c->BonusIntervalDays = BonusIntervalDays->GetInt();
  }
  // a row of the administrator's list is written by its table
  if (c->GetTable()) return true;
  TkvCursorScope wait;
  // Reached only by a contract that belongs to no table, such as the one TFr_kv_PartnerView holds.
  // Nothing else would write that one, so it is saved right here.
  c->SaveContract();
  return true;
}

void TFr_kv_PartnerContractDataEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }

// Offers the statuses that may follow the current one. A draft or a contract under review can take
// any of the four, an active one can only be archived, and an archived one stays so. The current
// status is itself in the list, so saving without touching the box changes nothing. For any other
// code the list stays empty, indexOf gives -1, and SaveToItem keeps the status.
void TFr_kv_PartnerContractDataEdit::FillStatuses(int current) {
  FStatusCodes.clear();
  switch (current) {
    case pcsDraft:
    case pcsReview:
      for (int code : {pcsDraft, pcsReview, pcsActive, pcsArchive}) AddStatus(code);
      break;
    case pcsActive: AddStatus(pcsActive); AddStatus(pcsArchive); break;
    case pcsArchive: AddStatus(pcsArchive); break;
    default: break;
  }
  QStringList names;
  // The names are derived from the finished list of codes in one pass, so that a text and its code
  // share the same position.
  for (int code : FStatusCodes) names << PartnerContractStatusName(code);
  ContractStatus->SetItemTexts(names);
  ContractStatus->SetItemIndex(static_cast<int>(FStatusCodes.indexOf(current)));
}

void TFr_kv_PartnerContractDataEdit::AddStatus(int code) {
  FStatusCodes.append(code);
}

// The preview is built afresh at each turn to its page, so it shows what was typed on the data
// page just before.
void TFr_kv_PartnerContractDataEdit::PagesChange() {
  if (GetContract() && Pages->currentWidget() == TabContract) ShowContractPreview();
}

void TFr_kv_PartnerContractDataEdit::ShowContractPreview() {
  TkvPartner* c = GetContract();
  if (!c) return;
  TkvCursorScope wait;
  // Nothing can have been edited in this mode, so the contract itself is shown without a copy.
  if (ReadOnly()) {
    FPreview->LoadHTML(BuildContractText(*c));
    return;
  }
  // the unsaved values go through a copy: the edited row is written only on confirm
  TkvPartner preview;
  // The copy comes first and brings the values that WriteFields does not set; the controls then go
  // over it. In the reverse order the unsaved input would be overwritten by the old values.
  preview.CopyFrom(*c);
  WriteFields(preview);
  FPreview->LoadHTML(BuildContractText(preview));
}

// ---------------------------------------------------------------- partner's view

TFr_kv_PartnerView::TFr_kv_PartnerView(QWidget* parent)
    : QWidget(parent), FContract(std::make_unique<TkvPartner>()) {
  // FContract exists from the start, so the handlers wired below can read it at any time; Activate
  // fills it later.
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  PartnerCode = new TFr_kv_Edit(this);
  PartnerCode->setObjectName(QStringLiteral("PartnerCode"));
  PartnerCode->SetTitle(QStringLiteral("Мой код партнёра:"));
  PartnerCode->SetReadOnly(true);
  // The filter selects the whole code when the field gets the focus, ready for copying.
  PartnerCode->Edit()->installEventFilter(this);
  main->addWidget(PartnerCode);
  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  main->addWidget(Pages, 1);
  TabPayments = AddPartnerPage(Pages, "TabPayments", QStringLiteral("Вознаграждение"));
  TabReportForPayments = AddPartnerPage(Pages, "TabReportForPayments", QStringLiteral("Отчет для выплаты вознаграждения"));
  TabContract = AddPartnerPage(Pages, "TabContract", QStringLiteral("Партнёрский договор"));

  Splitter1 = new QSplitter(Qt::Horizontal, TabPayments);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  TabPayments->layout()->addWidget(Splitter1);
  Users = new TFr_kv_TableControlEx(Splitter1);
  Users->setObjectName(QStringLiteral("Users"));
  Users->SetTitle(QStringLiteral("Мои партнёры"));
  for (TkvToolButton* b : {Users->BtnAdd, Users->BtnEdit, Users->BtnView, Users->BtnDelete, Users->BtnCopy,
                           Users->BtnCut, Users->BtnPaste})
    if (b) b->hide();
  // Hiding a button does not change its action, so the actions are hidden as well. The list of
  // partners is for reading only.
  for (TkvAction* a : {Users->ActAdd, Users->ActEdit, Users->ActView, Users->ActDelete, Users->ActCopy, Users->ActCut,
                       Users->ActPaste})
    a->setVisible(false);
  Users->ActRefresh->OnExecute = [this](TkvAction*) { ShowUsers(); };
  TGridColumns* userColumns = Users->TableControl()->Columns();
  // ShowUsers adds its four cells in this order: login, registration date, amount to be paid,
  // total.
  for (const QString& caption : {QStringLiteral("Логин"), QStringLiteral("Дата\r\nрегистрации"),
                                 QStringLiteral("Сумма к выплате,\r\nруб"), QStringLiteral("Сумма всего,\r\nруб")})
    userColumns->AddCaption(caption)->SetAutoSize(casBoth);
  Amounts = new TFr_kv_SQLResultView(Splitter1);
  Amounts->setObjectName(QStringLiteral("Amounts"));
  Amounts->SetTitle(QStringLiteral("Журнал начислений"));
  // Name ties a grid column to a column of the query result, Caption is its heading, and the order
  // of the entries is the order on screen. The captions are UTF-16 literals, hence fromUtf16
  // below.
  const struct {
    const char* Name;
    const char16_t* Caption;
  } amountColumns[] = {
      {"operation_date", u"Дата\r\nоперации"},
      {"login", u"Логин"},
      {"bh_amount", u"Сумма\r\nначисления,\r\nруб."},
      {"bonus", u"Сумма\r\nвознаграждения, руб."},
      {"nalog", u"НДФЛ,\r\nруб."},
      {"pctb_amount", u"Сумма\r\nк выплате,\r\nруб."},
      {"cashe_date", u"Дата\r\nфактической\r\nвыплаты."},
  };
  for (const auto& c : amountColumns)
    Amounts->TableControl()->Columns()->AddNameCaption(QLatin1String(c.Name), QString::fromUtf16(c.Caption))
        ->SetAutoSize(casBoth);
  FListPane = new TkvPartnerListPane(Splitter1, Users);
  // the width is the user's choice only once he moves the splitter
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    FListPane->Moved();
    if (TkvAppParams* params = KvApplicationIfExists() ? KvApplication()->Params() : nullptr)
      params->WriteInteger(ViewIniSection, QStringLiteral("Users"), FListPane->StoredWidth);
  });

  AmountMoth = new TFr_kv_ComboBox(TabReportForPayments);
  AmountMoth->setObjectName(QStringLiteral("AmountMoth"));
  AmountMoth->SetTitle(QStringLiteral("Отчётный месяц:"));
  AmountMoth->SetDropDownList(true);
  TabReportForPayments->layout()->addWidget(AmountMoth);
  connect(AmountMoth->ComboBox(), &QComboBox::activated, this, [this] { ShowAmountsReport(); });
  AmountReport = new TFr_kv_HtmlDataView(TabReportForPayments);
  AmountReport->setObjectName(QStringLiteral("AmountReport"));
  AmountReport->SetTitle(QStringLiteral("Отчет для выплаты вознаграждения"));
  AmountReport->ActRefresh->OnExecute = [this](TkvAction*) { ShowAmountsReport(); };
  TabReportForPayments->layout()->addWidget(AmountReport);

  ContractView = new TFr_kv_PartnerContractView(TabContract);
  ContractView->setObjectName(QStringLiteral("ContractView"));
  ContractView->SetTitle(QStringLiteral("Партнёрский договор"));
  ContractView->BtnRefresh->hide();
  ContractView->BtnDelete->hide();
  ContractView->ActRefresh->setVisible(false);
  ContractView->ActDelete->setVisible(false);
  TabContract->layout()->addWidget(ContractView);
  ContractView->OnUpdate = [this](QObject*) { ActionListUpdate(); };
  // Whichever action asks, one method sets the state of all of them from the same contract, so
  // they cannot disagree.
  ContractView->ActAdd->OnUpdate = ContractView->ActEdit->OnUpdate = ContractView->ActView->OnUpdate =
      ContractView->ActDelete->OnUpdate = [this](TkvAction*) { ActionListUpdate(); };
  ContractView->ActAdd->OnExecute = [this](TkvAction*) { ActCreateContractExecute(); };
  ContractView->ActEdit->OnExecute = [this](TkvAction*) { ActEditContractExecute(); };
  ContractView->ActView->OnExecute = [this](TkvAction*) { ActViewContactExecute(); };
  // deleting a contract is not offered to the partner
  ContractView->ActDelete->OnExecute = [](TkvAction*) {};
  connect(Pages, &QTabWidget::currentChanged, this, [this] { PagesChange(); });
}

TFr_kv_PartnerView::~TFr_kv_PartnerView() {
  // Keeps ShowUsers from filling the grid again during destruction. FUsers is destroyed right
  // after this body, while the child widgets go only later in the base destructor, so rows still
  // in the grid would point at deleted users.
  FDestroying = true;
  // the grid rows go before the users they show
  if (Users) Users->ClearTable();
}

bool TFr_kv_PartnerView::IsPageShown(QWidget* page) const { return Pages->isTabVisible(Pages->indexOf(page)); }

// Hiding the current tab makes the tab widget move to another one and emit currentChanged. The
// flag keeps that from being stored as the page the user chose.
void TFr_kv_PartnerView::SetPageShown(QWidget* page, bool shown) {
  FFillingPages = true;
  Pages->setTabVisible(Pages->indexOf(page), shown);
  FFillingPages = false;
}

bool TFr_kv_PartnerView::Activate() {
  if (!FLoaded) {
    {
      // The block ends the wait cursor before the pages are built.
      TkvCursorScope wait;
      FContract->LoadMyContract();
    }
    // Must come before UpdateContractState, because ShowContract shows nothing and
    // ActionListUpdate enables nothing until it is set. If loading throws, the flag stays false
    // and the next call loads again.
    FLoaded = true;
    UpdateContractState();
  }
  return true;
}

// Runs after loading and after each confirmed create or edit, so it works from the present status
// alone and both shows and hides pages, whatever was on screen before.
void TFr_kv_PartnerView::UpdateContractState() {
  const int status = FContract->Status;
  const bool bonus = status == pcsActive || status == pcsArchive;
  SetPageShown(TabPayments, bonus);
  SetPageShown(TabReportForPayments, bonus);
  if (!bonus) Pages->setCurrentWidget(TabContract);
  // An archived contract still has its earnings pages, but the partner code is shown only while
  // the contract is active.
  PartnerCode->setVisible(status == pcsActive);
  PartnerCode->SetText(FContract->PromoCode);
  ShowContractState();
  if (FContract->HasContract()) ShowContract();
  else ContractView->ClearHTML();
  // the users table reads the contract it was made for
  FUsers.reset();
  if (bonus) {
    TkvCursorScope wait;
    // Comes after the tabs were made visible, as the stored page may be one of them.
    LoadDisplayConfiguration();
    Amounts->SetSQL(ReplaceSQLID(PreludeUser + AmountsSQL, sqlvUserID, KvCurrentUserId()));
    ShowUsers();
    // After ShowUsers, so that the columns are measured with their rows.
    FListPane->Fit();
    Amounts->ExecuteSQL();
    QStringList entries;
    // The entries go into the box and their dates into FMonthDates; ShowAmountsReport uses the
    // index of the box on the dates, so the two are filled together.
    const int index = FillMonthList(FContract->GetMonths(), &entries, &FMonthDates);
    AmountMoth->SetItemTexts(entries);
    AmountMoth->SetItemIndex(index);
    // Setting the index in code does not emit activated, so the report has to be asked for here.
    ShowAmountsReport();
  }
  ContractView->Update();
}

void TFr_kv_PartnerView::ShowContractState() {
  const int status = FContract->Status;
  ContractView->LabelContactState->setText(PartnerStatusCellText(status));
  // Dark red when there is no contract, green when it is active or archived, black for the rest,
  // such as a draft.
  const QColor color = status == pcsNone                               ? QColor(128, 0, 0)
                       : (status == pcsActive || status == pcsArchive) ? QColor(0, 128, 0)
                                                                       : QColor(0, 0, 0);
  // The label's own palette is copied and changed in one role, so its other colours stay.
  QPalette palette = ContractView->LabelContactState->palette();
  palette.setColor(QPalette::WindowText, color);
  ContractView->LabelContactState->setPalette(palette);
}

void TFr_kv_PartnerView::ShowContract() {
  if (FLoaded) ContractView->SetHTML(BuildContractText(*FContract));
}

void TFr_kv_PartnerView::ShowUsers() {
  if (FDestroying) return;
  // Each row keeps a plain pointer to a user in FUsers, so the old rows go before that table is
  // made or opened below.
  Users->ClearTable();
  // While the payments page is hidden the grid simply stays empty and nothing is read from the
  // database.
  if (!IsPageShown(TabPayments)) return;
  TkvCursorScope wait;
  // Made for the present contract on first use; UpdateContractState drops it, and the next call
  // makes a new one with the contract's current id.
  if (!FUsers) FUsers = std::make_unique<TkvPartnerUserTable>(FContract->GetID());
  if (!FUsers->GetActive()) FUsers->Open(false);
  TGridItems* items = Users->TableControl()->Items();
  for (int i = 0; i < FUsers->GetCount(); ++i) {
    auto* user = static_cast<TkvPartnerUser*>(FUsers->GetItem(i));
    TGridItem* row = items->Add();
    row->SetData(user);
    row->SubItems()->Add(user->Login);
    // A date of 0 stands for none and leaves the cell blank instead of showing 30.12.1899.
    row->SubItems()->Add(user->Registered == 0 ? QString() : DateToText(user->Registered));
    row->SubItems()->Add(MoneyText(user->Amount));
    row->SubItems()->Add(MoneyText(user->AmountAll));
  }
  Users->UpdateTableVisibility();
}

void TFr_kv_PartnerView::ShowAmountsReport() {
  const int index = AmountMoth->GetItemIndex();
  // Covers an empty box, whose index is -1, as well as an index past the list of dates.
  if (index < 0 || index >= FMonthDates.size()) {
    AmountReport->ClearHTML();
    return;
  }
  TkvCursorScope wait;
  AmountReport->SetHTML(BuildAgentReportDocument(*FContract, FMonthDates.at(index)));
}

void TFr_kv_PartnerView::LoadDisplayConfiguration() {
  if (TkvAppParams* params = KvApplicationIfExists() ? KvApplication()->Params() : nullptr) {
    FListPane->StoredWidth = params->ReadInteger(ViewIniSection, QStringLiteral("Users"), 0);
  }
  // Restoring the page raises currentChanged like a click does; the flag stops PagesChange from
  // writing the value straight back.
  FFillingPages = true;
  Pages->setCurrentIndex(PartnerPageIndex(ViewIniSection, QStringLiteral("Page"), Pages->count()));
  FFillingPages = false;
}

void TFr_kv_PartnerView::SaveDisplayConfiguration() {
  TkvAppParams* params = KvApplicationIfExists() ? KvApplication()->Params() : nullptr;
  if (!params || FFillingPages) return;
  params->WriteInteger(ViewIniSection, QStringLiteral("Page"), Pages->currentIndex());
}

void TFr_kv_PartnerView::PagesChange() {
  if (!FFillingPages) SaveDisplayConfiguration();
}

void TFr_kv_PartnerView::PartnerCodeEditEnter() { PartnerCode->Edit()->selectAll(); }

bool TFr_kv_PartnerView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PartnerCode->Edit() && event->type() == QEvent::FocusIn) {
    // after the line edit's own focus handling, which may move the cursor
    QMetaObject::invokeMethod(this, [this] { PartnerCodeEditEnter(); }, Qt::QueuedConnection);
  }
  // The filter only watches, so the event goes on to the line edit as usual.
  return QWidget::eventFilter(watched, event);
}

// Nothing is enabled before the contract has been loaded. Then a new one can be made only when
// there is none, editing is open only for a draft, and viewing and saving the text need nothing
// more than an existing contract.
void TFr_kv_PartnerView::ActionListUpdate() {
  const int status = FContract->Status;
  ContractView->ActAdd->setEnabled(FLoaded && status == pcsNone);
  ContractView->ActEdit->setEnabled(FLoaded && FContract->IsDraft());
  ContractView->ActView->setEnabled(FLoaded && FContract->HasContract());
  ContractView->ActSaveHtmlToFile->setEnabled(FLoaded && FContract->HasContract());
  ContractView->ActDelete->setEnabled(false);
}

void TFr_kv_PartnerView::ActCreateContractExecute() {
  // Tested here too, so that an existing contract is not initialised anew even if the action's
  // state was out of date.
  if (FContract->HasContract()) return;
  {
    // The wait cursor lasts for this block only and is gone when the editor opens.
    TkvCursorScope wait;
    FContract->InitNewContract();
  }
  if (ShowObjectEditForm(QStringLiteral("Создание партнёрского договора"),
                         &TFr_kv_PartnerContractDataEdit::staticMetaObject, FContract.get(), false))
    UpdateContractState();
}

void TFr_kv_PartnerView::ActEditContractExecute() {
  if (!FContract->IsDraft()) return;
  // The editor works on FContract itself, and its SaveToItem saves the contract. After a confirmed
  // dialog the view is therefore rebuilt from the same object without loading it again.
  if (ShowObjectEditForm(QStringLiteral("Редактирование партнёрского договора"),
                         &TFr_kv_PartnerContractDataEdit::staticMetaObject, FContract.get(), false))
    UpdateContractState();
}

void TFr_kv_PartnerView::ActViewContactExecute() {
  // The last argument opens the editor read-only, so there is nothing to update afterwards and the
  // result is not needed.
  if (FContract->HasContract())
    ShowObjectEditForm(QStringLiteral("Просмотр партнёрского договора"),
                       &TFr_kv_PartnerContractDataEdit::staticMetaObject, FContract.get(), true);
}
