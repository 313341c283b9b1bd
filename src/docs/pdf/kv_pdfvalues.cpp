/*
 * Models PDF values and turns them into the text of the file. A value owns what it contains:
 * SetValue, AddCopy and Assign store deep copies made by CloneValue, while Add takes over the
 * object it is given. Join builds a container's text by calling ToString on its values in order. A
 * dictionary is the same kind of list with named entries, found by a linear search that ignores
 * case. FormatFloatTo, NormalizeName and PDFLiteralString do the rounding and escaping.
 */
#include "docs/pdf/kv_pdfvalues.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "docs/pdf/kv_pdfstreams.h"

namespace kv_pdfvalues_impl {

// '#' is no PDF delimiter, but it opens a hex escape inside a name, so it has to be escaped like
// the rest.
bool IsDelimiter(unsigned char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']':
    case '{': case '}': case '/': case '%': case '#':
      return true;
    default:
      return false;
  }
}

// "00" "01" ... "99"
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char HexDigit(int value) { return "0123456789ABCDEF"[value & 15]; }

// Takes off one slash only; in "//A" the second stays and NormalizeName escapes it as #2F.
QByteArray StripSlash(const QByteArray& name) { return name.startsWith('/') ? name.mid(1) : name; }

}  // namespace kv_pdfvalues_impl

using namespace kv_pdfvalues_impl;

PDFExceptionInvalidType::PDFExceptionInvalidType(int code)
    : KvException(QStringLiteral("Ошибочный тип PDF данных (%1).").arg(code)) {}

PDFExceptionInvalidName::PDFExceptionInvalidName(const QByteArray& name)
    : KvException(QStringLiteral("PDF: Ошибочное имя: [%1]").arg(QString::fromLatin1(name))) {}

PDFExceptionInvalidIndex::PDFExceptionInvalidIndex(int index)
    : KvException(QStringLiteral("PDF: Ошибочный индекс %1").arg(index)) {}

QByteArray FormatInt(int32_t value) { return QByteArray::number(value); }

