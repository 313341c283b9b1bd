#pragma once
// The texts of an older model's validation messages, in order.

#include <QStringList>

namespace kvtest {

template <class Calc>
QStringList ErrorTexts(const Calc& calc) {
  QStringList texts;
  for (const auto& e : calc.errors) texts << e.text;
  return texts;
}

}  // namespace kvtest
