#pragma once
// Values of the PDF writer: every dictionary, array and number of a written file is a
// tree of these, and its bytes are the root's ToString. Texts are 8-bit (QByteArray).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/kv_exception.h"

class QIODevice;

// Type codes (GetType).
enum : uint8_t {
  pdfNone = 0,
  pdfInt = 1,
  pdfFloat = 2,
  pdfRect = 3,
  pdfStr = 4,
  pdfReference = 5,
  pdfNamed = 6,
  pdfArray = 7,
  pdfDictionary = 8,
};

class PDFExceptionInvalidType : public KvException {
public:
  explicit PDFExceptionInvalidType(int code);
};

class PDFExceptionInvalidName : public KvException {
public:
  explicit PDFExceptionInvalidName(const QByteArray& name);
};

class PDFExceptionInvalidIndex : public KvException {
public:
  explicit PDFExceptionInvalidIndex(int index);
};

QByteArray FormatInt(int32_t value);
// "0.####" with "." and no exponent; a value that is not finite is written as 0.
QByteArray FormatFloat(float value);
// The same text written into text (at least KPDFFloatTextSize bytes, no terminator);
// answers its length. Content streams append millions of numbers: none is a string of
// its own.
inline constexpr int KPDFFloatTextSize = 48;
int FormatFloatTo(float value, char* text);
void AppendFloat(QByteArray& line, float value);
QByteArray FormatReference(int32_t number, int32_t generation);
// Checks a name and puts "/" in front; delimiters, "#" and bytes outside 0x21..0x7E
// after the first character are written as #xx. Blanks, control characters and empty
// names raise PDFExceptionInvalidName. Takes a raw name: "#" in it is escaped again.
QByteArray NormalizeName(const QByteArray& text);
// Names equal without a leading "/" and without regard to ASCII letter case.
bool SameName(const QByteArray& a, const QByteArray& b);
// A literal string "(...)" with "(", ")" and "\" escaped and line ends as \r, \n.
QByteArray PDFLiteralString(const QByteArray& bytes);
// A text string: printable ASCII as a literal, anything else as UTF-16BE with a BOM.
QByteArray PDFTextString(const QString& text);

class PDFVar {
public:
  PDFVar() = default;
  virtual ~PDFVar();

  virtual uint8_t GetType() const { return pdfNone; }
  virtual QByteArray ToString() const { return QByteArray(); }
  virtual bool IsEmpty() const { return true; }

protected:
  // copies only through the kinds, never sliced to the base
  PDFVar(const PDFVar&) = default;
  PDFVar& operator=(const PDFVar&) = default;
};

// A deep copy by type code; none for none; codes other than 1..8 raise.
std::unique_ptr<PDFVar> CloneValue(const PDFVar* value);

class PDFInt : public PDFVar {
public:
  explicit PDFInt(int32_t value = 0) : FValue(value) {}
  uint8_t GetType() const override { return pdfInt; }
  QByteArray ToString() const override { return FormatInt(FValue); }
  bool IsEmpty() const override { return false; }
  int32_t Value() const { return FValue; }
  void SetValue(int32_t value) { FValue = value; }

private:
  int32_t FValue;
};

class PDFFloat : public PDFVar {
public:
  explicit PDFFloat(float value = 0) : FValue(value) {}
  uint8_t GetType() const override { return pdfFloat; }
  QByteArray ToString() const override { return FormatFloat(FValue); }
  bool IsEmpty() const override { return false; }
  float Value() const { return FValue; }
  void SetValue(float value) { FValue = value; }

private:
  float FValue;
};

class PDFRect : public PDFVar {
public:
  PDFRect(float left, float bottom, float right, float top)
      : FLeft(left), FBottom(bottom), FRight(right), FTop(top) {}
  uint8_t GetType() const override { return pdfRect; }
  QByteArray ToString() const override;
  bool IsEmpty() const override { return false; }
  float Left() const { return FLeft; }
  float Bottom() const { return FBottom; }
  float Right() const { return FRight; }
  float Top() const { return FTop; }

private:
  float FLeft, FBottom, FRight, FTop;
};

// Ready PDF text of any kind ("/Identity-H", "(Adobe)", "[/PDF/Text/ImageC]"), written
// as it is: whoever builds it escapes it (NormalizeName, PDFLiteralString).
class PDFStrVar : public PDFVar {
public:
  explicit PDFStrVar(const QByteArray& text = QByteArray()) : FText(text) {}
  uint8_t GetType() const override { return pdfStr; }
  QByteArray ToString() const override { return FText; }
  bool IsEmpty() const override { return FText.isEmpty(); }
  const QByteArray& Text() const { return FText; }
  void SetText(const QByteArray& text) { FText = text; }

private:
  QByteArray FText;
};

class PDFReference : public PDFVar {
public:
  explicit PDFReference(int32_t number = 0, int32_t generation = 0) : FNumber(number), FGeneration(generation) {}
  uint8_t GetType() const override { return pdfReference; }
  QByteArray ToString() const override { return FormatReference(FNumber, FGeneration); }
  bool IsEmpty() const override { return false; }
  int32_t Number() const { return FNumber; }
  int32_t Generation() const { return FGeneration; }

private:
  int32_t FNumber;
  int32_t FGeneration;
};