// FloatToShortText's four decimals, without its 15-digit text round trip: content
// streams write a number for every point.
int FormatFloatTo(float value, char* text) {
  // PDF has no spelling for infinity or NaN, so they become 0. The text gets no terminator here;
  // callers go by the returned length.
  if (!std::isfinite(value)) {
    text[0] = '0';
    return 1;
  }
  // Every float times 10^4 is exact in a double (24 + 14 bits of 53), so ties are real
  // ties and round half away from zero, as the four-decimal pattern does.
  if (std::fabs(value) >= 16777216.0f)
    return std::snprintf(text, KPDFFloatTextSize, "%.0f", static_cast<double>(value));
  // x + 0.5 loses no bit that decides the rounding here (x has at most 38 significant
  // bits), so truncating it rounds as std::round does, without the call
  const double scaled = static_cast<double>(value) * 10000.0;
  // -0.00004 scales to -0.4, becomes -0.9 and truncates to 0, so no "-0" is written.
  long long units = static_cast<long long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
  if (units == 0) {
    text[0] = '0';
    return 1;
  }
  char* p = text;
  if (units < 0) {
    *p++ = '-';
    units = -units;
  }
  // 12.5 gives units 125000, split into whole 12 and fraction 5000.
  auto whole = static_cast<unsigned long long>(units / 10000);
  const auto fraction = static_cast<unsigned>(units % 10000);
  // Two digits a step from a table: a plan writes two numbers for each of millions of
  // points, most of them below 10,000 m.
  const auto leading = [&p](unsigned n) {  // n below 100, no leading zero
    if (n < 10) {
      *p++ = static_cast<char>('0' + n);
      return;
    }
    std::memcpy(p, kDigitPairs + 2 * n, 2);
    p += 2;
  };
  if (whole < 100) {
    leading(static_cast<unsigned>(whole));
  } else if (whole < 10000) {
    leading(static_cast<unsigned>(whole / 100));
    // The pair keeps its zero: 1205 is written as "12" and then "05".
    std::memcpy(p, kDigitPairs + 2 * (whole % 100), 2);
    p += 2;
  } else {
    // the whole part's digits backwards into the end of a scratch, then copied
    char digits[24];
    char* end = digits + sizeof digits;
    char* first = end;
    do {
      *--first = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
    std::memcpy(p, first, static_cast<size_t>(end - first));
    p += end - first;
  }
  if (fraction != 0) {
    // all four digits written, then the text ends after the last one that is not zero
    *p++ = '.';
    std::memcpy(p, kDigitPairs + 2 * (fraction / 100), 2);
    std::memcpy(p + 2, kDigitPairs + 2 * (fraction % 100), 2);
    // 0.125 has fraction 1250 and keeps three digits; 0.05 has 500, written "0500", and keeps two.
    // The text array needs room for all four even when fewer are kept.
    p += fraction % 10 != 0 ? 4 : fraction % 100 != 0 ? 3 : fraction % 1000 != 0 ? 2 : 1;
  }
  return static_cast<int>(p - text);
}

void AppendFloat(QByteArray& line, float value) {
  char text[KPDFFloatTextSize];
  line.append(text, FormatFloatTo(value, text));
}

QByteArray FormatFloat(float value) {
  char text[KPDFFloatTextSize];
  return QByteArray(text, FormatFloatTo(value, text));
}

QByteArray FormatReference(int32_t number, int32_t generation) {
  return QByteArray::number(number) + ' ' + QByteArray::number(generation) + " R";
}

// Accepts the name with or without its slash and answers it with one, unusual bytes escaped: "A/B"
// becomes "/A#2FB". A result that holds an escape must not be passed in again, since '#' is
// escaped too.
QByteArray NormalizeName(const QByteArray& text) {
  const QByteArray body = StripSlash(text);
  if (body.isEmpty()) throw PDFExceptionInvalidName(text);
  QByteArray result("/");
  result.reserve(body.size() + 1);
  for (char ch : body) {
    const auto c = static_cast<unsigned char>(ch);
    // Spaces and control bytes are refused, not escaped.
    if (c <= 32) throw PDFExceptionInvalidName(text);
    if (c > 126 || IsDelimiter(c)) {
      result += '#';
      result += HexDigit(c >> 4);
      result += HexDigit(c);
    } else {
      result += ch;
    }
  }
  return result;
}

// The slash is optional on both sides and ASCII case does not count, so "type" matches "/Type".
bool SameName(const QByteArray& a, const QByteArray& b) {
  const QByteArray left = StripSlash(a);
  const QByteArray right = StripSlash(b);
  return left.size() == right.size() && left.compare(right, Qt::CaseInsensitive) == 0;
}

QByteArray PDFLiteralString(const QByteArray& bytes) {
  QByteArray result("(");
  result.reserve(bytes.size() + 2);
  for (char c : bytes) {
    switch (c) {
      case '(': case ')': case '\\':
        result += '\\';
        result += c;
        break;
      // PDF readers take a bare carriage return in a string as a line feed, which would also
      // damage UTF-16 text: U+010D has 0D as its low byte.
      case '\r':
        result += "\\r";
        break;
      case '\n':
        result += "\\n";
        break;
      default:
        result += c;
    }
  }
  result += ')';
  return result;
}

// One character outside 32 to 126 switches the whole text to big-endian UTF-16 behind the FE FF
// mark, as in 04 16 for U+0416. A character beyond U+FFFF goes out as its two surrogates.
QByteArray PDFTextString(const QString& text) {
  bool plain = true;
  for (QChar c : text)
    if (c.unicode() < 32 || c.unicode() > 126) {
      plain = false;
      break;
    }
  if (plain) return PDFLiteralString(text.toLatin1());
  QByteArray utf16("\xFE\xFF", 2);
  for (QChar c : text) {
    utf16 += static_cast<char>(c.unicode() >> 8);
    utf16 += static_cast<char>(c.unicode() & 0xFF);
  }
  return PDFLiteralString(utf16);
}

PDFVar::~PDFVar() = default;

// A deep copy; null gives null. The casts trust GetType to match the class, so a new type needs a
// case here. Without one it throws, as pdfNone does, which is why PDFNamedVar::SetValue sorts that
// out first.
std::unique_ptr<PDFVar> CloneValue(const PDFVar* value) {
  if (!value) return nullptr;
  switch (value->GetType()) {
    case pdfInt:
      return std::make_unique<PDFInt>(static_cast<const PDFInt*>(value)->Value());
    case pdfFloat:
      return std::make_unique<PDFFloat>(static_cast<const PDFFloat*>(value)->Value());
    case pdfRect: {
      const auto* r = static_cast<const PDFRect*>(value);
      return std::make_unique<PDFRect>(r->Left(), r->Bottom(), r->Right(), r->Top());
    }
    case pdfStr:
      return std::make_unique<PDFStrVar>(static_cast<const PDFStrVar*>(value)->Text());
    case pdfReference: {
      const auto* r = static_cast<const PDFReference*>(value);
      return std::make_unique<PDFReference>(r->Number(), r->Generation());
    }
    case pdfNamed: {
      // Running the name through NormalizeName again would escape its escapes: "/A#2FB" would turn
      // into "/A#232FB".
      const auto* n = static_cast<const PDFNamedVar*>(value);
      // the name was checked when first made
      std::unique_ptr<PDFNamedVar> copy(new PDFNamedVar(PDFNamedVar::RawName{}, n->Name()));
      copy->SetValue(n->Value());
      return copy;
    }
    case pdfArray:
      return static_cast<const PDFArray*>(value)->Clone();
    case pdfDictionary:
      return static_cast<const PDFDictionary*>(value)->Clone();
    default:
      throw PDFExceptionInvalidType(value->GetType());
  }
}

QByteArray PDFRect::ToString() const {
  return '[' + FormatFloat(FLeft) + ' ' + FormatFloat(FBottom) + ' ' + FormatFloat(FRight) + ' ' +
         FormatFloat(FTop) + ']';
}

PDFNamedVar::PDFNamedVar(const QByteArray& name, const PDFVar* value) : FName(NormalizeName(name)) {
  SetValue(value);
}

QByteArray PDFNamedVar::ToString() const {
  if (!FValue) return FName;
  return FName + ' ' + FValue->ToString();
}

void PDFNamedVar::SetValue(const PDFVar* value) {
  if (value == FValue.get()) return;
  // copy first: the new value may live inside the old one
  std::unique_ptr<PDFVar> copy = (value && value->GetType() != pdfNone) ? CloneValue(value) : nullptr;
  FValue = std::move(copy);
}

PDFCustomArray::~PDFCustomArray() = default;

void PDFCustomArray::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw PDFExceptionInvalidIndex(index);
}

