// The shared-users dialog and the shared-users panel against the stand-in
// server: granting by login, switching the copy right and revoking, the
// grouping of shares by user, logins with quotes, the server's refusals, a
// failed load, viewing a file in the working directory, and the panel of one
// file with its check box column and sorting.

#include "shell/workdir/kv_f_sharedlist.h"
#include "shell/plugin/kv_fr_shared.h"
#include "shell/plugin/kv_sharingstatements.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "db/kv_dbfiletable.h"
#include "kv_test_workdir.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_tv_control.h"
#include "models/legacy/u_j_functions.h"
#include "shell/workdir/u_fr_files.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

namespace sharedlist_test {

QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Answers the login questions as they open: each entry types its login and
// confirms, or (an empty optional) cancels. Records what each question showed
// when it opened.
class LoginAnswers {
public:
  explicit LoginAnswers(std::initializer_list<std::optional<QString>> answers) : FAnswers(answers) {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  QStringList Shown, Titles;
  int Unexpected = 0;
  size_t Left() const { return FAnswers.size(); }

private:
  void Poll() {
    auto* form = qobject_cast<Tf_input_query*>(QApplication::activeModalWidget());
    if (!form || form->property("kvtestAnswered").toBool()) return;
    form->setProperty("kvtestAnswered", true);
    Shown << form->e_text->text();
    Titles << form->windowTitle() + "|" + form->e_value->title() + "|" + form->BtnYes->text();
    if (FAnswers.empty()) {
      ++Unexpected;
      form->BtnNo->click();
      return;
    }
    const std::optional<QString> answer = FAnswers.front();
    FAnswers.pop_front();
    if (!answer) {
      form->BtnNo->click();
      return;
    }
    form->e_text->setText(*answer);
    form->BtnYes->click();
  }
  QTimer FTimer;
  std::deque<std::optional<QString>> FAnswers;
};

TEST(SharingStatements, EveryValueIsOneLiteralAndTheOwnerIsTheOperator) {
  const QString savedUser = id_user, savedIp = ip;
  id_user = QStringLiteral("u1");
  ip = QStringLiteral("10.0.0.1");
  EXPECT_EQ(Tf_shared_list::LoadSQL(),
            QStringLiteral("SET var.oper_id_user = 'u1';     SELECT id_user, login, id, id_file, can_copy     "
                           "FROM sh_computing.vw_shared_files_user_list_c"));
  // pasted raw, this login would end the call and append a statement of its own
  EXPECT_EQ(ShareGrantSQL(QStringLiteral("f1"), QStringLiteral("x',TRUE); DROP TABLE t; --")),
            QStringLiteral(
                "SELECT sh_computing.fn_shared_files_i('f1','u1','10.0.0.1',E'x'',TRUE); DROP TABLE t; --',TRUE)"));
  EXPECT_EQ(ShareRevokeSQL(QStringLiteral("f'1"), QStringLiteral("g1")),
            QStringLiteral("SELECT sh_computing.fn_shared_files_d(E'f''1','u1','10.0.0.1','g1')"));
  // mend: the owner changes the share, so the owner is the operator, not the
  // grantee
  EXPECT_EQ(ShareCanCopySQL(QStringLiteral("s1"), false),
            QStringLiteral("SELECT sh_computing.fn_shared_files_u('u1','10.0.0.1','s1','FALSE')"));
  EXPECT_EQ(ShareCanCopySQL(QStringLiteral("s1"), true),
            QStringLiteral("SELECT sh_computing.fn_shared_files_u('u1','10.0.0.1','s1','TRUE')"));
  EXPECT_EQ(Tfr_shared_::LoadSQL(QStringLiteral("a'b")),
            QStringLiteral(
                "SET var.oper_id_user = 'u1';     SET var.id_file = E'a''b';     "
                "SELECT id, id_user, login, shared_file_count, can_copy     FROM sh_computing.vw_shared_files_user_c"));
  id_user = savedUser;
  ip = savedIp;
}

TEST(SharingStatements, RefusalsNameTheLoginTheUserTyped) {
  const TkvSharingMessages messages{QStringLiteral("уже"), QStringLiteral("себе")};
  const struct {
    const char* error;
    QString expected;
  } cases[] = {
      {"ERROR:  USER_NOT_EXISTS", QStringLiteral("Ошибка! Пользователь 'Д'Артаньян' не зарегистрирован.")},
      {"ERROR:  SHARED_FILE_ALREADY_EXISTS", QStringLiteral("уже")},
      {"ERROR:  USER_CANNOT_GIVE_ACCESS_TO_ITSELF", QStringLiteral("себе")},
      {"ERROR:  CALC_CHANGE_DENIED: x", QStringLiteral("ERROR:  CALC_CHANGE_DENIED: x")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SharingErrorText(QString::fromUtf8(c.error), QStringLiteral("Д'Артаньян"), messages), c.expected);
  // without the write's own texts the server's wording stays
  EXPECT_EQ(SharingErrorText(QStringLiteral("SHARED_FILE_ALREADY_EXISTS"), QStringLiteral("x")),
            QStringLiteral("SHARED_FILE_ALREADY_EXISTS"));
}

// The working directory's test rig with two colleagues and one with a quote in
// the login, and the owner's calculations "Склад" and "Цех".
class SharingTest : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const QString tag = FUser.left(8);
    FOwnerLogin = QStringLiteral("owner_") + tag;
    FLoginA = QStringLiteral("ivanova_") + tag;
    FLoginB = QStringLiteral("petrov_") + tag;
    FLoginQuote = QStringLiteral("d'artagnan_") + tag;
    Sql(QStringLiteral(
            "INSERT INTO sh_admin.tbl_users (id, login) VALUES ('%1', '%2'), ('%3', '%4'), ('%5', '%6'), ('%7', '%8')")
            .arg(FUser, FOwnerLogin, FUserA, FLoginA, FUserB, FLoginB, FUserQuote,
                 QString(FLoginQuote).replace("'", "''")));
    FCalc1 = AddRow(QStringLiteral("Склад"), FSub, 3);
    FCalc2 = AddRow(QStringLiteral("Цех"), FSub, 3);
  }
  void TearDown() override {
    if (FConn) {
      FList.reset();
      FPanel.reset();
      Sql(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE id IN ('%1', '%2', '%3', '%4')")
              .arg(FUser, FUserA, FUserB, FUserQuote));
    }
    WorkDirTest::TearDown();
  }

