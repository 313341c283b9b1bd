// The administrator's partner panel against the stand-in server, driven as he does:
// selecting a contract fills its files, months, report, payment records and bonus details;
// the contract text is built when its page shows; payments are fixed in the dialog (the
// boxes follow the marks, a change is told once); files are added, replaced, downloaded
// byte for byte and deleted through the file list.

#include "admin/kv_fr_partnersadmin.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "admin/kv_f_messengerdialogs.h"
#include "admin/kv_fr_partnerfiles.h"
#include "admin/kv_fr_partnerpayments.h"
#include "admin/kv_fr_partnerview.h"
#include "admin/kv_partnerfiles.h"
#include "core/kv_appparams.h"
#include "core/kv_application.h"
#include "core/kv_question.h"
#include "kv_partner_gui.h"
#include "support/kv_test_messages.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_htmldataview.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_htmlview.h"
#include "ui/kv_msgbox.h"

namespace partners_admin_test {

using kvtest::OnModal;

// The dialog's own Open or Save button.
void ClickAccept(QFileDialog* dialog) {
  auto* box = dialog->findChild<QDialogButtonBox*>();
  ASSERT_NE(box, nullptr);
  for (QAbstractButton* button : box->buttons())
    if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) {
      button->click();
      return;
    }
  ADD_FAILURE() << "no accept button";
}

TEST(PartnersAdminMonths, RegisterOffersEveryMonthFromApril2017) {
  const struct {
    QDate Now;
    int Count;
  } cases[] = {{QDate(2017, 3, 31), 0}, {QDate(2017, 4, 1), 1}, {QDate(2025, 1, 15), 94}, {QDate(2025, 12, 31), 105}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Now.toString().toStdString());
    QList<TDateTime> months;
    EXPECT_EQ(TFr_kv_PartnersAdminPanel::FillMonths(nullptr, PartnerDateTime(c.Now)), c.Count);
    ASSERT_EQ(TFr_kv_PartnersAdminPanel::FillMonths(&months, PartnerDateTime(c.Now)), c.Count);
    if (c.Count == 0) continue;
    EXPECT_EQ(PartnerDate(months.first()), QDate(2017, 4, 1));
    EXPECT_EQ(PartnerDate(months.last()), QDate(c.Now.year(), c.Now.month(), 1));
    QStringList entries;
    EXPECT_EQ(FillMonthList(&months, &entries), c.Count - 1);  // the current month is chosen
  }
}

// A status the grid cannot name shows its message in the cell, it does not raise.
TEST(PartnersAdminRows, ContractRowCellsAndAnUnknownStatus) {
  TFr_kv_PartnersAdminPanel panel;
  TkvPartner contract;
  contract.Status = 7;
  contract.Number = QStringLiteral("101");
  contract.Login = QStringLiteral("agent");
  contract.Surname = QStringLiteral("Петров");
  TGridItem row;
  panel.LoadContractRow(&contract, row.SubItems());
  EXPECT_EQ(row.SubItems()->ToStringList(), (QStringList{QStringLiteral("Неизвестный статус партнёрского договора 7"),
                                               QStringLiteral("101"), QStringLiteral("agent"), QString(), QString(),
                                               QStringLiteral("Петров"), QString(), QString()}));
}

class PartnersAdminServer : public kvtest::PartnerGuiTest {
protected:
  void SetUp() override {
    PartnerGuiTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Active = MakeContract(UserA, pcsActive, QStringLiteral("Активный"));
    AddAgentUser(Active, QStringLiteral("agent1"), ThisMonth(1), "1000");
    AddAgentUser(Active, QStringLiteral("agent2"), ThisMonth(2), "500");
    Draft = MakeContract(UserB, pcsDraft, QStringLiteral("Черновой"));
    ActAs(UserA);
    TkvPartner own;
    own.LoadMyContract();
    ActiveNumber = own.Number;
    ActAs(Admin);
    AddPartnerFile(Active, QStringLiteral("Скан"), QStringLiteral("скан.pdf"), QByteArray("%PDF"));
    Panel = std::make_unique<TFr_kv_PartnersAdminPanel>();
    Panel->resize(1400, 900);
    Panel->show();
    Panel->Activate();
  }
  void TearDown() override {
    Panel.reset();
    PartnerGuiTest::TearDown();
  }

