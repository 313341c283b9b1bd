// The printed evacuation scheme: the picture painted into an image (kept as reference
// pictures), and the same picture written as a metafile, read back with emf2svg-conv and
// rendered, which must look like the image: one segment, a root with three start segments
// (straight and bent links), every role with the people mark and the crowd frame, the
// legend, and the demo warehouse. Also the extents it leaves on the calculation, the box
// width from the longest number, and nothing drawn without a tree.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "models/common/paint/kv_schemefont.h"
#include "models/network/paint/kv_netschemepaint.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"
#include "support/kv_test_widgets.h"

namespace net_scheme_picture_test {

using TPlot = _RARADURU_NET_MODEL_PLOT_;

struct TRow {
  const char* id;
  const char* parent;
  const char* number;
  int32_t type = 0;  // 1 opening
  int32_t people = 0;
  int32_t role = -1;  // -1: as build_tree gives it
  bool crowd = false;
};

void fill(Raraduru_net_model_calc& c, const std::vector<TRow>& rows) {
  std::vector<std::unique_ptr<TPlot>> list;
  for (const TRow& r : rows) {
    auto s = std::make_unique<TPlot>();
    s->id = QString::fromUtf8(r.id);
    s->id_parent = QString::fromUtf8(r.parent);
    s->number = QString::fromUtf8(r.number);
    s->type_index = r.type;
    s->people_count = r.people;
    s->crowd = r.crowd;
    list.push_back(std::move(s));
  }
  c.set_segments(std::move(list));
  ASSERT_TRUE(c.build_tree());
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].role >= 0) c.segment(static_cast<int32_t>(i))->role = rows[i].role;
}

TkvSchemeFont& font() {
  static TkvSchemeFont f(QStringLiteral("Liberation Sans"));
  return f;
}

// The metafile through emf2svg-conv, rendered 1:1 on white into an image of the given size;
// the file and its conversion are kept beside the screenshots as <name>.emf and .svg.
QImage render_emf(const QByteArray& emf, const QString& name, QSize size, QString* failure, QString* svg_text) {
  const QString converter = QStandardPaths::findExecutable(QStringLiteral("emf2svg-conv"));
  if (converter.isEmpty()) {
    *failure = QStringLiteral("emf2svg-conv is missing (scripts/install-deps.sh)");
    return {};
  }
  const QString in = kvtest::ScreenshotDir() + QLatin1Char('/') + name + QStringLiteral(".emf");
  const QString out = kvtest::ScreenshotDir() + QLatin1Char('/') + name + QStringLiteral(".svg");
  QDir().mkpath(QFileInfo(in).absolutePath());
  QFile f(in);
  if (!f.open(QIODevice::WriteOnly) || f.write(emf) != emf.size()) {
    *failure = f.errorString();
    return {};
  }
  f.close();
  QProcess p;
  p.start(converter, {QStringLiteral("-i"), in, QStringLiteral("-o"), out});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    *failure = QString::fromUtf8(p.readAllStandardError());
    return {};
  }
  QFile converted(out);
  if (converted.open(QIODevice::ReadOnly)) *svg_text = QString::fromUtf8(converted.readAll());
  QSvgRenderer svg(out);
  if (!svg.isValid()) {
    *failure = QStringLiteral("the converted file is no picture");
    return {};
  }
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // a metafile's 1-pixel line at x lights the pixel column x: its centre is x + 0.5
  painter.translate(0.5, 0.5);
  svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(svg.defaultSize())));
  return image;
}

// Pixels of one picture that no pixel of the other matches (within 96 a channel) one pixel
// above or below and two aside, marked red on the mask: lines of two rasterisers differ by a
// pixel here and there, and a reader lays a text out with its own advances, which drift
// along a long title; a lost or moved line, box, mark or text does not find itself.
int64_t unmatched(const QImage& a, const QImage& b, QImage& mask, QString* where) {
  int64_t n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb pa = a.pixel(x, y);
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -2; dx <= 2 && !found; ++dx) {
          if (!b.valid(x + dx, y + dy)) continue;
          const QRgb pb = b.pixel(x + dx, y + dy);
          found = std::max({std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                            std::abs(qBlue(pa) - qBlue(pb))}) <= 96;
        }
      if (found) continue;
      mask.setPixel(x, y, qRgb(255, 0, 0));
      if (++n <= 12) *where += QStringLiteral(" (%1,%2)").arg(x).arg(y);
    }
  return n;
}