PDFVar* PDFCustomArray::Items(int index) const {
  CheckIndex(index);
  return FValues[static_cast<size_t>(index)].get();
}

void PDFCustomArray::Add(std::unique_ptr<PDFVar> value) {
  // Null is dropped here, so the list holds none; Join and Find call through its pointers without
  // a check.
  if (value) FValues.push_back(std::move(value));
}

void PDFCustomArray::AddCopy(const PDFVar* value) {
  std::unique_ptr<PDFVar> copy = CloneValue(value);
  Add(std::move(copy));
}

void PDFCustomArray::Delete(int index) {
  CheckIndex(index);
  // Frees the value, so a pointer got from Items earlier is dead, and later indexes move down by
  // one.
  FValues.erase(FValues.begin() + index);
}

void PDFCustomArray::Clear() {
  // The list is already empty while the old values are being freed, and its memory goes with them.
  std::vector<std::unique_ptr<PDFVar>> old;
  old.swap(FValues);
}

void PDFCustomArray::Assign(const PDFCustomArray& other) {
  if (&other == this) return;
  // copies are made before anything is dropped, so a failure leaves this as it was
  std::vector<std::unique_ptr<PDFVar>> copies;
  copies.reserve(other.FValues.size());
  for (const auto& value : other.FValues) copies.push_back(CloneValue(value.get()));
  FValues.swap(copies);
}

QByteArray PDFCustomArray::Join(const char* open, const char* close, const char* separator) const {
  QByteArray result(open);
  bool first = true;
  for (const auto& value : FValues) {
    if (!first) result += separator;
    first = false;
    result += value->ToString();
  }
  result += close;
  return result;
}

std::unique_ptr<PDFArray> PDFArray::Clone() const {
  auto copy = std::make_unique<PDFArray>();
  copy->Assign(*this);
  return copy;
}

// The dictionary keeps the entry. The pointer survives later additions, as the vector moves only
// its owners, but not removal.
PDFNamedVar* PDFDictionary::Find(const QByteArray& name) const {
  for (const auto& value : FValues) {
    if (value->GetType() != pdfNamed) continue;  // put in through the array operations
    auto* entry = static_cast<PDFNamedVar*>(value.get());
    if (SameName(entry->Name(), name)) return entry;
  }
  return nullptr;
}

