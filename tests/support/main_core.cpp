#include <QCoreApplication>

#include <gtest/gtest.h>

#include "support/kv_test_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kvtest::RecordForBatch();
  kvtest::PinFonts();
  QCoreApplication app(argc, argv);
  kvtest::PinLocale();
  return RUN_ALL_TESTS();
}
