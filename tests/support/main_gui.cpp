#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include "support/kv_test_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  kvtest::PinLocale();
  return RUN_ALL_TESTS();
}