  // The file under an id whose first digit is given, so that it sorts at a
  // known place.
  QString Renumber(const QString& id, char first) {
    const QString to = QLatin1Char(first) + id.mid(1);
    Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id = '%1' WHERE id = '%2'").arg(to, id));
    return to;
  }
  void Share(const QString& file, const QString& user, bool canCopy = true, const QString& id = NewId()) {
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id, id_file, id_user, can_copy) "
                       "VALUES ('%1', '%2', '%3', %4)")
            .arg(id, file, user, canCopy ? QStringLiteral("true") : QStringLiteral("false")));
  }
  // "<login>:<can_copy t/f>" of the file's shares, by login.
  QString Shares(const QString& file) {
    return QString::fromStdString(Sql(
        QStringLiteral("SELECT coalesce(string_agg(u.login || ':' || CASE WHEN s.can_copy THEN 't' ELSE 'f' END, ',' "
                       "ORDER BY u.login), '') FROM sh_computing.tbl_kv_files_shared s "
                       "JOIN sh_admin.tbl_users u ON u.id = s.id_user WHERE s.id_file = '%1'")
            .arg(file)));
  }

  QString FOwnerLogin, FLoginA, FLoginB, FLoginQuote;
  const QString FUserA = NewId(), FUserB = NewId(), FUserQuote = NewId();
  QString FCalc1, FCalc2;
  std::unique_ptr<Tf_shared_list> FList;
  std::unique_ptr<Tfr_shared_> FPanel;
};

