// The file access list frame against the stand-in server: granting access by login
// through the login question, the refusals shown and asked again, the copy column
// switched by clicks, revoking on Yes only, and a picture of the frame.

#include "shell/plugin/kv_fr_fileshared.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#include "calc/kv_filesharedtable.h"
#include "calc/kv_test_calcmodel.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "core/kv_question.h"
#include "db/kv_connection.h"
#include "db/kv_useraccess.h"
#include "support/kv_test_widgets.h"
#include "support/kv_test_env.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_msgbox.h"

namespace fileshared_test {

// Runs the file access frame against a real server schema and checks the grid, the questions asked
// and the rows stored. The fixture makes an owner, two other users and one file, binds the frame
// to the file's sharing table, and reads results back both from the grid (Rows) and from the
// server (ServerShares). Two kinds of windows are answered differently: the login question and the
// error dialog by a ModalScript polling on a timer, the yes/no question by an answerer function
// that returns FAnswer. Shares put in by SQL must be there before Bind, which opens the table.
QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Answers the modal windows that open, one step each, in order.
class ModalScript {
public:
  using TStep = std::function<void(QWidget* modal)>;
  // A modal window keeps the code that opened it waiting in its own event loop, so the test body
  // cannot answer it. The timer still fires in that loop and does so instead.
  ModalScript() {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  void Add(TStep step) { FSteps.push_back(std::move(step)); }
  size_t Left() const { return FSteps.size(); }
  int Unexpected = 0;

private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // a form made again may have the address of the one before: mark the answered ones
    if (!modal || modal->property("kvtestAnswered").toBool())
      return;
    // Marked before the step runs, so a later tick that still finds this window does not spend the
    // next step on it.
    modal->setProperty("kvtestAnswered", true);
    // A window nobody planned for is counted and closed, so the test fails on Unexpected instead
    // of hanging.
    if (FSteps.empty()) {
      ++Unexpected;
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->done(2);
      return;
    }
    // Taken off the queue before it runs, so Left() counts only steps whose window never came.
    TStep step = std::move(FSteps.front());
    FSteps.pop_front();
    step(modal);
  }
  QTimer FTimer;
  std::deque<TStep> FSteps;
};

// The login question: checks its texts, then types the login and adds, or cancels.
ModalScript::TStep AnswerLogin(const QString* login, QString* shownText = nullptr) {
  // Only the pointers are captured: the strings must live until the window has been answered, and
  // the login is read at that moment. A null login means cancel.
  return [login, shownText](QWidget* modal) {
    auto* form = qobject_cast<Tf_input_query*>(modal);
    ASSERT_NE(form, nullptr) << modal->metaObject()->className();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Доступ к файлу для пользователя"));
    EXPECT_EQ(form->e_value->title(), QStringLiteral("Имя пользователя(login): "));
    EXPECT_EQ(form->BtnYes->text(), QStringLiteral("Добавить"));
    if (shownText)
      *shownText = form->e_text->text();
    if (!login) {
      form->BtnNo->click();
      return;
    }
    form->e_text->setText(*login);
    form->BtnYes->click();
  };
}

// The error dialog: its caption and text, then closed.
ModalScript::TStep ReadError(QString* caption, QString* text) {
  return [caption, text](QWidget* modal) {
    auto* dialog = qobject_cast<TKv_ErrorDialog*>(modal);
    ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
    *caption = dialog->windowTitle();
    *text = dialog->GetText();
    // Closing the dialog lets the waiting code go on, here to the next login question.
    dialog->done(2);
  };
}

// Members are set up in the order the frame needs them and released in reverse by TearDown. Each
// test starts with a file that is shared with nobody.
class FileSharedFrameTest : public kvtest::CalcServerTest {
protected:
  void SetUp() override {
    CalcServerTest::SetUp();
    // The base SetUp may skip or fail without stopping this one; the statements below need its
    // connection and schema.
    if (IsSkipped() || HasFatalFailure())
      return;
    // The connection learns the texts for the server's error codes before a test can provoke a
    // refusal.
    for (const auto& [code, text] : KvServerErrorTexts())
      FConnection->AddErrorText(code, text);
    // Eight characters of the user's id keep the logins of different runs apart. The picture test
    // has to mask the names for the same reason.
    const QString tag = FUser.left(8);
    FOwnerLogin = QStringLiteral("petrov_") + tag;
    FColleague = NewId();
    FColleagueLogin = QStringLiteral("ivanova_") + tag;
    FOther = NewId();
    FOtherLogin = QStringLiteral("sidorov_") + tag;
    // The owner needs a row with a login too: one test types it to be refused for sharing with
    // himself.
    Sql(QStringLiteral("INSERT INTO sh_admin.tbl_users (id, login) VALUES ('%1', '%2'), ('%3', '%4'), ('%5', '%6')")
            .arg(FUser, FOwnerLogin, FColleague, FColleagueLogin, FOther, FOtherLogin));
    FFileId = NewId();
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) "
                       "VALUES ('%1', '%2', 'Эвакуация из здания', 99)").arg(FFileId, FUser));
    FCalc.reset(new kvtest::TkvTestCalcModel(nullptr, FSchema));
    FCalc->SetConnection(FConnection.get());
    FCalc->SetID(FFileId);

    FData = std::make_unique<TKvData>();
    InstallKvUiQuestions();
    // The answerer is global and captures this fixture, so the previous one is kept and put back
    // in TearDown. It checks the kind and buttons, records the question in FAsked and returns
    // FAnswer as it stands at that moment.
    FPreviousAnswerer = SetKvMessageAnswerer(
        [this](TkvMessageKind kind, const QString& text, const QString& caption, QMessageBox::StandardButtons buttons) {
          EXPECT_EQ(kind, TkvMessageKind::Question);
          EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
          FAsked << caption + QStringLiteral(": ") + text;
          return FAnswer;
        });
    FFrame = std::make_unique<TFr_kv_FileShared>();
    FFrame->resize(560, 260);
  }
  void TearDown() override {
    // The frame goes first, as it is bound to a table obtained from FCalc; the global handlers are
    // reset before the rest is released.
    FFrame.reset();
    SetKvMessageAnswerer(FPreviousAnswerer);
    SetKvQuestionHandler(nullptr);
    FData.reset();
    FCalc.reset();
    if (FConn && !FUser.isEmpty())
      Sql(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE id IN ('%1', '%2', '%3')").arg(FUser, FColleague, FOther));
    CalcServerTest::TearDown();
  }

  // What the calculation editor does: bind the sharing table and open it.
  void Bind() {
    FFrame->SetTable(FCalc->GetSharedFiles());
    FFrame->OpenTable();
    FFrame->show();
    // Clicks and measured sizes need a window that is really on screen. A failure here returns
    // from Bind only, not from the calling test.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
  }
  // Writes the share straight to the server, past the frame, so call it before Bind for the grid
  // to load it.
  void Share(const QString& user, bool canCopy) {
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, can_copy) VALUES ('%1', '%2', %3)")
            .arg(FFileId, user, canCopy ? "true" : "false"));
  }
  // Each grid row as "cell|cell|cell state".
  QStringList Rows() {
    // Handles pending events first, so the rows show the result of the last action. A row reads
    // like "ivanova_1a2b3c4d|1|Да 3": three cells, a space and the item's state, 3 with the copy
    // right and 2 without.
    QApplication::processEvents();
    QStringList rows;
    T_kv_DataBaseGrid* grid = FFrame->GetGrid();
    for (int i = 0; i < grid->Items()->Count(); ++i) {
      TGridItem* item = grid->Items()->GetItem(i);
      rows << item->SubItems()->ToStringList().join('|') + QStringLiteral(" ") + QString::number(item->State());
    }
    return rows;
  }
  // Gives "login=true,login=false" sorted by login, or an empty string when the file has no
  // shares, since string_agg over no rows is null.
  QString ServerShares() {
    return QString::fromStdString(Sql(QStringLiteral(
        "SELECT coalesce(string_agg(u.login || '=' || s.can_copy, ',' ORDER BY u.login), '') "
        "FROM sh_computing.tbl_kv_files_shared s JOIN sh_admin.tbl_users u ON u.id = s.id_user "
        "WHERE s.id_file = '%1'").arg(FFileId)));
  }
  // A real click into the copy column of a row.
  void ClickCopyColumn(int row) {
    T_kv_DataBaseGrid* grid = FFrame->GetGrid();
    // The layout is brought up to date first, otherwise the cell's rectangle could be an old one
    // and the click land elsewhere. Row and column count from 0 here, so 2 is the copy column.
    grid->RunLayout();
    const QRect cell = grid->visualRect(grid->model()->index(row, 2));
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QApplication::processEvents();
  }
  void RunAdd() {
    // Returns only when the chain of modal windows has ended, so a test must fill its ModalScript
    // before calling this.
    FFrame->ActAdd->trigger();
    QApplication::processEvents();
  }

  QString FOwnerLogin, FColleague, FColleagueLogin, FOther, FOtherLogin, FFileId;
  kvtest::TestCalcPtr FCalc;
  std::unique_ptr<TKvData> FData;
  std::unique_ptr<TFr_kv_FileShared> FFrame;
  TkvMessageAnswerer FPreviousAnswerer;
  // No by default: a test that wants something revoked has to say Yes itself.
  int FAnswer = QMessageBox::No;
  QStringList FAsked;
};

