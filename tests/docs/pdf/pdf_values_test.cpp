/*
 * Pins the exact bytes that numbers, names, strings, arrays, dictionaries and line dashes are
 * written as. Float texts are checked twice: against a fixed table, and against PlainFourDecimals,
 * a second implementation that FormatFloatTo must match over a wide sweep of values. The container
 * tests also hold the ownership rules: a value set into a dictionary is a copy, a clone is deep,
 * and a refused index leaves an array unchanged. Refusals are checked by exception type and, in
 * several tests, by the whole message.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "docs/pdf/kv_pdfvalues.h"

namespace {

struct FloatCase {
  float value;
  const char* text;
};

// The rows sit on the edges of the format. 0.03125 times 10000 is exactly 312.5 and rounds away
// from zero to 313, so "0.0313"; 0.00005f is stored slightly below its decimal value, so its
// product stays under one half and gives "0".
const FloatCase kFloats[] = {
    {1.0f, "1"},           {0.5f, "0.5"},          {595.27557f, "595.2756"}, {841.88971f, "841.8897"},
    {0.1f, "0.1"},         {0.00001f, "0"},         {-2.5f, "-2.5"},          {100.0f, "100"},
    {-0.00001f, "0"},      {0.00005f, "0"},         {0.03125f, "0.0313"},     {-0.03125f, "-0.0313"},
    {1e7f, "10000000"},    {3e9f, "3000000000"},    {0.502f, "0.502"},        {123.45678f, "123.4568"},
    {128.0f / 255, "0.502"},
    {16777215.0f, "16777215"}, {-1677721.5f, "-1677721.5"}, {16777216.0f, "16777216"},
    {-3.4028235e38f, "-340282346638528859811704183484516925440"},
};

// The four-decimal text of a finite value the plain way: the product is rounded half away
// from zero, then printed whole part and fraction, the fraction's trailing zeros dropped.
QByteArray PlainFourDecimals(float value) {
  // The longest text is the lowest float, a sign and 39 digits, which fits with its terminator.
  char text[64];
  // From 2 to the 24th a float has no fraction, so the whole digits are the full text. The branch
  // also keeps llround in range: the largest float times 10000 does not fit a long long.
  if (std::fabs(value) >= 16777216.0f) {
    std::snprintf(text, sizeof text, "%.0f", double(value));
    return text;
  }
  const long long units = std::llround(double(value) * 10000.0);
  // A value that rounds to nothing carries no sign: -0.00001f gives -0.1 units, rounds to 0 and
  // reads "0", not "-0".
  if (units == 0) return "0";
  const unsigned long long magnitude = units < 0 ? 0ULL - static_cast<unsigned long long>(units) : units;
  // The fraction is padded to four digits, or 313 units would read "0.313" and not "0.0313".
  std::snprintf(text, sizeof text, "%s%llu.%04llu", units < 0 ? "-" : "", magnitude / 10000, magnitude % 10000);
  // A decimal point is present here, so dropping zeros stops at it and leaves the whole part
  // alone: 100 prints as "100.0000", shrinks to "100." and then loses the point.
  QByteArray result(text);
  while (result.endsWith('0')) result.chop(1);
  if (result.endsWith('.')) result.chop(1);
  return result;
}

}  // namespace

TEST(PdfFormatTest, FloatsHaveAtMostFourDecimalsAndNoExponent) {
  for (const FloatCase& c : kFloats) {
    EXPECT_EQ(FormatFloat(c.value), QByteArray(c.text)) << c.value;
    // the content streams' way: appended to the line being built
    QByteArray line("1 ");
    // AppendFloat must keep what the line already holds and add no separator of its own.
    AppendFloat(line, c.value);
    EXPECT_EQ(line, "1 " + QByteArray(c.text)) << c.value;
  }
}

// Hundreds of thousands of values across every binade, and the neighbours of the digit-count steps
// and of the rounding ties, written as the plain way writes them.
TEST(PdfFormatTest, EveryKindOfFloatReadsAsThePlainFourDecimals) {
  std::vector<float> values;
  // Walks the bit patterns of the non-negative floats and stops before 0x7f800000, which is
  // infinity, so only finite values are compared. The step is odd, so the lowest mantissa bit
  // changes from one value to the next.
  for (uint32_t bits = 0; bits < 0x7f800000u; bits += 12347) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
    values.push_back(-v);
  }
  for (const double step : {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1e6, 1e7})
    for (const double offset : {-0.00005, -0.00001, 0.0, 0.00001, 0.00005, 0.5})
      for (const double sign : {1.0, -1.0}) {
        values.push_back(float(sign * (step + offset)));
        // The neighbour towards zero catches a digit count or a rounding that flips one float too
        // early or too late.
        values.push_back(std::nextafter(float(sign * (step + offset)), 0.0f));
      }
  // An odd number of 1/32 times 10000 always ends in exactly .5, and these values are exact in a
  // float, so each one is a true tie.
  for (int k = 0; k < 20000; ++k) values.push_back(float(k * 2 + 1) / 32.0f);  // ties at 1/32
  for (const float value : values) {
    char text[KPDFFloatTextSize];
    // The text is read by the returned length, so the test does not depend on a terminator in the
    // buffer.
    const int length = FormatFloatTo(value, text);
    ASSERT_EQ(QByteArray(text, length), PlainFourDecimals(value)) << value;
  }
}

// Deliberate mend: a value that is not finite would write "nan"/"inf" into the file.
TEST(PdfFormatTest, NonFiniteFloatIsWrittenAsZero_Mend) {
  EXPECT_EQ(FormatFloat(std::numeric_limits<float>::quiet_NaN()), "0");
  EXPECT_EQ(FormatFloat(std::numeric_limits<float>::infinity()), "0");
  EXPECT_EQ(FormatFloat(-std::numeric_limits<float>::infinity()), "0");
  // One bad coordinate becomes 0 and the other three keep their places.
  EXPECT_EQ(PDFRect(0, NAN, 1, 2).ToString(), "[0 0 1 2]");
}

TEST(PdfFormatTest, IntegersAndReferences) {
  EXPECT_EQ(FormatInt(-5), "-5");
  EXPECT_EQ(FormatInt(1000), "1000");
  EXPECT_EQ(FormatReference(7, 0), "7 0 R");
  EXPECT_EQ(PDFReference(12, 3).ToString(), "12 3 R");
  EXPECT_EQ(PDFRect(0, 0, 595.2756f, 841.8897f).ToString(), "[0 0 595.2756 841.8897]");
}

TEST(PdfNameTest, NormalizeCompletesChecksAndEscapes) {
  struct Case {
    QByteArray in, out;
  };
  // Only a leading slash counts as the prefix and is added when absent; a later one is data, so
  // "/a/b" becomes "/a#2Fb". An escape is "#" with two upper-case hex digits per byte: "(" is 0x28
  // and gives "#28".
  const Case cases[] = {
      {"Type", "/Type"},
      {"/Type", "/Type"},
      {"/Identity-H", "/Identity-H"},
      // Deliberate mend: delimiters, "#" and bytes outside 0x21..0x7E become #xx.
      {"A(b)", "/A#28b#29"},
      {"/a/b", "/a#2Fb"},
      {"x#y", "/x#23y"},
      {"<[{%}]>", "/#3C#5B#7B#25#7D#5D#3E"},
      {QByteArray("\xD0\x9F", 2), "/#D0#9F"},
      {"del\x7F", "/del#7F"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeName(c.in), c.out) << c.in.constData();
}

TEST(PdfNameTest, InvalidNamesRaiseWithTheWholeText) {
  // Empty names, white space and control bytes are refused, whereas the delimiters in the test
  // above are escaped.
  for (const QByteArray& bad : {QByteArray(), QByteArray("/"), QByteArray("a b"), QByteArray("/a\tb"),
                                QByteArray("x\ny"), QByteArray("/\x01")}) {
    try {
      NormalizeName(bad);
      ADD_FAILURE() << "accepted " << bad.constData();
    } catch (const PDFExceptionInvalidName& e) {
      // Latin-1 maps each byte to one character, so the message can show control bytes unchanged.
      EXPECT_EQ(e.Message(), QStringLiteral("PDF: Ошибочное имя: [%1]").arg(QString::fromLatin1(bad)));
    }
  }
}

TEST(PdfNameTest, SameNameIgnoresSlashAndCase) {
  EXPECT_TRUE(SameName("/ca", "/CA"));
  EXPECT_TRUE(SameName("Length", "/length"));
  // Only the case and the slash are ignored; a name that merely begins with the other is
  // different.
  EXPECT_FALSE(SameName("/Length", "/Lengths"));
  EXPECT_FALSE(SameName("/F1", "/F2"));
}

// Deliberate mend: strings escape their delimiters; text strings go UTF-16BE when needed.
TEST(PdfStringTest, LiteralAndTextStringsAreEscaped_Mend) {
  EXPECT_EQ(PDFLiteralString("Images"), "(Images)");
  EXPECT_EQ(PDFLiteralString("a(b)c\\d"), "(a\\(b\\)c\\\\d)");
  EXPECT_EQ(PDFLiteralString("x\r\ny"), "(x\\r\\ny)");
  EXPECT_EQ(PDFTextString(QStringLiteral("Plan (1)")), "(Plan \\(1\\))");
  // "Я(" : BOM, U+042F, U+0028 (escaped since it is a delimiter byte)
  EXPECT_EQ(PDFTextString(QStringLiteral("Я(")), QByteArray("(\xFE\xFF\x04\x2F\x00\\(\x29", 9));
  // a ")" byte inside a UTF-16 unit is escaped too: U+0129 is 01 29
  EXPECT_EQ(PDFTextString(QString(QChar(0x0129))), QByteArray("(\xFE\xFF\x01\\\x29)", 7));
}

TEST(PdfValueTest, TextsAndEmptiness) {
  EXPECT_TRUE(PDFVar().IsEmpty());
  EXPECT_EQ(PDFVar().GetType(), pdfNone);
  EXPECT_TRUE(PDFStrVar("").IsEmpty());
  EXPECT_FALSE(PDFStrVar("(Adobe)").IsEmpty());
  EXPECT_EQ(PDFStrVar("[/PDF/Text/ImageC]").ToString(), "[/PDF/Text/ImageC]");
  // Zero is a value: emptiness is about having no content, not about the number.
  EXPECT_FALSE(PDFInt(0).IsEmpty());
  PDFArray array;
  EXPECT_TRUE(array.IsEmpty());
  EXPECT_EQ(array.ToString(), "[]");
  array.Add(std::make_unique<PDFInt>(1));
  array.Add(std::make_unique<PDFFloat>(0.5f));
  array.Add(std::make_unique<PDFReference>(3, 0));
  // A null element is dropped and not printed, so the array still holds three values; "3 0 R" is
  // one of them.
  array.Add(nullptr);
  EXPECT_EQ(array.ToString(), "[1 0.5 3 0 R]");
  const PDFNamedVar noValue("/Type", nullptr);
  EXPECT_TRUE(noValue.IsEmpty());
  EXPECT_EQ(noValue.ToString(), "/Type");
  const PDFVar base;
  // A named variable accepts a value of no type and counts as empty, although CloneValue raises
  // for such a value.
  EXPECT_TRUE(PDFNamedVar("/X", &base).IsEmpty());
}

// Setting a key again changes the value in place: "/Type" stays first with its new value, and
// "/length" keeps its spelling when "/Length" is set to 9. Looking up a missing key gives an empty
// text and removing one does nothing.
TEST(PdfDictionaryTest, KeysKeepTheOrderOfFirstSetAndTheirFirstSpelling) {
  PDFDictionary d;
  d.SetText("Type", "/Font");
  d.SetText("/Subtype", "/Type0");
  d.SetInt("/length", 5);
  d.SetInt("/Length", 9);  // same entry, name as first written
  d.SetText("/Type", "/Page");
  EXPECT_EQ(d.ToString(), "<</Type /Page /Subtype /Type0 /length 9>>");
  EXPECT_EQ(d.GetText("/LENGTH"), "9");
  EXPECT_EQ(d.GetText("/Missing"), "");
  d.SetText("/Subtype", "");  // removes
  d.Remove("/Nothing");
  EXPECT_EQ(d.ToString(), "<</Type /Page /length 9>>");
}

TEST(PdfDictionaryTest, NestedDictionariesAndEmptyArrays) {
  PDFDictionary catalog;
  PDFArray order;
  order.Add(std::make_unique<PDFReference>(5, 0));
  // The reference points into the catalog, so what is set through it shows in the catalog's text
  // without setting it back.
  PDFDictionary& d = catalog.SubDictionary("/D");
  d.SetArray("/Order", order);
  // An empty array is kept as "[]", unlike an empty text, which removes its key.
  d.SetArray("/OFF", PDFArray());
  EXPECT_EQ(catalog.ToString(), "<</D <</Order [5 0 R] /OFF []>>>>");
  // SubDictionary finds the same dictionary, and replaces another kind of value
  catalog.SubDictionary("/d").SetInt("/X", 1);
  EXPECT_EQ(catalog.ToString(), "<</D <</Order [5 0 R] /OFF [] /X 1>>>>");
  catalog.SetInt("/R", 2);
  // The number 2 under "/R" gives way to a new dictionary that keeps the entry's place.
  catalog.SubDictionary("/R").SetInt("/Y", 3);
  EXPECT_EQ(catalog.ToString(), "<</D <</Order [5 0 R] /OFF [] /X 1>> /R <</Y 3>>>>");
  EXPECT_EQ(PDFDictionary().ToString(), "<<>>");
  EXPECT_TRUE(PDFDictionary().IsEmpty());
}

TEST(PdfDictionaryTest, ValuesAreCopiesAndCloneIsDeep) {
  PDFDictionary inner;
  inner.SetInt("/A", 1);
  PDFDictionary outer;
  outer.SetValue("/In", inner);
  // Changing the source after it was set must not reach the outer dictionary.
  inner.SetInt("/A", 2);
  EXPECT_EQ(outer.ToString(), "<</In <</A 1>>>>");
  const std::unique_ptr<PDFVar> copy = CloneValue(&outer);
  // The change is made one level down, which a shallow clone would share with the original.
  static_cast<PDFDictionary*>(copy.get())->SubDictionary("/In").SetInt("/A", 3);
  EXPECT_EQ(outer.ToString(), "<</In <</A 1>>>>");
  EXPECT_EQ(copy->ToString(), "<</In <</A 3>>>>");
  // an entry set to its own value keeps it
  PDFNamedVar* entry = outer.Find("/In");
  // Source and target are the same object here, so the value has to be copied before the old one
  // is freed.
  entry->SetValue(entry->Value());
  EXPECT_EQ(outer.ToString(), "<</In <</A 1>>>>");
  // an entry set to a value inside its own value
  PDFDictionary& in = outer.SubDictionary("/In");
  // The new value lives inside the dictionary being replaced, so it too must be copied first. The
  // reference taken above refers to a replaced value afterwards and must not be used again.
  entry->SetValue(in.Find("/A")->Value());
  EXPECT_EQ(outer.ToString(), "<</In 1>>");
}

TEST(PdfValueTest, CloneCoversEveryKindAndRefusesUnknownCodes) {
  const PDFInt i(4);
  const PDFFloat f(0.25f);
  const PDFRect r(1, 2, 3, 4);
  const PDFStrVar s("(x)");
  const PDFReference ref(8, 0);
  const PDFNamedVar named("/N", &ref);
  PDFArray array;
  array.AddCopy(&named);
  const PDFVar* all[] = {&i, &f, &r, &s, &ref, &named, &array};
  for (const PDFVar* value : all) {
    const std::unique_ptr<PDFVar> copy = CloneValue(value);
    // The pointers must differ, since each copy is freed on its own by its unique_ptr.
    EXPECT_NE(copy.get(), value);
    EXPECT_EQ(copy->GetType(), value->GetType());
    EXPECT_EQ(copy->ToString(), value->ToString());
  }
  EXPECT_EQ(CloneValue(nullptr), nullptr);
  const PDFVar base;
  try {
    CloneValue(&base);
    ADD_FAILURE();
  } catch (const PDFExceptionInvalidType& e) {
    // The number in the message is the type code of a bare PDFVar, pdfNone.
    EXPECT_EQ(e.Message(), QStringLiteral("Ошибочный тип PDF данных (0)."));
  }
}

TEST(PdfArrayTest, IndexChecksLeaveTheArrayAsItWas) {
  PDFArray array;
  array.Add(std::make_unique<PDFInt>(1));
  array.Add(std::make_unique<PDFInt>(2));
  // With two elements 2 is the first index past the end; -1 and 100 stand for the far sides.
  for (int bad : {-1, 2, 100}) {
    try {
      array.Items(bad);
      ADD_FAILURE();
    } catch (const PDFExceptionInvalidIndex& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("PDF: Ошибочный индекс %1").arg(bad));
    }
    EXPECT_THROW(array.Delete(bad), PDFExceptionInvalidIndex);
  }
  EXPECT_EQ(array.ToString(), "[1 2]");
  array.Delete(0);
  EXPECT_EQ(array.ToString(), "[2]");
  PDFArray other;
  other.Assign(array);
  // Assigning an array to itself must not clear it before reading it.
  other.Assign(other);
  // Clearing the source afterwards shows that Assign copied the elements.
  array.Clear();
  EXPECT_EQ(other.ToString(), "[2]");
  EXPECT_EQ(array.Count(), 0);
}

TEST(PdfLineDashTest, StipplePatternsBecomeRuns) {
  struct Case {
    uint16_t pattern;
    float unit;
    const char* line;
  };
  // Runs of equal bits are counted from the lowest bit and multiplied by the unit. 0x0001 with 0.5
  // is a run of one bit and a run of fifteen, so "0.5 7.5"; 0xFFFF is an empty list, a solid line.
  const Case cases[] = {
      {0xFFFF, 1, "[] 0 d \r\n"},
      {0x00FF, 1, "[8 8] 0 d \r\n"},
      {0x0F0F, 1, "[4 4 4 4] 0 d \r\n"},
      {0x0000, 1, "[16] 0 d \r\n"},
      {0x0001, 0.5f, "[0.5 7.5] 0 d \r\n"},
      {0xFFFE, 2, "[2 30] 0 d \r\n"},
      {0x5555, 1, "[1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1] 0 d \r\n"},
  };
  for (const Case& c : cases) {
    const PDFLineDash dash(c.pattern, c.unit);
    EXPECT_EQ(dash.ToString(), QByteArray(c.line)) << c.pattern;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Write must produce the same bytes as ToString.
    dash.Write(&out);
    EXPECT_EQ(out.data(), QByteArray(c.line));
  }
  EXPECT_TRUE(PDFLineDash(0xFFFF, 3).IsSolid());
}

TEST(PdfLineDashTest, AssignAndEquality) {
  PDFLineDash a(0x00FF, 1);
  PDFLineDash b;
  EXPECT_NE(a, b);
  b = a;
  EXPECT_EQ(a, b);
  // The phase takes part in the comparison, as the unit does below.
  b.SetPhase(2);
  EXPECT_NE(a, b);
  EXPECT_NE(PDFLineDash(0x00FF, 1), PDFLineDash(0x00FF, 2));
  // Solid dashes are equal whether built from a full pattern or by default.
  EXPECT_EQ(PDFLineDash(0xFFFF, 1), PDFLineDash());
}
