// The messages frame and the conversation view, driven as the user does, for two users
// talking through the stand-in server.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "admin/kv_f_messengerdialogs.h"
#include "admin/kv_fr_messenger.h"
#include "admin/kv_fr_messengerdialogview.h"
#include "core/gui/kv_data.h"
#include "kv_messenger_fixture.h"
#include "support/kv_test_errors.h"
#include "support/kv_test_messages.h"
#include "ui/kv_htmlview.h"

namespace messenger_frame_test {

class MessengerFrameTest : public kvtest::MessengerServerTest {
protected:
  void SetUp() override {
    MessengerServerTest::SetUp();
    if (IsSkipped()) return;
    FData = std::make_unique<TKvData>();  // the shared pictures of the tool bars
    FSavedAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Boxes, Infos, Questions, AnswerYes));
    FSavedSendError = TFr_kv_MessengerDialogView::ShowSendErrorHook;
    TFr_kv_MessengerDialogView::ShowSendErrorHook = [this](const QString& text) { SendErrors << text; };
  }
  void TearDown() override {
    Frames.clear();
    if (!IsSkipped()) {
      SetKvMessageAnswerer(FSavedAnswerer);
      TFr_kv_MessengerDialogView::ShowSendErrorHook = FSavedSendError;
    }
    MessengerServerTest::TearDown();
  }

  TFr_kv_Messenger* MakeFrame(TkvMessenger* messenger, bool active = true) {
    Frames.push_back(std::make_unique<TFr_kv_Messenger>());
    TFr_kv_Messenger* frame = Frames.back().get();
    frame->resize(900, 560);
    frame->SetMessenger(messenger);
    frame->show();
    frame->SetActive(active);
    return frame;
  }

  static bool ShowsLoaded(TFr_kv_Messenger* frame) {
    return Until([frame] {
      return frame->CurrentView() && frame->CurrentView()->Dialog() && !frame->CurrentView()->Dialog()->LoadingMessages;
    });
  }

  static QString Page(TFr_kv_Messenger* frame) { return frame->CurrentView()->HTMLView->GetDocumentSource(); }

  // The block of a message as the page holds it now.
  static QString BlockOf(TFr_kv_Messenger* frame, const TkvMessage* m) {
    const QString page = Page(frame);
    const TkvHTMLElementRange r = FindHTMLElementById(page, m->Id);
    return r.Found ? page.mid(r.OuterStart, r.OuterEnd - r.OuterStart) : QString();
  }

  static void Snapshot(QWidget* w, const QString& name) {
    const QString dir = QDir::currentPath() + QStringLiteral("/messenger_screens");
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
  }

  QStringList Boxes, Infos, Questions, SendErrors;
  bool AnswerYes = true;
  std::vector<std::unique_ptr<TFr_kv_Messenger>> Frames;

private:
  std::unique_ptr<TKvData> FData;
  TkvMessageAnswerer FSavedAnswerer;
  std::function<void(const QString&)> FSavedSendError;
};