// The most red pixels of the mask that touch each other (8-neighbourhood).
int64_t largest_cluster(const QImage& mask) {
  const QRgb red = qRgb(255, 0, 0);
  QImage seen(mask.size(), QImage::Format_Mono);
  seen.fill(0);
  int64_t largest = 0;
  std::vector<QPoint> stack;
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x) {
      if (mask.pixel(x, y) != red || seen.pixelIndex(x, y)) continue;
      int64_t size = 0;
      stack.assign(1, QPoint(x, y));
      seen.setPixel(x, y, 1);
      while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        ++size;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const QPoint q(p.x() + dx, p.y() + dy);
            if (!mask.valid(q) || mask.pixel(q) != red || seen.pixelIndex(q)) continue;
            seen.setPixel(q, 1);
            stack.push_back(q);
          }
      }
      largest = std::max(largest, size);
    }
  return largest;
}

// The two pictures alike: equal sizes; at most one pixel in four hundred unmatched either
// way, and no more than 12 of them together (a glyph's stem a pixel aside is a few; a lost
// link, mark, frame or word is more). The mask is kept as <name>_unmatched.png.
::testing::AssertionResult alike(const QImage& emf, const QImage& reference, const QString& name) {
  if (emf.size() != reference.size())
    return ::testing::AssertionFailure() << "sizes " << emf.width() << "x" << emf.height() << " and "
                                         << reference.width() << "x" << reference.height();
  const QImage a = emf.convertToFormat(QImage::Format_RGB32), b = reference.convertToFormat(QImage::Format_RGB32);
  QImage mask(a.size(), QImage::Format_RGB32);
  mask.fill(Qt::white);
  QString where;
  const int64_t n = unmatched(a, b, mask, &where) + unmatched(b, a, mask, &where);
  const int64_t total = int64_t(a.width()) * a.height();
  const int64_t cluster = largest_cluster(mask);
  mask.save(kvtest::ScreenshotDir() + QLatin1Char('/') + name + QStringLiteral("_unmatched.png"));
  if (n * 400 <= total && cluster <= 12) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << n << " of " << total << " pixels unmatched, " << cluster
                                       << " together:" << where.toStdString();
}

struct TPictureCase {
  const char* name;
  std::vector<TRow> rows;
  int32_t width, height;
  int32_t marks;  // people marks, the legend's too
  int32_t bends;  // links bent into a lower row's parent
  const char* calc_name = "Склад";
  std::vector<std::pair<double, double>> results = {};  // transit and lag time of each segment
};

// The texts of a converted metafile, in order.
QStringList svg_texts(const QString& svg) {
  QStringList out;
  static const QRegularExpression text(QStringLiteral("<text[^>]*><!\\[CDATA\\[(.*?)\\]\\]></text>"));
  for (auto it = text.globalMatch(svg); it.hasNext();) out << it.next().captured(1);
  return out;
}

std::vector<TPictureCase> picture_cases() {
  return {
      {"net_scheme_one_segment", {{"a", "", "1", 0, 10}}, 620, 196, 2, 0},
      {"net_scheme_three_starts",
       {{"r", "", "1"}, {"a", "r", "2", 0, 5}, {"b", "r", "3", 0, 5}, {"c", "r", "4", 0, 5}},
       620,
       40 + 3 * 26 + 130,
       4,
       2},
      // every role once, with and without people and crowds
      {"net_scheme_roles",
       {{"r", "", "10", 0, 0, kv_net_role_end_lag},
        {"o", "r", "10д", 1},
        {"a", "o", "11", 0, 40, kv_net_role_ordinary_lag, true},
        {"b", "a", "12", 0, 25, -1, true},
        {"c", "a", "13"},
        {"e", "", "20"},
        {"f", "e", "21", 0, 3},
        {"g", "f", "22", 0, 0, -1, true},
        {"x", "", "30д", 1}},
       620,
       40 + 4 * 26 + 130,
       4,
       1},
      // the demo warehouse with the server's results (transit and lag minutes): lags on the
      // way and a crowd at the narrow door
      {"net_scheme_demo",
       {{"1", "", "1"},
        {"2д", "1", "2д", 1},
        {"2", "2д", "2"},
        {"3", "2", "3", 0, 300},
        {"4", "2", "4", 0, 300},
        {"5", "", "5"},
        {"6д", "5", "6д", 1},
        {"6", "6д", "6", 0, 20}},
       620,
       40 + 3 * 26 + 130,
       4,
       1,
       "Склад готовой продукции",
       {{0.2, 2.8}, {0, 7.4333}, {2, 1}, {0.2057, 0.2943}, {0.2057, 0.2943}, {0.0533, 0.0467}, {0, 0.1},
        {0.1321, 0.0013}}},
  };
}