  // Clicks the contract's row in the list.
  void SelectContract(const QString& id) {
    T_kv_DataBaseGrid* grid = Panel->Contracts->GetGrid();
    for (int i = 0; i < grid->Items()->Count(); ++i) {
      TkvDBItem* item = T_kv_DataBaseGrid::DBItemOf(grid->Items()->GetItem(i));
      if (item && item->GetID() == id) {
        grid->scrollTo(grid->model()->index(i, 0));
        const QPoint at = grid->CellRect(1, i + grid->FixedRows()).center() - grid->viewport()->geometry().topLeft();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        ASSERT_NE(Panel->GetSelectedContract(), nullptr);
        ASSERT_EQ(Panel->GetSelectedContract()->GetID(), id);
        return;
      }
    }
    FAIL() << "no row for " << id.toStdString();
  }
  static void ClickTab(QTabWidget* pages, QWidget* page) {
    QTabBar* bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(pages->indexOf(page)).center());
  }
  static QString Html(TFr_kv_HtmlDataView* view) { return view->View()->HTMLText(); }
  // Clicks the tick of a payment record's row; a row out of sight is a failure, not a
  // click beside it.
  static void ClickTick(T_kv_DataBaseGrid* grid, int row) {
    TGridItem* item = grid->Items()->GetItem(row);
    ASSERT_NE(item, nullptr);
    const QRect cell = grid->CellRect(grid->Columns()->GetItem(0)->GetVisibleIndex(), item->Index() + grid->FixedRows());
    ASSERT_TRUE(grid->viewport()->geometry().contains(cell))
        << "row " << row << "'s tick out of sight: " << RectText(cell) << " in " << RectText(grid->viewport()->geometry());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center() - grid->viewport()->geometry().topLeft());
    QCoreApplication::processEvents();
  }
  static std::string RectText(const QRect& r) {
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
  }
  int PaidCount() {
    return Count("SELECT count(*) FROM sh_service.tbl_kv_promo_operation o JOIN sh_admin.tbl_users u ON "
                 "u.id = o.id_user WHERE o.cashe_date IS NOT NULL AND u.login LIKE 'agent%" + FTag.toStdString() +
                 "'");
  }

  QString Active, Draft, ActiveNumber;
  std::unique_ptr<TFr_kv_PartnersAdminPanel> Panel;
};

