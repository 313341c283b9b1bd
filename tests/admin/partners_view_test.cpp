// The partner's own tab and the contract editor against the stand-in server, driven as the
// partner does: without a contract only "create" is offered; the contract made in the
// editor (its preview showing the unsaved values) reads back as a working version; an
// active one shows its promo code, users, accruals and the month's report.

#include "admin/kv_fr_partnerview.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <vector>

#include "admin/kv_partnerfiles.h"
#include "kv_partner_gui.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_date.h"
#include "ui/kv_fr_sqlresult.h"
#include "ui/kv_fr_table.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_htmlview.h"

namespace partners_view_test {

using kvtest::OnModal;

// Types the text key by key (keyClicks knows only ASCII keys).
void Type(QWidget* w, const QString& text) {
  for (QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// What the editor offers an administrator for each status, and what stays when he picks none.
TEST(PartnerContractEditor, StatusListFollowsTheCurrentStatus) {
  const struct {
    int Status;
    QList<int> Offered;
  } cases[] = {
      {pcsNone, {}},
      {pcsDraft, {1, 2, 3, 4}},
      {pcsReview, {1, 2, 3, 4}},
      {pcsActive, {3, 4}},
      {pcsArchive, {4}},
      {9, {}},
  };
  TFr_kv_PartnerContractDataEdit editor;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Status);
    TkvPartner contract;
    contract.Status = c.Status;
    contract.AdminMode = true;
    editor.SetItem(&contract);
    EXPECT_FALSE(editor.PanelAdmin->isHidden());
    // as vectors: Qt compares two empty lists through a null pointer
    const QList<int> codes = editor.StatusCodes();
    EXPECT_EQ(std::vector<int>(codes.begin(), codes.end()), std::vector<int>(c.Offered.begin(), c.Offered.end()));
    QStringList names;
    for (int code : c.Offered) names << PartnerContractStatusName(code);
    EXPECT_EQ(editor.ContractStatus->GetItemTexts(), names);
    EXPECT_EQ(editor.ContractStatus->GetItemIndex(), c.Offered.indexOf(c.Status));
    editor.SetItem(nullptr);
  }
  // the partner never sees the administration panel
  TkvPartner own;
  own.Status = pcsDraft;
  editor.SetItem(&own);
  EXPECT_TRUE(editor.PanelAdmin->isHidden());
  editor.SetItem(nullptr);
}

// A contract without a passport date (the server's proposal has none) shows a blank date,
// opens the calendar on the current month and writes no date back; a real date round-trips.
TEST(PartnerContractEditor, MissingDateShowsBlankAndStaysMissing) {
  const struct {
    QDate Issued;  // null: none
    const char* Shown;
    const char* Sent;
  } cases[] = {{QDate(), "", ""}, {QDate(2021, 3, 5), "05.03.2021", "2021-03-05"}};
  TFr_kv_PartnerContractDataEdit editor;
  editor.resize(900, 640);
  editor.show();
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shown);
    TkvPartner contract;
    contract.Passport.IssueDate = c.Issued.isNull() ? 0 : PartnerDateTime(c.Issued);
    editor.SetItem(&contract);
    QDateEdit* picker = editor.PassportIssuedDate->Edit();
    EXPECT_EQ(picker->text().trimmed(), QString::fromUtf8(c.Shown));
    // the user's way to the calendar: the drop-down arrow
    QStyleOptionComboBox option;
    option.initFrom(picker);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow =
        picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, picker);
    QTest::mouseClick(picker, Qt::LeftButton, {}, arrow.center());
    QCalendarWidget* calendar = picker->calendarWidget();
    EXPECT_TRUE(calendar->isVisible());
    const QDate page = c.Issued.isNull() ? QDate::currentDate() : c.Issued;
    EXPECT_EQ(calendar->yearShown(), page.year());
    EXPECT_EQ(calendar->monthShown(), page.month());
    calendar->window()->hide();

    auto sent = [&editor] {
      TkvPartner written;
      editor.WriteFields(written);
      TkvDBFields fields;
      written.WriteFields(&fields);
      return fields.FieldByName(QStringLiteral("id_date"))->AsString();
    };
    EXPECT_EQ(sent(), QString::fromUtf8(c.Sent));
    // a date typed over the shown one, the blank included
    editor.LastName->Edit()->setFocus();
    picker->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(picker, QStringLiteral("07042022"));
    EXPECT_EQ(picker->text(), QStringLiteral("07.04.2022"));
    EXPECT_EQ(sent(), QStringLiteral("2022-04-07"));
    editor.SetItem(nullptr);
  }
}