// The image is the reference picture of each case; the metafile, converted and rendered,
// looks like it, and holds one text per label (trimmed) besides the title and the legend's,
// one ellipse per people mark and one Bézier per bent link.
TEST(NetSchemePicture, MetafileLooksLikeThePaintedPicture) {
  for (const TPictureCase& t : picture_cases()) {
    SCOPED_TRACE(t.name);
    Raraduru_net_model_calc c;
    fill(c, t.rows);
    c.name = QString::fromUtf8(t.calc_name);
    if (!t.results.empty()) {
      TkvRecordArray<_RARADURU_NET_MODEL_DATA_RES_> res;
      res.add(static_cast<int32_t>(t.results.size()));
      for (int32_t i = 0; i < res.count(); ++i) {
        res[i].id = c.segment(i)->id;
        res[i].res_transit_time = t.results[size_t(i)].first;
        res[i].res_lag_time = t.results[size_t(i)].second;
      }
      c.link_results(std::move(res), {});
    }
    const QImage painted = kv_net_scheme_image(c, font());
    ASSERT_EQ(painted.size(), QSize(t.width, t.height));
    EXPECT_TRUE(kvtest::CompareWithReference(painted, QString::fromUtf8(t.name)));
    const QByteArray emf = kv_net_scheme_emf(c, font());
    ASSERT_FALSE(emf.isEmpty());
    QString failure, svg;
    const QImage rendered = render_emf(emf, QString::fromUtf8(t.name), painted.size(), &failure, &svg);
    if (failure.startsWith(QStringLiteral("emf2svg-conv is missing"))) GTEST_SKIP() << failure.toStdString();
    ASSERT_FALSE(rendered.isNull()) << failure.toStdString();
    rendered.save(kvtest::ScreenshotDir() + QLatin1Char('/') + QString::fromUtf8(t.name) + QStringLiteral("_emf.png"));
    EXPECT_TRUE(alike(rendered, painted, QString::fromUtf8(t.name)));

    QStringList expected{QStringLiteral("Расчётная схема эвакуации ") + c.name};
    for (const TRow& r : t.rows) expected << QString::fromUtf8(r.number);
    expected << QStringLiteral("Условные обозначения") << QStringLiteral("Начальный участок")
             << QStringLiteral("Конечный участок") << QStringLiteral("Участок с задержкой")
             << QStringLiteral("Конечный участок с задержкой") << QStringLiteral("Проём")
             << QStringLiteral("Участок с людьми") << QStringLiteral("Участок со скоплением 6 минут и более");
    QStringList texts = svg_texts(svg);
    texts.sort();
    expected.sort();
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(svg.count(QStringLiteral("<ellipse")), t.marks);
    EXPECT_EQ(svg.count(QRegularExpression(QStringLiteral("<path d=\"[^\"]* C "))), t.bends);
  }
}