TEST_F(PartnersAdminServer, SelectedContractFillsItsPagesAndTheTextIsBuiltWhenItsPageShows) {
  ASSERT_TRUE(Panel->ContractTable()->GetActive());
  ClickTab(Panel->ContractPages, Panel->TabPartnerReports);
  SelectContract(Active);
  EXPECT_FALSE(Panel->ContractShown());
  EXPECT_TRUE(Html(Panel->ContractView).isEmpty());
  ASSERT_NE(Panel->FileTable(), nullptr);
  EXPECT_EQ(Panel->PartnerBinares->GetGrid()->Items()->Count(), 1);
  QComboBox* months = Panel->AmountMoth->ComboBox();
  ASSERT_GE(months->count(), 1);
  EXPECT_EQ(months->currentIndex(), months->count() - 1);
  const QString report = Html(Panel->AgentReport);
  EXPECT_TRUE(report.contains(QStringLiteral("[2|agent2_") + FTag + QLatin1Char(']'))) << report.toStdString();
  EXPECT_TRUE(Html(Panel->DetailsBonus).contains(QStringLiteral("[87.00]"))) << Html(Panel->DetailsBonus).toStdString();
  EXPECT_EQ(Panel->PaymentTable()->GetCount(), 2);
  EXPECT_EQ(Panel->PartnerPayDetailsView->GetGrid()->Items()->Count(), 2);
  kvtest::SaveScreen(Panel.get(), QStringLiteral("partners_admin_report"));

  // the text is built on its page, and again at once for another contract there
  ClickTab(Panel->ContractPages, Panel->TabContractHTML);
  EXPECT_TRUE(Panel->ContractShown());
  EXPECT_TRUE(Html(Panel->ContractView).contains(QStringLiteral("№") + ActiveNumber)) << Html(Panel->ContractView).toStdString();
  EXPECT_TRUE(Html(Panel->ContractView).contains(QStringLiteral("Активный")));
  kvtest::SaveScreen(Panel.get(), QStringLiteral("partners_admin_contract"));
  SelectContract(Draft);
  EXPECT_TRUE(Html(Panel->ContractView).contains(QStringLiteral("Черновой")));
  // a working version has no reporting months: the monthly views are empty
  EXPECT_EQ(Panel->AmountMoth->ComboBox()->count(), 0);
  EXPECT_TRUE(Html(Panel->AgentReport).isEmpty());
  EXPECT_FALSE(Panel->PaymentTable()->GetActive());
  ClickTab(Panel->ContractPages, Panel->TabPartnerFiles);
  SelectContract(Active);
  EXPECT_FALSE(Panel->ContractShown());

  // the agents register is built when its page first shows
  EXPECT_FALSE(Panel->AgentsShown());
  ClickTab(Panel->Pages, Panel->TabAgents);
  EXPECT_TRUE(Panel->AgentsShown());
  kvtest::SaveScreen(Panel.get(), QStringLiteral("partners_admin_agents"));
  EXPECT_EQ(Panel->AgentsMonth->ComboBox()->currentIndex(), Panel->AgentsMonth->ComboBox()->count() - 1);
  // the register lists the partners, one row each
  EXPECT_TRUE(Html(Panel->Agents).contains(QStringLiteral("|usr_a_") + FTag + QLatin1Char(']')))
      << Html(Panel->Agents).toStdString();
  // the first month offered, April 2017, had no agents: one empty row numbered 1
  QComboBox* agentMonths = Panel->AgentsMonth->ComboBox();
  agentMonths->setFocus();
  QTest::keyClick(agentMonths, Qt::Key_Home);
  EXPECT_EQ(agentMonths->currentIndex(), 0);
  EXPECT_EQ(Html(Panel->Agents), QStringLiteral("<p>Реестр 30.04.2017</p>[1|]"));
}

// The stored pages and list width come back (a page index out of range gives the nearest
// page); a width the user never chose is not stored.
TEST_F(PartnersAdminServer, StoredPagesAndListWidthAreRestored) {
  Panel.reset();
  TkvAppParams* params = KvApplication()->Params();
  const QString section = QStringLiteral("PartnersAdmin");
  const struct {
    int StoredPage, Page, StoredDetails, Details, StoredWidth;
  } cases[] = {{2, 2, 1, 1, 420}, {7, 2, -1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.StoredPage);
    params->WriteInteger(section, QStringLiteral("PartnerPage"), c.StoredPage);
    params->WriteInteger(section, QStringLiteral("DetailsPage"), c.StoredDetails);
    params->WriteInteger(section, QStringLiteral("Contracts"), c.StoredWidth);
    TFr_kv_PartnersAdminPanel panel;
    panel.resize(1400, 900);
    panel.Activate();
    panel.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.ContractPages->currentIndex(), c.Page);
    EXPECT_EQ(panel.PagesDetails->currentIndex(), c.Details);
    if (c.StoredWidth > 0) {
      EXPECT_EQ(panel.Splitter1->sizes().value(0), c.StoredWidth);
    }
    // on the restored contract page the text is built for the first selected contract
    ASSERT_NE(panel.GetSelectedContract(), nullptr);
    EXPECT_TRUE(panel.ContractShown());
    // turning pages stores them, not the width
    ClickTab(panel.ContractPages, panel.TabPartnerFiles);
    EXPECT_EQ(params->ReadInteger(section, QStringLiteral("PartnerPage"), -1), 0);
    EXPECT_EQ(params->ReadInteger(section, QStringLiteral("Contracts"), -1), c.StoredWidth);
  }
}