class PartnerViewServer : public kvtest::PartnerGuiTest {
protected:
  // A tab of the partner's own, activated as the main window does.
  std::unique_ptr<TFr_kv_PartnerView> OpenView() {
    auto view = std::make_unique<TFr_kv_PartnerView>();
    view->resize(1100, 700);
    view->show();
    EXPECT_TRUE(view->Activate());
    return view;
  }
  static bool Enabled(TkvAction* action) {
    action->Update();
    return action->isEnabled();
  }
  static QString StateText(TFr_kv_PartnerView& v) { return v.ContractView->LabelContactState->text(); }
  static QColor StateColor(TFr_kv_PartnerView& v) {
    return v.ContractView->LabelContactState->palette().color(QPalette::WindowText);
  }
};

TEST_F(PartnerViewServer, PartnerCreatesHisContractInTheEditorAndSeesItAsWorkingVersion) {
  ActAs(UserA);
  auto view = OpenView();
  TFr_kv_PartnerContractView* cv = view->ContractView;
  EXPECT_EQ(StateText(*view), QStringLiteral("Нет данных"));
  EXPECT_EQ(StateColor(*view), QColor(128, 0, 0));
  EXPECT_TRUE(view->PartnerCode->isHidden());
  kvtest::SaveScreen(view.get(), QStringLiteral("partner_view_no_contract"));
  EXPECT_FALSE(view->IsPageShown(view->TabPayments));
  EXPECT_FALSE(view->IsPageShown(view->TabReportForPayments));
  EXPECT_TRUE(Enabled(cv->ActAdd));
  EXPECT_FALSE(Enabled(cv->ActEdit));
  EXPECT_FALSE(Enabled(cv->ActView));
  EXPECT_FALSE(Enabled(cv->ActDelete));

  QString preview, surnameWhilePreviewing = QStringLiteral("?");
  OnModal<Tkv_ObjectEditForm>([&](Tkv_ObjectEditForm* form) {
    auto* editor = qobject_cast<TFr_kv_PartnerContractDataEdit*>(form->Frame());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Создание партнёрского договора"));
    EXPECT_TRUE(editor->PanelAdmin->isHidden());
    // the preview is built when its page shows, from the typed values
    EXPECT_TRUE(editor->Preview()->HTMLText().isEmpty());
    editor->LastName->Edit()->clear();
    Type(editor->LastName->Edit(), QStringLiteral("<b>Иванов</b>"));
    editor->FirstName->Edit()->clear();
    Type(editor->FirstName->Edit(), QStringLiteral("Иван"));
    kvtest::SaveScreen(form, QStringLiteral("partner_editor_data"));
    editor->Pages->setCurrentWidget(editor->TabContract);
    preview = editor->Preview()->HTMLText();
    kvtest::SaveScreen(form, QStringLiteral("partner_editor_preview"));
    surnameWhilePreviewing = view->Contract()->Surname;
    form->Buttons->BtnYes->click();
  });
  QTest::mouseClick(cv->BtnAdd, Qt::LeftButton);
  EXPECT_TRUE(preview.contains(QStringLiteral("Иван &lt;b&gt;Иванов&lt;/b&gt;"))) << preview.toStdString();
  EXPECT_TRUE(surnameWhilePreviewing.isEmpty()) << "the preview wrote into the contract";

  // read back from the server as a working version
  EXPECT_EQ(view->Contract()->Status, pcsDraft);
  EXPECT_EQ(StateText(*view), QStringLiteral("Рабочий"));
  EXPECT_EQ(StateColor(*view), QColor(0, 0, 0));
  EXPECT_EQ(Scalar("SELECT surname FROM sh_service.tbl_kv_promo_contract WHERE id_user = '" + UserA.toStdString() +
                   "'"),
            "<b>Иванов</b>");
  // the passport date left blank stays missing on the server
  EXPECT_EQ(Scalar("SELECT (id_date IS NULL)::text FROM sh_service.tbl_kv_promo_contract WHERE id_user = '" +
                   UserA.toStdString() + "'"),
            "true");
  EXPECT_FALSE(Enabled(cv->ActAdd));
  EXPECT_TRUE(Enabled(cv->ActEdit));
  EXPECT_TRUE(Enabled(cv->ActView));
  // the typed markup shows as text
  EXPECT_TRUE(cv->View()->HTMLText().contains(QStringLiteral("&lt;b&gt;Иванов&lt;/b&gt;")));

  // the viewer is read-only and its preview is the stored contract
  OnModal<Tkv_ObjectEditForm>([&](Tkv_ObjectEditForm* form) {
    auto* editor = qobject_cast<TFr_kv_PartnerContractDataEdit*>(form->Frame());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->LastName->GetReadOnly());
    editor->Pages->setCurrentWidget(editor->TabContract);
    EXPECT_EQ(editor->Preview()->HTMLText(), cv->View()->HTMLText());
    form->Buttons->BtnNo->click();
  });
  QTest::mouseClick(cv->BtnView, Qt::LeftButton);
}

