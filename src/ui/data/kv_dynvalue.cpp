/*
 * Keeps trees of named text values and converts them to and from braced list text and name=value
 * lines. An item owns its nested list, and that list points back to the item, which lets IsInside
 * climb from a node towards the root. Freeing, copying and writing keep their own stack of pending
 * work instead of recursing. For reading, SetText and FromText strip the outer quoting and run
 * TkvDynValParser, whose OnToken appends to the innermost open list.
 */
#include "ui/data/kv_dynvalue.h"

#include "core/kv_nullable.h"
#include "ui/data/kv_dynvalparser.h"

#include <climits>
#include <utility>
#include <vector>

namespace kv_dynvalue_impl {

// Leading and trailing blanks and control characters off.
static QString TrimBlank(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text[first].unicode() <= 0x20) ++first;
  while (last > first && text[last - 1].unicode() <= 0x20) --last;
  if (first == 0 && last == text.size()) return text;
  return text.mid(first, last - first);
}

// Inner quotes are doubled so the reader can tell them from the closing one: a"b in double quotes
// becomes "a""b".
static void AppendQuoted(QString& out, const QString& value, QChar quote) {
  out += quote;
  for (const QChar c : value) {
    if (c == quote) out += quote;
    out += c;
  }
  out += quote;
}

// Optional leading blanks and sign, then decimal digits up to the end; 32-bit range.
static bool ParseInt32(const QString& text, int& result) {
  // Trailing blanks are not skipped: " 12" gives 12, but "12 " fails. On failure result keeps its
  // old value.
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && text[i] == u' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  if (i >= n) return false;
  long long value = 0;
  for (; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
    // Allows one more than INT_MAX because the sign is applied later and -2147483648 is valid; the
    // check after the loop turns down +2147483648. Stopping here also keeps long digit strings
    // from overflowing the 64-bit value.
    if (value > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return false;
  result = static_cast<int>(value);
  return true;
}

// A text that is exactly one single-quoted value ('...' with inner quotes doubled) gives
// that value whole: GetText writes plain values so, and their commas, braces and double
// quotes must not be read as list text. An empty value and a quoted list text ('{...}')
// are left to the list reading, as ever.
static bool WholeQuotedValue(const QString& text, QString& value) {
  const qsizetype n = text.size();
  // At least three characters, so the empty value '' is turned down here.
  if (n < 3 || text[0] != u'\'' || text[n - 1] != u'\'') return false;
  QString result;
  result.reserve(n - 2);
  for (qsizetype i = 1; i < n - 1; ++i) {
    if (text[i] == u'\'') {
      // The closing quote cannot serve as the second half of a pair. 'it''s' gives it's, while
      // 'a'b' and 'a'' are turned down.
      if (i + 1 >= n - 1 || text[i + 1] != u'\'') return false;  // a lone quote inside
      ++i;
    }
    result += text[i];
  }
  if (TrimBlank(result).startsWith(u'{')) return false;
  value = result;
  return true;
}

}  // namespace kv_dynvalue_impl

// ---------------------------------------------------------------------------------
// TkvDynValue

TkvDynValue::TkvDynValue(TCollection* collection) : TCollectionItem(collection) {}

// Inside a destructor the virtual call runs this class's Clear, not an override in a derived
// class.
TkvDynValue::~TkvDynValue() { Clear(); }

// Each nested list is detached from its item and queued before the list holding the item is
// deleted. The item's destructor then finds no list and does not descend further.
void TkvDynValue::FreeTree(TkvDynArray* list) {
  std::vector<TkvDynArray*> pending;
  if (list) pending.push_back(list);
  while (!pending.empty()) {
    TkvDynArray* current = pending.back();
    pending.pop_back();
    const int count = current->Count();
    for (int i = 0; i < count; ++i) {
      TkvDynValue* item = current->GetItem(i);
      if (item->FArray) {
        pending.push_back(item->FArray);
        item->FArray = nullptr;
      }
    }
    delete current;  // its items hold no nested lists any more
  }
}

void TkvDynValue::Clear() {
  TkvDynArray* list = FArray;
  FArray = nullptr;
  FreeTree(list);
  FValue.clear();
  FName.clear();
}

int TkvDynValue::SubCount() const { return FArray ? FArray->Count() : 0; }

// Asking for the state the item already has changes nothing, so true keeps existing sub-items. The
// item's own value is left alone either way, though ItemText shows the list while there is one.
void TkvDynValue::SetIsArray(bool value) {
  if (value == IsArray()) return;
  if (value) {
    FArray = new TkvDynArray;
    // IsInside depends on this link; without it the climb would stop at this list.
    FArray->FOwnerItem = this;
  } else {
    TkvDynArray* list = FArray;
    FArray = nullptr;
    FreeTree(list);
  }
}

TkvDynValue* TkvDynValue::AddSubItem() {
  SetIsArray(true);
  return FArray->AddItem();
}

// Climbs from the collection holding this item to that list's owner, then to the owner's
// collection, until it meets the item or a list without an owner. An item does not count as inside
// itself.
bool TkvDynValue::IsInside(const TkvDynValue* item) const {
  const TCollection* collection = Collection();
  while (collection) {
    const auto* list = dynamic_cast<const TkvDynArray*>(collection);
    if (!list || !list->FOwnerItem) return false;
    if (list->FOwnerItem == item) return true;
    collection = list->FOwnerItem->Collection();
  }
  return false;
}

void TkvDynValue::Assign(const TkvDynValue* source) {
  if (source == this) return;
  if (!source) {
    Clear();
    return;
  }
  if (IsInside(source)) {
    // Clearing this item would change the source while it is copied.
    TkvDynValue copy;
    // The temporary copy belongs to no collection, so this call takes the direct path below. The
    // second call does too, as the copy does not contain this item.
    copy.Assign(source);
    Assign(&copy);
    return;
  }
  std::vector<std::pair<const TkvDynValue*, TkvDynValue*>> pending{{source, this}};
  while (!pending.empty()) {
    // The pair is taken by value because pop_back destroys the element.
    const auto [from, to] = pending.back();
    pending.pop_back();
    to->Clear();
    to->SetIsArray(from->IsArray());
    to->FName = from->FName;
    to->FValue = from->FValue;
    if (from->FArray) {
      const int count = from->FArray->Count();
      // Sub-items are created here in source order and filled in later, so taking pairs from the
      // back does not change their order.
      for (int i = 0; i < count; ++i) pending.emplace_back(from->FArray->GetItem(i), to->AddSubItem());
    }
  }
}

// The quote choice matters for plain values; a nested list is written with double quotes in both
// cases.
QString TkvDynValue::ItemText(bool singleQuote) const {
  if (FArray) return FArray->WriteText();
  QString result;
  result.reserve(FValue.size() + 2);
  kv_dynvalue_impl::AppendQuoted(result, FValue, singleQuote ? QLatin1Char('\'') : QLatin1Char('"'));
  return result;
}

void TkvDynValue::SetText(const QString& text) {
  const QString trimmed = kv_dynvalue_impl::TrimBlank(text);
  QString whole;
  // Checked before the list reading: 'a,b' sets the value a,b, whereas '{"a","b"}' is turned down
  // here and goes on to the parser without its outer quotes.
  if (kv_dynvalue_impl::WholeQuotedValue(trimmed, whole)) {
    FValue = whole;
    return;
  }
  const QString source = TkvPrologParser::DequotedStr(trimmed, QLatin1Char('\''));
  TkvDynValParser parser(this);
  parser.Parse(source);
}

// ---------------------------------------------------------------------------------
// TkvDynArray

TkvDynValue* TkvDynArray::AddValue(const QString& value, const QString& name) {
  if (FSkipEmpty && value.isEmpty()) return nullptr;
  TkvDynValue* item = AddItem();
  item->SetValue(value);
  item->SetName(name);
  return item;
}

TkvDynValue* TkvDynArray::AddArray(const QString& name) {
  TkvDynValue* item = AddItem();
  item->SetName(name);
  item->SetIsArray(true);
  return item;
}

TkvDynValue* TkvDynArray::AddBool(bool value, const QString& name) {
  // BoolByName reads these words back.
  return AddValue(value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), name);
}

