// The administrator's mail page against the stand-in server, driven through its lists and
// dialogs: a template added, edited, sent to two users and to nobody, the journal loaded
// only by its filters, the three filters, and the page for somebody who is no
// administrator.

#include "admin/kv_fr_adminemail.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "admin/kv_fr_adminemailtables.h"
#include "admin/kv_fr_adminemailtempls.h"
#include "admin/kv_htmlhighlighter.h"
#include "kv_admin_pages.h"
#include "support/kv_test_errors.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_htmlview.h"

namespace adminmail_page_test {

using kvtest::ClickButton;
using kvtest::ClickCell;
using kvtest::RowOfId;
using kvtest::RunAnswering;
using kvtest::SeenWindow;

TEST(AdminMailFileSize, DigitsAreGroupedByThreeFromTheRight) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"999", "999"}, {"20480", "20,480"}, {"2097152", "2,097,152"}, {"100000", "100,000"},
               {"", ""},       {"12a4", "12a4"},   {"1000", "1,000"}};
  for (const auto& c : cases)
    EXPECT_EQ(KvGroupDigits(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

class AdminMailPageTest : public kvtest::AdminPageTest {
protected:
  void TearDown() override {
    Page.reset();
    AdminPageTest::TearDown();
  }
  void OpenPage() {
    Page = std::make_unique<TFr_kv_AdminEmailPage>();
    Page->resize(1200, 700);
    Page->show();
    Page->Init();
  }
  TFr_kv_AdminEMailTemplView* Templates() const { return Page->TemplsTable; }
  TFr_kv_AdminEMailLogView* Log() const { return Page->Journal->LogView; }
  static void Type(QWidget* editor, const QString& text) {
    auto* line = editor->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QTest::keyClicks(line, text);
  }
  static QString ErrorsOf(const std::vector<SeenWindow>& seen) {
    QString out;
    for (const SeenWindow& w : seen)
      if (w.Class == QLatin1String("TKv_ErrorDialog")) out += w.Text + QLatin1Char('\n');
    return out;
  }
  // Ticks the user's row in the send dialog's list by a click in its check column, the
  // row scrolled into sight first (the server's users outnumber the list's rows).
  static void Tick(TFr_kv_AdminEMailTemplSend* send, const QString& id) {
    TkvGridView* grid = send->Users->TableControl();
    for (int row = 1; row < grid->RowCount(); ++row) {
      TGridItem* item = grid->ItemAtRow(row);
      if (!item || item->SubItems()->Get(2) != id) continue;
      const int column = grid->Columns()->GetItem(0)->GetVisibleIndex();
      grid->scrollTo(grid->model()->index(row - grid->FixedRows(), std::max(0, column - grid->FixedCols())));
      const QRect cell = grid->CellRect(column, row);
      ASSERT_TRUE(grid->viewport()->geometry().contains(cell.center())) << "the row of " << id.toStdString() << " is out of sight";
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                        grid->viewport()->mapFrom(grid, cell.center()));
      return;
    }
    ADD_FAILURE() << "no row of " << id.toStdString();
  }
  // Adds a template through the list's dialog; its id.
  QString AddTemplate(const QString& name, const QString& text) {
    std::vector<SeenWindow> seen =
        RunAnswering([&] { ClickButton(Templates()->BtnAdd); }, [&](Tkv_DataBaseDialog* d) {
          auto* e = qobject_cast<TFr_kv_AdminEMailTemplEdit*>(d->Editor());
          ASSERT_NE(e, nullptr);
          Type(e->TemplName, name);
          QTest::keyClicks(e->HTMLEdit->Editor(), text);
          d->ButtonsYesClick();
        });
    EXPECT_TRUE(ErrorsOf(seen).isEmpty()) << ErrorsOf(seen).toStdString();
    return QString::fromStdString(
        Scalar("SELECT id FROM sh_systems.tbl_kv_email_template WHERE name = '" + name.toStdString() + "'"));
  }
  int Mails(const std::string& where) {
    return Count("SELECT count(*) FROM sh_systems.tbl_kv_email_log WHERE " + where);
  }

  std::unique_ptr<TFr_kv_AdminEmailPage> Page;
};

TEST_F(AdminMailPageTest, TemplateIsAddedEditedAndMailedOnceToEachCheckedUser) {
  OpenPage();
  // the journal waits for a filter
  EXPECT_FALSE(Log()->Log()->GetActive());
  EXPECT_EQ(Log()->GetGrid()->Items()->Count(), 0);

  const QString name = QStringLiteral("tpl_") + FTag;
  const QString id = AddTemplate(name, QStringLiteral("<p>Hello</p>"));
  ASSERT_FALSE(id.isEmpty());
  const int row = RowOfId(Templates()->GetGrid(), id);
  ASSERT_GT(row, 0);
  // the client's id went with the insert: the row in the list is the server's row
  EXPECT_EQ(Templates()->GetGrid()->ItemAtRow(row)->SubItems()->Get(0), id);

  ClickCell(Templates()->GetGrid(), 2, row);
  EXPECT_TRUE(Page->HTMLView->HTMLText().contains(QStringLiteral("Hello")));
  std::vector<SeenWindow> seen =
      RunAnswering([&] { ClickButton(Templates()->BtnEdit); }, [&](Tkv_DataBaseDialog* d) {
        auto* e = qobject_cast<TFr_kv_AdminEMailTemplEdit*>(d->Editor());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->TemplName->GetText(), name);
        // the tags are coloured
        EXPECT_EQ(e->HTMLEdit->Highlighter()->document(), e->HTMLEdit->Editor()->document());
        e->HTMLEdit->Editor()->selectAll();
        QTest::keyClicks(e->HTMLEdit->Editor(), QStringLiteral("<p>Edited</p>"));
        d->ButtonsYesClick();
      });
  EXPECT_TRUE(ErrorsOf(seen).isEmpty()) << ErrorsOf(seen).toStdString();
  EXPECT_EQ(Scalar("SELECT template_text FROM sh_systems.tbl_kv_email_template WHERE id = '" + id.toStdString() + "'"),
            "<p>Edited</p>");

  // sent to two users, the subject whole
  ClickCell(Templates()->GetGrid(), 2, RowOfId(Templates()->GetGrid(), id));
  QString firstSubject;
  seen = RunAnswering([&] { ClickButton(Templates()->BtnSend); }, [&](Tkv_DataBaseDialog* d) {
    auto* send = qobject_cast<TFr_kv_AdminEMailTemplSend*>(d->Editor());
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Разослать шаблон"));
    firstSubject = send->Subject->GetText();
    Tick(send, UserA);
    Tick(send, UserB);
    Type(send->Subject, QStringLiteral("O'Brien; --"));
    d->ButtonsYesClick();
  });
  EXPECT_TRUE(ErrorsOf(seen).isEmpty()) << ErrorsOf(seen).toStdString();
  EXPECT_EQ(firstSubject, name);  // the template's name is the default subject
  const std::string tpl = "id_template = '" + id.toStdString() + "'";
  EXPECT_EQ(Mails(tpl), 2);
  EXPECT_EQ(Mails(tpl + " AND subject = 'O''Brien; --' AND id_user_to IN ('" + UserA.toStdString() + "','" +
                  UserB.toStdString() + "')"),
            2);

  // to nobody: the message, the dialog closes, nothing queued
  ClickCell(Templates()->GetGrid(), 2, RowOfId(Templates()->GetGrid(), id));
  bool closed = false;
  RunAnswering([&] { ClickButton(Templates()->BtnSend); }, [&](Tkv_DataBaseDialog* d) {
    d->ButtonsYesClick();
    closed = !d->isVisible();
  });
  EXPECT_TRUE(closed);
  EXPECT_TRUE(Infos.contains(QStringLiteral("Не выбрано ни одного пользователя"))) << Infos.join('\n').toStdString();
  EXPECT_EQ(Mails(tpl), 2);
}