// At the desktop's usual font sizes the list shows its whole tool bar (with its pictures) and
// its first columns at 1400 x 900, the rest as far as half the width, the documents keep 30 %; also
// when the panel is filled before it shows (as the main window does).
TEST_F(PartnersAdminServer, ContractListFitsItsToolBarAndColumns) {
  Panel.reset();
  const QFont desktop = QApplication::font();
  const struct {
    int Points;
    bool FilledFirst;
  } cases[] = {{9, true}, {11, true}, {9, false}};
  for (const auto& c : cases) {
    const int points = c.Points;
    SCOPED_TRACE(points);
    SCOPED_TRACE(c.FilledFirst);
    QFont font = desktop;
    font.setPointSize(points);
    QApplication::setFont(font);
    TFr_kv_PartnersAdminPanel panel;
    panel.resize(1400, 900);
    if (c.FilledFirst) panel.Activate();
    panel.show();
    if (!c.FilledFirst) panel.Activate();
    QCoreApplication::processEvents();
    TFr_kv_DataBaseTableView* list = panel.Contracts;
    for (const TkvToolButton* b : list->ToolButtons()) {
      if (b->isHidden()) continue;
      EXPECT_LE(b->mapTo(list->ToolBarPanel, QPoint(b->width(), 0)).x(), list->ToolBarPanel->width())
          << b->text().toStdString();
    }
    // status, number and login whole; the others too, or the list has half the width and they scroll
    T_kv_DataBaseGrid* grid = list->GetGrid();
    const QRect login = grid->CellRect(3, 1);
    ASSERT_FALSE(login.isEmpty());
    EXPECT_LE(login.right(), grid->viewport()->geometry().right());
    if (grid->horizontalHeader()->length() > grid->viewport()->width()) {
      EXPECT_GE(list->width(), (panel.Splitter1->width() - panel.Splitter1->handleWidth()) / 2);
    }
    EXPECT_GE(panel.ContractPages->width(), (panel.Splitter1->width() - panel.Splitter1->handleWidth()) * 3 / 10);
    if (points == 11) kvtest::SaveScreen(&panel, QStringLiteral("partners_admin_list_11pt"));
  }
  QApplication::setFont(desktop);
}

TEST_F(PartnersAdminServer, PaymentsAreFixedInTheDialogWhoseBoxesFollowTheMarks) {
  SelectContract(Active);
  ASSERT_EQ(Panel->PaymentTable()->GetCount(), 2);
  QStringList errors, infos, questions;
  bool yes = false;
  const TkvMessageAnswerer saved = SetKvMessageAnswerer(kvtest::RecordingAnswerer(errors, infos, questions, yes));

  struct Boxes {
    bool All, OnlyNew, None;
    bool operator==(const Boxes& o) const { return All == o.All && OnlyNew == o.OnlyNew && None == o.None; }
  };
  auto boxes = [](Tf_kv_PartnerFixPaymentsDialog* d) {
    return Boxes{d->CheckAll->GetChecked(), d->CheckOnlyNew->GetChecked(), d->UncheckAll->GetChecked()};
  };
  int told = 0, toldBeforeEvents = -1, toldAfterEvents = -1;
  Boxes afterOnlyNew{}, afterNone{};
  OnModal<Tf_kv_PartnerFixPaymentsDialog>([&](Tf_kv_PartnerFixPaymentsDialog* d) {
    auto sync = d->TableView->OnChange;
    d->TableView->OnChange = [&told, sync](TFr_kv_PartnerAmountDetailsView* v) {
      ++told;
      sync(v);
    };
    QTest::mouseClick(d->CheckOnlyNew->CheckBox(), Qt::LeftButton);
    toldBeforeEvents = told;
    QCoreApplication::processEvents();
    toldAfterEvents = told;
    afterOnlyNew = boxes(d);
    kvtest::SaveScreen(d, QStringLiteral("partners_fix_payments"));
    QTest::mouseClick(d->UncheckAll->CheckBox(), Qt::LeftButton);
    QCoreApplication::processEvents();
    afterNone = boxes(d);
    // nothing marked: the fix button does nothing and the dialog stays
    d->GetYesButton()->click();
    EXPECT_TRUE(d->isVisible());
    QTest::mouseClick(d->CheckAll->CheckBox(), Qt::LeftButton);
    d->GetYesButton()->click();
  });
  QTest::mouseClick(Panel->PartnerPayDetailsView->BtnFixPayments, Qt::LeftButton);
  // two rows marked by one click: told once, after the click
  EXPECT_EQ(toldBeforeEvents, 0);
  EXPECT_EQ(toldAfterEvents, 1);
  EXPECT_TRUE((afterOnlyNew == Boxes{true, true, false}));
  EXPECT_TRUE((afterNone == Boxes{false, false, true}));
  EXPECT_EQ(PaidCount(), 2);
  EXPECT_TRUE(questions.isEmpty());
  // reloaded: the records show their payment dates
  ASSERT_EQ(Panel->PaymentTable()->GetCount(), 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(static_cast<TkvPartnerBuhPay*>(Panel->PaymentTable()->GetItem(i))->IsPaid());

  // paid records marked again: the question, and No writes nothing
  Scalar("UPDATE sh_service.tbl_kv_promo_operation SET cashe_date = '2020-01-01' WHERE cashe_date IS NOT NULL AND "
         "id_user IN (SELECT id FROM sh_admin.tbl_users WHERE login LIKE 'agent%" + FTag.toStdString() + "')");
  Boxes paidMarked{};
  OnModal<Tf_kv_PartnerFixPaymentsDialog>([&](Tf_kv_PartnerFixPaymentsDialog* d) {
    QTest::mouseClick(d->CheckAll->CheckBox(), Qt::LeftButton);
    QCoreApplication::processEvents();
    paidMarked = boxes(d);
    d->GetYesButton()->click();
    EXPECT_TRUE(d->isVisible());
    d->GetNoButton()->click();
  });
  QTest::mouseClick(Panel->PartnerPayDetailsView->BtnFixPayments, Qt::LeftButton);
  EXPECT_TRUE((paidMarked == Boxes{true, false, false}));
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM sh_service.tbl_kv_promo_operation WHERE cashe_date = '2020-01-01' AND "
                  "id_user IN (SELECT id FROM sh_admin.tbl_users WHERE login LIKE 'agent%" + FTag.toStdString() + "')"),
            2);
  SetKvMessageAnswerer(saved);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A record is marked by clicking its tick (the fixture loads the pictures): a second
