// The toolkit's placement files beside the settings.

#include "models/legacy/gui/u_j_formsize.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

#include "core/kv_application.h"

namespace {

// Both parts use one object name, since the file name is built from it; a different name would
// make the restore look for another file.
TEST(FormSize, SavedPlacementIsRestoredAndShortFilesIgnored) {
  const QString cwd = QDir::currentPath();
  QWidget form;
  form.setObjectName(QStringLiteral("Tf_formsize_test"));
  form.setGeometry(30, 40, 200, 150);
  save_form_size(&form);
  const QString file = KvApplication()->DataFolder() + QStringLiteral("Tf_formsize_test_size");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Four little-endian 32-bit integers in the order top, left, height, width: 0x28 = 40, 0x1e =
  // 30, 0x96 = 150, 0xc8 = 200.
  EXPECT_EQ(f.readAll(), QByteArray::fromHex("28000000" "1e000000" "96000000" "c8000000"));
  f.close();

  QWidget other;
  other.setObjectName(QStringLiteral("Tf_formsize_test"));
  other.setGeometry(0, 0, 10, 10);
  load_form_size(&other);
  EXPECT_EQ(other.pos(), QPoint(30, 40));
  EXPECT_EQ(other.size(), QSize(200, 150));

  // Two bytes cannot hold the 16 the format needs, so the form keeps its own geometry.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("\x01\x02", 2);
  f.close();
  QWidget untouched;
  untouched.setObjectName(QStringLiteral("Tf_formsize_test"));
  untouched.setGeometry(5, 6, 70, 80);
  load_form_size(&untouched);
  EXPECT_EQ(untouched.geometry(), QRect(5, 6, 70, 80));
  QFile::remove(file);
  FreeKvApplication();
  QDir::setCurrent(cwd);
}

}  // namespace