// The dialog over the working directory.
class SharedListTest : public SharingTest {
protected:
  // The dialog shown (not modally) for a file of the working directory.
  void ShowList(const QString& fileId) {
    if (!FFrame) MakeFrame();
    FList = std::make_unique<Tf_shared_list>();
    FList->WorkFiles = FFrame.get();
    FList->FileId = fileId;
    FList->show();
  }
  Tj_fr_sb_control_* Bar() const { return FList->tv_users->j_fr_sb_control_1; }
  // "<login>[<file>,<file>*]" per user node; * marks view-only, > the current
  // node.
  QString Tree() const {
    QStringList users;
    QTreeWidget* tv = FList->tv;
    for (int i = 0; i < tv->topLevelItemCount(); ++i) {
      QTreeWidgetItem* user = tv->topLevelItem(i);
      QStringList files;
      for (int j = 0; j < user->childCount(); ++j) {
        QTreeWidgetItem* node = user->child(j);
        const _RARADURU_USERS_SHARED* row = FList->RowOf(node);
        files << (tv->currentItem() == node ? ">" : "") + node->text(0) + (row && !row->can_copy ? "*" : "");
      }
      users << (tv->currentItem() == user ? ">" : "") + user->text(0) + "[" + files.join(',') + "]";
    }
    return users.join(' ');
  }
  QTreeWidgetItem* NodeOf(const QString& fileId, const QString& userId) const {
    for (const _RARADURU_USERS_SHARED& row : FList->Rows())
      if (row.id_file == fileId && row.id_user == userId) return row.node;
    return nullptr;
  }
};

TEST_F(SharedListTest, GrantSwitchAndRevokeByLogin) {
  ShowList(FCalc1);
  EXPECT_EQ(FList->windowTitle(), QStringLiteral("Пользователи, имеющие доступ к файлам"));
  EXPECT_TRUE(FList->tv->isHidden());  // nothing shared yet
  EXPECT_FALSE(FList->Changed);
  EXPECT_EQ(FList->ViewIndex, -1);
  for (QToolButton* b : {Bar()->sb_delete, Bar()->sb_view, Bar()->sb_dop1}) EXPECT_FALSE(b->isEnabled());
  EXPECT_TRUE(Bar()->sb_insert->isEnabled());

  {
    // blanks ask again without a server call; the typed login is trimmed
    LoginAnswers answers{QStringLiteral("   "), "  " + FLoginA + " "};
    Bar()->sb_insert->click();
    EXPECT_EQ(answers.Left(), 0u);
    EXPECT_EQ(answers.Titles.value(0), QStringLiteral("Доступ к файлу|Имя пользователя (login): |Разрешить"));
  }
  EXPECT_EQ(FErrors, QStringList());
  EXPECT_TRUE(FList->Changed);
  // a new share allows copying
  EXPECT_EQ(Shares(FCalc1), FLoginA + ":t");
  EXPECT_FALSE(FList->tv->isHidden());
  EXPECT_EQ(Tree(), FLoginA + "[>Склад]");
  for (QToolButton* b : {Bar()->sb_delete, Bar()->sb_view, Bar()->sb_dop1}) EXPECT_TRUE(b->isEnabled());

  // view only, then copy again; the owner is the operator, so the server takes
  // both (mend)
  FList->Changed = false;
  Bar()->sb_dop1->click();
  EXPECT_EQ(FErrors, QStringList());
  EXPECT_EQ(Shares(FCalc1), FLoginA + ":f");
  EXPECT_EQ(Tree(), FLoginA + "[>Склад*]");
  FList->tvContextPopup();
  EXPECT_TRUE(FList->menuCanCopy->isChecked());
  FList->menuCanCopy->trigger();
  EXPECT_EQ(Shares(FCalc1), FLoginA + ":t");
  EXPECT_EQ(Tree(), FLoginA + "[>Склад]");
  FList->tvContextPopup();
  EXPECT_FALSE(FList->menuCanCopy->isChecked());
  EXPECT_FALSE(FList->Changed);  // the flag leaves it alone

  // a user node: no revoke, no view, no flag
  FList->tv->setCurrentItem(FList->tv->topLevelItem(0));
  for (QToolButton* b : {Bar()->sb_delete, Bar()->sb_view, Bar()->sb_dop1}) EXPECT_FALSE(b->isEnabled());
  FList->tvContextPopup();
  EXPECT_FALSE(FList->menuDel->isEnabled());
  EXPECT_FALSE(FList->menuCanCopy->isEnabled());
  EXPECT_TRUE(FList->menuAdd->isEnabled());

  FList->tv->setCurrentItem(NodeOf(FCalc1, FUserA));
  Bar()->sb_delete->click();
  EXPECT_EQ(FErrors, QStringList());
  EXPECT_EQ(Shares(FCalc1), QString());
  EXPECT_TRUE(FList->Changed);
  EXPECT_TRUE(FList->tv->isHidden());
  EXPECT_EQ(FList->tv->topLevelItemCount(), 0);
}