// An existing entry keeps its place and its spelling of the name, and only the value changes. A
// new name may be refused by NormalizeName, before the list is touched.
PDFNamedVar* PDFDictionary::SetValue(const QByteArray& name, const PDFVar* value) {
  if (PDFNamedVar* entry = Find(name)) {
    entry->SetValue(value);
    return entry;
  }
  auto entry = std::make_unique<PDFNamedVar>(name, value);
  PDFNamedVar* result = entry.get();
  FValues.push_back(std::move(entry));
  return result;
}

void PDFDictionary::SetText(const QByteArray& name, const QByteArray& text) {
  if (text.isEmpty()) {
    Remove(name);
    return;
  }
  const PDFStrVar value(text);
  SetValue(name, &value);
}

QByteArray PDFDictionary::GetText(const QByteArray& name) const {
  const PDFNamedVar* entry = Find(name);
  if (!entry || entry->IsEmpty()) return QByteArray();
  return entry->Value()->ToString();
}

void PDFDictionary::Remove(const QByteArray& name) {
  for (size_t i = 0; i < FValues.size(); ++i)
    if (FValues[i]->GetType() == pdfNamed && SameName(static_cast<PDFNamedVar*>(FValues[i].get())->Name(), name)) {
      FValues.erase(FValues.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// A value of another type is replaced by an empty dictionary. SetValue stores a copy of empty, so
// the reference must come from the entry; it lasts until that entry's value is set again or the
// entry is removed.
PDFDictionary& PDFDictionary::SubDictionary(const QByteArray& name) {
  PDFNamedVar* entry = Find(name);
  if (entry && entry->Value() && entry->Value()->GetType() == pdfDictionary)
    return *static_cast<PDFDictionary*>(entry->Value());
  const PDFDictionary empty;
  entry = SetValue(name, &empty);
  return *static_cast<PDFDictionary*>(entry->Value());
}

PDFNamedVar* PDFDictionary::SetInt(const QByteArray& name, int32_t value) {
  const PDFInt v(value);
  return SetValue(name, &v);
}

PDFNamedVar* PDFDictionary::SetFloat(const QByteArray& name, float value) {
  const PDFFloat v(value);
  return SetValue(name, &v);
}

PDFNamedVar* PDFDictionary::SetReference(const QByteArray& name, const PDFReference& reference) {
  return SetValue(name, &reference);
}

PDFNamedVar* PDFDictionary::SetArray(const QByteArray& name, const PDFArray& array) {
  return SetValue(name, &array);
}

std::unique_ptr<PDFDictionary> PDFDictionary::Clone() const {
  auto copy = std::make_unique<PDFDictionary>();
  copy->Assign(*this);
  return copy;
}

PDFLineDash::PDFLineDash(uint16_t pattern, float unit) {
  // All bits set means an unbroken line, kept as an empty list.
  if (pattern == 0xFFFF) return;
  int bit = 0;
  while (bit < 16) {
    const int value = (pattern >> bit) & 1;
    int run = 0;
    // Equal neighbouring bits, read from the lowest up, become one length: 0x00FF with unit 0.5
    // has two runs of 8 and gives 4 and 4.
    while (bit < 16 && ((pattern >> bit) & 1) == value) {
      ++run;
      ++bit;
    }
    FValues.Add(std::make_unique<PDFFloat>(unit * static_cast<float>(run)));
  }
}

QByteArray PDFLineDash::ToString() const {
  return FValues.ToString() + ' ' + FormatInt(FPhase) + " d \r\n";
}

void PDFLineDash::Write(QIODevice* stream) const { PDFWriteBytes(stream, ToString()); }

void PDFLineDash::Assign(const PDFLineDash& other) {
  if (&other == this) return;
  // Values go first: if copying them raises, the phase is still the old one and the dash is
  // unchanged.
  FValues.Assign(other.FValues);
  FPhase = other.FPhase;
}

bool PDFLineDash::operator==(const PDFLineDash& other) const {
  if (FPhase != other.FPhase || FValues.Count() != other.FValues.Count()) return false;
  for (int i = 0; i < FValues.Count(); ++i) {
    const PDFVar* a = FValues.Items(i);
    const PDFVar* b = other.FValues.Items(i);
    // Types must match as well: an integer 8 and a float 8 make unequal dashes.
    if (a->GetType() != b->GetType()) return false;
    if (a->GetType() == pdfFloat &&
        static_cast<const PDFFloat*>(a)->Value() != static_cast<const PDFFloat*>(b)->Value())
      return false;
    if (a->GetType() == pdfInt &&
        static_cast<const PDFInt*>(a)->Value() != static_cast<const PDFInt*>(b)->Value())
      return false;
  }
  return true;
}