// The list newest first, the selection kept while a message moves another row up, and the
// read marks: only while the tab is looked at, 2 s after it became so.
TEST_F(MessengerFrameTest, RowsFollowTheMessagesAndReadMarksWaitForTheActiveTab) {
  const QString personal = Befriend(B, A);
  Write(B, personal, QStringLiteral("Старое сообщение"));
  TkvMessenger* a = MakeMessenger(A);
  TkvMessenger* b = MakeMessenger(B);
  ASSERT_TRUE(Loaded(a) && Loaded(b));
  TkvMessageDialog* room = a->CreateChatRoom(QStringLiteral("Проект <b>ТЦ</b>"), a->Users().GetContacts());
  ASSERT_NE(room, nullptr);
  TFr_kv_Messenger* frame = MakeFrame(a, false);
  ASSERT_EQ(frame->RowCount(), 2);
  EXPECT_TRUE(frame->DialogsView->isVisible());
  EXPECT_FALSE(frame->DialogsEmptyLabel->isVisible());
  // the room is newer: first
  EXPECT_EQ(frame->RowDialog(0), room);
  TkvMessageDialog* dialog = frame->RowDialog(1);
  EXPECT_EQ(dialog->Id, personal);
  // open the personal dialog, then the room (both requested), and stay on the room
  QTest::mouseClick(frame->DialogsView->viewport(), Qt::LeftButton, {},
                    frame->DialogsView->visualItemRect(frame->DialogsView->item(1)).center());
  ASSERT_TRUE(ShowsLoaded(frame));
  EXPECT_EQ(frame->CurrentView()->Dialog(), dialog);
  EXPECT_EQ(frame->CurrentView()->LabelDialogName->text(), B.Login);
  EXPECT_FALSE(frame->CurrentView()->PanelChatRoom->isVisible());
  TkvMessage* old = dialog->Messages().back();
  EXPECT_TRUE(BlockOf(frame, old).contains(QStringLiteral("isNew")));
  // inactive: no read mark however long it shows
  QTest::qWait(2300);
  ServeMainThreadHandOffs();
  EXPECT_FALSE(old->Readed);
  QTest::mouseClick(frame->DialogsView->viewport(), Qt::LeftButton, {},
                    frame->DialogsView->visualItemRect(frame->DialogsView->item(0)).center());
  ASSERT_TRUE(ShowsLoaded(frame));
  EXPECT_EQ(frame->SelectedDialog(), room);
  EXPECT_TRUE(frame->CurrentView()->PanelChatRoom->isVisible());
  EXPECT_EQ(frame->CurrentView()->LabelDialogName->text(), QStringLiteral("Проект <b>ТЦ</b>"));  // as text
  Snapshot(frame, QStringLiteral("messenger_room"));
  // B writes in the older dialog: its row goes up, the room stays selected
  TkvMessageDialog* atB = b->FindDialog(personal);
  ASSERT_TRUE(Open(atB));
  ASSERT_TRUE(atB->SendText(QStringLiteral("Новое сообщение"), false));
  ASSERT_TRUE(Until([frame, dialog] { return frame->RowDialog(0) == dialog; }));
  EXPECT_EQ(frame->SelectedDialog(), room);
  EXPECT_EQ(frame->RowDialog(1), room);
  // back on the dialog, the tab looked at: read marks 2 s later, and the page follows
  QTest::mouseClick(frame->DialogsView->viewport(), Qt::LeftButton, {},
                    frame->DialogsView->visualItemRect(frame->DialogsView->item(0)).center());
  EXPECT_EQ(frame->CurrentView()->Dialog(), dialog);
  frame->SetActive(true);
  EXPECT_TRUE(frame->CurrentView()->TimerReaded->isActive());
  ServeMainThreadHandOffs();
  EXPECT_FALSE(old->Readed);  // not at once
  ASSERT_TRUE(Until([frame, old] { return old->Readed && !BlockOf(frame, old).contains(QStringLiteral("isNew")); }));
  ASSERT_TRUE(Until([a] { return a->UnreadCount() == 0; }));
  Snapshot(frame, QStringLiteral("messenger_dialog"));
}

