// The integral model's scheme: layout over the calculation's rooms and openings, the picture
// against its reference, and the picture written as a metafile and read back by an
// independent converter.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "models/common/paint/kv_emf.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/integral/u_rudoded_int_model.h"
#include "support/kv_test_widgets.h"

namespace {

// Two levels with a street box on each and links of every style and count.
void fill_two_levels(Raraduru_int_model_calc& c) {
  // Three rooms at 0.0 and two at 3.3 give two levels; with a street box on each, the scheme has 5
  // + 2 = 7 boxes.
  const struct {
    const char* name;
    double floor;
  } rooms[] = {{"Зал", 0.0}, {"Коридор", 0.0}, {"Лестница", 0.0}, {"Холл", 3.3}, {"Офис", 3.3}};
  for (const auto& r : rooms) {
    const int32_t i = c.add_placements(1);
    c.placements[i].name = QString::fromUtf8(r.name);
    c.placements[i].floor_level = r.floor;
  }
  c.params.fire_placement_number = c.placements[0].number;
  // a and b index the rooms above, and b = -1 stands for the street. A window is marked by an
  // opening temperature of 350, anything else has the null value.
  const struct {
    int32_t a, b;
    double square;
    bool window;
  } openings[] = {{0, 1, 0, false}, {1, 0, 0, false}, {1, 2, 0, true}, {0, -1, 0, false},
                  {0, -1, 0, true}, {3, 4, 0, false}, {4, 3, 1, true}, {2, 3, 1, false},
                  {4, -1, 0, true}, {4, -1, 0, true}, {4, -1, 0, true}};
  for (const auto& o : openings) {
    const int32_t e = c.add_embrasures(1);
    c.embrasures[e].placement1_number = c.placements[o.a].number;
    c.embrasures[e].placement2_number = o.b >= 0 ? c.placements[o.b].number : -1;
    c.embrasures[e].square = o.square;
    c.embrasures[e].opening_temperature = o.window ? 350.0 : legacy_null_double;
  }
  c.update_links();
}

class IntScheme : public ::testing::Test {
 protected:
  void SetUp() override {
    // The face is shared beyond this fixture and text size depends on it, so the picture can match
    // its reference only with the same face; TearDown sets Tahoma again.
    TkvSchemeFont::set_shared_face(QStringLiteral("Liberation Sans"));
    // A fixed seed before each test, so that a layout drawing on it does not depend on which tests
    // ran earlier.
    kv_scheme_srand(52);
  }
  void TearDown() override { TkvSchemeFont::set_shared_face(QStringLiteral("Tahoma")); }
};

TEST_F(IntScheme, BuildKeepsTheCalculationsReferences) {
  Raraduru_int_model_calc c;
  fill_two_levels(c);
  // A leftover pick from an earlier scheme, which the build has to reset to -1.
  c.scheme.pick[2] = 4;
  c.scheme_build();
  ASSERT_TRUE(c.scheme_built);
  EXPECT_EQ(c.scheme.n_level, 2);
  EXPECT_EQ(c.scheme.n_box, 7);
  EXPECT_EQ(c.scheme.pick[2], -1);
  for (int32_t i = 0; i < c.placement_count(); ++i) EXPECT_EQ(c.placements[i].scheme_box, i);
  // Openings between the same two boxes share a link whichever way round they are given: 0-1 and
  // 1-0 are both link 0. The last three, from room 4 to the street, share link 5, and opening 8 is
  // the first of them.
  const int32_t expected_links[] = {0, 0, 1, 2, 2, 3, 3, 4, 5, 5, 5};
  for (int32_t e = 0; e < c.embrasure_count(); ++e) EXPECT_EQ(c.embrasures[e].scheme_link, expected_links[e]) << e;
  EXPECT_EQ(c.find_embrasure_by_scheme_link(5, 0), 8);

  c.scheme_legend();
  EXPECT_EQ(c.scheme.n_box, 0);  // the layout is freed, the canvas stays
  EXPECT_EQ(c.scheme.n_canvas_object, 7);
  EXPECT_EQ(c.scheme.n_canvas_link, 6);
  EXPECT_EQ(c.scheme.canvas_object[0].kind, 1);  // the fire room
  // Rooms take boxes 0 to 4 in their own order, so 5 is the first street box.
  EXPECT_EQ(c.scheme.canvas_object[5].kind, 2);
  // The upper level comes first, although its rooms were added last, and the number has a decimal
  // comma.
  EXPECT_EQ(c.scheme.canvas_level[0].caption, QStringLiteral("Уровень, м:3,3"));
}

TEST_F(IntScheme, NoRoomsPaintAWhitePicture) {
  Raraduru_int_model_calc c;
  c.scheme_build();
  EXPECT_TRUE(c.scheme_built);
  c.scheme_legend();
  c.scheme_draw_canvas();
  ASSERT_EQ(c.scheme.bitmap.size(), QSize(c.scheme.scheme_width, c.scheme.scheme_height));
  EXPECT_GT(c.scheme.scheme_height, 40);
  // ASSERT leaves the test at the first wrong pixel instead of reporting thousands.
  for (int y = 0; y < c.scheme.bitmap.height(); ++y)
    for (int x = 0; x < c.scheme.bitmap.width(); ++x) ASSERT_EQ(c.scheme.bitmap.pixel(x, y), qRgb(255, 255, 255));
}

// The picture, and its metafile as emf2svg-conv reads it: the size of the picture, and the
// embedded image equal to the picture pixel for pixel.
TEST_F(IntScheme, PictureAndItsMetafile) {
  Raraduru_int_model_calc c;
  fill_two_levels(c);
  c.scheme_build();
  c.scheme_legend();
  c.scheme_draw_canvas();
  const QImage& picture = c.scheme.bitmap;
  ASSERT_EQ(picture.size(), QSize(c.scheme.scheme_width, c.scheme.scheme_height));
  // Compared before the converter is looked for, so the picture is checked even where the rest is
  // skipped.
  EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("int_scheme")));

  const QString converter = QStandardPaths::findExecutable(QStringLiteral("emf2svg-conv"));
  if (converter.isEmpty()) GTEST_SKIP() << "emf2svg-conv is missing (scripts/install-deps.sh)";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString emf = dir.filePath(QStringLiteral("scheme.emf"));
  const QString svg = dir.filePath(QStringLiteral("scheme.svg"));
  QString error;
  ASSERT_TRUE(kv_emf_save_picture(emf, picture, &error)) << error.toStdString();
  QProcess p;
  p.start(converter, {QStringLiteral("-i"), emf, QStringLiteral("-o"), svg});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  const QRegularExpressionMatch size =
      QRegularExpression(QStringLiteral("<svg[^>]*width=\"([0-9.]+)\"[^>]*height=\"([0-9.]+)\"")).match(text);
  ASSERT_TRUE(size.hasMatch()) << text.left(400).toStdString();
  // The converter's size may be fractional, hence a tolerance of one pixel; the embedded image
  // below must match exactly.
  EXPECT_NEAR(size.captured(1).toDouble(), picture.width(), 1.0);
  EXPECT_NEAR(size.captured(2).toDouble(), picture.height(), 1.0);
  const QRegularExpressionMatch data =
      QRegularExpression(QStringLiteral("data:image/png;base64,([A-Za-z0-9+/=]+)")).match(text);
  ASSERT_TRUE(data.hasMatch());
  const QImage embedded = QImage::fromData(QByteArray::fromBase64(data.captured(1).toLatin1()), "PNG");
  ASSERT_EQ(embedded.size(), picture.size());
  // QImage equality also takes the format into account, and a decoded PNG need not have the
  // picture's, so both are brought to RGB32 first.
  EXPECT_EQ(embedded.convertToFormat(QImage::Format_RGB32), picture.convertToFormat(QImage::Format_RGB32));
}

