/*
 * Turns plain text into HTML and finds places in HTML source by scanning characters, without
 * building a document tree. Text goes through ReplaceChars, which looks each character up in the
 * tables it is given. TkvHTMLParser works on its own copy of the text and one position that its
 * calls read and move. The element lookups keep no state: NextTag reads tags one after another,
 * and CloseElement pairs an opening tag with its end. Click sinks turn an element id into a link
 * target and back.
 */
#include "ui/data/kv_htmlhelper.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

const HtmlSpecChar HtmlSpecCharMarkup[11] = {
    {u' ', u"&nbsp;"}, {u'\r', u""},      {u'\n', u"<br>"},     {u'<', u"&lt;"},     {u'>', u"&gt;"},
    {u'\u2264', u"&le;"}, {u'\u2265', u"&ge;"}, {u'&', u"&amp;"}, {u'\'', u"&#039;"}, {u'"', u"&quot;"},
    {0, nullptr}};

// The signs for "less or equal" and "greater or equal" are in the markup table too. TextToHTML
// lists that table first, so the spellings here are used for them only by SymbolsToHTML.
const HtmlSpecChar HtmlSpecCharSymbols[21] = {
    {u'\u03B1', u"&alpha;"}, {u'\u0391', u"&Alpha;"}, {u'\u03B2', u"&beta;"},  {u'\u0392', u"&Beta;"},
    {u'\u03C4', u"&tau;"},   {u'\u03A4', u"&Tau;"},   {u'\u00B0', u"&deg"},    {u'\u03C1', u"&rho;"},
    {u'\u03A1', u"&Rho;"},   {u'\u03B4', u"&delta;"}, {u'\u0394', u"&Delta;"}, {u'\u0192', u"&fnof;"},
    {u'\u2211', u"&sum;"},   {u'\u2264', u"&le"},     {u'\u2265', u"&ge;"},    {u'\u2248', u"&asymp;"},
    {u'\u2260', u"&ne;"},    {u'\u03B7', u"&eta;"},   {u'\u0397', u"&Eta;"},   {u'\u00B7', u"&middot;"},
    {0, nullptr}};

// Makes one pass over the source, so inserted text is not looked up again: "<" becomes "&lt;" and
// its "&" stays as it is. Input that already holds entities is escaped once more, "&lt;" giving
// "&amp;lt;" with the markup table.
QString ReplaceChars(const QString& text, std::initializer_list<const HtmlSpecChar*> tables) {
  QString result;
  result.reserve(text.size());
  for (QChar c : text) {
    const char16_t* replacement = nullptr;
    for (const HtmlSpecChar* table : tables) {
      // The terminating 0 ends the scan before any comparison, so a NUL character in the text
      // matches no entry and is copied through.
      for (const HtmlSpecChar* e = table; e->Char != 0; ++e)
        if (e->Char == c.unicode()) {
          replacement = e->Text;
          break;
        }
      if (replacement) break;
    }
    // Tests the pointer, not the length: the empty text for CR is still a replacement, so "\r\n"
    // gives just "<br>".
    if (replacement)
      result += QString::fromUtf16(replacement);
    else
      result += c;
  }
  return result;
}

QString TextToHTML(const QString& text) { return ReplaceChars(text, {HtmlSpecCharMarkup, HtmlSpecCharSymbols}); }

QString SymbolsToHTML(const QString& text) { return ReplaceChars(text, {HtmlSpecCharSymbols}); }

// The lookahead also accepts zero letters before the ";", so a finished "&deg;" gets no second one
// and a repeated call changes nothing. "20&degC" becomes "20&deg;C".
QString NormalizeHTMLEntities(const QString& html) {
  // Left alone when letters and a ";" follow: that is another entity (&leq;, &lt; ...).
  static const QRegularExpression re(QStringLiteral("&(deg|le)(?![A-Za-z0-9]*;)"));
  QString result = html;
  result.replace(re, QStringLiteral("&\\1;"));
  return result;
}

// ---------------------------------------------------------------------------------------
// Tag finder