// click takes the mark back, and only the marked record is fixed. The small dialog the
// user closed just before leaves its size to itself: the records stay in sight.
TEST_F(PartnersAdminServer, RecordsAreMarkedByTheirTicks) {
  {
    TF_kv_MessengerAddDialog other;
    OnModal<TF_kv_MessengerAddDialog>([](TF_kv_MessengerAddDialog* d) {
      d->resize(d->minimumSizeHint());
      QCoreApplication::processEvents();
      QTest::mouseClick(d->GetNoButton(), Qt::LeftButton);
    });
    other.Execute();
  }
  SelectContract(Active);
  ASSERT_EQ(Panel->PaymentTable()->GetCount(), 2);
  QString markedId;
  bool markedAfterTwoClicks = true, noneAfterTwoClicks = false;
  OnModal<Tf_kv_PartnerFixPaymentsDialog>([&](Tf_kv_PartnerFixPaymentsDialog* d) {
    T_kv_DataBaseGrid* grid = d->TableView->GetGrid();
    ASSERT_NE(grid->StateImages(), nullptr);
    auto clickTick = [grid](int row) { ClickTick(grid, row); };
    auto record = [grid](int row) {
      return dynamic_cast<TkvPartnerBuhPay*>(T_kv_DataBaseGrid::DBItemOf(grid->Items()->GetItem(row)));
    };
    ASSERT_NE(record(0), nullptr);
    clickTick(0);
    clickTick(0);
    markedAfterTwoClicks = record(0)->Marked;
    noneAfterTwoClicks = d->UncheckAll->GetChecked();
    clickTick(1);
    markedId = record(1)->GetID();
    EXPECT_TRUE(record(1)->Marked);
    EXPECT_FALSE(d->UncheckAll->GetChecked());
    d->GetYesButton()->click();
  });
  QTest::mouseClick(Panel->PartnerPayDetailsView->BtnFixPayments, Qt::LeftButton);
  EXPECT_FALSE(markedAfterTwoClicks);
  EXPECT_TRUE(noneAfterTwoClicks);
  ASSERT_FALSE(markedId.isEmpty());
  EXPECT_EQ(PaidCount(), 1);
  EXPECT_EQ(Scalar("SELECT (cashe_date IS NOT NULL)::text FROM sh_service.tbl_kv_promo_operation WHERE id = '" +
                   markedId.toStdString() + "'"),
            "true");
}