TkvDynValue* TkvDynArray::AddInt(const kvInt& value, const QString& name) {
  if (value.IsNull() && FSkipEmpty) return nullptr;
  return AddValue(value.ToText(), name);
}

TkvDynValue* TkvDynArray::AddDouble(const kvDouble& value, const QString& name) {
  // The null test has to stand here: a null double still yields the text of its stored number, so
  // the empty-text test in AddValue would not skip it.
  if (value.IsNull() && FSkipEmpty) return nullptr;
  return AddValue(value.ValueToText(), name);
}

// Holds one frame per open list with the index of its next item. An empty list gives {}, and empty
// values are written as "" whatever SkipEmpty says.
QString TkvDynArray::WriteText() const {
  // Without recursion: deeply nested lists must not exhaust the stack.
  struct Frame {
    const TkvDynArray* list;
    int index;
  };
  QString result;
  std::vector<Frame> open{{this, 0}};
  result += u'{';
  while (!open.empty()) {
    Frame& frame = open.back();
    if (frame.index >= frame.list->Count()) {
      result += u'}';
      open.pop_back();
      continue;
    }
    const TkvDynValue* item = frame.list->GetItem(frame.index);
    if (frame.index > 0) result += u',';
    // Advance before the push below: push_back may move the frames and leave this reference
    // dangling.
    ++frame.index;
    if (item->SubItems()) {
      result += u'{';
      open.push_back({item->SubItems(), 0});
    } else {
      kv_dynvalue_impl::AppendQuoted(result, item->Value(), QLatin1Char('"'));
    }
  }
  return result;
}

void TkvDynArray::FromText(const QString& text) {
  const QString source =
      TkvPrologParser::DequotedStr(kv_dynvalue_impl::TrimBlank(text), QLatin1Char('\''));
  TkvDynValParser parser(this);
  parser.Parse(source);
}