TEST_F(FileSharedFrameTest, TitleColumnsAndButtons) {
  Bind();
  EXPECT_EQ(FFrame->GetTitle(), QStringLiteral("Пользователи, имеющие доступ к файлу"));
  TGridColumns* columns = FFrame->GetGrid()->Columns();
  ASSERT_EQ(columns->Count(), 3);
  EXPECT_EQ(columns->GetItem(0)->Caption(), QStringLiteral("Имя пользователя"));
  EXPECT_EQ(columns->GetItem(1)->Caption(), QStringLiteral("Общее количество\nдоступных файлов"));
  EXPECT_EQ(columns->GetItem(1)->DataType(), cdtInteger);
  EXPECT_EQ(columns->GetItem(2)->Caption(), QStringLiteral("Разрешить\nкопирование файла"));
  EXPECT_EQ(columns->GetItem(2)->DataType(), cdtItemState);
  // The frame keeps adding, deleting and refreshing; the other four buttons must be hidden.
  for (TkvToolButton* hidden : {FFrame->BtnEdit, FFrame->BtnView, FFrame->BtnCopy, FFrame->BtnPaste})
    EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
  for (TkvToolButton* shown : {FFrame->BtnAdd, FFrame->BtnDelete, FFrame->BtnRefresh})
    EXPECT_FALSE(shown->isHidden()) << shown->objectName().toStdString();
}