// A request from a stranger is accepted from the page; then the two write both ways from
// the text box (Enter sends, Ctrl+Enter breaks the line); a text over the limit is refused.
TEST_F(MessengerFrameTest, ARequestIsAcceptedInThePageAndTheTextBoxSends) {
  TkvMessenger* a = MakeMessenger(A);
  TkvMessenger* b = MakeMessenger(B);
  ASSERT_TRUE(Loaded(a) && Loaded(b));
  TFr_kv_Messenger* frame = MakeFrame(a);
  EXPECT_FALSE(frame->DialogsView->isVisible());
  EXPECT_TRUE(frame->DialogsEmptyLabel->isVisible());
  TkvMessageDialog* fromB = b->CreateDialog(A.Login, QStringLiteral("Добрый день!"));
  ASSERT_NE(fromB, nullptr);
  ASSERT_TRUE(Until([frame] { return frame->RowCount() == 1; }));
  ASSERT_TRUE(ShowsLoaded(frame));
  TFr_kv_MessengerDialogView* view = frame->CurrentView();
  TkvMessage* request = view->Dialog()->Messages().front();
  ASSERT_EQ(request->Type, 4);
  const auto accept = view->HTMLView->FindEvent(QStringLiteral("btn-") + request->Id);
  ASSERT_NE(accept, nullptr);
  ASSERT_TRUE(Page(frame).contains(accept->Href()));
  Q_EMIT view->HTMLView->anchorClicked(QUrl(accept->Href()));
  ASSERT_TRUE(Until([view] { return view->Dialog()->Messages().size() == 2; }));
  EXPECT_TRUE(Page(frame).contains(QStringLiteral("Вы приняли запрос")));
  // Enter sends, Ctrl+Enter starts a new line
  view->MessageText->setFocus();
  QTest::keyClicks(view->MessageText, QStringLiteral("first line"));
  QTest::keyClick(view->MessageText, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClicks(view->MessageText, QStringLiteral("second"));
  EXPECT_EQ(view->MessageText->toPlainText(), QStringLiteral("first line\nsecond"));
  QTest::keyClick(view->MessageText, Qt::Key_Return);
  EXPECT_TRUE(view->MessageText->toPlainText().isEmpty());
  ASSERT_TRUE(Until([view] { return view->Dialog()->Messages().size() == 3; }));
  EXPECT_TRUE(Page(frame).contains(QStringLiteral("first&nbsp;line<br>second")));
  // nothing but blanks: nothing sent, the box kept
  view->MessageText->setPlainText(QStringLiteral("  \n "));
  QTest::keyClick(view->MessageText, Qt::Key_Return);
  EXPECT_EQ(view->MessageText->toPlainText(), QStringLiteral("  \n "));
  // the limit: a longer text cannot be typed; one longer than a limit set later is refused
  a->SetMaxMessageLength(5);
  view->MessageText->clear();
  QTest::keyClicks(view->MessageText, QStringLiteral("123456"));
  EXPECT_EQ(view->MessageText->toPlainText(), QStringLiteral("12345"));
  a->SetMaxMessageLength(4);
  QTest::mouseClick(view->BtnSend, Qt::LeftButton);
  ASSERT_EQ(SendErrors.size(), 1);
  EXPECT_TRUE(SendErrors[0].contains(QStringLiteral("\r\n\r\nСлишком длинное сообщение\r\n\r\n")));
  EXPECT_EQ(view->MessageText->toPlainText(), QStringLiteral("12345"));
}

// Deleting the only row hides the list and shows "Нет данных"; a chat-room member leaves
// through the view's exit button after confirming.
TEST_F(MessengerFrameTest, DeletingAndLeavingRemoveTheRows) {
  Befriend(A, B);
  TkvMessenger* a = MakeMessenger(A);
  TkvMessenger* b = MakeMessenger(B);
  ASSERT_TRUE(Loaded(a) && Loaded(b));
  TkvMessageDialog* room = a->CreateChatRoom(QStringLiteral("Комната"), a->Users().GetContacts());
  ASSERT_NE(room, nullptr);
  ASSERT_TRUE(Until([b] { return b->DialogCount() == 2; }));
  TFr_kv_Messenger* frameB = MakeFrame(b);
  ASSERT_EQ(frameB->RowCount(), 2);
  ASSERT_EQ(frameB->RowDialog(0)->Id, room->Id);
  frameB->SelectDialog(frameB->RowDialog(1));
  frameB->SelectDialog(frameB->RowDialog(0));
  ASSERT_TRUE(ShowsLoaded(frameB));
  TFr_kv_MessengerDialogView* view = frameB->CurrentView();
  EXPECT_TRUE(view->BtnExitFromChat->isVisible());
  EXPECT_FALSE(view->BtnAddUsers->isVisible());
  // refused first: nothing happens
  AnswerYes = false;
  QTest::mouseClick(view->BtnExitFromChat, Qt::LeftButton);
  EXPECT_EQ(frameB->RowCount(), 2);  // posted, not yet run
  QTest::qWait(50);
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_TRUE(Questions[0].contains(QStringLiteral("Вы действительно хотите выйти из беседы?")));
  EXPECT_EQ(frameB->RowCount(), 2);
  AnswerYes = true;
  QTest::mouseClick(view->BtnExitFromChat, Qt::LeftButton);
  ASSERT_TRUE(Until([frameB] { return frameB->RowCount() == 1; }));
  EXPECT_TRUE(frameB->CurrentView() != nullptr);
  ASSERT_TRUE(Until([room] { return room->Users().size() == 1; }));
  // the only row goes: the list hides, "Нет данных" shows
  frameB->ActDeleteDialog->trigger();
  EXPECT_TRUE(Questions.last().contains(QStringLiteral("Вы и Ваш собеседник потеряете историю")));
  EXPECT_EQ(frameB->RowCount(), 0);
  EXPECT_FALSE(frameB->DialogsView->isVisible());
  EXPECT_TRUE(frameB->DialogsEmptyLabel->isVisible());
  EXPECT_TRUE(frameB->MessagesEmptyLabel->isVisible());
  EXPECT_EQ(frameB->CurrentView(), nullptr);
  EXPECT_FALSE(frameB->ActDeleteDialog->isEnabled());
  Snapshot(frameB, QStringLiteral("messenger_empty"));
}

}  // namespace messenger_frame_test

