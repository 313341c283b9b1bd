// The debug-triangle file of the field model's 3D view: a count, then triangles of three
// little-endian doubles per point, dealt in turn to A, B and C. A count the bytes do not
// hold is an error before anything is made; any error leaves the lists empty.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "kv_test_scenes.h"
#include "models/field/calc/kv_poldebugtriangles.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polmap.h"
#include "platform/sysutils.h"

namespace polfreevolume_debugtriangles_test {

const QString kBadFile = QStringLiteral("Файл треугольников содержит ошибки");

QByteArray Int32(qint32 value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

// Triangle n of a file: corners (n, 0, 0), (n, 1, 0), (n, 0, 1).
QByteArray Record(int n, double x0 = 0) {
  QByteArray bytes;
  for (const double v : {x0 + n, 0., 0., double(n), 1., 0., double(n), 0., 1.}) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof v);
    char le[8];
    qToLittleEndian(bits, le);
    bytes.append(le, 8);
  }
  return bytes;
}

QByteArray File(qint32 count, int records) {
  QByteArray bytes = Int32(count);
  for (int i = 0; i < records; ++i) bytes += Record(i);
  return bytes;
}

void Load(TkvPolDebugTriangles& triangles, QByteArray bytes) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  triangles.LoadFromStream(&buffer);
}

// Whole groups come in; a file whose count does not fit its bytes raises the file's error
// and leaves nothing, also when a good file was read before.
TEST(PolDebugTriangles, CountMustFitTheBytes) {
  QByteArray nan = File(3, 2);
  const double notANumber = std::numeric_limits<double>::quiet_NaN();
  QByteArray last = Record(2);
  std::memcpy(last.data() + 8, &notANumber, sizeof notANumber);
  nan += last;
  struct Case {
    const char* Name;
    QByteArray Bytes;
    int Groups;  // -1: the file's error
  };
  const Case cases[] = {
      {"no bytes", QByteArray(), -1},
      {"three bytes", QByteArray(3, '\3'), -1},
      {"no triangles", File(0, 0), 0},
      {"one group", File(3, 3), 1},
      {"two groups and a rest", File(7, 7), 2},
      {"a huge count over one triangle", File(std::numeric_limits<qint32>::max(), 1), -1},
      {"a huge count, no triangles", File(std::numeric_limits<qint32>::max() - 2, 0), -1},
      {"a negative count", File(-3, 3), -1},
      {"fewer triangles than counted", File(6, 5), -1},
      {"more triangles than counted", File(3, 6), -1},
      {"a cut triangle", File(3, 3).left(4 + 3 * TkvPolDebugTriangles::RecordSize - 1), -1},
      {"no number", nan, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvPolDebugTriangles triangles(nullptr);
    Load(triangles, File(3, 3));
    if (c.Groups < 0) {
      try {
        Load(triangles, c.Bytes);
        ADD_FAILURE() << "read";
      } catch (const std::exception& e) {
        EXPECT_EQ(ExceptionMessage(e), kBadFile);
      }
      EXPECT_EQ(triangles.GetVertices().Count(), 0);
      EXPECT_EQ(triangles.GetA().Count() + triangles.GetB().Count() + triangles.GetC().Count(), 0);
      continue;
    }
    Load(triangles, c.Bytes);
    EXPECT_EQ(triangles.GetVertices().Count(), 9 * c.Groups);
    for (const TkvTriangleList* list : {&triangles.GetA(), &triangles.GetB(), &triangles.GetC()})
      EXPECT_EQ(list->Count(), c.Groups);
    // dealt in turn: triangle 4 is B's second
    if (c.Groups == 2) {
      EXPECT_EQ(triangles.GetB()[1]->V1()->GetPoint().X, 4);
      EXPECT_EQ(triangles.GetB()[1]->V2()->GetPoint().Y, 1);
      EXPECT_EQ(triangles.GetB()[1]->V3()->GetPoint().Z, 1);
    }
  }
}

// From a file through the free volume: a missing file says so; a read file is drawn
// scaled, each triangle filled and then outlined in its list's colour; the comparison keeps
// nothing.
TEST(PolDebugTriangles, FileReadIntoTheFreeVolumeAndDrawn) {
  TkvPolModel model;
  TkvPolDebugTriangles* triangles = model.GetFreeVolume()->GetDebugTriangles();
  EXPECT_EQ(triangles, model.GetFreeVolume()->GetDebugTriangles());
  EXPECT_EQ(triangles->GetOwner(), model.GetFreeVolume());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("треугольники.bin"));
  EXPECT_THROW(triangles->LoadFromFile(path), std::exception);
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(File(3, 3));
  }
  triangles->LoadFromFile(path);
  ASSERT_EQ(triangles->GetA().Count(), 1);
  triangles->Compare(0, -1);
  EXPECT_EQ(triangles->GetA().Count(), 1);
  EXPECT_EQ(triangles->GetVertices().Count(), 9);

  kvscenetest::RecordingScene scene;
  triangles->ScaleZ = 3;
  triangles->Draw(&scene);
  QStringList expected{"PushMatrix", "Scale 1 1 3"};
  const char* colours[] = {"008000", "ff0000", "0000ff"};
  for (int list = 0; list < 3; ++list) {
    const QString c = QString::fromLatin1(colours[list]);
    expected << "SetBrushColor " + c + " 200" << "SetPenColor " + c + " 200";
    for (const char* kind : {"Begin 4", "Begin 2"})
      expected << kind << QStringLiteral("V3 %1 0 0").arg(list) << QStringLiteral("V3 %1 1 0").arg(list)
               << QStringLiteral("V3 %1 0 1").arg(list) << "End";
  }
  expected << "PopMatrix";
  EXPECT_EQ(scene.Log, expected);
}

}  // namespace polfreevolume_debugtriangles_test
