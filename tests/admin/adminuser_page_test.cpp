// The administrator's user page against the stand-in server, driven through its list and
// item dialog: a user added, refused without a creation type, edited with an empty
// password, the server's refusals in Russian, and a page for somebody who is no
// administrator.

#include "admin/kv_fr_adminuser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>

#include "admin/kv_fr_useredit.h"
#include "admin/kv_fr_usertableview.h"
#include "admin/kv_users.h"
#include "kv_admin_pages.h"
#include "support/kv_test_errors.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_htmldataview.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_useroptions.h"
#include "ui/kv_htmlview.h"

namespace adminuser_page_test {

using kvtest::ClickButton;
using kvtest::ClickCell;
using kvtest::RowOfId;
using kvtest::RunAnswering;
using kvtest::SeenWindow;

class AdminUserPageTest : public kvtest::AdminPageTest {
protected:
  // The order matters: the page goes first because it shows the table's rows, then the table, and
  // the base class last because the table still holds its connection.
  void TearDown() override {
    Page.reset();
    delete KvUserTable(false);  // the singleton holds the test's connection
    AdminPageTest::TearDown();
  }
  // A second call replaces the page but not the user table, which lives on until TearDown; the
  // reopening check below rests on this.
  void OpenPage() {
    Page = std::make_unique<TFr_kv_AdminUser>();
    Page->resize(1100, 600);
    Page->show();
    Page->LoadUsers();
  }
  TkvGridView* Grid() const { return Page->User->GetGrid(); }
  // The server's own login function is asked, and exactly one row counts as success, so a password
  // is tested by its effect and not by reading the column.
  bool LogsIn(const QString& login, const QString& password) {
    return Count("SELECT count(*) FROM sh_admin.fnw_login('" + login.toStdString() + "', '" + password.toStdString() +
                 "', '127.0.0.1')") == 1;
  }
  // Selecting everything first makes the keys replace the old text. An empty text sends no keys
  // and so leaves the field as it was. A failed ASSERT leaves only this helper, not the test.
  static void Type(TFr_kv_CustomEditor* editor, const QString& text) {
    auto* line = editor->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QTest::keyClicks(line, text);
  }
  // Chooses the creation type with this description (the pseudo item for none).
  static void ChooseType(TFr_kv_UserEdit* editor, const QString& caption) {
    QComboBox* box = editor->TypeCreateUser->ComboBox();
    const int index = box->findText(caption);
    ASSERT_GE(index, 0) << caption.toStdString();
    // Setting the index from code does not emit activated(), so the signal is sent by hand on the
    // next line for whatever listens to it.
    box->setCurrentIndex(index);
    box->activated(index);  // what the box says when the user picks a row
  }
  // The cast gives null when the dialog holds another kind of editor, so tests check the result
  // before using it.
  static TFr_kv_UserEdit* EditorOf(Tkv_DataBaseDialog* d) { return qobject_cast<TFr_kv_UserEdit*>(d->Editor()); }
  // Only error dialogs are collected, one text per line. The item dialog is also among the seen
  // windows and is passed over, so an empty result means that no error window appeared.
  static QString ErrorsOf(const std::vector<SeenWindow>& seen) {
    QString out;
    for (const SeenWindow& w : seen)
      if (w.Class == QLatin1String("TKv_ErrorDialog")) out += w.Text + QLatin1Char('\n');
    return out;
  }