// The login is asked, trimmed and shared; the grid lists the user with the count and
// the copy right of a new share.
TEST_F(FileSharedFrameTest, AddedUserIsListed) {
  Bind();
  const QString typed = QStringLiteral("  ") + FColleagueLogin + QStringLiteral(" ");
  ModalScript script;
  script.Add(AnswerLogin(&typed));
  RunAdd();
  // No step left and no unexpected window together mean that exactly one question was shown.
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(script.Unexpected, 0);
  // The count is 1 because this file is the only one shared with the new user, and "Да 3" shows
  // that a new share starts with the copy right.
  EXPECT_EQ(Rows(), QStringList{FColleagueLogin + QStringLiteral("|1|Да 3")});
  EXPECT_EQ(ServerShares(), FColleagueLogin + "=true");
}

// Blanks ask again without a message; a refusal is shown under its caption and asked
// again with an empty field; cancelling leaves the grid as it was.
TEST_F(FileSharedFrameTest, RefusalsAreShownAndAskedAgain) {
  Share(FColleague, false);
  Bind();
  const QStringList before = Rows();
  ASSERT_EQ(before, QStringList{FColleagueLogin + QStringLiteral("|1|Нет 2")});

  const QString blanks = QStringLiteral("   ");
  const QString unknown = QStringLiteral("nobody_") + FUser.left(8);
  QString caption1, text1, caption2, text2, field1, field2;
  // Six windows in this order: blanks, asked again at once; an unknown login, then its error; the
  // owner's login, then its error; the last question, cancelled. A missing or extra message would
  // shift the steps and fail their casts.
  ModalScript script;
  script.Add(AnswerLogin(&blanks));
  script.Add(AnswerLogin(&unknown));
  script.Add(ReadError(&caption1, &text1));
  script.Add(AnswerLogin(&FOwnerLogin, &field1));
  script.Add(ReadError(&caption2, &text2));
  script.Add(AnswerLogin(nullptr, &field2));
  RunAdd();
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(script.Unexpected, 0);
  EXPECT_EQ(caption1, QStringLiteral("Ошибка предоставления доступа"));
  EXPECT_EQ(text1, QStringLiteral("Пользователь '") + unknown + QStringLiteral("' не зарегистрирован."));
  EXPECT_EQ(caption2, QStringLiteral("Ошибка предоставления доступа"));
  EXPECT_EQ(text2, QStringLiteral("Нельзя дать права на файл самому себе."));
  // What the field held when the question came back after each error: the refused login is not
  // carried over.
  EXPECT_EQ(field1, QString());
  EXPECT_EQ(field2, QString());
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(ServerShares(), FColleagueLogin + "=false");
}

