// Typed fields: storage, conversions, SQL literals, field sets and the time stamp texts.

#include <gtest/gtest.h>

#include <QBuffer>

#include <cmath>
#include <functional>
#include <limits>

#include "core/kv_exception.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "support/kv_test_errors.h"

namespace {

using kvtest::ErrorOf;

// Checks typed fields from the stored value outwards: the SQL literals they write, the conversions
// their readers allow or refuse, the memory behind a value, the rules of a field set, and the
// parsing of server texts and time stamps. DT builds the date values used both as inputs and as
// expectations; omitted time parts mean midnight, and a refused date fails the running test. Many
// error checks take the message through ErrorOf and compare it whole, so rewording a message
// breaks tests here. Each test builds its own fields and depends on no other test.
TDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDBDateTime(y, mo, d, h, mi, s, ms, v));
  return v;
}

// ---- SQL literals ----------------------------------------------------------------------

struct LiteralCase {
  const char* What;
  // Must add exactly one field to the empty set it is given: the loop compares the text of the
  // whole set and then reads Fields(0).
  std::function<void(TkvDBFields&)> Fill;
  const char16_t* WithCasts;
  const char16_t* WithoutCasts;
};

TEST(FieldLiterals, EveryTypeWithAndWithoutCasts) {
  const double inf = std::numeric_limits<double>::infinity();
  // Some expectations need arithmetic or unescaping. 65537 is 0x10001, so its low 16 bits give 1.
  // The text a'b\c has its quote and its backslash doubled inside an E'' literal. The lowest
  // integer is written as -2147483647 - 1 because 2147483648 itself does not fit an int.
  const LiteralCase cases[] = {
      {"null", [](TkvDBFields& f) { f.Add(QStringLiteral("x")); }, u"NULL", u"NULL"},
      {"bool", [](TkvDBFields& f) { f.SetBoolean(QStringLiteral("x"), true); }, u"TRUE", u"TRUE"},
      // negatives in parentheses: the server reads -32768::smallint as -(32768::smallint)
      {"smallint", [](TkvDBFields& f) { f.SetSmallInt(QStringLiteral("x"), kvInt(-7)); }, u"(-7)::smallint", u"-7"},
      {"smallint min", [](TkvDBFields& f) { f.SetSmallInt(QStringLiteral("x"), kvInt(-32768)); },
       u"(-32768)::smallint", u"-32768"},
      {"smallint keeps low 16 bits", [](TkvDBFields& f) { f.SetSmallInt(QStringLiteral("x"), kvInt(65537)); },
       u"1::smallint", u"1"},
      {"integer", [](TkvDBFields& f) { f.SetInteger(QStringLiteral("x"), kvInt(123)); }, u"123", u"123"},
      {"negative integer", [](TkvDBFields& f) { f.SetInteger(QStringLiteral("x"), kvInt(-2147483647 - 1)); },
       u"(-2147483648)", u"-2147483648"},
      {"null integer", [](TkvDBFields& f) { f.SetInteger(QStringLiteral("x"), kvInt()); }, u"NULL", u"NULL"},
      {"bigint", [](TkvDBFields& f) { f.SetBigInt(QStringLiteral("x"), kvInt64(-9000000000LL)); },
       u"(-9000000000)::bigint", u"-9000000000"},
      {"double", [](TkvDBFields& f) { f.SetDouble(QStringLiteral("x"), kvDouble(1.5)); }, u"1.5", u"1.5"},
      // doubles in the shortest text that reads back as the same value
      {"double exponent", [](TkvDBFields& f) { f.SetDouble(QStringLiteral("x"), kvDouble(1e20)); }, u"1e+20", u"1e+20"},
      {"double all digits", [](TkvDBFields& f) { f.SetDouble(QStringLiteral("x"), kvDouble(0.1 + 0.2)); },
       u"0.30000000000000004", u"0.30000000000000004"},
      {"double lowest", [](TkvDBFields& f) { f.SetDouble(QStringLiteral("x"), kvDouble(-1.7976931348623157e308)); },
       u"(-1.7976931348623157e+308)", u"-1.7976931348623157e+308"},
      {"double denorm", [](TkvDBFields& f) { f.SetDouble(QStringLiteral("x"), kvDouble(5e-324)); }, u"5e-324",
       u"5e-324"},
      // a numeric constant has no -0
      {"negative zero", [](TkvDBFields& f) { f.SetDouble(QStringLiteral("x"), kvDouble(-0.0)); }, u"'-0'::float8",
       u"'-0'"},
      {"zero", [](TkvDBFields& f) { f.SetDouble(QStringLiteral("x"), kvDouble(0.0)); }, u"0", u"0"},
      {"NaN", [](TkvDBFields& f) { f.SetDouble(QStringLiteral("x"), kvDouble(std::nan(""))); }, u"'NaN'::float8",
       u"'NaN'"},
      {"+inf", [inf](TkvDBFields& f) { f.SetDouble(QStringLiteral("x"), kvDouble(inf)); }, u"'Infinity'::float8",
       u"'Infinity'"},
      {"-inf", [inf](TkvDBFields& f) { f.SetDouble(QStringLiteral("x"), kvDouble(-inf)); },
       u"'-Infinity'::float8", u"'-Infinity'"},
      {"text", [](TkvDBFields& f) { f.SetText(QStringLiteral("x"), QStringLiteral("a'b\\c")); }, u"E'a''b\\\\c'",
       u"E'a''b\\\\c'"},
      {"empty text is null", [](TkvDBFields& f) { f.SetText(QStringLiteral("x"), QString()); }, u"NULL", u"NULL"},
      {"uuid", [](TkvDBFields& f) { f.SetUUID(QStringLiteral("x"), QStringLiteral("0f-1")); }, u"'0f-1'", u"'0f-1'"},
      {"inet", [](TkvDBFields& f) { f.SetInet(QStringLiteral("x"), QStringLiteral("10.0.0.1")); }, u"'10.0.0.1'",
       u"'10.0.0.1'"},
      {"json", [](TkvDBFields& f) { f.SetJSON(QStringLiteral("x"), QStringLiteral("{\"a\":1}")); },
       u"'{\"a\":1}'::JSON", u"'{\"a\":1}'"},
      {"timestamp", [](TkvDBFields& f) { f.SetTimeStamp(QStringLiteral("x"), DT(2020, 12, 31, 13, 45, 0, 123)); },
       u"'2020-12-31 13:45:00.123'", u"'2020-12-31 13:45:00.123'"},
      {"bytea", [](TkvDBFields& f) { f.SetBytes(QStringLiteral("x"), QByteArray::fromHex("0AFF")); },
       u"E'\\\\x0AFF'::bytea", u"E'\\\\x0AFF'::bytea"},
  };
  for (const auto& c : cases) {
    TkvDBFields f;
    c.Fill(f);
    EXPECT_EQ(f.GetValuesText(), QString::fromUtf16(c.WithCasts)) << c.What;
    // Switched on the set that is already filled, which shows that the literal is made from the
    // stored value on request. Dropping the casts also drops the parentheses round negatives and
    // the ::JSON suffix, but bytea keeps its ::bytea in both modes.
    f.TypeCasts = false;
    EXPECT_EQ(f.GetValuesText(), QString::fromUtf16(c.WithoutCasts)) << c.What;
    // a field without a set counts as casts on
    EXPECT_EQ(f.Fields(0)->GetSQLValue(), QString::fromUtf16(c.WithoutCasts)) << c.What;
  }
}

