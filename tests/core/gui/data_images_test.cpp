// The shared pictures: every list holds the pictures windows ask for by index, each
// drawn at its list's size, and a contact sheet is saved for a person to look at.

#include "core/gui/kv_data.h"

#include "support/kv_test_widgets.h"
#include "support/kv_test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace data_images_test {

int OpaquePixels(const QPixmap& picture) {
  const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 32) ++count;
  return count;
}

struct ListCase {
  const char* name;
  TkvImageList TKvData::*list;
  QSize size;
  int count;  // windows use indices below this
};

const ListCase kLists[] = {
    {"Images16x16", &TKvData::Images16x16, {16, 16}, 26},
    {"Images16x16_Disabled", &TKvData::Images16x16_Disabled, {16, 16}, 26},
    {"TreeViewStateImages", &TKvData::TreeViewStateImages, {16, 16}, 5},
    {"Images_16x32", &TKvData::Images_16x32, {32, 16}, 2},
    {"FileTypeImages", &TKvData::FileTypeImages, {16, 16}, 17},
    {"WindowImages16x16", &TKvData::WindowImages16x16, {16, 16}, 5},
    {"Images32x32", &TKvData::Images32x32, {32, 32}, 6},
    {"Images16x16_Draw", &TKvData::Images16x16_Draw, {16, 16}, 19},
};

TEST(KvDataPictures, EveryListHoldsVisiblePicturesOfItsSize) {
  TKvData data;
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.name);
    const TkvImageList& list = data.*c.list;
    EXPECT_EQ(list.Name(), QLatin1String(c.name));
    ASSERT_EQ(list.Count(), c.count);
    for (int i = 0; i < list.Count(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(list.Pixmap(i).size(), c.size);
      // A missing or broken resource renders fully transparent.
      EXPECT_GT(OpaquePixels(list.Pixmap(i)), c.size.width() * c.size.height() / 10);
    }
  }
}

TEST(KvDataPictures, EveryResourceIsAValidDrawing) {
  TKvData data;  // registers the resources
  int count = 0;
  QDirIterator it(QStringLiteral(":/kv/icons"));
  while (it.hasNext()) {
    const QString name = it.next();
    SCOPED_TRACE(name.toStdString());
    QSvgRenderer renderer(name);
    EXPECT_TRUE(renderer.isValid());
    ++count;
  }
  EXPECT_GE(count, 50);
  for (const ListCase& c : kLists)
    for (const QString& name : TKvData::PictureNames(QLatin1String(c.name)))
      EXPECT_TRUE(QFile::exists(name)) << name.toStdString();
  EXPECT_TRUE(TKvData::PictureNames(QStringLiteral("NoSuchList")).isEmpty());
}

TEST(KvDataPictures, PicturesOfDifferentMeaningDiffer) {
  TKvData data;
  // Within a list two indices share a picture only when they name the same drawing
  // (copy, cut and paste exist twice; two file-type codes are unused).
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.name);
    const TkvImageList& list = data.*c.list;
    const QStringList names = TKvData::PictureNames(list.Name());
    for (int i = 0; i < list.Count(); ++i)
      for (int j = i + 1; j < list.Count(); ++j)
        if (names[i] != names[j]) {
          EXPECT_NE(list.Pixmap(i).toImage(), list.Pixmap(j).toImage()) << i << " and " << j;
        }
  }
  // Check boxes: a tree or grid row must show its state at a glance.
  EXPECT_NE(data.TreeViewStateImages.Pixmap(kvsiChecked).toImage(),
            data.TreeViewStateImages.Pixmap(kvsiUnchecked).toImage());
}

TEST(KvDataPictures, DisabledPicturesAreGreyAndPaler) {
  TKvData data;
  ASSERT_EQ(data.Images16x16_Disabled.Count(), data.Images16x16.Count());
  for (int i = 0; i < data.Images16x16.Count(); ++i) {
    SCOPED_TRACE(i);
    const QImage on = data.Images16x16.Pixmap(i).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage off = data.Images16x16_Disabled.Pixmap(i).toImage().convertToFormat(QImage::Format_ARGB32);
    bool coloured = false;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const QRgb a = on.pixel(x, y), b = off.pixel(x, y);
        if (qRed(b) != qGreen(b) || qGreen(b) != qBlue(b)) coloured = true;
        EXPECT_LE(qAlpha(b), qAlpha(a));
        EXPECT_EQ(qAlpha(b) == 0, qAlpha(a) <= 1);  // same shape
      }
    EXPECT_FALSE(coloured);
  }
}

TEST(KvDataPictures, LevelPicturesFollowTheErrorLevels) {
  const struct {
    int level, index;
  } cases[] = {{-1, -1}, {0, kvliNoData}, {1, kvliMessage}, {2, kvliWarning}, {3, kvliError}, {4, kvliFatal}, {5, -1}};
  for (const auto& c : cases) EXPECT_EQ(TKvData::LevelImageIndex(c.level), c.index) << c.level;
}

// Not an assertion of looks: a sheet of every list, one row each, for a person to judge.
TEST(KvDataPictures, ContactSheetIsSaved) {
  TKvData data;
  const int rows = static_cast<int>(std::size(kLists));
  QImage sheet(26 * 36 + 8, rows * 40 + 8, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  {
    QPainter painter(&sheet);
    for (int r = 0; r < rows; ++r) {
      const TkvImageList& list = data.*kLists[r].list;
      for (int i = 0; i < list.Count(); ++i) painter.drawPixmap(4 + i * 36, 4 + r * 40, list.Pixmap(i));
    }
  }
  EXPECT_TRUE(kvtest::CompareWithReference(sheet, QStringLiteral("icons")));
}

}  // namespace data_images_test