QString TkvDynArray::GetNameValueText() const {
  QString result;
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    const TkvDynValue* item = GetItem(i);
    // An item holding a nested list is judged and written by its own value; the list does not
    // appear in this form.
    if (FSkipEmpty && item->Value().isEmpty()) continue;
    if (!item->Name().isEmpty()) {
      result += item->Name();
      result += u'=';
    }
    result += item->Value();
    result += QLatin1String("\r\n");
  }
  return result;
}

void TkvDynArray::SetNameValueText(const QString& text) {
  BeginUpdate();
  Clear();
  const qsizetype n = text.size();
  qsizetype start = 0;
  while (start < n) {
    qsizetype stop = start;
    while (stop < n && text[stop] != u'\r' && text[stop] != u'\n') ++stop;
    // Empty lines add no item, but a line such as "a=" does, even with SkipEmpty set, because
    // AddItem does not look at that setting.
    if (stop > start) {
      const QString line = text.mid(start, stop - start);
      TkvDynValue* item = AddItem();
      // Later equal signs stay in the value: "x=1=2" gives the name x and the value 1=2. Blanks
      // around either part are kept.
      const qsizetype eq = line.indexOf(u'=');
      if (eq >= 0) {
        item->SetName(line.left(eq));
        item->SetValue(line.mid(eq + 1));
      } else {
        item->SetValue(line);
      }
    }
    // CR LF, LF or CR ends a line.
    if (stop < n && text[stop] == u'\r' && stop + 1 < n && text[stop + 1] == u'\n') ++stop;
    // After a last line without an ending this passes n, which ends the loop.
    start = stop + 1;
  }
  EndUpdate();
}

// With duplicate names the first item wins. An item found with an empty value returns that empty
// text, not the default.
QString TkvDynArray::ValueByName(const QString& name, const QString& defaultValue) const {
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    const TkvDynValue* item = GetItem(i);
    if (item->Name().compare(name, Qt::CaseInsensitive) == 0) return item->Value();
  }
  return defaultValue;
}

// The default covers a missing or empty value. Other text than TRUE, in any case, gives false, so
// "1" and "yes" are false whatever the default.
bool TkvDynArray::BoolByName(const QString& name, bool defaultValue) const {
  const QString value = ValueByName(name);
  if (value.isEmpty()) return defaultValue;
  return value.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

int TkvDynArray::IntByName(const QString& name, int defaultValue) const {
  const QString value = ValueByName(name);
  int result = 0;
  // Text that is no number or exceeds 32 bits, such as "12x" or "3000000000", gives the default as
  // well.
  if (value.isEmpty() || !kv_dynvalue_impl::ParseInt32(value, result)) return defaultValue;
  return result;
}

// ---------------------------------------------------------------------------------
// TkvDynValParser

TkvDynValParser::TkvDynValParser(TkvDynArray* rootList) : FRootList(rootList) {}

// Just one of the two roots is set; OnToken tells by it whether the outer braces mean a list or an
// item to be turned into an array.
TkvDynValParser::TkvDynValParser(TkvDynValue* rootItem) : FRootItem(rootItem) {}

void TkvDynValParser::Push(TkvDynArray* list) {
  // The array's own growth rule moves the block every four elements; deep texts would
  // make that quadratic.
  if (FStack.GetCount() == FStack.GetCapacity()) FStack.SetCapacity(FStack.GetCapacity() * 2);
  FStack.Add(list);
}

// For {"a",{"b","c"}} the first brace pushes the root list and "a" is added to it. The second
// brace adds an array item and pushes its list, which receives "b" and "c"; each closing brace
// then drops one list.
void TkvDynValParser::OnToken(int kind, const QString& token) {
  if (!FRootList && !FRootItem) return;
  const int open = FStack.GetCount();
  switch (kind) {
    case tkValue:
    case tkQuoted:
      // Outside the braces a token goes to the root: a root item takes it as its value, replacing
      // the previous one, while a root list gains an item.
      if (Depth() > 0 && open > 0) FStack.GetItem(open - 1)->AddItem()->SetValue(token);
      else if (FRootItem) FRootItem->SetValue(token);
      else FRootList->AddItem()->SetValue(token);
      break;
    case tkOpen:
      // The outer brace adds no item. After it has closed, another one opens the same root again,
      // so its items are appended.
      if (Depth() == 1 || open == 0) {
        if (FRootList) {
          Push(FRootList);
        } else {
          FRootItem->SetIsArray(true);
          Push(FRootItem->SubItems());
        }
      } else {
        TkvDynValue* item = FStack.GetItem(open - 1)->AddItem();
        // Must come before SubItems, which is null until the item has become an array.
        item->SetIsArray(true);
        Push(item->SubItems());
      }
      break;
    case tkClose:
      // Drops just the pointer; the list stays in the tree that owns it.
      if (open > 0) FStack.SetCount(open - 1);
      break;
    default:
      break;
  }
}