// The extents the picture leaves on the calculation, every box as wide as the longest
// number (as stored, blanks counted) in digits "8" at the label size, and labels trimmed.
TEST(NetSchemePicture, BoxesTakeTheWidthOfTheLongestNumber) {
  // a chain 11 deep: with 12-character numbers wider than the minimum width
  std::vector<TRow> rows{{"0", "", "1"}};
  std::vector<std::string> ids{"0"};
  for (int i = 1; i < 11; ++i) ids.push_back(std::to_string(i));
  for (int i = 1; i < 11; ++i)
    rows.push_back({ids[size_t(i)].c_str(), ids[size_t(i - 1)].c_str(), i == 5 ? " 123456789 \t" : "2"});
  Raraduru_net_model_calc c;
  fill(c, rows);
  c.modified = true;
  const QByteArray emf = kv_net_scheme_emf(c, font());
  ASSERT_FALSE(emf.isEmpty());
  const int32_t digit = font().text_width(QStringLiteral("8"), 6, false);
  ASSERT_GT(digit, 0);
  const int32_t box = 12 * digit + 16;
  for (int32_t i = 0; i < c.count(); ++i) EXPECT_EQ(c.segment(i)->rect.right - c.segment(i)->rect.left, box) << i;
  EXPECT_EQ(c.scheme_width, std::max(620, 11 * (box + 20) + 40));
  EXPECT_GT(c.scheme_width, 620);
  EXPECT_EQ(c.scheme_height, 196);
  EXPECT_EQ(c.scheme_root_right, c.scheme_width - 20);
  EXPECT_EQ(c.scheme_last_row, 0);
  EXPECT_EQ(c.scheme_depth, 11);
  EXPECT_FALSE(c.modified);
  EXPECT_EQ(c.segment(0)->rect.right, c.scheme_width - 20);

  QString failure, svg;
  const QImage rendered =
      render_emf(emf, QStringLiteral("net_scheme_wide"), QSize(c.scheme_width, 196), &failure, &svg);
  if (rendered.isNull()) GTEST_SKIP() << failure.toStdString();
  EXPECT_TRUE(svg_texts(svg).contains(QStringLiteral("123456789")));
  const QRegularExpressionMatch width = QRegularExpression(QStringLiteral("width=\"([0-9.]+)\"")).match(svg);
  EXPECT_NEAR(width.captured(1).toDouble(), c.scheme_width, 1.0);
}

// Without a tree to draw nothing is made: no segment (the calculation untouched), or every
// segment under another (a cycle: depth 0, the modified flag cleared, the extents left); a
// save then fails with its reason and keeps the file there was.
TEST(NetSchemePicture, NothingDrawnWithoutATree) {
  Raraduru_net_model_calc empty;
  empty.modified = true;
  EXPECT_TRUE(kv_net_scheme_emf(empty, font()).isEmpty());
  EXPECT_TRUE(kv_net_scheme_image(empty, font()).isNull());
  EXPECT_TRUE(empty.modified);

  Raraduru_net_model_calc ring;
  fill(ring, {{"a", "", "1"}, {"b", "a", "2"}});
  ring.segment(0)->parent = ring.segment(1);  // linked by hand: the loader refuses cycles
  ring.segment(1)->children = {ring.segment(0)};
  ring.scheme_width = 77;
  ring.scheme_depth = 5;
  ring.modified = true;
  EXPECT_TRUE(kv_net_scheme_emf(ring, font()).isEmpty());
  EXPECT_EQ(ring.scheme_depth, 0);
  EXPECT_EQ(ring.scheme_width, 77);
  EXPECT_FALSE(ring.modified);

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("scheme.emf"));
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("before");
  old.close();
  QString error;
  EXPECT_FALSE(kv_net_scheme_save_emf(ring, font(), path, &error));
  EXPECT_FALSE(error.isEmpty());
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("before"));
  old.close();

  // a tree is saved over it
  Raraduru_net_ms_model_calc ms;
  std::vector<std::unique_ptr<_RARADURU_NET_MS_MODEL_PLOT_>> list(1);
  list[0] = std::make_unique<_RARADURU_NET_MS_MODEL_PLOT_>();
  list[0]->number = QStringLiteral("1");
  ms.set_segments(std::move(list));
  ms.assign_roles();
  ASSERT_TRUE(kv_net_scheme_save_emf(ms, font(), path, &error)) << error.toStdString();
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_TRUE(old.readAll().startsWith(QByteArray("\x01\0\0\0", 4)));  // the header record
  EXPECT_EQ(ms.scheme_width, 620);
  EXPECT_EQ(ms.scheme_height, 196);
}

}  // namespace net_scheme_picture_test