// "Выделить все незафиксированные" shows ticked only while every unpaid record is marked
// and no paid one: three unpaid records and a paid one, the unpaid marked one by one.
TEST_F(PartnersAdminServer, OnlyNewShowsTickedWhenEveryUnpaidRecordIsMarked) {
  AddAgentUser(Active, QStringLiteral("agent3"), ThisMonth(3), "700");
  const QString paid = AddAgentUser(Active, QStringLiteral("agent4"), ThisMonth(4), "300");
  Scalar("UPDATE sh_service.tbl_kv_promo_operation SET cashe_date = '2020-01-01' WHERE id_user = '" +
         paid.toStdString() + "'");
  // the payments are read when a contract is chosen: away and back, whichever was current
  SelectContract(Draft);
  SelectContract(Active);
  ASSERT_EQ(Panel->PaymentTable()->GetCount(), 4);
  QStringList shown;  // All, OnlyNew, None after each step
  OnModal<Tf_kv_PartnerFixPaymentsDialog>([&](Tf_kv_PartnerFixPaymentsDialog* d) {
    T_kv_DataBaseGrid* grid = d->TableView->GetGrid();
    auto boxes = [d] {
      QString text;
      for (TFr_kv_CheckBox* box : {d->CheckAll, d->CheckOnlyNew, d->UncheckAll}) text += box->GetChecked() ? u'1' : u'0';
      return text;
    };
    QList<int> unpaid;
    for (int i = 0; i < grid->Items()->Count(); ++i)
      if (auto* r = dynamic_cast<TkvPartnerBuhPay*>(T_kv_DataBaseGrid::DBItemOf(grid->Items()->GetItem(i))); r && !r->IsPaid())
        unpaid << i;
    ASSERT_EQ(unpaid.size(), 3);
    for (int row : unpaid) {
      ClickTick(grid, row);
      shown << boxes();
    }
    ClickTick(grid, unpaid[1]);
    shown << boxes();
    QTest::mouseClick(d->CheckOnlyNew->CheckBox(), Qt::LeftButton);
    QCoreApplication::processEvents();
    shown << boxes();
    QTest::mouseClick(d->GetNoButton(), Qt::LeftButton);
  });
  QTest::mouseClick(Panel->PartnerPayDetailsView->BtnFixPayments, Qt::LeftButton);
  // one, two, all three unpaid marked; one unmarked again; the box marks it back
  EXPECT_EQ(shown, (QStringList{"000", "000", "010", "000", "010"}));
  EXPECT_EQ(PaidCount(), 1);
}