namespace messenger_frame_test {

// The add form checks its input, sends "Администратор" as typed and the support's
// display name, in any letter case, as "admin".
TEST_F(MessengerFrameTest, TheAddFormChecksItsInputAndNamesTheSupportByItsLogin) {
  TkvMessenger* a = MakeMessenger(A, false);
  QStringList sent;
  std::mutex sentLock;
  a->Connection()->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) {
    std::lock_guard<std::mutex> lock(sentLock);
    sent << sql;
  };
  a->Start();
  ASSERT_TRUE(Loaded(a));
  TF_kv_MessengerAddDialog form;
  EXPECT_EQ(kvtest::ErrorOf([&] { form.ButtonsBtnYesClick(); }), QStringLiteral("Не установлен объект мессенджер"));
  form.Messenger = a;
  form.UserName->setEditText(QStringLiteral("   "));
  EXPECT_EQ(kvtest::ErrorOf([&] { form.ButtonsBtnYesClick(); }), QStringLiteral("Укажите имя пользователя"));
  form.UserName->setEditText(QStringLiteral("  colleague "));
  form.Message->setPlainText(QStringLiteral(" \r\n"));
  EXPECT_EQ(kvtest::ErrorOf([&] { form.ButtonsBtnYesClick(); }), QStringLiteral("Введите текст сообщения"));
  EXPECT_EQ(form.UserName->currentText(), QStringLiteral("colleague"));  // trimmed in the box
  form.Message->setPlainText(QStringLiteral("Здравствуйте!"));
  struct Case {
    QString typed;
    QString login;
  };
  for (const Case& c : {Case{QStringLiteral("техническая ПОДДЕРЖКА"), QStringLiteral("'admin'")},
                        Case{QStringLiteral("Администратор"), QStringLiteral("'Администратор'")}}) {
    SCOPED_TRACE(c.typed.toStdString());
    {
      std::lock_guard<std::mutex> lock(sentLock);
      sent.clear();
    }
    form.UserName->setEditText(c.typed);
    kvtest::ErrorOf([&] { form.ButtonsBtnYesClick(); });  // no such user here, or a dialog with him
    std::lock_guard<std::mutex> lock(sentLock);
    const QStringList calls = sent.filter(QStringLiteral("fn_kv_dialog_tp1_i"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].contains(QStringLiteral("',") + c.login + QStringLiteral(","))) << calls[0].toStdString();
  }
  a->Connection()->OnLogQuery = nullptr;
}

// A chat room needs an accepted contact: without one an error, and no form.
TEST_F(MessengerFrameTest, AChatRoomWithoutContactsIsRefused) {
  TkvMessenger* a = MakeMessenger(A);
  ASSERT_TRUE(Loaded(a));
  TFr_kv_Messenger* frame = MakeFrame(a);
  ASSERT_TRUE(frame->ActAddChatRoom->isEnabled());
  frame->ActAddChatRoom->trigger();
  EXPECT_EQ(Boxes, QStringList{QStringLiteral("У Вас ещё нет авторизованных контактов")});
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace messenger_frame_test
