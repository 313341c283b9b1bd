#include "support/kv_test_env.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <cstdlib>

namespace kvtest {

bool IsCI() {
  const char* ci = std::getenv("CI");
  return ci && QString::fromUtf8(ci).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

// The build's own folders unless the environment names others.
QString SourceDir() {
  const QString dir = qEnvironmentVariable("KV_TEST_SOURCE_DIR");
  return dir.isEmpty() ? QStringLiteral(KV_TEST_DEFAULT_SOURCE_DIR) : dir;
}
QString BinaryDir() {
  const QString dir = qEnvironmentVariable("KV_TEST_BINARY_DIR");
  return dir.isEmpty() ? QStringLiteral(KV_TEST_DEFAULT_BINARY_DIR) : dir;
}

void PinLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

QString FontConfigFile() { return SourceDir() + QStringLiteral("/tests/support/kv_fonts.conf"); }

void PinFonts() { qputenv("FONTCONFIG_FILE", QFile::encodeName(FontConfigFile())); }

}  // namespace kvtest