TEST_F(SharedListTest, RefusedGrantsNameTheLoginAndAskAgain) {
  Share(FCalc1, FUserB);
  ShowList(FCalc1);
  FList->tv->setCurrentItem(NodeOf(FCalc1, FUserB));
  const QString unknown = QStringLiteral("nobody', TRUE); --");
  LoginAnswers answers{unknown, FOwnerLogin, FLoginB, std::nullopt};
  Bar()->sb_insert->click();
  EXPECT_EQ(answers.Left(), 0u);
  // the selected file node's user comes first, then each question keeps the
  // last login
  EXPECT_EQ(answers.Shown, (QStringList{FLoginB, unknown, FOwnerLogin, FLoginB}));
  EXPECT_EQ(FErrors, (QStringList{QStringLiteral("Ошибка! Пользователь '") + unknown + "' не зарегистрирован.",
                                  QStringLiteral("Ошибка! Вы не можете дать доступ самому себе."),
                                  QStringLiteral("Ошибка! Пользователь '") + FLoginB + "' уже имеет доступ к файлу."}));
  EXPECT_FALSE(FList->Changed);
  EXPECT_EQ(Shares(FCalc1), FLoginB + ":t");
}

TEST_F(SharedListTest, ALoginWithAQuoteIsGrantedAsTyped) {
  ShowList(FCalc2);
  LoginAnswers answers{FLoginQuote};
  Bar()->sb_insert->click();
  EXPECT_EQ(FErrors, QStringList());
  EXPECT_EQ(Shares(FCalc2), FLoginQuote + ":t");
  EXPECT_EQ(Tree(), FLoginQuote + "[>Цех]");
  // the flag of that user's share is switched, and its refusal would name the
  // login
  Bar()->sb_dop1->click();
  EXPECT_EQ(Shares(FCalc2), FLoginQuote + ":f");
}

// Mend: the rows come by file; each user still gets one node with all of their
// files.
TEST_F(SharedListTest, SharesAreGroupedByUserWhateverTheRowOrder) {
  const QString first = Renumber(FCalc1, '0');
  const QString last = Renumber(FCalc2, 'f');
  // a type the directory does not load: its user shows without a file node
  const QString hidden = Renumber(AddRow(QStringLiteral("Здание"), FSub, 16), '8');
  Share(first, FUserA, true, QLatin1Char('0') + NewId().mid(1));
  Share(first, FUserB, false, QLatin1Char('f') + NewId().mid(1));
  Share(hidden, FUserQuote);
  Share(last, FUserA, false);
  ShowList(last);
  QStringList order;
  for (const _RARADURU_USERS_SHARED& row : FList->Rows()) order << row.login;
  // the server's order parts A's rows
  EXPECT_EQ(order, (QStringList{FLoginA, FLoginB, FLoginQuote, FLoginA}));
  EXPECT_EQ(Tree(), FLoginA + "[Склад,>Цех*] " + FLoginB + "[Склад*] " + FLoginQuote + "[]");

  // the switch lands on the first node of that file in list order, here another
  // user's
  FList->tv->setCurrentItem(NodeOf(first, FUserB));
  Bar()->sb_dop1->click();
  EXPECT_EQ(Shares(first), FLoginA + ":t," + FLoginB + ":t");
  EXPECT_EQ(FList->tv->currentItem(), NodeOf(first, FUserA));

  // revoking one of A's files keeps A's node, expanded
  Bar()->sb_delete->click();
  EXPECT_EQ(Shares(first), FLoginB + ":t");
  QTreeWidgetItem* a = NodeOf(last, FUserA)->parent();
  EXPECT_TRUE(a->isExpanded());
  EXPECT_EQ(a->childCount(), 1);
  EXPECT_EQ(FErrors, QStringList());
}