TEST(FieldLiterals, NullTextAndRequired) {
  TkvDBFields f;
  // Replaces the word NULL for fields without a value, as the first field shows in the text below.
  f.NullText = QStringLiteral("\\N");
  f.Add(QStringLiteral("a"));
  f.SetInteger(QStringLiteral("b"), kvInt(1));
  EXPECT_EQ(f.GetValuesText(), QStringLiteral("\\N,1"));
  // The third argument makes the field required. Adding it empty is allowed; the error comes only
  // when the values are written out.
  f.AddField(QStringLiteral("c"), kvftText, true);
  EXPECT_EQ(ErrorOf([&] { f.GetValuesText(); }), QStringLiteral("Обязательное поле 'c' не содержит значения."));
}

TEST(FieldLiterals, TimeStampTextFormStaysDayFirst) {
  TkvDBField f;
  // The 600 milliseconds tell the two forms apart: the readable text cuts them off and does not
  // round up to the next second, while the SQL literal keeps them as .600.
  f.SetDateTime(DT(2020, 12, 31, 23, 59, 0, 600));
  EXPECT_EQ(f.AsString(), QStringLiteral("31.12.2020 23:59:00"));
  EXPECT_EQ(f.GetSQLValue(), QStringLiteral("'2020-12-31 23:59:00.600'"));
  // Zero means no date. It is also the number of midnight on 30.12.1899, so that one moment cannot
  // be held as a value.
  f.SetDateTime(0);
  EXPECT_TRUE(f.IsNull());
  EXPECT_EQ(f.GetSQLValue(), QStringLiteral("NULL"));
  // a value outside the calendar is refused, never written as an empty literal
  f.SetDateTime(1e12);
  EXPECT_THROW(f.GetSQLValue(), Exception);
}

TEST(FieldSetTexts, NamesAndNamedValues) {
  TkvDBFields f;
  f.SetInteger(QStringLiteral("a"), kvInt(1));
  f.SetUUID(QStringLiteral("id"), QStringLiteral("u"));
  // The field id is left out of the name=value list but stays in the lists of names and of values.
  // The next check puts it between two other fields, where a leftover comma would show.
  EXPECT_EQ(f.GetNamedValuesText(), QStringLiteral("a=1"));
  f.SetText(QStringLiteral("b"), QStringLiteral("x"));
  EXPECT_EQ(f.GetNamedValuesText(), QStringLiteral("a=1,b='x'"));
  EXPECT_EQ(f.GetNamesText(), QStringLiteral("a,id,b"));
  EXPECT_EQ(f.GetValuesText(), QStringLiteral("1,'u','x'"));
}

