// The scene adapter: vertices collected per primitive and handed over as 2D points,
// indexed arrays read by their data type, and the operations a back end must supply.

#include "kv_test_scenes.h"

#include "graphics/engine/kv_sceneadapter.h"

#include <QImage>

#include <gtest/gtest.h>

namespace sceneadapter_test {

// One recorded call. The points are copied out because the adapter keeps a single output array and
// fills it again for the next primitive.
struct Drawn {
  qint32 Kind;
  std::vector<TPoint2> Points;
};

// The least back end: it records what reaches DoDrawPrimitive.
class BackEnd : public TkvSceneAdapter {
public:
  void SetPenColor(quint32, quint8) override {}
  void SetBrushColor(quint32, quint8) override {}
  std::vector<Drawn> Primitives;
  // Address of the array passed last, null until something is drawn. The array belongs to the
  // adapter and its contents change with the next primitive, so keep only its address for
  // comparison.
  const TkvArray<TPoint2>* LastArray = nullptr;

protected:
  void DoDrawPrimitive(qint32 kind, const TkvArray<TPoint2>& points) override {
    Primitives.push_back({kind, std::vector<TPoint2>(points.begin(), points.end())});
    LastArray = &points;
  }
};

TEST(SceneAdapter, OnePrimitiveReachesTheBackEndAsTwoDimensionalPoints) {
  BackEnd s;
  // -1 stands for "no primitive open". EndPrimitive returns to it once the collected points have
  // been handed over.
  EXPECT_EQ(s.GetPrimitiveKind(), -1);
  s.BeginPrimitive(1);
  s.Vertex2D(0, 0);
  s.Vertex2D(10, 5);
  s.EndPrimitive();
  ASSERT_EQ(s.Primitives.size(), 1u);
  EXPECT_EQ(s.Primitives[0].Kind, 1);
  EXPECT_EQ(s.Primitives[0].Points, (std::vector<TPoint2>{{0, 0}, {10, 5}}));
  EXPECT_EQ(s.GetPrimitiveKind(), -1);

  // The Z of 9 is dropped on the way out, so p3 arrives as (7, 8). The two null pointers add no
  // vertex: five calls give three points.
  const TPoint3 p3(7, 8, 9);
  const TPoint2 p2(3, 4);
  s.BeginPrimitive(3);
  s.Vertex3DV(&p3);
  s.Vertex2DV(&p2);
  s.Vertex(&p3);
  s.Vertex2DV(nullptr);
  s.Vertex3DV(nullptr);
  s.EndPrimitive();
  EXPECT_EQ(s.Primitives.back().Points, (std::vector<TPoint2>{{7, 8}, {3, 4}, {7, 8}}));
}

TEST(SceneAdapter, AnEmptyPrimitiveStaysOpen) {
  BackEnd s;
  s.EndPrimitive();  // none open: nothing
  s.BeginPrimitive(0);
  s.EndPrimitive();
  EXPECT_TRUE(s.Primitives.empty());
  // Ending without vertices draws nothing and does not close. The kind stays 0, which is a real
  // kind, so openness has to be tested against -1 and not against zero. The later vertex still
  // joins this primitive and the second EndPrimitive delivers it.
  EXPECT_EQ(s.GetPrimitiveKind(), 0);
  s.Vertex3D(1, 2, 3);
  s.EndPrimitive();
  ASSERT_EQ(s.Primitives.size(), 1u);
  EXPECT_EQ(s.Primitives[0].Kind, 0);
  EXPECT_EQ(s.Primitives[0].Points.size(), 1u);

  // vertices outside a primitive are dropped by the next one
  s.Vertex2D(50, 50);
  // Beginning empties the collected vertices. If it did not, the stray (50, 50) would make three
  // points here instead of two.
  s.BeginPrimitive(1);
  s.Vertex2D(1, 1);
  s.Vertex2D(2, 2);
  s.EndPrimitive();
  EXPECT_EQ(s.Primitives.back().Points.size(), 2u);
}

TEST(SceneAdapter, OutputPointsKeepTheirStorage) {
  BackEnd s;
  s.BeginPrimitive(3);
  // Forty points come first so that the two of the next primitive fit into the storage already
  // allocated. The same begin() address afterwards shows that the array was emptied without
  // releasing its memory.
  for (int i = 0; i < 40; ++i) s.Vertex2D(i, i);
  s.EndPrimitive();
  const TkvArray<TPoint2>* first = s.LastArray;
  const TPoint2* storage = first->begin();
  s.BeginPrimitive(1);
  s.Vertex2D(0, 0);
  s.Vertex2D(1, 1);
  s.EndPrimitive();
  EXPECT_EQ(s.LastArray->begin(), storage);
}

TEST(SceneAdapter, IndexedArraysByDataType) {
  BackEnd s;
  {
    // 250 does not fit a signed byte and would come out as -6 if read as one. Index 2 with two
    // components starts at element 4, giving (250, 6); index 0 gives (1, 2). The output follows
    // the order of the indices.
    const quint8 data[] = {1, 2, 3, 4, 250, 6};
    const quint16 idx[] = {2, 0};
    TkvPrimitiveArray a;
    a.SetVertices(data, 3, 2, kvdtUnsignedByte);
    a.SetIndices(idx, 2);
    a.SetKind(1);
    s.DrawPrimitive(&a);
    EXPECT_EQ(s.Primitives.back().Points, (std::vector<TPoint2>{{250, 6}, {1, 2}}));
  }
  {
    // Signed counterpart of the case above: read as unsigned, -3 would become 253.
    const qint8 data[] = {-1, -2, -3};
    const quint16 idx[] = {2, 1};
    TkvPrimitiveArray a;
    a.SetVertices(data, 3, 1, kvdtByte);  // one component: (value, 0)
    a.SetIndices(idx, 2);
    a.SetKind(0);
    s.DrawPrimitive(&a);
    EXPECT_EQ(s.Primitives.back().Points, (std::vector<TPoint2>{{-3, 0}, {-2, 0}}));
  }
  {
    // Three components per vertex put index 1 at element 3, so the result is (-1, -2) with the
    // third value, -3, dropped.
    const double data[] = {1.5, 2.5, 3.5, -1, -2, -3};
    const quint16 idx[] = {1};
    TkvPrimitiveArray a;
    a.SetVertices(data, 2, 3, kvdtDouble);
    a.SetIndices(idx, 1);
    a.SetKind(2);
    s.DrawPrimitive(&a);
    EXPECT_EQ(s.Primitives.back().Points, (std::vector<TPoint2>{{-1, -2}}));
  }
  {
    const qint32 ints[] = {-5, 6};
    // 4000000000 is above the qint32 maximum of 2147483647; read through a signed type it would
    // turn into -294967296.
    const quint32 uints[] = {4000000000u, 1};
    // Both values are exact in binary, so widening them to double allows an exact comparison.
    const float floats[] = {0.5f, 0.25f};
    const quint16 idx[] = {0};
    TkvPrimitiveArray a;
    // Indices and kind are set once and stay in force while SetVertices swaps the data and its
    // type.
    a.SetIndices(idx, 1);
    a.SetKind(0);
    a.SetVertices(ints, 1, 2, kvdtInt);
    s.DrawPrimitive(&a);
    EXPECT_EQ(s.Primitives.back().Points, (std::vector<TPoint2>{{-5, 6}}));
    a.SetVertices(uints, 1, 2, kvdtUnsignedInt);
    s.DrawPrimitive(&a);
    EXPECT_EQ(s.Primitives.back().Points, (std::vector<TPoint2>{{4000000000.0, 1}}));
    a.SetVertices(floats, 1, 2, kvdtFloat);
    s.DrawPrimitive(&a);
    EXPECT_EQ(s.Primitives.back().Points, (std::vector<TPoint2>{{0.5, 0.25}}));
  }
  // An array with nothing set and a null pointer are both ignored without an error. An array that
  // has vertices but no indices raises instead, as the next test shows.
  const size_t before = s.Primitives.size();
  TkvPrimitiveArray empty;
  s.DrawPrimitive(&empty);
  s.DrawPrimitive(nullptr);
  EXPECT_EQ(s.Primitives.size(), before);
}

TEST(SceneAdapter, IndexedArrayFaults) {
  const float data[] = {0, 0, 1, 1, 2, 2};
  // With a count of 1 only the valid index 0 is used, so the type or the component number is the
  // sole fault. A count of 2 brings in 3, which equals the vertex count and is the first index out
  // of range.
  const quint16 idx[] = {0, 3};
  struct Case {
    const char* what;
    qint32 type;
    qint32 components;
    const quint16* indices;
    qint32 indexCount;
    QString message;
  } cases[] = {
      {"no indices", kvdtFloat, 2, nullptr, 0, "BackEnd: Отрисовка без индексов не поддерживается"},
      {"type", 6, 2, idx, 1, "Тип данныъ 6 не поддерживается."},
      {"components 4", kvdtFloat, 4, idx, 1, "Ошибочное число компонентов вершины 4."},
      {"index = count", kvdtFloat, 2, idx, 2, "Индекс 3 выходит за пределы массива точек."},
  };
  class Named : public BackEnd {
  public:
    // The message about missing indices begins with the class name, so the name is fixed here.
    QString ClassName() const override { return QStringLiteral("BackEnd"); }
  };
  for (const Case& c : cases) {
    Named s;
    TkvPrimitiveArray a;
    a.SetVertices(data, 3, c.components, c.type);
    a.SetIndices(c.indices, c.indexCount);
    a.SetKind(1);
    try {
      s.DrawPrimitive(&a);
      ADD_FAILURE() << c.what;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
    // a failure leaves the primitive open with what was emitted; the next one discards it
    s.BeginPrimitive(2);
    s.Vertex2D(9, 9);
    s.EndPrimitive();
    ASSERT_FALSE(s.Primitives.empty());
    // In the last case vertex (0, 0) was already emitted when index 3 failed. A single point here
    // shows that it did not leak into this primitive.
    EXPECT_EQ(s.Primitives.back().Points, (std::vector<TPoint2>{{9, 9}})) << c.what;
  }
}

TEST(SceneAdapter, OperationsABackEndMustSupplyRaiseWithTheirNames) {
  BackEnd s;
  QImage image;
  QPoint pt;
  const TPoint3 p;
  struct Case {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"DrawTo", [&] { s.DrawTo(image); }},
      {"PopMatrix", [&] { s.PopMatrix(); }},
      {"PushMatrix", [&] { s.PushMatrix(); }},
      {"Rotate", [&] { s.Rotate(1, 0, 0, 1); }},
      {"SaveCurrentViewToJPG", [&] { s.SaveCurrentViewToJPG(QStringLiteral("x.jpg")); }},
      {"Scale", [&] { s.Scale(1, 1, 1); }},
      {"SceneToScreen", [&] { s.SceneToScreen(&p, pt); }},
      {"SetLineStipple", [&] { s.SetLineStipple(0xFFFF, 1); }},
      {"SetLineWidth", [&] { s.SetLineWidth(2); }},
      {"SetLineWidth", [&] { s.SetLineWidthMM(1); }},  // reaches SetLineWidth
      {"Translate", [&] { s.Translate(1, 1, 1); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.name;
    } catch (const ENotImplementedException& e) {
      // The prefix names TkvSceneAdapter although the object is a BackEnd: the message tells where
      // the operation is declared, not which class lacks it.
      EXPECT_EQ(e.Message(), QStringLiteral("Метод не реализован TkvSceneAdapter::") + QLatin1String(c.name));
    }
  }
  s.SetBlending(true);  // never raises
  s.SetBlending(false);

  // DoDrawPrimitive is not pure, so a class without it can still be created. Collecting vertices
  // works, and the error comes only when EndPrimitive hands them over.
  class Bare : public TkvSceneAdapter {
  public:
    void SetPenColor(quint32, quint8) override {}
    void SetBrushColor(quint32, quint8) override {}
  } bare;
  bare.BeginPrimitive(1);
  bare.Vertex2D(0, 0);
  try {
    bare.EndPrimitive();
    ADD_FAILURE();
  } catch (const ENotImplementedException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Метод не реализован TkvSceneAdapter::DoDrawPrimitive"));
  }
}

}  // namespace sceneadapter_test
