/*
 * Turns messages into the HTML blocks of a conversation page and supplies the page they go into.
 * KvBuildMessageHTML joins the templates, takes the text for the message's type from
 * KvMessageTextHTML and has FillPlaceholders put the values in. FillPlaceholders inserts values as
 * they are, so each one must already be HTML when it gets there: short values are escaped on the
 * spot, plain bodies go through KvMessageTextToHTML and HTML bodies through KvSanitizeMessageHTML.
 */
#include "admin/kv_msghtml.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "admin/kv_messenger.h"
#include "core/kv_application.h"
#include "ui/data/kv_htmlhelper.h"

// the page is compiled into this static library: registered before its first use
static void KvMessengerInitResources() { Q_INIT_RESOURCE(kv_messenger); }

namespace {

// Kept apart from the inner template so that an innerOnly block can go without the element that
// carries the message's id.
const QString OuterOpen = QStringLiteral("<div class=MsgBox id=\"%_MSG_ID_%\">");
const QString OuterClose = QStringLiteral("</div>");
const QString MessageTemplate = QStringLiteral(
    "<div class=\"column user\">%_MSG_DATE_%&nbsp;&nbsp;&nbsp;%_MSG_USER_%&nbsp;</div>"
    "<div class=\"column msg %_MSG_CLASS_%\">%_MSG_TEXT_%</div>");
// The view shows click sinks as links: the button is a link styled as one.
const QString AcceptTemplate = QStringLiteral(
    "<div class=\"block-button\"><a class=\"accept\" id=\"btn-%_MSG_ID_%\" href=\"%_MSG_HREF_%\">Принять</a></div>");

QString MsgEscape(const QString& text) { return text.toHtmlEscaped(); }

// Every placeholder in one walk, ignoring case: what a value brings stays as it is.
QString FillPlaceholders(const QString& text, const QHash<QString, QString>& values) {
  // Only letters may stand in a placeholder's name; one with a digit or an underscore in it would
  // stay in the page as plain text.
  static const QRegularExpression placeholder(QStringLiteral("%_MSG_([A-Z]+)_%"),
                                              QRegularExpression::CaseInsensitiveOption);
  QString result;
  // End of the last match. In "a%_MSG_ID_%b" the match runs from 1 to 11: "a" is copied, then the
  // value, and the rest from 11 on, "b", after the loop.
  qsizetype last = 0;
  auto it = placeholder.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    result += QStringView(text).mid(last, m.capturedStart() - last);
    // The match ignores case but the hash lookup doesn't, so the keys in values must be
    // upper-case.
    const QString key = m.captured(1).toUpper();
    // A placeholder without a value stays in the text unchanged.
    result += values.contains(key) ? values.value(key) : m.captured(0);
    last = m.capturedEnd();
  }
  result += QStringView(text).mid(last);
  return result;
}

// Gives HTML, not plain text, since its callers set it between tags; the system login appears
// under the support name.
QString MemberName(const QString& login) {
  return KvMessageTextToHTML(login == msgsSystemLogin ? msgsSupport : login);
}

}  // namespace

QString KvMessengerPageHTML() {
  if (TkvApplication* app = KvApplicationIfExists()) {
    QFile file(app->GetFilesPath(QStringLiteral("Msg/blank.html")));
    if (file.open(QIODevice::ReadOnly)) {
      const QString text = QString::fromUtf8(file.readAll());
      // A page without the quoted container id is passed over in favour of the built-in one, as
      // there would be no element to hold the messages.
      if (text.contains(QStringLiteral("\"Container\""))) return text;
    }
  }
  // The comma expression registers the resources and yields true; being a static's initializer, it
  // runs only on the first call that gets this far.
  static const bool registered = (KvMessengerInitResources(), true);
  Q_UNUSED(registered);
  QFile builtIn(QStringLiteral(":/msg/blank.html"));
  if (builtIn.open(QIODevice::ReadOnly)) return QString::fromUtf8(builtIn.readAll());
  return QStringLiteral("<html><body><div id=\"Container\"></div></body></html>");
}

// Walks back from the end, so leading blanks and tabs stay; "Hi \r\n" shrinks from 5 characters to
// 2, and text made up only of these characters becomes empty.
QString KvTrimMessageText(const QString& text) {
  qsizetype n = text.size();
  while (n > 0 && (text[n - 1] == QLatin1Char(' ') || text[n - 1] == QLatin1Char('\r') || text[n - 1] == QLatin1Char('\n')))
    --n;
  return text.left(n);
}