// Two clicks into the copy column switch the right off and on again, each saved.
TEST_F(FileSharedFrameTest, CopyColumnClickedTwice) {
  Share(FColleague, true);
  Bind();
  int updates = 0;
  // Counts the update calls among the queries logged for this thread. The function refers to a
  // local variable, so the previous one is put back before the test ends.
  const auto previous = TkvConnection::SetThreadLogQuery([&](TkvCustomQuery*, const QString& sql) {
    if (sql.contains(QStringLiteral("fn_shared_files_u")))
      ++updates;
  });
  ClickCopyColumn(0);
  EXPECT_EQ(Rows(), QStringList{FColleagueLogin + QStringLiteral("|1|Нет 2")});
  // Checked on the server after each click, so a change made in the grid alone would not pass.
  EXPECT_EQ(ServerShares(), FColleagueLogin + "=false");
  ClickCopyColumn(0);
  EXPECT_EQ(Rows(), QStringList{FColleagueLogin + QStringLiteral("|1|Да 3")});
  EXPECT_EQ(ServerShares(), FColleagueLogin + "=true");
  TkvConnection::SetThreadLogQuery(previous);
  // One call per click: no click is saved twice or left unsaved.
  EXPECT_EQ(updates, 2);
}

// The delete action asks; No keeps the user, Yes revokes the access on the server.
TEST_F(FileSharedFrameTest, RevokeOnYesOnly) {
  Share(FColleague, true);
  Share(FOther, false);
  Bind();
  ASSERT_EQ(Rows().size(), 2);
  // Row 0 is the colleague, whose login the question must name.
  FFrame->GetGrid()->SetSelectedIndex(0);
  QApplication::processEvents();
  const QString question = QStringLiteral("Отмена доступа: Вы действительно хотите отменить доступ пользователя '") +
                           FColleagueLogin + QStringLiteral("' к файлу?");

  FAnswer = QMessageBox::No;
  FFrame->ActDelete->trigger();
  // Compares the whole list, so it also shows that the question came only once.
  EXPECT_EQ(FAsked, QStringList{question});
  EXPECT_EQ(Rows().size(), 2);
  EXPECT_EQ(ServerShares(), FColleagueLogin + "=true," + FOtherLogin + "=false");

  FAnswer = QMessageBox::Yes;
  FFrame->ActDelete->trigger();
  // The second try asks again; the earlier No is not remembered.
  EXPECT_EQ(FAsked.size(), 2);
  EXPECT_EQ(Rows(), QStringList{FOtherLogin + QStringLiteral("|1|Нет 2")});
  EXPECT_EQ(ServerShares(), FOtherLogin + "=false");
}

// A picture of the frame for a person to look at; every caption fits its header cell.
TEST_F(FileSharedFrameTest, Screenshot) {
  Share(FColleague, true);
  Share(FOther, false);
  Bind();
  // At least 640 wide, or more when the frame's own size hint asks for it.
  FFrame->resize(std::max(640, FFrame->sizeHint().width()), 260);
  T_kv_DataBaseGrid* grid = FFrame->GetGrid();
  grid->RunLayout();
  QApplication::processEvents();
  const QImage shot = FFrame->grab().toImage();
  // the user names end in a suffix of the run
  kvtest::ImageTolerance tolerance;
  // CellRect is called with rows from 1, unlike the model index in ClickCopyColumn. The rectangles
  // are moved from grid to frame coordinates because the picture is of the whole frame.
  for (int row = 1; row <= grid->Items()->Count(); ++row)
    tolerance.Ignored << QRect(grid->mapTo(FFrame.get(), grid->CellRect(1, row).topLeft()), grid->CellRect(1, row).size());
  EXPECT_TRUE(kvtest::CompareWithReference(shot, QStringLiteral("file_shared"), tolerance));

  const QFontMetrics metrics(grid->font());
  QHeaderView* header = grid->horizontalHeader();
  for (int k = 0; k < grid->Columns()->Count(); ++k) {
    const QStringList lines = grid->Columns()->GetItem(k)->Caption().split('\n');
    SCOPED_TRACE(lines.join(' ').toStdString());
    // A caption may have several lines. Each must fit the column's width by itself, and the header
    // must be high enough for all of them: two lines for "Разрешить\nкопирование файла".
    for (const QString& line : lines)
      EXPECT_GE(header->sectionSize(k), metrics.horizontalAdvance(line));
    EXPECT_GE(header->height(), metrics.height() * lines.size());
  }
  // All columns together fit the visible width, so the grid needs no sideways scrolling.
  EXPECT_LE(header->length(), grid->viewport()->width());
  for (auto* button : FFrame->findChildren<TkvToolButton*>()) {
    if (!button->isVisible())
      continue;
    SCOPED_TRACE(button->text().toStdString());
    // The button's rectangle is taken in frame coordinates and must lie wholly inside, so a tool
    // bar too wide for the frame fails here.
    EXPECT_TRUE(FFrame->rect().contains(QRect(button->mapTo(FFrame.get(), QPoint(0, 0)), button->size())));
  }
}

}  // namespace fileshared_test
