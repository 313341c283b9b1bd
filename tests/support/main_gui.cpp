#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kvtest::RecordForBatch();
  kvtest::PinFonts();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kvtest::OwnWorkRoot();
  kvtest::PrepareOpenGL();
  QApplication app(argc, argv);
  // Pictures are compared with references: the same font, style and colours on every machine.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(QApplication::style()->standardPalette());
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  // a steady text cursor: a blinking one shows or not depending on the moment of the picture
  QApplication::setCursorFlashTime(0);
  kvtest::PinLocale();
  // a modal window nobody answers fails its test instead of waiting for ever
  kvtest::GuardModalWindows();
  const int result = RUN_ALL_TESTS();
  kvtest::RemoveOwnWorkRoot();
  return result;
}