// Mend: a failed load leaves no node bound to the freed rows.
TEST_F(SharedListTest, AFailedLoadEmptiesTheTree) {
  Share(FCalc1, FUserA, false);
  ShowList(FCalc1);
  ASSERT_EQ(FList->tv->topLevelItemCount(), 1);
  FDb->set_startup_sql(QStringLiteral("SELECT 1/0"));
  FList->LoadList();
  EXPECT_EQ(FErrors, QStringList());  // a load shows nothing
  EXPECT_TRUE(FList->Rows().empty());
  EXPECT_EQ(FList->tv->topLevelItemCount(), 0);
  EXPECT_TRUE(FList->tv->isHidden());
  for (QToolButton* b : {Bar()->sb_delete, Bar()->sb_view, Bar()->sb_dop1}) EXPECT_FALSE(b->isEnabled());
  FList->tv->show();
  FList->tv->repaint();
  kvtest::Snapshot(FList.get());
  // a refused switch shows the server's text and leaves the dialog open
  kvtest::BindLegacyDb(FDb.get(), FUser);
  FList->LoadList();
  FList->tv->setCurrentItem(NodeOf(FCalc1, FUserA));
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_user = '%1' WHERE id = '%2'").arg(FUserB, FCalc1));
  Bar()->sb_dop1->click();
  ASSERT_EQ(FErrors.size(), 1);
  EXPECT_TRUE(FErrors[0].contains(QStringLiteral("CALC_CHANGE_DENIED"))) << FErrors[0].toStdString();
  EXPECT_TRUE(FList->isVisible());
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_user = '%1' WHERE id = '%2'").arg(FUser, FCalc1));
}

TEST_F(SharedListTest, ViewingSelectsTheFileInTheWorkingDirectory) {
  Share(FCalc1, FUserA);
  MakeFrame();
  Select(FCalc2);
  Tf_shared_list list;  // the first form installs the working directory's share action
  ASSERT_EQ(f_shared_list, &list);
  ASSERT_TRUE(Tfr_files_::OnShareFile);
  kvtest::WhenShown(&list, [&] {
    EXPECT_EQ(list.WorkFiles, FFrame.get());
    EXPECT_EQ(list.FileId, FCalc2);
    ASSERT_EQ(list.Rows().size(), 1u);
    list.tv->setCurrentItem(list.Rows()[0].node);
    list.tv_users->j_fr_sb_control_1->sb_view->click();
  });
  FFrame->ActDBFileShareExecute();
  EXPECT_FALSE(list.isVisible());
  EXPECT_EQ(list.ViewIndex, FFrame->FileTable->IndexOfID(FCalc1));
  EXPECT_EQ(FFrame->SelectedId(), FCalc1);
}

TEST_F(SharedListTest, TheShareActionTellsAGrantAndFreesTheRowsOnClose) {
  MakeFrame();
  Tf_shared_list list;
  LoginAnswers answers{FLoginB};
  kvtest::WhenShown(&list, [&] {
    list.tv_users->j_fr_sb_control_1->sb_insert->click();
    list.j_fr_bb_yes_no1->bb_no->click();
  });
  int chosen = 5;
  bool changed = false;
  Tfr_files_::OnShareFile(FFrame.get(), FCalc2, chosen, changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(chosen, -1);
  EXPECT_TRUE(list.Rows().empty());
  EXPECT_EQ(Shares(FCalc2), FLoginB + ":t");
  // the next show starts afresh
  kvtest::WhenShown(&list, [&] { list.j_fr_bb_yes_no1->bb_no->click(); });
  Tfr_files_::OnShareFile(FFrame.get(), FCalc2, chosen, changed);
  EXPECT_FALSE(changed);
}

TEST_F(SharedListTest, ScreenshotAndFitAtDesktopFontSizes) {
  Share(FCalc1, FUserA);
  Share(FCalc2, FUserA, false);
  Share(FCalc1, FUserB, false);
  MakeFrame();
  kvtest::AtDesktopFontSizes([&](double points) {
    ShowList(FCalc2);
    FList->tv->expandAll();
    EXPECT_EQ(kvtest::ClippedTexts(FList.get()), QStringList());
    EXPECT_EQ(FList->j_fr_bb_yes_no1->bb_no->text(), QStringLiteral("Закрыть"));
    EXPECT_TRUE(FList->j_fr_bb_yes_no1->bb_yes->isHidden());
    if (points == 9) {
      // the logins carry the run's tag and the server gives the users in no fixed order:
      // the tree's rows are left out, the window around them is compared
      kvtest::ImageTolerance tolerance;
      QWidget* rows = FList->tv->viewport();
      tolerance.Ignored << QRect(rows->mapTo(FList.get(), QPoint(0, 0)), rows->size());
      EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(FList.get()), QStringLiteral("shell/shared_list"), tolerance));
    }
    FList.reset();
  });
}