// A dictionary entry: name and owned value.
class PDFNamedVar : public PDFVar {
public:
  PDFNamedVar(const PDFNamedVar&) = delete;
  PDFNamedVar& operator=(const PDFNamedVar&) = delete;
  // The name goes through NormalizeName; the value is copied (none or code 0: no value).
  PDFNamedVar(const QByteArray& name, const PDFVar* value);
  uint8_t GetType() const override { return pdfNamed; }
  QByteArray ToString() const override;
  bool IsEmpty() const override { return !FValue || FValue->GetType() == pdfNone; }
  const QByteArray& Name() const { return FName; }
  PDFVar* Value() const { return FValue.get(); }
  // Stores a copy; nothing when value is the stored value itself.
  void SetValue(const PDFVar* value);

private:
  friend std::unique_ptr<PDFVar> CloneValue(const PDFVar* value);
  struct RawName {};
  PDFNamedVar(RawName, const QByteArray& name) : FName(name) {}

  QByteArray FName;
  std::unique_ptr<PDFVar> FValue;
};

// Common base of arrays and dictionaries; owns its values.
class PDFCustomArray : public PDFVar {
public:
  PDFCustomArray() = default;
  // deep copies
  PDFCustomArray(const PDFCustomArray& other) : PDFVar() { Assign(other); }
  PDFCustomArray& operator=(const PDFCustomArray& other) {
    Assign(other);
    return *this;
  }
  PDFCustomArray(PDFCustomArray&& other) noexcept : PDFVar(), FValues(std::move(other.FValues)) {}
  ~PDFCustomArray() override;
  int Count() const { return static_cast<int>(FValues.size()); }
  PDFVar* Items(int index) const;
  // Takes ownership; nothing for none.
  void Add(std::unique_ptr<PDFVar> value);
  void AddCopy(const PDFVar* value);
  void Delete(int index);
  void Clear();
  void Assign(const PDFCustomArray& other);
  QByteArray Join(const char* open, const char* close, const char* separator) const;
  bool IsEmpty() const override { return FValues.empty(); }

protected:
  void CheckIndex(int index) const;
  std::vector<std::unique_ptr<PDFVar>> FValues;
};

class PDFArray : public PDFCustomArray {
public:
  uint8_t GetType() const override { return pdfArray; }
  QByteArray ToString() const override { return Join("[", "]", " "); }
  // A copy of the array.
  std::unique_ptr<PDFArray> Clone() const;
};

class PDFDictionary : public PDFCustomArray {
public:
  uint8_t GetType() const override { return pdfDictionary; }
  QByteArray ToString() const override { return Join("<<", ">>", " "); }

  PDFNamedVar* Find(const QByteArray& name) const;
  // Replaces the value of the entry of that name in place (keeping the name as first
  // written) or appends a new entry; value is copied.
  PDFNamedVar* SetValue(const QByteArray& name, const PDFVar* value);
  PDFNamedVar* SetValue(const QByteArray& name, const PDFVar& value) { return SetValue(name, &value); }
  // An empty text removes the entry.
  void SetText(const QByteArray& name, const QByteArray& text);
  QByteArray GetText(const QByteArray& name) const;
  void Remove(const QByteArray& name);
  // The dictionary under name, made (or put in place of another kind of value) when
  // needed; filled in place by the caller.
  PDFDictionary& SubDictionary(const QByteArray& name);
  PDFNamedVar* SetInt(const QByteArray& name, int32_t value);
  PDFNamedVar* SetFloat(const QByteArray& name, float value);
  PDFNamedVar* SetReference(const QByteArray& name, const PDFReference& reference);
  PDFNamedVar* SetArray(const QByteArray& name, const PDFArray& array);
  std::unique_ptr<PDFDictionary> Clone() const;
};

// The operand of the dash operator "d": a phase and a dash array (empty: solid).
class PDFLineDash {
public:
  PDFLineDash() = default;
  // From a 16-bit stipple pattern, each bit being `unit` long; 0xFFFF is solid.
  PDFLineDash(uint16_t pattern, float unit);
  PDFLineDash(const PDFLineDash& other) { Assign(other); }
  PDFLineDash& operator=(const PDFLineDash& other) {
    Assign(other);
    return *this;
  }

  int32_t Phase() const { return FPhase; }
  void SetPhase(int32_t phase) { FPhase = phase; }
  PDFArray& Values() { return FValues; }
  const PDFArray& Values() const { return FValues; }
  bool IsSolid() const { return FValues.Count() == 0; }

  // "[8 8] 0 d " and CR LF.
  QByteArray ToString() const;
  void Write(QIODevice* stream) const;
  void Assign(const PDFLineDash& other);
  bool operator==(const PDFLineDash& other) const;
  bool operator!=(const PDFLineDash& other) const { return !(*this == other); }

private:
  int32_t FPhase = 0;
  PDFArray FValues;
};