// A size no picture can have (a damaged cache file) shows the error box and keeps the
// picture there was.
TEST_F(IntScheme, PictureTooLargeShowsTheErrorBox) {
  Raraduru_int_model_calc c;
  fill_two_levels(c);
  c.scheme_build();
  c.scheme_legend();
  c.scheme_draw_canvas();
  // QImage shares its data until one side is written to, so this copy keeps the old pixels
  // whatever happens to the bitmap.
  const QImage before = c.scheme.bitmap;
  QStringList boxes;
  const TLegacyErrorBox saved = set_legacy_error_box([&boxes](const QString& text) { boxes << text; });
  // In a 32-bit format a single row of this width would take 400 MB.
  c.scheme.scheme_width = 100000000;
  c.scheme_draw_canvas();
  // Put back before the checks, since the lambda refers to the local list.
  set_legacy_error_box(saved);
  EXPECT_EQ(boxes, QStringList{QStringLiteral("Ошибка при попытке нарисовать схему.")});
  EXPECT_EQ(c.scheme.bitmap, before);
}

TEST(IntSchemeFailure, SavingIntoAMissingFolderFailsWithAReason) {
  // A valid picture, so that the path is the only reason left for the failure.
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QString error;
  EXPECT_FALSE(kv_emf_save_picture(QStringLiteral("/nonexistent-folder/x.emf"), picture, &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