// The panel of one file.
class SharedPanelTest : public SharingTest {
protected:
  void SetUp() override {
    SharingTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FFile = FCalc1;
    FPanel = std::make_unique<Tfr_shared_>();
    FPanel->resize(KvScaled(600, FPanel.get()), KvScaled(300, FPanel.get()));
    FPanel->show();
    FPanel->OnChange = [this](Tfr_shared_* sender) {
      EXPECT_EQ(sender, FPanel.get());
      ++FChanges;
      sender->LoadUsers();
    };
  }

  TStringGrid* Grid() const { return FPanel->grid(); }
  Tj_fr_sb_control_* Bar() const { return FPanel->bar(); }
  // "<login>|<count>|<flag>" per data row.
  QString Cells() const {
    QStringList rows;
    for (int r = 1; r < Grid()->RowCount(); ++r)
      rows << Grid()->Cells(1, r) + "|" + Grid()->Cells(2, r) + "|" + Grid()->Cells(3, r);
    return rows.join(' ');
  }
  // A press at a point of the check box cell of a row, relative to the cell's
  // top left.
  void PressCell(int row, int dx, int dy) {
    const QRect cell = Grid()->CellRect(3, row);
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(dx, dy));
  }
  void PressBox(int row) {
    const QRect box = FPanel->CheckBoxRect(Grid()->CellRect(3, row));
    PressCell(row, box.center().x() - Grid()->CellRect(3, row).left(),
              box.center().y() - Grid()->CellRect(3, row).top());
  }

  QString FFile;
  int FChanges = 0;
};

TEST_F(SharedPanelTest, WithoutAFileOrAUserTheGridIsHidden) {
  for (QToolButton* b : {Bar()->sb_insert, Bar()->sb_delete, Bar()->sb_dop1}) EXPECT_FALSE(b->isEnabled());
  EXPECT_TRUE(Grid()->isHidden());
  EXPECT_EQ(FPanel->sg_users->gb()->title(), QStringLiteral("Пользователи, имеющие доступ к файлу"));
  EXPECT_EQ(Bar()->sb_dop1->toolTip(), QStringLiteral("Поменять флаг \"Разрешить копирование файла\""));
  FPanel->FileId = FFile;
  id_user.clear();
  FPanel->LoadUsers();
  EXPECT_TRUE(Grid()->isHidden());
  EXPECT_FALSE(Bar()->sb_insert->isEnabled());
  // shared with nobody: adding only
  id_user = FUser;
  FPanel->LoadUsers();
  EXPECT_TRUE(Grid()->isHidden());
  EXPECT_TRUE(Bar()->sb_insert->isEnabled());
  EXPECT_FALSE(Bar()->sb_delete->isEnabled());
  EXPECT_FALSE(Bar()->sb_dop1->isEnabled());
  // a failed load leaves adding off
  FDb->set_startup_sql(QStringLiteral("SELECT 1/0"));
  FPanel->LoadUsers();
  EXPECT_FALSE(Bar()->sb_insert->isEnabled());
  EXPECT_EQ(FErrors, QStringList());
}

