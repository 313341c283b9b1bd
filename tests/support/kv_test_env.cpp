#include "support/kv_test_env.h"

#include <QLocale>

#include <cstdlib>

namespace kvtest {

bool IsCI() {
  const char* ci = std::getenv("CI");
  return ci && QString::fromUtf8(ci).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

QString SourceDir() { return qEnvironmentVariable("KV_TEST_SOURCE_DIR"); }
QString BinaryDir() { return qEnvironmentVariable("KV_TEST_BINARY_DIR"); }

void PinLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

}  // namespace kvtest
