/*
 * Collects text that arrives in pieces, copying plain runs in bulk and gathering an entity unit by
 * unit in FEntity until its ";". The state lives in the members, so an entity may be split between
 * Append calls: "&am" followed by "p;" still gives "&". TakeText hands the text over and resets
 * the buffer for the next one.
 */
#include "core/kv_xmldatabuf.h"

#include "platform/sysutils.h"

namespace kv_xmldatabuf_impl {
const QString kBadEntity = QStringLiteral("Ошибочный закодированный символ ");

inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

}  // namespace kv_xmldatabuf_impl

char16_t KvXMLDecodeEntity(const char16_t* name, int length) {
  auto is = [&](const char16_t* word, int n) {
    if (length != n) return false;
    for (int i = 0; i < n; ++i) {
      char16_t c = name[i];
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
      if (c != word[i]) return false;
    }
    return true;
  };
  if (is(u"amp", 3)) return u'&';
  if (is(u"lt", 2)) return u'<';
  if (is(u"gt", 2)) return u'>';
  return 0;
}

void TkvXMLDataBuf::RaiseEntity(const QString& chars) const {
  throw Exception(kv_xmldatabuf_impl::kBadEntity + chars);
}

void TkvXMLDataBuf::Append(const char16_t* first, const char16_t* last) {
  const char16_t* p = first;
  while (p < last) {
    if (FInEntity) {
      const char16_t c = *p++;
      if (c == u';') {
        // The name goes without its "&": for "&amp;" FEntity holds 4 units and 3 are passed.
        const char16_t decoded = KvXMLDecodeEntity(FEntity + 1, FEntityLength - 1);
        const QString chars = EntityChars() + QLatin1Char(';');
        if (!decoded) RaiseEntity(chars);
        FLastEntity = chars;
        FInEntity = false;
        FEntityLength = 0;
        AppendUnit(decoded);
      } else if (kv_xmldatabuf_impl::IsBlank(c)) {
        RaiseEntity(EntityChars());
      } else if (FEntityLength + 1 >= MaxEntityLength) {
        RaiseEntity(EntityChars() + QChar(c));
      } else {
        // At most 9 units are stored, "&" included, which leaves the tenth place of the limit to
        // the ";".
        FEntity[FEntityLength++] = c;
      }
      continue;
    }
    // a run of plain characters up to the next "&"
    const char16_t* run = p;
    // Blanks are tested only until the first other character; run still points at the start, so
    // the units scanned here are copied too.
    if (FAllBlank) {
      while (p < last && *p != u'&') {
        if (!kv_xmldatabuf_impl::IsBlank(*p)) FAllBlank = false;
        ++p;
        if (!FAllBlank) break;
      }
    }
    while (p < last && *p != u'&') ++p;
    AppendUnits(run, p - run);
    if (p < last) {  // "&"
      ++p;
      FInEntity = true;
      // An entity counts as content as soon as it opens, before it is decoded.
      FAllBlank = false;
      FEntity[0] = u'&';
      FEntityLength = 1;
    }
  }
}

// FLastEntity is left alone and outlives the text it came from.
void TkvXMLDataBuf::Clear() {
  TkvXMLToken::Clear();
  FAllBlank = true;
  FInEntity = false;
  FEntityLength = 0;
}

QString TkvXMLDataBuf::TakeText() {
  if (FInEntity) RaiseEntity(EntityChars());
  QString text = TkvXMLToken::TakeText();
  Clear();
  return text;
}