TEST_F(PartnerViewServer, ActiveContractShowsCodeUsersAccrualsAndTheMonthsReport) {
  const QString id = MakeContract(UserA, pcsActive);
  AddAgentUser(id, QStringLiteral("agent1"), ThisMonth(1), "1000");
  AddAgentUser(id, QStringLiteral("agent2"), ThisMonth(2), "500");
  const std::string code =
      Scalar("SELECT promocode FROM sh_service.tbl_kv_promo_contract WHERE id = '" + id.toStdString() + "'");
  ActAs(UserA);
  auto view = OpenView();
  EXPECT_EQ(StateText(*view), QStringLiteral("Действующий"));
  EXPECT_EQ(StateColor(*view), QColor(0, 128, 0));
  ASSERT_FALSE(view->PartnerCode->isHidden());
  EXPECT_EQ(view->PartnerCode->GetText().toStdString(), code);
  EXPECT_TRUE(view->IsPageShown(view->TabPayments));
  EXPECT_FALSE(Enabled(view->ContractView->ActAdd));
  EXPECT_FALSE(Enabled(view->ContractView->ActEdit));
  EXPECT_TRUE(Enabled(view->ContractView->ActView));

  kvtest::SaveScreen(view.get(), QStringLiteral("partner_view_payments"));
  view->Pages->setCurrentWidget(view->TabReportForPayments);
  kvtest::SaveScreen(view.get(), QStringLiteral("partner_view_report"));
  view->Pages->setCurrentWidget(view->TabContract);
  kvtest::SaveScreen(view.get(), QStringLiteral("partner_view_contract"));
  // the code is selected whole when its edit gets the focus, ready to copy
  view->activateWindow();
  view->PartnerCode->Edit()->setFocus(Qt::TabFocusReason);
  QTRY_COMPARE(view->PartnerCode->Edit()->selectedText().toStdString(), code);

  TkvGridView* users = view->Users->TableControl();
  ASSERT_EQ(users->Items()->Count(), 2);
  EXPECT_EQ(users->Items()->GetItem(0)->GetCellText(0), QStringLiteral("agent1_") + FTag);
  // 10 % of 1000 less 13 % tax; the log has one row per operation
  EXPECT_EQ(users->Items()->GetItem(0)->GetCellText(3), QStringLiteral("87.00"));
  EXPECT_EQ(view->Amounts->TableControl()->Items()->Count(), 2);

  // the current month is chosen and its report lists both agents
  QComboBox* months = view->AmountMoth->ComboBox();
  ASSERT_GE(months->count(), 1);
  EXPECT_EQ(months->currentIndex(), months->count() - 1);
  const QString report = view->AmountReport->View()->HTMLText();
  EXPECT_TRUE(report.contains(QStringLiteral("[1|agent1_") + FTag + QLatin1Char(']'))) << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("[2|agent2_") + FTag + QLatin1Char(']'))) << report.toStdString();

  // archived: the bonus pages stay, the code goes
  TkvPartner contract;
  contract.LoadMyContract();
  contract.Status = pcsArchive;
  ActAs(Admin);
  WriteAsAdmin(contract);
  ActAs(UserA);
  auto archived = OpenView();
  EXPECT_TRUE(archived->PartnerCode->isHidden());
  EXPECT_TRUE(archived->IsPageShown(archived->TabPayments));
  EXPECT_EQ(StateText(*archived), QStringLiteral("Архивный"));
}

}  // namespace partners_view_test