TEST(FieldSetTexts, SaveAndLoadText) {
  TkvDBFields f;
  f.SetBoolean(QStringLiteral("ok"), false);
  f.SetDouble(QStringLiteral("d"), kvDouble(0.25));
  f.Add(QStringLiteral("n"));
  // Each line ends with CR LF, the last one too, and a null field keeps its name with nothing
  // after the equals sign.
  EXPECT_EQ(f.SaveToText(), QStringLiteral("ok=FALSE\r\nd=0.25\r\nn=\r\n"));
  // Loading replaces the three fields held so far. A line is split at its first equals sign, so a
  // gets "1=2"; a line with an empty name or without an equals sign is dropped, and a bare LF ends
  // a line as well. Types are not restored: the loaded value is text, and b is null because its
  // value is empty.
  f.LoadFromText(QStringLiteral("a=1=2\r\n=skip\r\nnoeq\nb=\n"));
  ASSERT_EQ(f.Count(), 2);
  EXPECT_EQ(f.Fields(0)->AsString(), QStringLiteral("1=2"));
  EXPECT_EQ(f.Fields(0)->TypeCode(), kvftText);
  EXPECT_TRUE(f.Fields(1)->IsNull());
}

// ---- Readers ----------------------------------------------------------------------------

TEST(FieldReaders, AsIntegerAcrossTypes) {
  TkvDBField f;
  f.SetSmallInt(kvInt(-5));
  EXPECT_EQ(f.AsInteger(), kvInt(-5));
  EXPECT_EQ(f.AsSmallInt(), kvInt(-5));
  // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2, not -3.
  f.SetDouble(kvDouble(2.9));
  EXPECT_EQ(f.AsInteger(), kvInt(2));
  f.SetDouble(kvDouble(-2.9));
  EXPECT_EQ(f.AsInteger(), kvInt(-2));
  // This is 2^32 + 5. Only the low 32 bits are kept, so the result is 5 and no error is raised,
  // unlike a double that is out of range.
  f.SetInt64(kvInt64(0x100000005LL));
  EXPECT_EQ(f.AsInteger(), kvInt(5));
  f.SetText(QStringLiteral("12a"));
  EXPECT_THROW(f.AsInteger(), EConvertError);
  EXPECT_EQ(f.AsString(), QStringLiteral("12a"));  // the failing reader left the value
  f.SetBool(true);
  EXPECT_EQ(f.AsInteger(), kvInt(1));
  // Empty text is stored as null, so it reads as a null integer and not as a failed conversion.
  f.SetText(QString());
  EXPECT_TRUE(f.AsInteger().IsNull());
}

TEST(FieldReaders, DoublesWithoutAnIntegerAreRefused) {
  TkvDBField f;
  // 3e9 lies above 2147483647 and -3e9 below -2147483648. Only the start of the message is
  // compared, because its end is not fixed by this test.
  for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), 3e9, -3e9}) {
    f.SetDouble(kvDouble(v));
    EXPECT_TRUE(ErrorOf([&] { f.AsInteger(); }).startsWith(QStringLiteral("Ошибка преобразования типа 'double' в 'integer': ")))
        << v;
  }
}

TEST(FieldReaders, TypeChecksAndConversionErrors) {
  TkvDBField f;
  // An integer field is refused even by the bigint reader: these typed readers check the stored
  // type and do not convert, although the value 3 would fit. AsGUID, AsDouble and AsBool report a
  // failed conversion instead, with a different message.
  f.SetInteger(kvInt(3));
  EXPECT_EQ(ErrorOf([&] { f.AsSmallInt(); }), QStringLiteral("Данные поля не являются данными типа 'smalint'"));
  EXPECT_EQ(ErrorOf([&] { f.AsInt64(); }), QStringLiteral("Данные поля не являются данными типа 'bigint'"));
  EXPECT_EQ(ErrorOf([&] { f.AsUUID(); }), QStringLiteral("Данные поля не являются данными типа 'uuid'"));
  EXPECT_EQ(ErrorOf([&] { f.AsInet(); }), QStringLiteral("Данные поля не являются данными типа '8'"));
  EXPECT_EQ(ErrorOf([&] { f.AsDateTime(); }), QStringLiteral("Данные поля не являются данными типа 'timestamp'"));
  EXPECT_EQ(ErrorOf([&] { f.AsGUID(); }), QStringLiteral("Ошибка преобразования типа 'integer' в 'uuid'"));
  f.SetJSON(QStringLiteral("{}"));
  EXPECT_EQ(ErrorOf([&] { f.AsDouble(); }), QStringLiteral("Ошибка преобразования типа 'JSON' в 'double'"));
  EXPECT_EQ(ErrorOf([&] { f.AsBool(); }), QStringLiteral("Ошибка преобразования типа 'JSON' в 'boolean'"));
  // The null check comes before the type check, so a field without a type does not raise here.
  TkvDBField n;  // a null date reads 0 without the type check
  EXPECT_EQ(n.AsDateTime(), 0.0);
  TkvDBField t;
  t.SetType(kvftTable);
  t.SetSmallInt(kvInt());  // through SetType only; the table field itself has no text
  t.SetType(kvftObject);
  EXPECT_TRUE(t.IsNull());
}