bool TkvHTMLParser::IsSeparator(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Stays put when the position is already on a "<". A position past the end is clamped to the last
// character; on failure, as with an empty text, it is left unchanged.
bool TkvHTMLParser::BackToTagStart() {
  int p = qMin(FPosition, static_cast<int>(FText.size()) - 1);
  while (p >= 0 && FText[p] != u'<') --p;
  if (p < 0) return false;
  FPosition = p;
  return true;
}

bool TkvHTMLParser::SkipTagEnd() {
  const int p = FText.indexOf(u'>', qMax(FPosition, 0));
  if (p < 0) return false;
  FPosition = p + 1;
  return true;
}

// Walks back to the "<" itself, so any position inside the tag will do, and does not move
// FPosition. White space between "<" and "/" is accepted.
bool TkvHTMLParser::IsClosingTag(int position) const {
  int p = qMin(position, static_cast<int>(FText.size()) - 1);
  while (p >= 0 && FText[p] != u'<') --p;
  if (p < 0) return false;
  ++p;
  while (p < FText.size() && IsSeparator(FText[p])) ++p;
  return p < FText.size() && FText[p] == u'/';
}

// Searches forward from the current position, ignoring case, and restores that position when it
// returns false. For "b" in "<b>x</b>" from 0, mode 0 leaves the position at 0, mode 1 at 3, mode
// 2 at 4 and mode 3 at 8.
bool TkvHTMLParser::FindTag(const QString& name, int mode) {
  if (name.isEmpty()) return false;
  const int saved = FPosition;
  const int n = static_cast<int>(FText.size());
  int from = qMax(FPosition, 0);
  for (;;) {
    const int occ = FText.indexOf(name, from, Qt::CaseInsensitive);
    if (occ < 0) break;
    const int after = occ + static_cast<int>(name.size());
    const bool beforeOk = occ > 0 && (IsSeparator(FText[occ - 1]) || FText[occ - 1] == u'<' || FText[occ - 1] == u'/');
    // The character after the name must exist, so a name that ends the text is no match.
    const bool afterOk = after < n && (IsSeparator(FText[after]) || FText[after] == u'>' || FText[after] == u'/');
    // Every occurrence is tried in turn: jumping to the next separator could pass a real tag
    // (no separator in "<tbody></body>") or stand still (" bodyx").
    from = occ + 1;
    if (!beforeOk || !afterOk) continue;
    FPosition = occ;
    switch (mode) {
      case 0:
        BackToTagStart();
        return true;
      case 1:
        SkipTagEnd();
        return true;
      case 2:
        BackToTagStart();
        if (IsClosingTag(FPosition)) return true;
        // Without a ">" from here on, no further tag can be complete, so the search gives up.
        if (!SkipTagEnd()) {
          FPosition = saved;
          return false;
        }
        // Resumes behind the whole opening tag, so the same word among its attributes is not tried
        // as a tag.
        from = qMax(from, FPosition);
        continue;
      case 3: {
        const bool closing = IsClosingTag(occ);
        if (!SkipTagEnd()) {
          FPosition = saved;
          return false;
        }
        if (closing) return true;
        from = qMax(from, FPosition);
        continue;
      }
      default:
        return true;
    }
  }
  FPosition = saved;
  return false;
}

// ---------------------------------------------------------------------------------------
// Elements by id

namespace kv_htmlhelper_impl {

// Positions index the source text, with the tag at [Start, End). A comment comes back as a tag
// named "!", so callers step over it in one move and its content is never read as tags.
struct TTag {
  int Start = 0;
  int End = 0;  // after ">"
  QString Name;  // lower case; "!" for comments and declarations
  bool Closing = false;
  bool SelfClosing = false;
  QString Attrs;
};

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u':' || c == u'_'; }

// The tag whose "<" is at pos; false when the "<" starts no tag (a stray character).
bool ReadTag(const QString& s, int pos, TTag& t) {
  const int n = static_cast<int>(s.size());
  t = TTag();
  t.Start = pos;
  int i = pos + 1;
  // Tested before the general "!" case because a comment may contain ">", as in "<!-- a>b -->".
  // Without an end mark it runs to the end of the text.
  if (s.mid(i, 3) == QLatin1String("!--")) {
    const int e = s.indexOf(QLatin1String("-->"), i + 3);
    t.Name = QStringLiteral("!");
    t.End = e < 0 ? n : e + 3;
    return true;
  }
  if (i < n && (s[i] == u'!' || s[i] == u'?')) {
    const int e = s.indexOf(u'>', i);
    t.Name = QStringLiteral("!");
    t.End = e < 0 ? n : e + 1;
    return true;
  }
  if (i < n && s[i] == u'/') {
    t.Closing = true;
    ++i;
  }
  const int nameStart = i;
  while (i < n && IsNameChar(s[i])) ++i;
  // A name must start with a letter, so the "<" in "a < 5" or "<3" is rejected and NextTag goes on
  // one character further.
  if (i == nameStart || !s[nameStart].isLetter()) return false;
  t.Name = s.mid(nameStart, i - nameStart).toLower();
  const int attrStart = i;
  QChar lastNonSpace;
  while (i < n && s[i] != u'>') {
    const QChar c = s[i];
    // A quote opens a value only right after "=", apart from spaces. The ">" in title="a>b"
    // therefore does not end the tag, while a stray apostrophe does not swallow the text that
    // follows.
    if ((c == u'"' || c == u'\'') && lastNonSpace == u'=') {
      const int e = s.indexOf(c, i + 1);
      i = e < 0 ? n : e + 1;
      lastNonSpace = c;
      continue;
    }
    if (!c.isSpace()) lastNonSpace = c;
    ++i;
  }
  t.Attrs = s.mid(attrStart, i - attrStart);
  // Quoted values are jumped over and leave their quote in lastNonSpace, so the slash in <a
  // href="b/"> does not make the tag self-closing.
  t.SelfClosing = lastNonSpace == u'/';
  t.End = i < n ? i + 1 : n;
  return true;
}

// The next tag at or after from; false at the end of the text.
bool NextTag(const QString& s, int from, TTag& t) {
  int p = from;
  for (;;) {
    p = s.indexOf(u'<', p);
    if (p < 0) return false;
    if (ReadTag(s, p, t)) return true;
    ++p;
  }
}

// The value of an attribute; has is false when the attribute is missing.
QString AttrValue(const QString& a, const QString& name, bool& has) {
  has = false;
  const int n = static_cast<int>(a.size());
  int i = 0;
  while (i < n) {
    while (i < n && (a[i].isSpace() || a[i] == u'/')) ++i;
    const int ns = i;
    while (i < n && !a[i].isSpace() && a[i] != u'=' && a[i] != u'/') ++i;
    const QString attrName = a.mid(ns, i - ns);
    // The name is empty at the end of the text or at a stray "=". Stopping here is needed, because
    // the index would not move past that "=" and the loop would not end.
    if (attrName.isEmpty()) break;
    while (i < n && a[i].isSpace()) ++i;
    QString value;
    if (i < n && a[i] == u'=') {
      ++i;
      while (i < n && a[i].isSpace()) ++i;
      if (i < n && (a[i] == u'"' || a[i] == u'\'')) {
        const QChar q = a[i];
        const int e = a.indexOf(q, i + 1);
        value = a.mid(i + 1, (e < 0 ? n : e) - i - 1);
        i = e < 0 ? n : e + 1;
      } else {
        const int vs = i;
        while (i < n && !a[i].isSpace()) ++i;
        value = a.mid(vs, i - vs);
      }
    }
    // The first attribute of that name wins. A bare attribute or id="" sets has with an empty
    // value, which is how callers tell it from a missing one.
    if (attrName.compare(name, Qt::CaseInsensitive) == 0) {
      has = true;
      return value;
    }
  }
  return QString();
}

// The comparison is case-sensitive and relies on ReadTag having lowered the name.
bool IsVoidElement(const QString& name) {
  static const QStringList names = {QStringLiteral("area"),  QStringLiteral("base"),   QStringLiteral("br"),
                                    QStringLiteral("col"),   QStringLiteral("embed"),  QStringLiteral("hr"),
                                    QStringLiteral("img"),   QStringLiteral("input"),  QStringLiteral("link"),
                                    QStringLiteral("meta"),  QStringLiteral("param"),  QStringLiteral("source"),
                                    QStringLiteral("track"), QStringLiteral("wbr")};
  return names.contains(name);
}

bool IsRawText(const QString& name) { return name == QLatin1String("script") || name == QLatin1String("style"); }

// Past the content of a script or style element (its closing tag is read next).
int SkipRawText(const QString& s, const TTag& t) {
  // Returns the start of the closing tag, not its end, so that the caller's next NextTag reads it.
  // With no closing tag the end of the text is returned and the scan stops.
  const int e = s.indexOf(QStringLiteral("</") + t.Name, t.End, Qt::CaseInsensitive);
  return e < 0 ? static_cast<int>(s.size()) : e;
}

// Completes the range of an element whose opening tag is t.
TkvHTMLElementRange CloseElement(const QString& s, const TTag& open) {
  // Counts only tags of the same name. In "<div>a<div>b</div></div>" the depth goes 1, 2, 1, 0,
  // giving InnerStart 5, InnerEnd 18 and OuterEnd 24.
  TkvHTMLElementRange r;
  r.Found = true;
  r.TagName = open.Name;
  r.OuterStart = open.Start;
  r.InnerStart = open.End;
  if (open.SelfClosing || IsVoidElement(open.Name)) {
    r.InnerEnd = r.OuterEnd = open.End;
    return r;
  }
  int depth = 1;
  int p = IsRawText(open.Name) ? SkipRawText(s, open) : open.End;
  TTag t;
  while (NextTag(s, p, t)) {
    p = t.End;
    if (t.Name != open.Name) {
      // A "</div>" written inside a script is text and must not change the depth.
      if (!t.Closing && IsRawText(t.Name)) p = SkipRawText(s, t);
      continue;
    }
    if (t.Closing) {
      if (--depth == 0) {
        r.InnerEnd = t.Start;
        r.OuterEnd = t.End;
        return r;
      }
    } else if (!t.SelfClosing) {
      ++depth;
    }
  }
  // An element that is never closed takes the rest of the text and still counts as found, with an
  // empty closing range.
  r.InnerEnd = r.OuterEnd = static_cast<int>(s.size());
  return r;
}

}  // namespace kv_htmlhelper_impl