TEST_F(PartnersAdminServer, FileIsAddedReplacedDownloadedAndDeletedThroughTheList) {
  SelectContract(Active);
  QTemporaryDir dir;
  QByteArray bytes;
  for (int i = 0; i < 5000; ++i) bytes.append(char(i * 13 % 256));
  const QString source = dir.filePath(QStringLiteral("договор.bin"));
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QStringList errors, infos, questions;
  bool yes = true;
  const TkvMessageAnswerer saved = SetKvMessageAnswerer(kvtest::RecordingAnswerer(errors, infos, questions, yes));
  TFr_kv_PartnerBinaryTableView* files = Panel->PartnerBinares;
  auto chooseFile = [](const QString& path, std::function<void()> next = {}) {
    OnModal<QFileDialog>([path, next](QFileDialog* d) {
      if (next) next();
      d->selectFile(path);
      ClickAccept(d);
    });
  };
  auto confirmRow = [](std::function<void(TFr_kv_PartnerBinaryEdit*)> act = {}) {
    OnModal<Tkv_DataBaseDialog>([act](Tkv_DataBaseDialog* d) {
      if (act) act(d->findChild<TFr_kv_PartnerBinaryEdit*>());
      d->Buttons->BtnYes->click();
    });
  };

  // cancelling the file choice adds nothing
  OnModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
  QTest::mouseClick(files->BtnAdd, Qt::LeftButton);
  EXPECT_EQ(files->GetGrid()->Items()->Count(), 1);

  chooseFile(source, [&] { confirmRow(); });
  QTest::mouseClick(files->BtnAdd, Qt::LeftButton);
  ASSERT_EQ(files->GetGrid()->Items()->Count(), 2);
  const std::string stored =
      Scalar("SELECT id FROM sh_service.tbl_kv_promo_contract_bin WHERE bin_name = 'договор.bin' AND "
             "id_promo_contract = '" + Active.toStdString() + "'");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(ReadPartnerFileData(QString::fromStdString(stored)), bytes);

  auto selectFile = [&](const QString& name) {
    for (int i = 0; i < Panel->FileTable()->GetCount(); ++i)
      if (static_cast<TkvPartnerFile*>(Panel->FileTable()->GetItem(i))->Name == name)
        files->SelectItem(Panel->FileTable()->GetItem(i));
  };
  // the data replaced from another disk file keeps the name
  const QString other = dir.filePath(QStringLiteral("other.dat"));
  {
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("second\0version", 14);
  }
  selectFile(QStringLiteral("договор.bin"));
  confirmRow([&](TFr_kv_PartnerBinaryEdit* editor) {
    ASSERT_NE(editor, nullptr);
    chooseFile(other);
    QTest::mouseClick(editor->BtnOpenBin, Qt::LeftButton);
    EXPECT_EQ(editor->EditName->GetText(), QStringLiteral("договор.bin"));
  });
  QTest::mouseClick(files->BtnEdit, Qt::LeftButton);
  EXPECT_EQ(ReadPartnerFileData(QString::fromStdString(stored)), QByteArray("second\0version", 14));

  // downloaded byte for byte
  selectFile(QStringLiteral("договор.bin"));
  const QString target = dir.filePath(QStringLiteral("saved.bin"));
  chooseFile(target);
  QTest::mouseClick(files->BtnDownloadFile, Qt::LeftButton);
  QFile downloaded(target);
  ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
  EXPECT_EQ(downloaded.readAll(), QByteArray("second\0version", 14));

  selectFile(QStringLiteral("договор.bin"));
  QStringList asked;
  const TkvQuestionHandler savedQuestion = SetKvQuestionHandler([&asked](const QString& text, const QString&) {
    asked << text;
    return true;
  });
  QTest::mouseClick(files->BtnDelete, Qt::LeftButton);
  SetKvQuestionHandler(savedQuestion);
  EXPECT_EQ(asked.size(), 1);
  EXPECT_EQ(files->GetGrid()->Items()->Count(), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM sh_service.tbl_kv_promo_contract_bin WHERE id = '" + stored + "'"), 0);
  SetKvMessageAnswerer(saved);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The editor opens from the list in administrator mode; its status, percentage and interval
// go to the server with the administrator's key, and the list reloads.
TEST_F(PartnersAdminServer, AdministratorActivatesAWorkingVersionThroughTheEditor) {
  SelectContract(Draft);
  QList<int> offered;
  OnModal<Tkv_DataBaseDialog>([&](Tkv_DataBaseDialog* d) {
    auto* editor = d->findChild<TFr_kv_PartnerContractDataEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->PanelAdmin->isHidden());
    offered = editor->StatusCodes();
    editor->ContractStatus->ComboBox()->setCurrentIndex(static_cast<int>(offered.indexOf(pcsActive)));
    editor->PercentBonus->Edit()->setText(QStringLiteral("15"));
    d->Buttons->BtnYes->click();
  });
  QTest::mouseClick(Panel->Contracts->BtnEdit, Qt::LeftButton);
  EXPECT_EQ(offered.size(), 4);
  EXPECT_EQ(Scalar("SELECT status || '|' || percent_bonus::float8 || '|' || (promocode <> '')::text FROM "
                   "sh_service.tbl_kv_promo_contract WHERE id = '" + Draft.toStdString() + "'"),
            "3|15|true");
  // the list was read again: the row shows the new status
  auto* row = dynamic_cast<TkvPartner*>(Panel->ContractTable()->FindByID(Draft));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Status, pcsActive);
}

}  // namespace partners_admin_test
