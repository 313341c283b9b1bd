// The conversation view as messages arrive: each new one goes to the end of the shown page
// in place (a long history is not parsed again), escaped, in order; the view follows it only
// when it was at the bottom.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

#include "admin/kv_fr_messengerdialogview.h"
#include "admin/kv_messenger.h"
#include "db/kv_connection.h"
#include "ui/kv_htmlview.h"

namespace messenger_view_test {

const QString OwnId = QStringLiteral("de000000-0000-4000-8000-0000000000b1");
const QString OtherId = QStringLiteral("de000000-0000-4000-8000-0000000000b2");

class MessengerViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    FConnection.SetHost(QStringLiteral("127.0.0.1"));
    FConnection.SetPort(9);  // the worker finds no server: the model is fed by the test
    Messenger.SetConnection(&FConnection);
    Messenger.SetUserId(OwnId);
    Messenger.SetLogin(QStringLiteral("me"));
    Messenger.Start();
    Messenger.ApplyFirstLoad();
    auto* other = new TkvMsgUser();
    other->UserId = OtherId;
    other->Name = QStringLiteral("colleague");
    Messenger.Users().MergeUser(other);
    Dialog = new TkvMessageDialog();
    Dialog->Id = QStringLiteral("de000000-0000-4000-8000-00000000d001");
    Dialog->Requested = true;
    Messenger.AddDialog(Dialog);
    for (int i = 0; i < 80; ++i) Add(QStringLiteral("история %1").arg(i), false);
    View = std::make_unique<TFr_kv_MessengerDialogView>();
    View->resize(600, 400);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    View->SetDialog(Dialog);
  }
  void TearDown() override {
    if (View) View->SetDialog(nullptr);
    View.reset();
    Messenger.Stop();
  }

  // A message of the other user added to the dialog; announced when `notify`.
  TkvMessage* Add(const QString& body, bool notify) {
    auto* msg = new TkvMessage();
    msg->Id = QStringLiteral("de2%1-0000-4000-8000-000000000000").arg(++FNumber, 5, 10, QLatin1Char('0'));
    msg->DialogId = Dialog->Id;
    msg->SenderId = OtherId;
    msg->Sender = Messenger.Users().FindUser(OtherId);
    msg->Body = body;
    msg->Type = 3;
    msg->Created = 46000 + FNumber / 86400.0;
    msg->Readed = true;
    bool replaced = false;
    Dialog->AddMessage(msg, replaced);
    if (notify) Messenger.NotifyMessage(msg, KvMessageCode::Added);
    return msg;
  }

  QScrollBar* Bar() const { return View->HTMLView->verticalScrollBar(); }
  QString Shown() const { return View->HTMLView->toPlainText(); }

  TkvMessenger Messenger;
  TkvMessageDialog* Dialog = nullptr;
  std::unique_ptr<TFr_kv_MessengerDialogView> View;

private:
  TkvConnection FConnection;
  int FNumber = 0;
};

TEST_F(MessengerViewTest, NewMessagesGoToTheEndInPlaceEscapedAndInOrder) {
  ASSERT_TRUE(Shown().contains(QStringLiteral("история 79")));
  View->HTMLView->document()->firstBlock().setUserState(7);  // lost if the page were parsed again
  const QString bodies[] = {QStringLiteral("<b>первое</b> & <a href=\"kvevent:x\">ссылка</a>"),
                            QStringLiteral("второе <i id=\"q\">"), QStringLiteral("третье")};
  std::vector<TkvMessage*> added;
  for (const QString& body : bodies) added.push_back(Add(body, true));

  EXPECT_EQ(View->HTMLView->document()->firstBlock().userState(), 7);
  const QString shown = Shown();
  int at = shown.indexOf(QStringLiteral("история 79"));
  for (const QString& body : bodies) {
    const int next = shown.indexOf(body, at + 1);
    EXPECT_GT(next, at) << body.toStdString();  // shown literally, after the one before
    at = next;
  }
  const QString page = View->HTMLView->GetDocumentSource();
  EXPECT_FALSE(page.contains(QStringLiteral("<b>первое")));
  EXPECT_FALSE(page.contains(QStringLiteral("kvevent:x\"")));
  for (const TkvMessage* m : added) EXPECT_TRUE(FindHTMLElementById(page, m->Id).Found);
  EXPECT_LT(page.indexOf(added[0]->Id), page.indexOf(added[2]->Id));
  // no anchor per message in the shown document: thousands of them make every edit slow
  EXPECT_FALSE(View->HTMLView->toHtml().contains(added[0]->Id));
}

// From within 5 px of the bottom the view follows the new message; from further up it stays.
TEST_F(MessengerViewTest, TheViewFollowsANewMessageOnlyFromTheBottom) {
  ASSERT_GT(Bar()->maximum(), 200);
  struct Case {
    int fromEnd;
    bool follows;
  } cases[] = {{0, true}, {4, true}, {6, false}, {150, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fromEnd);
    Bar()->setValue(Bar()->maximum() - c.fromEnd);
    const int before = Bar()->value();
    const int maxBefore = Bar()->maximum();
    Add(QStringLiteral("новое"), true);
    ASSERT_GT(Bar()->maximum(), maxBefore);
    if (c.follows)
      EXPECT_GT(Bar()->value(), maxBefore - 5);
    else
      EXPECT_EQ(Bar()->value(), before);
  }
}

}  // namespace messenger_view_test