// The server refuses the template's write (an importance out of its range): the dialog
// stays open and nothing is mailed; the second OK writes it and mails once.
TEST_F(AdminMailPageTest, FailedWriteKeepsTheSendDialogOpenAndMailsOnce) {
  OpenPage();
  const QString id = AddTemplate(QStringLiteral("tpl_") + FTag, QStringLiteral("<p>x</p>"));
  ASSERT_FALSE(id.isEmpty());
  auto* templ = dynamic_cast<TkvAdminEMailItem*>(Templates()->Templates()->FindByID(id));
  ASSERT_NE(templ, nullptr);
  templ->Importance = 11;
  ClickCell(Templates()->GetGrid(), 2, RowOfId(Templates()->GetGrid(), id));
  bool openAfterFailure = false, closedAfterRetry = false;
  int queuedAfterFailure = -1;
  std::vector<SeenWindow> seen = RunAnswering([&] { ClickButton(Templates()->BtnSend); }, [&](Tkv_DataBaseDialog* d) {
    auto* send = qobject_cast<TFr_kv_AdminEMailTemplSend*>(d->Editor());
    ASSERT_NE(send, nullptr);
    Tick(send, UserA);
    Tick(send, UserB);
    d->ButtonsYesClick();
    openAfterFailure = d->isVisible();
    queuedAfterFailure = Mails("id_template = '" + id.toStdString() + "'");
    templ->Importance = 3;
    d->ButtonsYesClick();
    closedAfterRetry = !d->isVisible();
  });
  EXPECT_TRUE(openAfterFailure);
  EXPECT_EQ(queuedAfterFailure, 0);
  EXPECT_TRUE(closedAfterRetry);
  EXPECT_FALSE(ErrorsOf(seen).isEmpty());  // the refusal was shown
  EXPECT_EQ(Mails("id_template = '" + id.toStdString() + "'"), 2);
  EXPECT_EQ(Count("SELECT count(DISTINCT id_mailing) FROM sh_systems.tbl_kv_email_log WHERE id_template = '" +
                  id.toStdString() + "'"),
            1);
}

