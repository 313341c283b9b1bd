#pragma once
// Stand-ins for the run-time library facilities the rest of the program is written
// against: the plain exception class, text formatting with a fixed "." decimal
// point, float-to-text in the general/exponent/fixed/number forms, class names of
// objects, and date-time values counted in days.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <typeinfo>

// The plain exception every layer raises; the message is shown to the user.
class Exception : public std::exception {
public:
  explicit Exception(const QString& message);
  ~Exception() override;

  const QString& Message() const { return FMessage; }
  void SetMessageText(const QString& message);
  const char* what() const noexcept override;

protected:
  QString FMessage;
  QByteArray FWhat;
};

// The message of any exception: the program's own text, else what() as UTF-8.
QString ExceptionMessage(const std::exception& e);
// The same for whatever was thrown; "Неизвестная ошибка" for what is not an exception.
QString ExceptionMessage(const std::exception_ptr& error);

// A text that is not a number of the wanted kind.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// One argument of Format: an integer, a floating value or a text.
class TVarRec {
public:
  enum Kind { vkInt, vkFloat, vkText };
  TVarRec(int v) : FKind(vkInt), FInt(v) {}
  TVarRec(unsigned v) : FKind(vkInt), FInt(v) {}
  TVarRec(long v) : FKind(vkInt), FInt(v) {}
  TVarRec(unsigned long v) : FKind(vkInt), FInt(static_cast<int64_t>(v)) {}
  TVarRec(long long v) : FKind(vkInt), FInt(v) {}
  TVarRec(unsigned long long v) : FKind(vkInt), FInt(static_cast<int64_t>(v)) {}
  TVarRec(double v) : FKind(vkFloat), FFloat(v) {}
  TVarRec(const QString& v) : FKind(vkText), FText(v) {}
  TVarRec(const char* utf8) : FKind(vkText), FText(QString::fromUtf8(utf8)) {}
  TVarRec(const char16_t* v) : FKind(vkText), FText(QString::fromUtf16(v)) {}

  Kind GetKind() const { return FKind; }
  int64_t AsInt() const { return FInt; }
  double AsFloat() const { return FFloat; }
  const QString& AsText() const { return FText; }

private:
  Kind FKind;
  int64_t FInt = 0;
  double FFloat = 0.0;
  QString FText;
};

// Formats like the run-time library's Format: %[index:][-][width][.precision]type
// with the types d u x s e f g n and %%; "*" takes width or precision from the
// arguments. The decimal point is always "." (program settings, not the locale).
// A bad format or a missing argument raises EConvertError.
QString Format(const QString& format, std::initializer_list<TVarRec> args);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

// Float to text with "." as decimal point and "," as thousands separator (ffNumber).
// precision: significant digits (1..18); digits: minimum exponent digits (ffGeneral,
// ffExponent) or decimals (ffFixed, ffNumber). NaN and infinities give "NAN",
// "INF" and "-INF".
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);

// Class name of a polymorphic object's dynamic type, as written in the source.
QString ClassNameOfType(const std::type_info& type);
template <class T>
QString ClassNameOf(const T* object) {
  return object ? ClassNameOfType(typeid(*object)) : QStringLiteral("NULL");
}

// Days since 30.12.1899, the fraction being the time of day.
using TDateTime = double;