TEST(FieldReaders, AsBoolAndTextToBool) {
  TkvDBField f;
  // A field without a value reads as a real false, whereas AsInteger passes null on.
  EXPECT_FALSE(f.AsBool().IsNull());
  // Any non-zero double is true. Going through AsInteger would cut 0.5 to 0 and give false.
  f.SetDouble(kvDouble(0.5));
  EXPECT_TRUE(f.AsBool());
  f.SetInt64(kvInt64(0));
  EXPECT_FALSE(f.AsBool());
  // Words are accepted in English and Russian without regard to case, and empty text counts as
  // false. Any other word, such as "yes" below, raises an error and is not taken as false.
  for (const char16_t* yes : {u"TRUE", u"true", u"t", u"1", u"да", u"ДА"}) EXPECT_TRUE(TextToBool(QString::fromUtf16(yes)));
  for (const char16_t* no : {u"", u"FALSE", u"F", u"0", u"нет"}) EXPECT_FALSE(TextToBool(QString::fromUtf16(no)));
  EXPECT_EQ(ErrorOf([] { TextToBool(QStringLiteral("yes")); }),
            QStringLiteral("Строка 'yes' не является значением типа bool"));
}

TEST(FieldReaders, GUIDs) {
  TkvDBField f;
  // Braces and capitals are accepted on input; the text made from the value has neither.
  f.SetUUID(QStringLiteral("{0AAF7A3F-8E5B-4C53-9C1F-0123456789AB}"));
  EXPECT_EQ(GUIDToText(f.AsGUID()), QStringLiteral("0aaf7a3f-8e5b-4c53-9c1f-0123456789ab"));
  f.SetUUID(QString());
  EXPECT_TRUE(f.AsGUID().IsNull());
  const QString g = NewGUIDText();
  EXPECT_TRUE(IsGUIDText(g));
  // New ids are already in the lower-case form that GUIDToText gives, so the two can be compared
  // as plain strings.
  EXPECT_EQ(g, g.toLower());
  EXPECT_NE(g, NewGUIDText());
}

// ---- Storage ------------------------------------------------------------------------------

TEST(FieldStorage, SizesAndBuffers) {
  TkvDBField f;
  f.SetText(QStringLiteral("абв"));
  // Size counts bytes and Length counts characters: three UTF-16 letters take 6 bytes. The closing
  // zero is in the buffer but in neither number.
  EXPECT_EQ(f.Size(), 6);
  EXPECT_EQ(f.Length(), 3);
  EXPECT_EQ(reinterpret_cast<const char16_t*>(f.Data())[3], u'\0');  // closing zero
  const QByteArray external = QByteArray::fromHex("010203");
  // With false as the last argument the field keeps the caller's pointer and makes no copy, so the
  // buffer has to outlive the field's use of it.
  f.SetBytes(external.constData(), 3, false);
  EXPECT_TRUE(f.ExternalData());
  EXPECT_EQ(f.Data(), reinterpret_cast<const uint8_t*>(external.constData()));
  f.Clear();  // drops, never frees, the caller's buffer
  EXPECT_TRUE(f.IsNull());
  EXPECT_FALSE(f.ExternalData());
  // A length of zero gives a null field even though the pointer is valid.
  f.SetBytes(external.constData(), 0, true);
  EXPECT_TRUE(f.IsNull());
  QBuffer stream;
  stream.setData(QByteArray("xyz"));
  stream.open(QIODevice::ReadOnly);
  // SetStream reads from the current position and does not rewind, so the x is not part of the
  // value.
  stream.seek(1);
  f.SetStream(&stream);
  EXPECT_EQ(f.AsBytes(), QByteArray("yz"));
}

TEST(FieldStorage, SettingNullReplacesAnEarlierValue) {
  TkvDBField f;
  f.SetInteger(kvInt(5));
  // A null argument has to wipe the stored 5. A setter that merely ignored null would leave the
  // old number readable.
  f.SetInteger(kvInt());
  EXPECT_TRUE(f.IsNull());
  f.SetDouble(kvDouble(1.0));
  f.SetDouble(kvDouble());
  EXPECT_TRUE(f.IsNull());
}

// ---- Field sets -----------------------------------------------------------------------------