TEST_F(AdminMailPageTest, JournalLoadsOnlyThroughItsFiltersAndFiltersThreeWays) {
  OpenPage();
  const QString id = AddTemplate(QStringLiteral("tpl_") + FTag, QStringLiteral("<p>x</p>"));
  ASSERT_FALSE(id.isEmpty());
  // one mailing to A and B, another to A only
  for (const QStringList& to : {QStringList{UserA, UserB}, QStringList{UserA}})
    ASSERT_FALSE(SendTemplate(FConnection.get(), QStringLiteral("s"), id, to).isEmpty());

  // a page opened now: its summaries hold the mails, the journal is not read yet
  Page.reset();
  OpenPage();
  TFr_kv_AdminEMailLogBy* by = Page->Journal->LogBy;
  EXPECT_FALSE(Log()->Log()->GetActive());
  for (TFr_kv_AdminEMailLogByTable* table : {by->ByDate, by->ByUser, by->ByTemplate})
    EXPECT_EQ(table->TableControl()->SelectedIndex(), 0) << table->objectName().toStdString();

  auto shown = [&] { return Log()->Log()->GetCount(); };
  auto pick = [&](TFr_kv_AdminEMailLogByTable* table, const QString& key) {
    TkvGridView* grid = table->TableControl();
    for (int row = 1; row < grid->RowCount(); ++row)
      if (TGridItem* item = grid->ItemAtRow(row); item && item->SubItems()->Get(0) == key) {
        ClickCell(grid, 1, row);
        return true;
      }
    return false;
  };

  // the journal tab: the mails of the date tab's first row, today
  Page->PagePages->setCurrentWidget(Page->Journal);
  ASSERT_TRUE(Log()->Log()->GetActive());
  EXPECT_GE(shown(), 3);
  by->PageCntrl->setCurrentWidget(by->ByUser);
  ASSERT_TRUE(pick(by->ByUser, UserA));
  EXPECT_EQ(shown(), Count("SELECT count(*) FROM sh_systems.tbl_kv_email_log WHERE id_user_to = '" +
                           UserA.toStdString() + "'"));
  ASSERT_TRUE(pick(by->ByUser, UserB));
  EXPECT_EQ(shown(), 1);
  by->PageCntrl->setCurrentWidget(by->ByTemplate);
  ASSERT_TRUE(pick(by->ByTemplate, id));
  EXPECT_EQ(shown(), 3);
  by->PageCntrl->setCurrentWidget(by->ByDate);
  EXPECT_GE(shown(), 3);  // back to today's mails, ours among them
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// Sent from a page opened before: the send says how many letters were queued, and the
// journal shows them as soon as its tab is clicked, dates as the program writes them.
TEST_F(AdminMailPageTest, SendIsConfirmedAndTheJournalShowsItAtOnce) {
  OpenPage();
  const QString id = AddTemplate(QStringLiteral("tpl_") + FTag, QStringLiteral("<p>x</p>"));
  ASSERT_FALSE(id.isEmpty());
  const QString subject = QStringLiteral("Subject ") + FTag;
  ClickCell(Templates()->GetGrid(), 2, RowOfId(Templates()->GetGrid(), id));
  std::vector<SeenWindow> seen = RunAnswering([&] { ClickButton(Templates()->BtnSend); }, [&](Tkv_DataBaseDialog* d) {
    auto* send = qobject_cast<TFr_kv_AdminEMailTemplSend*>(d->Editor());
    ASSERT_NE(send, nullptr);
    Tick(send, UserA);
    Tick(send, UserB);
    Type(send->Subject, subject);
    QTest::mouseClick(d->GetYesButton(), Qt::LeftButton);
  });
  EXPECT_TRUE(ErrorsOf(seen).isEmpty()) << ErrorsOf(seen).toStdString();
  EXPECT_EQ(Infos, QStringList{QStringLiteral("Писем поставлено в очередь на отправку: 2.")});

  QTabBar* tabs = Page->PagePages->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Page->PagePages->indexOf(Page->Journal)).center());
  ASSERT_EQ(Page->PagePages->currentWidget(), Page->Journal);
  TkvGridView* grid = Log()->GetGrid();
  const QRegularExpression shownDate(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"));
  int ours = 0;
  for (int row = 1; row < grid->RowCount(); ++row) {
    TGridItem* item = grid->ItemAtRow(row);
    if (!item || item->SubItems()->Get(5) != subject) continue;
    ++ours;
    EXPECT_TRUE(shownDate.match(item->SubItems()->Get(1)).hasMatch()) << item->SubItems()->Get(1).toStdString();
  }
  EXPECT_EQ(ours, 2);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(AdminMailPageTest, SomebodyWhoIsNoAdministratorGetsNothing) {
  ActAs(UserA);
  Page = std::make_unique<TFr_kv_AdminEmailPage>();
  EXPECT_TRUE(kvtest::ErrorOf([&] { Page->Init(); }).contains(QStringLiteral("Недостаточно прав")));
  EXPECT_EQ(Templates()->GetGrid()->Items()->Count(), 0);
  TkvAdminEMailItem templ;
  EXPECT_TRUE(kvtest::ErrorOf([&] { ShowSendTemplateDialog(&templ); }).contains(QStringLiteral("Недостаточно прав")));
}

}  // namespace adminmail_page_test
