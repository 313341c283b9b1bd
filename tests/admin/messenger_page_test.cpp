// The conversation page's blocks: what a message of each type shows, and that no value
// (a login, a body, a member's name) can add markup, scripts or a forged "Принять".

#include <gtest/gtest.h>

#include "admin/kv_messenger.h"
#include "admin/kv_msghtml.h"

namespace messenger_page_test {

// The two results of one build: the markup, and the flag the builder sets through its reference
// parameter when the block offers acceptance.
struct Block {
  QString Html;
  bool Accept = false;
};

// Build overwrites the type, body and both flags of the one shared message; whatever else a test
// changes, such as the sender's name, stays in force for its later builds.
class MessengerPageTest : public ::testing::Test {
protected:
  MessengerPageTest() {
    Sender.Name = QStringLiteral("colleague");
    Message.Id = QStringLiteral("de000000-0000-4000-8000-0000000000a1");
    Message.Sender = &Sender;
    // A day count from 30.12.1899 with the time as a fraction: 46000 is the date, and .5 is half a
    // day, so noon.
    Message.Created = 46000.5;  // 09.12.25 12:00
  }
  Block Build(int type, const QString& body, bool own = false, bool readed = true) {
    Message.Type = type;
    Message.Body = body;
    Message.Own = own;
    Message.Readed = readed;
    Block b;
    // False asks for the block with its outer element; the event address is what the accept link
    // gets as its href.
    b.Html = KvBuildMessageHTML(&Message, false, QStringLiteral("kvevent:accept"), b.Accept);
    return b;
  }
  TkvMsgUser Sender;
  TkvMessage Message;
};

TEST_F(MessengerPageTest, EachTypeShowsItsText) {
  struct Case {
    const char* name;
    int type;
    QString body;
    bool own;
    QString shows;
  };
  // In the first case blanks become non-breaking spaces, special characters become entities and
  // the inner line break becomes a br tag, while the trailing blanks and line break are cut. The
  // closing div in the expected text is what proves the cut.
  const Case cases[] = {
      {"text, escaped, lines kept", 3, QStringLiteral("a < b & \"c\"\nвторая  \r\n "), false,
       QStringLiteral(">a&nbsp;&lt;&nbsp;b&nbsp;&amp;&nbsp;&quot;c&quot;<br>вторая</div>")},
      {"request as text", 4, QStringLiteral("<b>привет</b>"), false, QStringLiteral("&lt;b&gt;привет&lt;/b&gt;")},
      {"own acceptance", 5, QString(), true, QStringLiteral("Вы приняли запрос")},
      {"acceptance", 5, QString(), false, QStringLiteral("Пользователь принял запрос")},
      {"deleted", 6, QString(), false, QStringLiteral("Беседа удалена")},
      {"added, support", 7, QStringLiteral("admin"), false,
       QStringLiteral("Пользователь <b>Техническая&nbsp;поддержка</b> добавлен в беседу")},
      {"left, name with markup", 8, QStringLiteral("<i>x</i>"), false,
       QStringLiteral("Пользователь <b>&lt;i&gt;x&lt;/i&gt;</b> вышел из беседы")},
      {"removed", 9, QStringLiteral("Иванов"), false, QStringLiteral("Пользователь <b>Иванов</b> удалён из беседы")},
      {"unsupported: a notice in its block", 42, QStringLiteral("<script>"), false,
       QStringLiteral("<i>Сообщение такого типа не поддерживаются 42</i>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Block b = Build(c.type, c.body, c.own);
    EXPECT_TRUE(b.Html.contains(c.shows)) << b.Html.toStdString();
    // The message id must sit on the outermost element, since the page finds a message's block by
    // that id.
    EXPECT_TRUE(b.Html.startsWith(QStringLiteral("<div class=MsgBox id=\"de000000-0000-4000-8000-0000000000a1\">")));
    // The user's own message is headed "Вы" and the sender's login is not used, even though Sender
    // is set in both cases.
    EXPECT_TRUE(b.Html.contains(c.own ? QStringLiteral("&nbsp;&nbsp;&nbsp;Вы&nbsp;") : QStringLiteral("&nbsp;colleague&nbsp;")));
    EXPECT_TRUE(b.Html.contains(QStringLiteral("09.12.25 12:00")));
    EXPECT_FALSE(b.Html.contains(QStringLiteral("<script")));
  }
}

// A request from somebody else carries the accept link; the user's own does not; the read
// state shows in the class.
TEST_F(MessengerPageTest, OnlyAnotherPersonsRequestCanBeAccepted) {
  Block b = Build(4, QStringLiteral("Здравствуйте"), false, false);
  EXPECT_TRUE(b.Accept);
  EXPECT_TRUE(b.Html.contains(QStringLiteral("id=\"btn-de000000-0000-4000-8000-0000000000a1\" href=\"kvevent:accept\">Принять</a>")));
  EXPECT_TRUE(b.Html.contains(QStringLiteral("class=\"column msg in isNew\"")));
  // The read flag falls back to true here, so the class expected below ends right after "out",
  // with no isNew.
  b = Build(4, QStringLiteral("Здравствуйте"), true);
  EXPECT_FALSE(b.Accept);
  EXPECT_FALSE(b.Html.contains(QStringLiteral("Принять")));
  EXPECT_TRUE(b.Html.contains(QStringLiteral("class=\"column msg out\"")));
  // inner only: the same without its outer element
  bool accept = false;
  // Called directly because Build cannot ask for the inner form. The message still holds the type
  // 4 request from the last build; only Own has to be turned back.
  Message.Own = false;
  const QString inner = KvBuildMessageHTML(&Message, true, QString(), accept);
  EXPECT_TRUE(inner.startsWith(QStringLiteral("<div class=\"column user\">")));
}

// HTML bodies keep their formatting and nothing else: no script, no ids, no handlers, no
// click-sink link that would accept a request, no placeholder filled from a value.
TEST_F(MessengerPageTest, HtmlBodiesAndNamesCannotAddMarkupOrForgeTheAcceptButton) {
  struct Case {
    const char* name;
    QString body;
    QStringList kept;
    QStringList gone;
  };
  // Allowed tags stay but lose their attributes, except an https href, which is written again in
  // double quotes with its ampersand and quotes as entities. A script goes together with its text,
  // while a link with a refused address keeps its text. A tag that never closes is shown as text.
  const Case cases[] = {
      {"formatting kept", QStringLiteral("<p><b>Жирный</b> и <i>курсив</i><br></p>"),
       {QStringLiteral("<p><b>Жирный</b> и <i>курсив</i><br></p>")}, {}},
      {"script dropped with its text", QStringLiteral("до<script>alert('x')</script>после"),
       {QStringLiteral("допосле")}, {QStringLiteral("script"), QStringLiteral("alert")}},
      {"forged accept link", QStringLiteral("<a id=\"btn-x\" href=\"kvevent:accept\" onclick=\"x()\">Принять</a>"),
       {QStringLiteral("<a>Принять</a>")}, {QStringLiteral("kvevent"), QStringLiteral("btn-x"), QStringLiteral("onclick")}},
      {"web link kept, quoted", QStringLiteral("<a href='https://example.org/?a=1&b=\"2\"'>сайт</a>"),
       {QStringLiteral("<a href=\"https://example.org/?a=1&amp;b=&quot;2&quot;\">сайт</a>")}, {}},
      {"script link", QStringLiteral("<a href=\"javascript:x()\">x</a>"), {QStringLiteral("<a>x</a>")},
       {QStringLiteral("javascript")}},
      {"picture and styles", QStringLiteral("<img src=x onerror=y><span style=\"color:red\" class=c>т</span>"),
       {QStringLiteral("<span>т</span>")}, {QStringLiteral("img"), QStringLiteral("style"), QStringLiteral("onerror")}},
      {"placeholders stay text", QStringLiteral("%_MSG_ID_% %_msg_class_%"), {QStringLiteral("%_MSG_ID_% %_msg_class_%")}, {}},
      {"unclosed tag", QStringLiteral("a <b"), {QStringLiteral("a &lt;b")}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Type 1 is the type whose body is taken as HTML; types 3 and 4 escape the same tags into
    // visible text.
    const Block b = Build(1, c.body);
    EXPECT_FALSE(b.Accept);
    for (const QString& k : c.kept) EXPECT_TRUE(b.Html.contains(k)) << b.Html.toStdString();
    for (const QString& g : c.gone) EXPECT_FALSE(b.Html.contains(g)) << b.Html.toStdString();
    // A second id could make a lookup by id hit the wrong element. A type 1 block has no accept
    // button, so one is the exact number.
    EXPECT_EQ(b.Html.count(QStringLiteral("id=")), 1) << b.Html.toStdString();  // the block's own
  }
  // a login with markup shows as text; one with a placeholder is not filled
  Sender.Name = QStringLiteral("<img src=x>");
  // The message points to Sender, so the new name shows without setting the message up again. The
  // blank inside the login stays an ordinary one.
  const Block named = Build(3, QStringLiteral("текст"));
  EXPECT_TRUE(named.Html.contains(QStringLiteral("&nbsp;&lt;img src=x&gt;&nbsp;")));
  EXPECT_FALSE(named.Html.contains(QStringLiteral("<img")));
  Sender.Name = QStringLiteral("%_MSG_TEXT_%");
  // If the name went into the template before the body was filled in, the placeholder in it would
  // be replaced by the body. The name must come out unchanged.
  EXPECT_TRUE(Build(3, QStringLiteral("<b>")).Html.contains(QStringLiteral("&nbsp;%_MSG_TEXT_%&nbsp;")));
}

}  // namespace messenger_page_test