QString KvMessageTextToHTML(const QString& text) { return TextToHTML(KvTrimMessageText(text)); }

// Walks the tags in order and writes a new string: allowed tags are rebuilt from their bare name,
// other tags vanish while the text between them stays, and dropped elements go with their content.
// "<DIV class=x>Hi<script>a</script></DIV>" gives "<div>Hi</div>".
QString KvSanitizeMessageHTML(const QString& html) {
  static const QSet<QString> allowed = {
      QStringLiteral("b"),  QStringLiteral("i"),      QStringLiteral("u"),     QStringLiteral("s"),
      QStringLiteral("em"), QStringLiteral("strong"), QStringLiteral("br"),    QStringLiteral("p"),
      QStringLiteral("div"), QStringLiteral("span"),  QStringLiteral("ul"),    QStringLiteral("ol"),
      QStringLiteral("li"), QStringLiteral("a"),      QStringLiteral("h1"),    QStringLiteral("h2"),
      QStringLiteral("h3"), QStringLiteral("h4"),     QStringLiteral("table"), QStringLiteral("tr"),
      QStringLiteral("td"), QStringLiteral("th"),     QStringLiteral("hr"),    QStringLiteral("pre")};
  // dropped with everything inside
  static const QSet<QString> dropped = {QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("iframe"),
                                        QStringLiteral("object"), QStringLiteral("embed"), QStringLiteral("head"),
                                        QStringLiteral("title"), QStringLiteral("textarea")};
  // The order of the alternatives matters: the comment pattern must come before the catch-all, or
  // "<!-- <b> -->" would end at its first ">". Only the first alternative fills the groups, so the
  // other two give an empty name.
  static const QRegularExpression tag(QStringLiteral("<(/?)([A-Za-z][A-Za-z0-9]*)([^>]*)>|<!--.*?-->|<[^>]*>"),
                                      QRegularExpression::DotMatchesEverythingOption);
  // Groups 2, 3 and 4 hold a value in double quotes, in single quotes or bare; one of them at most
  // is filled, so joining all three gives the target.
  static const QRegularExpression href(QStringLiteral("\\bhref\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
  QString result;
  qsizetype pos = 0;
  QString skipUntil;  // the closing tag that ends a dropped element
  auto it = tag.globalMatch(html);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const QString text = html.mid(pos, m.capturedStart() - pos);
    // Moves on even while an element is being skipped, so its content can't turn up in the next
    // piece of text.
    pos = m.capturedEnd();
    if (skipUntil.isEmpty()) {
      // text between tags: markup characters left there are escaped, entities kept
      QString safe = text;
      safe.replace(QLatin1Char('<'), QStringLiteral("&lt;")).replace(QLatin1Char('>'), QStringLiteral("&gt;"));
      result += safe;
    }
    const QString name = m.captured(2).toLower();
    const bool closing = !m.captured(1).isEmpty();
    if (!skipUntil.isEmpty()) {
      // Other tags inside a dropped element are ignored, and the first closing tag of the same
      // name ends it, without counting nesting.
      if (closing && name == skipUntil) skipUntil.clear();
      continue;
    }
    if (name.isEmpty()) continue;  // a comment or something that is no tag
    if (dropped.contains(name)) {
      // A self-closed tag or a stray closing one has no content to skip; starting a skip there
      // would swallow the text that follows.
      if (!closing && !m.captured(3).trimmed().endsWith(QLatin1Char('/'))) skipUntil = name;
      continue;
    }
    if (!allowed.contains(name)) continue;
    if (closing) {
      result += QStringLiteral("</") + name + QLatin1Char('>');
      continue;
    }
    QString attributes;
    if (name == QLatin1String("a")) {
      const QRegularExpressionMatch h = href.match(m.captured(3));
      QString target = h.hasMatch() ? h.captured(2) + h.captured(3) + h.captured(4) : QString();
      target = target.trimmed();
      const QString lower = target.toLower();
      // only links out of the program: never a click sink or a script
      if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")) ||
          lower.startsWith(QLatin1String("mailto:")))
        attributes = QStringLiteral(" href=\"") + target.toHtmlEscaped() + QLatin1Char('"');
    }
    // Only href can come back, and only on a link; a link whose target was refused remains as a
    // bare tag around its text.
    result += QLatin1Char('<') + name + attributes + QLatin1Char('>');
  }
  // Text after the last tag. When a dropped element was never closed, everything after its opening
  // tag is left out.
  if (skipUntil.isEmpty()) {
    QString safe = html.mid(pos);
    safe.replace(QLatin1Char('<'), QStringLiteral("&lt;")).replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    result += safe;
  }
  return result;
}