TEST_F(SharedPanelTest, ListsAddsSwitchesAndRemovesUsers) {
  const QString other = FCalc2;
  Share(other, FUserB);
  Share(FFile, FUserB, false);
  FPanel->FileId = FFile;
  FPanel->LoadUsers();
  EXPECT_EQ(Cells(), FLoginB + "|2|");
  EXPECT_FALSE(Grid()->isHidden());
  EXPECT_TRUE(Bar()->sb_delete->isEnabled());

  {
    LoginAnswers answers{FLoginB, FOwnerLogin, QStringLiteral("  ") + FLoginQuote, std::nullopt};
    Bar()->sb_insert->click();
    EXPECT_EQ(answers.Left(), 1u);
    EXPECT_EQ(answers.Titles.value(0),
              QStringLiteral("Доступ к файлу для пользователя|Имя пользователя(login): |Добавить"));
    EXPECT_EQ(answers.Shown, (QStringList{QString(), FLoginB, FOwnerLogin}));
  }
  EXPECT_EQ(FErrors, (QStringList{QStringLiteral("Ошибка! Пользователь '") + FLoginB +
                                      "' уже наделён правами просмотра/копирования выбранного файла.",
                                  QStringLiteral("Ошибка! Нельзя дать права на файл самому себе.")}));
  EXPECT_EQ(FChanges, 1);
  EXPECT_EQ(Shares(FFile), FLoginQuote + ":t," + FLoginB + ":f");
  ASSERT_EQ(Grid()->RowCount(), 3);

  // the flag of the selected row, by the button and by the box
  const int rowB = Grid()->Cells(1, 1) == FLoginB ? 1 : 2;
  Grid()->SetRow(rowB);
  Bar()->sb_dop1->click();
  EXPECT_EQ(Shares(FFile), FLoginQuote + ":t," + FLoginB + ":t");
  EXPECT_EQ(Grid()->Cells(3, rowB), QStringLiteral("t"));
  PressBox(3 - rowB);
  EXPECT_EQ(Shares(FFile), FLoginQuote + ":f," + FLoginB + ":t");
  EXPECT_EQ(Grid()->Row(), 3 - rowB);
  EXPECT_EQ(Grid()->Cells(3, 3 - rowB), QString());

  // the box's edge lines and the rest of the cell only select
  const QRect cell = Grid()->CellRect(3, rowB);
  const QRect box = FPanel->CheckBoxRect(cell);
  for (const QPoint at : {QPoint(box.left(), box.center().y()), QPoint(box.center().x(), box.top()),
                          QPoint(cell.left() + 1, box.center().y())}) {
    PressCell(rowB, at.x() - cell.left(), at.y() - cell.top());
    EXPECT_EQ(Grid()->Row(), rowB);
  }
  EXPECT_EQ(Shares(FFile), FLoginQuote + ":f," + FLoginB + ":t");

  Grid()->SetRow(rowB);
  Bar()->sb_delete->click();
  EXPECT_EQ(FChanges, 2);
  EXPECT_EQ(Shares(FFile), FLoginQuote + ":f");
  EXPECT_EQ(Cells(), FLoginQuote + "|1|");
  EXPECT_EQ(FErrors.size(), 2);
}

TEST_F(SharedPanelTest, AfterSortingTheRowsFollowTheirRecords) {
  Share(FFile, FUserA);
  Share(FFile, FUserB);
  Share(FFile, FUserQuote);
  FPanel->FileId = FFile;
  FPanel->LoadUsers();
  ASSERT_EQ(Grid()->RowCount(), 4);
  // login descending: the sort reverses the server's order
  FPanel->sg_users->sort_rows(0, false);
  const QString top = Grid()->Cells(1, 1);
  Grid()->SetRow(1);
  Bar()->sb_dop1->click();
  const int record = FPanel->sg_users->row_to_index(1) - 1;
  ASSERT_GE(record, 0);
  EXPECT_EQ(FPanel->Rows()[record].login, top);
  EXPECT_FALSE(FPanel->Rows()[record].can_copy);
  EXPECT_TRUE(Shares(FFile).contains(top + ":f")) << Shares(FFile).toStdString();
  EXPECT_EQ(Grid()->Cells(3, 1), QString());
  FPanel->grab();  // paints the box column of the moved rows
  Grid()->SetRow(1);
  Bar()->sb_delete->click();
  EXPECT_FALSE(Shares(FFile).contains(top)) << Shares(FFile).toStdString();
  EXPECT_EQ(FErrors, QStringList());
}

TEST_F(SharedPanelTest, FitsAtDesktopFontSizes) {
  Share(FFile, FUserA);
  FPanel->FileId = FFile;
  Share(FFile, FUserB, false);
  kvtest::AtDesktopFontSizes([&](double points) {
    Tfr_shared_ panel;
    panel.FileId = FFile;
    panel.LoadUsers();
    panel.resize(KvScaled(600, &panel), KvScaled(300, &panel));
    panel.show();
    EXPECT_EQ(kvtest::ClippedTexts(&panel), QStringList());
    if (points == 9) {
      // the logins carry the run's tag: their column's cells are left out
      kvtest::ImageTolerance tolerance;
      QWidget* cells = panel.grid()->viewport();
      for (int row = 1; row < panel.grid()->RowCount(); ++row)
        tolerance.Ignored << QRect(cells->mapTo(&panel, panel.grid()->CellRect(1, row).topLeft()),
                                   panel.grid()->CellRect(1, row).size());
      EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&panel), QStringLiteral("shell/shared_panel"), tolerance));
    }
  });
}

}  // namespace sharedlist_test