TkvHTMLElementRange FindHTMLElementById(const QString& html, const QString& id) {
  using namespace kv_htmlhelper_impl;
  // An empty id would otherwise match an element written with id="".
  if (id.isEmpty()) return {};
  TTag t;
  int p = 0;
  while (NextTag(html, p, t)) {
    p = t.End;
    if (t.Closing || t.Name == QLatin1String("!")) continue;
    bool has = false;
    // AttrValue fills has before && reads it, so the order of the two operands matters. The id is
    // compared with case.
    if (AttrValue(t.Attrs, QStringLiteral("id"), has) == id && has) return CloseElement(html, t);
    // Skipped only after the id test, so a script can be found by its own id while markup quoted
    // in its code cannot.
    if (IsRawText(t.Name)) p = SkipRawText(html, t);
  }
  return {};
}

TkvHTMLElementRange FindHTMLBody(const QString& html) {
  using namespace kv_htmlhelper_impl;
  TTag t;
  int p = 0;
  while (NextTag(html, p, t)) {
    p = t.End;
    if (!t.Closing && t.Name == QLatin1String("body")) return CloseElement(html, t);
    // Keeps a "<body>" quoted in a script from being taken for the real one.
    if (!t.Closing && IsRawText(t.Name)) p = SkipRawText(html, t);
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// Click sinks

int32_t TkvHTMLEvent::Invoke(int dispId) {
  // Id 0 succeeds even when no handler is set.
  if (dispId != 0) return E_NOTIMPL_;
  if (OnInvoke) OnInvoke(this);
  return S_OK_;
}

// Encodes the id as UTF-8 first, so the result is plain ASCII: "a b" gives "kvevent:a%20b".
QString TkvHTMLEvent::Href() const {
  return QLatin1String(Scheme) + u':' + QString::fromLatin1(ElementId.toUtf8().toPercentEncoding());
}

// Reverses Href. The scheme is matched ignoring case, as URL schemes are case-insensitive.
QString TkvHTMLEvent::ElementIdOfHref(const QString& href) {
  const QString prefix = QLatin1String(Scheme) + u':';
  if (!href.startsWith(prefix, Qt::CaseInsensitive)) return QString();
  return QString::fromUtf8(QByteArray::fromPercentEncoding(href.mid(prefix.size()).toLatin1()));
}