  std::unique_ptr<TFr_kv_AdminUser> Page;
};

TEST_F(AdminUserPageTest, ListShowsEachUserAndTheSummaryFollowsTheSelection) {
  OpenPage();
  const int row = RowOfId(Grid(), Idle);
  // RowOfId gives -1 for an id the grid does not show, and a user's row is expected above row 0,
  // so this check covers both.
  ASSERT_GT(row, 0);
  const QStringList cells = kvtest::CellsOfRow(Grid(), row);
  // The tests rely on these positions: cell 0 is the id, 1 the login, 3 the active flag as a
  // Russian yes or no, and 6 the description.
  ASSERT_EQ(cells.size(), 7);
  EXPECT_EQ(cells[0], Idle);
  EXPECT_EQ(cells[1], QStringLiteral("usr_idle_") + FTag);
  EXPECT_EQ(cells[3], QStringLiteral("Нет"));
  EXPECT_EQ(kvtest::CellsOfRow(Grid(), RowOfId(Grid(), UserA))[3], QStringLiteral("Да"));

  ClickCell(Grid(), 2, row);
  EXPECT_TRUE(Page->UserInfo->View()->GetDocumentSource().contains(QStringLiteral("usr_idle_") + FTag));
  // the options tab gets the selected user's table, the summary tab does not load it
  EXPECT_EQ(Page->UserOptions->OptionTable(), nullptr);
  // Changing the tab is what loads the options; selecting the row alone left the table null just
  // above.
  Page->Tabs->setCurrentWidget(Page->UserOptions);
  EXPECT_NE(Page->UserOptions->OptionTable(), nullptr);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();

  // a reopened page shows the rows read before: a user made meanwhile is not there yet
  const QString later = MakeUser(QStringLiteral("usr_later_") + FTag, true);
  // This makes a new page over the same user table. LoadUsers does not read the rows again, so the
  // user inserted meanwhile is missing while the earlier ones are still found.
  OpenPage();
  EXPECT_EQ(RowOfId(Grid(), later), -1);
  EXPECT_GT(RowOfId(Grid(), Idle), 0);
}

TEST_F(AdminUserPageTest, AddedUserNeedsACreationTypeAndKeepsHisPasswordThroughAnEdit) {
  OpenPage();
  const QString login = QStringLiteral("new_") + FTag;
  bool openAfterRefusal = false;
  // The click opens the item dialog, and the second function is handed that dialog to fill in and
  // confirm. What must be known afterwards leaves it through captured locals.
  std::vector<SeenWindow> seen = RunAnswering([&] { QTest::mouseClick(Page->User->BtnAdd, Qt::LeftButton); },
                                              [&](Tkv_DataBaseDialog* d) {
                                                TFr_kv_UserEdit* e = EditorOf(d);
                                                // An ASSERT inside a lambda returns from the lambda
                                                // only; the test itself goes on after RunAnswering.
                                                ASSERT_NE(e, nullptr);
                                                EXPECT_EQ(e->TypeCreateUser->ComboBox()->currentText(),
                                                          QStringLiteral("Не выбран"));
                                                Type(e->Login, login);
                                                Type(e->Password, QStringLiteral("pw-1"));
                                                Type(e->Email, login + QStringLiteral("@example.org"));
                                                e->Active->findChild<QCheckBox*>()->click();
                                                d->ButtonsYesClick();  // no type: refused by the editor
                                                // The flag is read between the two presses of OK.
                                                // The refused press must leave the dialog open with
                                                // its fields filled, since only the type is added
                                                // before the second press.
                                                openAfterRefusal = d->isVisible();
                                                ChooseType(e, QStringLiteral("Создан администратором"));
                                                d->ButtonsYesClick();
                                              });
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_TRUE(ErrorsOf(seen).contains(QStringLiteral("Не выбран тип создания."))) << ErrorsOf(seen).toStdString();
  ASSERT_TRUE(LogsIn(login, QStringLiteral("pw-1")));
  const QString id = QString::fromStdString(Scalar("SELECT id FROM sh_admin.tbl_users WHERE login = '" +
                                                   login.toStdString() + "'"));
  // Both columns are joined into one text: type 1 and a true flag give "1true".
  EXPECT_EQ(Scalar("SELECT type_create::text || is_active::text FROM sh_admin.tbl_users WHERE id = '" +
                   id.toStdString() + "'"),
            "1true");
  // The page is not loaded again here, so the new row must have reached the grid through the save
  // itself.
  const int row = RowOfId(Grid(), id);
  ASSERT_GT(row, 0);

  // edited with the password box left empty: the old password still logs in
  ClickCell(Grid(), 1, row);
  seen = RunAnswering([&] { QTest::mouseClick(Page->User->BtnEdit, Qt::LeftButton); },
                      [&](Tkv_DataBaseDialog* d) {
                        TFr_kv_UserEdit* e = EditorOf(d);
                        ASSERT_NE(e, nullptr);
                        EXPECT_EQ(e->Login->GetText(), login);
                        // The stored password is not shown in the editor, and saving the box empty
                        // means "leave it as it is", which the login at the end of this part
                        // confirms.
                        EXPECT_TRUE(e->Password->GetText().isEmpty());
                        EXPECT_EQ(e->TypeCreateUser->ComboBox()->currentText(),
                                  QStringLiteral("Создан администратором"));
                        // The description is a QPlainTextEdit, which Type() would not find, so the
                        // keys go to it directly.
                        QTest::keyClicks(e->Description->findChild<QPlainTextEdit*>(), QStringLiteral("engineer"));
                        d->ButtonsYesClick();
                      });
  // Errors can arrive in two ways, as a window seen during the run or in the fixture's Errors
  // list, so both have to be empty.
  EXPECT_TRUE(ErrorsOf(seen).isEmpty()) << ErrorsOf(seen).toStdString();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_EQ(Scalar("SELECT description FROM sh_admin.tbl_users WHERE id = '" + id.toStdString() + "'"), "engineer");
  EXPECT_TRUE(LogsIn(login, QStringLiteral("pw-1")));

  // deleted
  ClickCell(Grid(), 1, RowOfId(Grid(), id));
  RunAnswering([&] { ClickButton(Page->User->BtnDelete); });
  // Deleting asks exactly one question, and the row then leaves both the database and the grid.
  EXPECT_EQ(Questions.size(), 1);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_EQ(Count("SELECT count(*) FROM sh_admin.tbl_users WHERE id = '" + id.toStdString() + "'"), 0);
  EXPECT_EQ(RowOfId(Grid(), id), -1);
}

// An account made before creation types were kept is opened by a double click, as the
// administrator does, and saved without one; the list then goes on working.
TEST_F(AdminUserPageTest, ExistingUserIsSavedWithoutACreationTypeFromADoubleClick) {
  OpenPage();
  const auto doubleClick = [&](const QString& id) {
    const int row = RowOfId(Grid(), id);
    EXPECT_GT(row, 0);
    // CellRect is in the grid's coordinates while the mouse events go to its viewport, so the
    // point is mapped first. A plain click comes before the double click, as it does with a real
    // mouse.
    const QPoint at = Grid()->viewport()->mapFrom(Grid(), Grid()->CellRect(1, row).center());
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, at);
  };
  bool closed = false;
  std::vector<SeenWindow> seen = RunAnswering([&] { doubleClick(UserB); }, [&](Tkv_DataBaseDialog* d) {
    TFr_kv_UserEdit* e = EditorOf(d);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Login->GetText(), QStringLiteral("usr_b_") + FTag);
    EXPECT_EQ(e->TypeCreateUser->ComboBox()->currentText(), QStringLiteral("Не выбран"));
    QTest::keyClicks(e->Description->findChild<QPlainTextEdit*>(), QStringLiteral("engineer"));
    d->ButtonsYesClick();
    // The dialog must close without a type here, although a new user without one is refused: the
    // rule applies to adding, not to accounts that already exist.
    closed = !d->isVisible();
  });
  EXPECT_TRUE(closed);
  EXPECT_TRUE(ErrorsOf(seen).isEmpty()) << ErrorsOf(seen).toStdString();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  // coalesce turns a missing type into 0, so the check accepts either NULL or 0 and refuses a real
  // type.
  EXPECT_EQ(Scalar("SELECT description || '/' || coalesce(type_create, 0)::text FROM sh_admin.tbl_users WHERE id = '" +
                   UserB.toStdString() + "'"),
            "engineer/0");
  // value() returns an empty string if the row has fewer cells, so a missing row fails the
  // comparison instead of stopping the program.
  EXPECT_EQ(kvtest::CellsOfRow(Grid(), RowOfId(Grid(), UserB)).value(6), QStringLiteral("engineer"));

  // another row, opened the same way and left with "No"
  QString login;
  seen = RunAnswering([&] { doubleClick(Idle); }, [&](Tkv_DataBaseDialog* d) { login = EditorOf(d)->Login->GetText(); });
  EXPECT_EQ(login, QStringLiteral("usr_idle_") + FTag);
  // One seen window means only the item dialog came up: leaving it with "No" brought neither an
  // error nor a further question.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(Page->User->SelectedUser()->GetID(), Idle);
}

