#include "support/kv_test_env.h"

#include <QDir>
#include <QLocale>

#include <cstdlib>

namespace kvtest {

bool IsCI() {
  const char* ci = std::getenv("CI");
  return ci && QString::fromUtf8(ci).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

QString SourceDir() { return qEnvironmentVariable("KV_TEST_SOURCE_DIR"); }
QString BinaryDir() {
  // run by hand without ctest's variables: pictures go to a temporary folder, never to "/"
  const QString dir = qEnvironmentVariable("KV_TEST_BINARY_DIR");
  return dir.isEmpty() ? QDir::tempPath() + QStringLiteral("/kv-test-output") : dir;
}

void PinLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

}  // namespace kvtest