// A value that can't be decoded gives an empty string. 5 March 2024, 9:07 gives "05.03.24 09:07";
// seconds are cut off, not rounded.
QString KvMessageDateText(double created) {
  int y, mo, d, h, mi, s, ms;
  if (!TryDecodeDBDateTime(created, y, mo, d, h, mi, s, ms)) return QString();
  return QStringLiteral("%1.%2.%3 %4:%5")
      .arg(d, 2, 10, QLatin1Char('0'))
      .arg(mo, 2, 10, QLatin1Char('0'))
      .arg(y % 100, 2, 10, QLatin1Char('0'))
      .arg(h, 2, 10, QLatin1Char('0'))
      .arg(mi, 2, 10, QLatin1Char('0'));
}

// Each branch must return finished HTML, because the caller inserts it without escaping. In types
// 7 to 9 the body is read as a member's login, not as text.
QString KvMessageTextHTML(const TkvMessage* message) {
  switch (message->Type) {
    case 1:
    case 2: return KvSanitizeMessageHTML(message->Body);
    case 3:
    case 4: return KvMessageTextToHTML(message->Body);
    case 5: return message->Own ? QStringLiteral("Вы приняли запрос") : QStringLiteral("Пользователь принял запрос");
    case 6: return QStringLiteral("Беседа удалена");
    case 7: return QStringLiteral("Пользователь <b>%1</b> добавлен в беседу").arg(MemberName(message->Body));
    case 8: return QStringLiteral("Пользователь <b>%1</b> вышел из беседы").arg(MemberName(message->Body));
    case 9: return QStringLiteral("Пользователь <b>%1</b> удалён из беседы").arg(MemberName(message->Body));
    default: throw Exception(msgsUnsupportedType + QString::number(message->Type));
  }
}

// Must stay in step with the id in AcceptTemplate, or the accept link won't be found by this id.
QString KvAcceptElementId(const TkvMessage* message) { return QStringLiteral("btn-") + message->Id; }

QString KvBuildMessageHTML(const TkvMessage* message, bool innerOnly, const QString& acceptHref, bool& withAccept) {
  // Only a request from someone else can be accepted; the user's own type 4 message shows its text
  // alone.
  withAccept = message->Type == 4 && !message->Own;
  QString text;
  try {
    text = KvMessageTextHTML(message);
  } catch (const std::exception& e) {
    // one message the program cannot show must not blank the conversation
    text = QStringLiteral("<i>") + MsgEscape(ExceptionMessage(e)) + QStringLiteral("</i>");
    // A block that shows an error notice must not offer anything to accept.
    withAccept = false;
  }
  // The pieces are joined first and filled together at the end, so the id is replaced in the outer
  // element and in the accept link alike.
  QString block = innerOnly ? QString() : OuterOpen;
  block += MessageTemplate;
  if (withAccept) block += AcceptTemplate;
  if (!innerOnly) block += OuterClose;
  QString user;
  if (message->Own)
    user = QStringLiteral("Вы");
  else if (message->Sender)
    user = MsgEscape(message->Sender->GetDisplayName());
  // The unread mark doesn't depend on direction: an own message not yet read gets "out isNew".
  QString cls = message->Own ? QStringLiteral("out") : QStringLiteral("in");
  if (!message->Readed) cls += QStringLiteral(" isNew");
  const QHash<QString, QString> values = {
      {QStringLiteral("USER"), user},
      {QStringLiteral("DATE"), MsgEscape(KvMessageDateText(message->Created))},
      {QStringLiteral("ID"), MsgEscape(message->Id)},
      {QStringLiteral("CLASS"), cls},
      {QStringLiteral("TEXT"), text},
      {QStringLiteral("HREF"), MsgEscape(acceptHref)},
  };
  return FillPlaceholders(block, values);
}
