/*
 * Runs GoogleTest cases under a QCoreApplication, with fonts and locale pinned beforehand and the
 * work root removed afterwards.
 */
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "support/kv_test_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kvtest::RecordForBatch();
  kvtest::OwnWorkRoot();
  kvtest::PinFonts();
  QCoreApplication app(argc, argv);
  kvtest::PinLocale();
  const int result = RUN_ALL_TESTS();
  kvtest::RemoveOwnWorkRoot();
  return result;
}
