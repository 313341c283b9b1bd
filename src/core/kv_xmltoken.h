#pragma once
// Growable UTF-16 buffer in which the XML reader collects names, values and texts.
// Capacity grows to the larger of the need and 1.25 times the old capacity (512 for an
// empty buffer), rounded up to a multiple of 512 units.

#include <QString>

#include <memory>

class TkvXMLToken {
public:
  TkvXMLToken() = default;
  virtual ~TkvXMLToken() = default;
  TkvXMLToken(const TkvXMLToken&) = delete;
  TkvXMLToken& operator=(const TkvXMLToken&) = delete;

  // Copies the units first .. last - 1.
  virtual void Append(const char16_t* first, const char16_t* last);
  virtual void Clear() { FLength = 0; }
  virtual bool IsEmpty() const { return FLength == 0; }
  // The collected text; the buffer is cleared.
  virtual QString TakeText();

  qsizetype Length() const { return FLength; }
  qsizetype Capacity() const { return FCapacity; }
  const char16_t* Data() const { return FData.get(); }

protected:
  void Reserve(qsizetype need);
  void AppendUnits(const char16_t* first, qsizetype count);
  void AppendUnit(char16_t unit) {
    if (FLength == FCapacity) Reserve(FLength + 1);
    FData[FLength++] = unit;
  }

private:
  std::unique_ptr<char16_t[]> FData;
  qsizetype FCapacity = 0;
  qsizetype FLength = 0;
};