// What the server refuses reaches the administrator in Russian, and nothing changes.
TEST_F(AdminUserPageTest, ServerRefusalsShowTheirRussianText) {
  OpenPage();
  // a duplicate login (letter case ignored) from the edit dialog
  ClickCell(Grid(), 1, RowOfId(Grid(), UserB));
  std::vector<SeenWindow> seen =
      RunAnswering([&] { QTest::mouseClick(Page->User->BtnEdit, Qt::LeftButton); }, [&](Tkv_DataBaseDialog* d) {
        // UserA already has this login in lower case, so the refusal shows that the comparison
        // ignores case.
        Type(EditorOf(d)->Login, QStringLiteral("USR_A_") + FTag);
        ChooseType(EditorOf(d), QStringLiteral("Создан администратором"));
        d->ButtonsYesClick();
        EXPECT_TRUE(d->isVisible());
      });
  // The refusal may come as a window or through the Errors list, so both are joined before the
  // text is looked for.
  const QString shown = ErrorsOf(seen) + Errors.join('\n');
  EXPECT_TRUE(shown.contains(QStringLiteral("Пользователь с таким именем (Login) уже существует"))) << shown.toStdString();
  EXPECT_EQ(Scalar("SELECT login FROM sh_admin.tbl_users WHERE id = '" + UserB.toStdString() + "'"),
            "usr_b_" + FTag.toStdString());

  // deleting oneself
  Errors.clear();
  ClickCell(Grid(), 1, RowOfId(Grid(), Admin));
  seen = RunAnswering([&] { ClickButton(Page->User->BtnDelete); });
  const QString refused = ErrorsOf(seen) + Errors.join('\n');
  EXPECT_TRUE(refused.contains(QStringLiteral("Нельзя удалить собственную учётную запись."))) << refused.toStdString();
  EXPECT_EQ(Count("SELECT count(*) FROM sh_admin.tbl_users WHERE id = '" + Admin.toStdString() + "'"), 1);
  EXPECT_GT(RowOfId(Grid(), Admin), 0);
}

TEST_F(AdminUserPageTest, SomebodyWhoIsNoAdministratorGetsNoList) {
  ActAs(UserA);
  // The page is built by hand because OpenPage would let the exception from LoadUsers end the
  // test; here ErrorOf has to catch it.
  Page = std::make_unique<TFr_kv_AdminUser>();
  EXPECT_TRUE(kvtest::ErrorOf([&] { Page->LoadUsers(); }).contains(QStringLiteral("Недостаточно прав")));
  EXPECT_EQ(Grid()->Items()->Count(), 0);
}

}  // namespace adminuser_page_test