TEST(FieldSet, AddingAnExistingName) {
  TkvDBFields f;
  TkvDBField* a = f.Add(QStringLiteral("a"));
  // A field added by name alone leaves its type open, which is why SetText can follow. A field
  // created by a typed setter, like b below, has its type fixed.
  EXPECT_TRUE(a->AllowTypeChange);
  a->SetText(QStringLiteral("v"));
  // Reset by hand so that the next Add can be seen to set it again.
  a->Modified = false;
  EXPECT_EQ(f.Add(QStringLiteral("a")), a);  // kept, cleared, marked
  EXPECT_TRUE(a->IsNull());
  EXPECT_TRUE(a->Modified);
  EXPECT_EQ(f.Count(), 1);

  TkvDBField* b = f.SetInteger(QStringLiteral("b"), kvInt(4));
  EXPECT_FALSE(b->AllowTypeChange);
  // The old value is cleared before the type is checked, so the refused call loses the 4 but
  // leaves the type integer. A later value of the right type is accepted again.
  EXPECT_EQ(ErrorOf([&] { f.SetText(QStringLiteral("b"), QStringLiteral("x")); }),
            QStringLiteral("Полю 'b' задан тип 'integer'. Изменение типа не допустимо."));
  EXPECT_TRUE(b->IsNull());  // the failed change left it cleared
  EXPECT_EQ(b->TypeCode(), kvftInteger);
  EXPECT_EQ(f.SetInteger(QStringLiteral("b"), kvInt(6))->AsInteger(), kvInt(6));
}

TEST(FieldSet, NamesAreCaseSensitiveAndLookupsRaise) {
  TkvDBFields f;
  f.Add(QStringLiteral("Name"));
  f.Add(QStringLiteral("name"));
  EXPECT_EQ(f.Count(), 2);
  // FindField answers an empty or unknown name with null, while FieldByName raises an error. With
  // two fields, index 2 is the first one out of range.
  EXPECT_EQ(f.FindField(QString()), nullptr);
  EXPECT_EQ(f.FindField(QStringLiteral("NAME")), nullptr);
  EXPECT_EQ(ErrorOf([&] { f.FieldByName(QStringLiteral("NAME")); }), QStringLiteral("Неизвестное имя поля 'NAME'."));
  EXPECT_THROW(f.Fields(2), KvExceptionInvalidIndex);
}

TEST(FieldSet, EmptyNames) {
  TkvDBFields f;
  f.Add(QString());
  // a second empty name is refused before it is appended
  EXPECT_EQ(ErrorOf([&] { f.Add(QString()); }), QStringLiteral("Набор полей уже содержит поле с именем ''"));
  EXPECT_EQ(f.Count(), 1);
  // The set already holds a field with an empty name, yet the message is now the one for a missing
  // name, so this rule is tested before the one for duplicates.
  f.AllowEmptyName = false;
  EXPECT_EQ(ErrorOf([&] { f.Add(QString()); }), QStringLiteral("Не указано имя поля"));
}

class RefusingDataSet : public TkvDataSetBase {
public:
  // The owner's veto. It only ever lowers allow and leaves it untouched for other names.
  void FieldAdding(TkvDBFields*, const QString& name, bool& allow, uint8_t) override {
    if (name == QLatin1String("no")) allow = false;
  }
};

class CountingField : public TkvDBField {
public:
  // Keeps a pointer to a counter owned by the caller, which must live as long as clears are
  // counted.
  explicit CountingField(int* clears) : FClears(clears) {}

protected:
  // Counts the call and does not pass it on to the base class.
  void DoClear() override { ++*FClears; }

private:
  int* FClears;
};

class OwnFieldSet : public TkvDBFields {
public:
  using TkvDBFields::TkvDBFields;
  // Shared by all fields this set creates, since each of them gets its address.
  int Clears = 0;

protected:
  // Decides which class the set's fields have; the test finds the object again through
  // dynamic_cast.
  void CreateFieldObject(TkvDBField*& field) override { field = new CountingField(&Clears); }
  // The set's own veto, here by type, while the data set above refuses by name. Either one alone
  // is enough to stop the field.
  void FieldAdding(const QString& name, uint8_t code, bool& allow) override {
    if (code == kvftJSON) allow = false;
  }
};

TEST(FieldSet, OwnerAndDescendantHooks) {
  // Declared before the field set that points to it, so it is destroyed after it.
  RefusingDataSet ds;
  OwnFieldSet f(&ds);
  EXPECT_EQ(ErrorOf([&] { f.Add(QStringLiteral("no")); }), QStringLiteral("Не удалось добавить поле данных"));
  EXPECT_EQ(ErrorOf([&] { f.SetJSON(QStringLiteral("j"), QStringLiteral("1")); }),
            QStringLiteral("Не удалось добавить поле данных"));
  EXPECT_EQ(f.Count(), 0);
  TkvDBField* x = f.SetText(QStringLiteral("x"), QStringLiteral("v"));
  EXPECT_NE(dynamic_cast<CountingField*>(x), nullptr);
  // Creating and filling the field may already have cleared it, so only the difference made by
  // ClearValues is compared.
  const int before = f.Clears;
  f.ClearValues();
  EXPECT_EQ(f.Clears, before + 1);
  EXPECT_EQ(x->Owner(), &f);
}

