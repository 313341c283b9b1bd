#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include "support/kv_test_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kvtest::RecordForBatch();
  kvtest::PinFonts();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Pictures are compared with references: the same font, style and colours on every machine.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(QApplication::style()->standardPalette());
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  // a steady text cursor: a blinking one shows or not depending on the moment of the picture
  QApplication::setCursorFlashTime(0);
  kvtest::PinLocale();
  return RUN_ALL_TESTS();
}
