#pragma once
// Cache files damaged one value at a time, as no writer leaves them: a number made NaN,
// +inf or -inf, a text given U+0000. Such a file is damaged: its part is read from the
// server again and the file written again as it was.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "models/cache_bytes.h"

namespace kvtest {

// A value of a cache file: a number, a UTF-16 text, an 8-bit text.
enum class TCacheValue { Real, Text, Ansi };

// One value of a file, found there once, and what its damaged copy reads again.
template <class Part>
struct TCacheDamage {
  const char* what;
  Part part;  // the file
  QByteArray from;
  TCacheValue kind;
  QStringList server;  // the tables or functions the load reads again
};

// The damaged copies of a value, each named for the trace.
inline std::vector<std::pair<QString, QByteArray>> DamagedCopies(const QByteArray& from, TCacheValue kind) {
  std::vector<std::pair<QString, QByteArray>> out;
  if (kind == TCacheValue::Real) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {std::nan(""), inf, -inf}) out.push_back({QString::number(v), cache_bytes::real_bytes(v)});
    return out;
  }
  // the second unit (UTF-16) or the second byte (8-bit) made 0
  QByteArray to = from;
  if (kind == TCacheValue::Text) to[2] = to[3] = '\0';
  else to[1] = '\0';
  out.push_back({QStringLiteral("U+0000"), to});
  return out;
}

// Each damaged copy in turn in the file file_of(d); reload(d) then opens the calculation
// and checks what it read. The file must be written again byte for byte where
// as_was(d) (none: everywhere).
template <class Damage, class FileOf, class Reload>
void ExpectEachDamageReadAgain(const std::vector<Damage>& damages, FileOf file_of, Reload reload,
                               bool (*as_was)(const Damage&) = nullptr) {
  for (const Damage& d : damages)
    for (const auto& [damage, to] : DamagedCopies(d.from, d.kind)) {
      SCOPED_TRACE(std::string(d.what) + " " + damage.toStdString());
      const QString name = file_of(d);
      const QByteArray whole = cache_bytes::load(name);
      const QByteArray bad = cache_bytes::patched(whole, d.from, to);
      ASSERT_FALSE(bad.isEmpty());
      ASSERT_TRUE(cache_bytes::save(name, bad));
      reload(d);
      if (::testing::Test::HasFatalFailure()) return;
      if (!as_was || as_was(d)) {
        EXPECT_EQ(cache_bytes::load(name), whole);  // written again from the server's values
      }
    }
}

}  // namespace kvtest