TEST(FieldSet, DefineResetAndTypedReaders) {
  // The entry with an empty name and type 0 ends the list and does not become a field: three
  // entries give a count of 2.
  static const TkvFieldDef defs[] = {{u"id", kvftUUID, true}, {u"n", kvftInteger, false}, {u"", 0, false}};
  TkvDBFields f;
  // Present only to show that DefineFields replaces the earlier fields and does not add to them.
  f.Add(QStringLiteral("old"));
  f.DefineFields(defs);
  ASSERT_EQ(f.Count(), 2);
  EXPECT_TRUE(f.Fields(0)->Required);
  EXPECT_EQ(f.Fields(1)->TypeCode(), kvftInteger);
  f.Fields(1)->SetInteger(kvInt(8));
  EXPECT_EQ(f.GetInt(QStringLiteral("n")), kvInt(8));
  // The typed readers of the set do not raise for an unknown name, unlike FieldByName. They return
  // null, or the given default in the Def forms.
  EXPECT_TRUE(f.GetInt(QStringLiteral("missing")).IsNull());
  EXPECT_EQ(f.GetDoubleDef(QStringLiteral("missing"), kvDouble(2.5)), kvDouble(2.5));
  // The field holds 8, which reads as true, so the default of false is not used.
  EXPECT_TRUE(f.GetBoolDef(QStringLiteral("n"), false));
  EXPECT_TRUE(f.GetBoolDef(QStringLiteral("missing"), true));
  // Clears the value and the Modified mark together, whereas adding an existing name clears the
  // value and sets the mark.
  f.ResetValues();
  EXPECT_TRUE(f.Fields(1)->IsNull());
  EXPECT_FALSE(f.Fields(1)->Modified);
}

// ---- Server texts -------------------------------------------------------------------------

TEST(ServerText, NaNNumbersReadAsTheAgreedValues) {
  // NaN becomes an agreed finite number. For both integer widths that is 2147483647, so a bigint
  // does not get its own maximum. Infinity is kept as it is.
  EXPECT_EQ(DBTextToDouble(QStringLiteral("NaN")), kvDouble(1e300));
  EXPECT_EQ(DBTextToDouble(QStringLiteral("nan")), kvDouble(1e300));
  EXPECT_EQ(DBTextToInt(QStringLiteral("NaN")), kvInt(2147483647));
  EXPECT_EQ(DBTextToInt64(QStringLiteral("NaN")), kvInt64(2147483647));
  EXPECT_EQ(DBTextToDouble(QStringLiteral("Infinity")).Value(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(DBTextToDouble(QStringLiteral("-Infinity")).Value(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(DBTextToDouble(QStringLiteral("1.25")), kvDouble(1.25));
  EXPECT_TRUE(DBTextToDouble(QString()).IsNull());
  // Text with a fraction is refused here, although an integer read from a double field cuts the
  // fraction off.
  EXPECT_THROW(DBTextToInt(QStringLiteral("1.5")), EConvertError);

  TkvDBFields f;
  EXPECT_EQ(f.SetServerValue(QStringLiteral("d"), kvftDouble, QStringLiteral("NaN"), false)->AsDouble(), kvDouble(1e300));
  EXPECT_EQ(f.SetServerValue(QStringLiteral("i"), kvftInteger, QStringLiteral("NaN"), false)->AsInteger(),
            kvInt(2147483647));
  // The last argument says that the column is null, and it wins over the text: the 5 is ignored.
  EXPECT_TRUE(f.SetServerValue(QStringLiteral("z"), kvftInteger, QStringLiteral("5"), true)->IsNull());
}

TEST(ServerText, ColumnsOfEveryType) {
  TkvDBFields f;
  EXPECT_TRUE(f.SetServerValue(QStringLiteral("b"), kvftBoolean, QStringLiteral("t"), false)->AsBool());
  EXPECT_EQ(f.SetServerValue(QStringLiteral("s"), kvftSmallInt, QStringLiteral("-3"), false)->AsSmallInt(), kvInt(-3));
  EXPECT_EQ(f.SetServerValue(QStringLiteral("l"), kvftBigInt, QStringLiteral("9000000000"), false)->AsInt64(),
            kvInt64(9000000000LL));
  // Fractions are rounded to whole milliseconds: .1235 is 123.5 ms and becomes .124.
  EXPECT_EQ(f.SetServerValue(QStringLiteral("ts"), kvftTimeStamp, QStringLiteral("2020-12-31 13:45:00.1235"), false)
                ->GetSQLValue(),
            QStringLiteral("'2020-12-31 13:45:00.124'"));
  // The +03 offset is accepted and dropped, not applied, so the clock time stays 13:45.
  EXPECT_EQ(f.SetServerValue(QStringLiteral("tz"), kvftTimeStamp, QStringLiteral("2020-12-31 13:45:00+03"), false)
                ->AsString(),
            QStringLiteral("31.12.2020 13:45:00"));
  TkvDBField* date = f.SetServerValue(QStringLiteral("d"), kvftDate, QStringLiteral("2021-03-04"), false);
  // A date column is stored as a time stamp at midnight, so code that looks at TypeCode does not
  // see kvftDate afterwards.
  EXPECT_EQ(date->TypeCode(), kvftTimeStamp);
  EXPECT_EQ(date->AsDateTime(), DT(2021, 3, 4));
  EXPECT_EQ(f.SetServerValue(QStringLiteral("t"), kvftTime, QStringLiteral("10:00:00"), false)->AsString(),
            QStringLiteral("10:00:00"));
  EXPECT_EQ(f.SetServerValue(QStringLiteral("bin"), kvftBytea, QStringLiteral("\\x0aff"), false)->AsBytes(),
            QByteArray::fromHex("0AFF"));
  EXPECT_EQ(f.SetServerValue(QStringLiteral("u"), kvftUUID, QStringLiteral("abc"), false)->AsUUID(),
            QStringLiteral("abc"));
  EXPECT_THROW(f.SetServerValue(QStringLiteral("bad"), kvftTimeStamp, QStringLiteral("yesterday"), false),
               EConvertError);
  // The digits are valid, but without the leading \x the text is refused, and the message names
  // the field.
  EXPECT_EQ(ErrorOf([&] { f.SetServerValue(QStringLiteral("bb"), kvftBytea, QStringLiteral("0aff"), false); }),
            QStringLiteral("Поле 'bb' не является полем бинарных даных."));
}

// ---- bytea texts ----------------------------------------------------------------------------

TEST(ByteaText, RoundTripAcrossChunks) {
  QByteArray bytes;
  // The step of 7 shares no factor with 256, so the first 256 values already cover each possible
  // byte. They begin 0, 7, 14, which is the 00070E checked below.
  for (int k = 0; k < 300; ++k) bytes.append(char(k * 7));
  const QString sql = BytesToSQL(bytes);
  EXPECT_TRUE(sql.startsWith(QStringLiteral("E'\\\\x00070E")));
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  // toLower changes the E, the hex digits and any capitals in the markers at once; the bytes must
  // still come back the same.
  ASSERT_TRUE(SQLToBytes(sql.toLower(), &out));  // markers compared ignoring case
  EXPECT_EQ(out.data(), bytes);
}

TEST(ByteaText, RejectsOtherTextsAndStopsAtBadDigits) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  EXPECT_FALSE(SQLToBytes(QString(), &out));
  // This one lacks the ::bytea ending and the next lacks the E prefix; both markers are required.
  EXPECT_FALSE(SQLToBytes(QStringLiteral("E'\\\\x00'"), &out));
  EXPECT_FALSE(SQLToBytes(QStringLiteral("'\\x00'::bytea"), &out));
  EXPECT_FALSE(SQLToBytes(QStringLiteral("E'\\\\x00'::bytea"), nullptr));
  // No digits at all is a valid, empty value.
  EXPECT_TRUE(SQLToBytes(QStringLiteral("E'\\\\x'::bytea"), &out));
  // Reading stops at the first bad digit but still succeeds: 01 is written, and the 02 after zz is
  // not reached.
  EXPECT_TRUE(SQLToBytes(QStringLiteral("E'\\\\x01zz02'::bytea"), &out));
  // The buffer is shared by all calls above, so this also shows that the refused texts wrote
  // nothing.
  EXPECT_EQ(out.data(), QByteArray::fromHex("01"));
}

// ---- Time stamps ----------------------------------------------------------------------------

TEST(TimeStamps, TextForms) {
  // The fraction is padded to six digits, so 1200 microseconds give .001200. A zero fraction is
  // left out together with its point.
  TkvTimeStamp t{2021, 3, 4, 5, 6, 7, 1200};
  EXPECT_EQ(TimeStampToText(t), QStringLiteral("2021-03-04 05:06:07.001200"));
  t.Microseconds = 0;
  EXPECT_EQ(TimeStampToText(t), QStringLiteral("2021-03-04 05:06:07"));
  EXPECT_EQ(TimeStampToText(TkvTimeStamp()), QString());
  EXPECT_EQ(DateTimeToText(0), QString());
  EXPECT_EQ(DateTimeToText(DT(1899, 12, 29, 6)), QStringLiteral("29.12.1899 06:00:00"));
  // Before day 0 the whole part counts days backwards while the fraction still runs forwards from
  // midnight. So 29.12.1899 06:00 is day -1 with a quarter day, written -1.25, and not -1 + 0.25 =
  // -0.75.
  EXPECT_DOUBLE_EQ(DT(1899, 12, 29, 6), -1.25);
}

struct ParseCase {
  const char16_t* Text;
  // Parts left out of an initialiser are zero, so {} is the empty time stamp that empty text must
  // give.
  TkvTimeStamp Expected;
};

TEST(TimeStamps, ParseFractionsAndErrors) {
  // The fraction is filled up or cut to six digits and not rounded: .12 gives 120000 and .1234567
  // gives 123456. A point without digits counts as zero, a date alone means midnight, and the hour
  // may have one digit.
  const ParseCase cases[] = {
      {u"", {}},
      {u"2021-03-04 05:06:07", {2021, 3, 4, 5, 6, 7, 0}},
      {u"2021-03-04 05:06:07.12", {2021, 3, 4, 5, 6, 7, 120000}},
      {u"2021-03-04 05:06:07.1234567", {2021, 3, 4, 5, 6, 7, 123456}},
      {u"2021-03-04 05:06:07.", {2021, 3, 4, 5, 6, 7, 0}},
      {u"2021-03-04", {2021, 3, 4, 0, 0, 0, 0}},
      {u"2021-03-04 5:06", {2021, 3, 4, 5, 6, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTimeStamp(QString::fromUtf16(c.Text)), c.Expected) << QString::fromUtf16(c.Text).toStdString();
  // The whole text has to be used up. That also rules out a zone offset, which TryParseDBDateTime
  // accepts, and hour 24, which is not read as the next midnight.
  for (const char16_t* bad : {u"2021-02-30 00:00:00", u"2021-03-04 24:00:00", u"04.03.2021", u"2021-03-04 05:06:07.1x",
                              u"2021-03-04 05:06:07+03", u"2021-03-04 05:06:07.5-09:30", u"2021-03-04 05:06:07 BC", u"x"})
    EXPECT_THROW(ParseTimeStamp(QString::fromUtf16(bad)), EConvertError) << QString::fromUtf16(bad).toStdString();
}

TEST(TimeStamps, CompareEmptyAndFromDateTime) {
  // The comparison answers "is the first one later", so equal stamps give false in either order.
  const TkvTimeStamp a{2021, 3, 4, 5, 6, 7, 2};
  TkvTimeStamp b = a;
  EXPECT_FALSE(CompareTimeStamps(a, b));
  b.Microseconds = 1;
  EXPECT_TRUE(CompareTimeStamps(a, b));
  // Second 8 against 7 decides, although b has fewer microseconds than a: the larger unit is
  // compared first.
  b.Second = 8;
  EXPECT_FALSE(CompareTimeStamps(a, b));
  EXPECT_TRUE(CompareTimeStamps(b, a));
  EXPECT_TRUE(IsEmptyTimeStamp(TkvTimeStamp()));
  EXPECT_FALSE(IsEmptyTimeStamp(a));
  EXPECT_EQ(DateTimeToTimeStamp(DT(2020, 1, 2, 3, 4, 5, 678)), (TkvTimeStamp{2020, 1, 2, 3, 4, 5, 678000}));
}

TEST(TimeStamps, TryParseKeepsTheValueOnFailure) {
  // An arbitrary start value that none of the parses below would produce; the three failing calls
  // must leave it untouched.
  TDateTime v = 42;
  EXPECT_FALSE(TryParseDBDateTime(QString(), v));
  EXPECT_FALSE(TryParseDBDateTime(QStringLiteral("31.12.2020"), v));
  // The date-only parser refuses a text with a time part and does not cut it off.
  EXPECT_FALSE(TryParseDBDate(QStringLiteral("2020-12-31 10:00"), v));
  EXPECT_EQ(v, 42);
  // 59.9996 seconds round to 60.000, which carries through minute, hour and day into the new year.
  EXPECT_TRUE(TryParseDBDateTime(QStringLiteral("2020-12-31 23:59:59.9996"), v));
  EXPECT_EQ(v, DT(2021, 1, 1));  // rounded to the millisecond, into the next day
  EXPECT_TRUE(TryParseDBDateTime(QStringLiteral("2020-12-31 23:00:00.5-09:30"), v));
  EXPECT_EQ(v, DT(2020, 12, 31, 23, 0, 0, 500));  // a timestamptz keeps its wall-clock time
  EXPECT_FALSE(TryParseDBDateTime(QStringLiteral("2020-12-31 23:00:00+3x"), v));
  EXPECT_TRUE(TryParseDBDate(QStringLiteral("2020-12-31"), v));
  EXPECT_EQ(v, DT(2020, 12, 31));
}

TEST(FieldTypes, NamesAndExceptions) {
  // These names go into the error messages compared in the reader tests, so changing the spelling
  // here changes those texts as well.
  EXPECT_EQ(FieldTypeName(kvftSmallInt), QStringLiteral("smalint"));
  // A type without a name of its own is shown by its number, here 8 for inet and below 10 for
  // date; an unknown code such as 200 is handled the same way.
  EXPECT_EQ(FieldTypeName(kvftInet), QStringLiteral("8"));
  EXPECT_EQ(FieldTypeName(kvftObject), QStringLiteral("Object"));
  EXPECT_EQ(FieldTypeName(200), QStringLiteral("200"));
  EXPECT_EQ(KvExceptionUsupportDataType(kvftDate).Message(), QStringLiteral("Тип данных '10' не поддерживается"));
  EXPECT_EQ(KvExceptionConvertDataType(kvftText, kvftBytea, QStringLiteral("x")).Message(),
            QStringLiteral("Ошибка преобразования типа 'text' в 'bytea': x"));
}

}  // namespace
