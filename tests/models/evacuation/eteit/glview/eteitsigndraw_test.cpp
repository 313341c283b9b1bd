// The sign picture of the individual-flow map drawn by the OpenGL scene under Xvfb: the
// shipped sign and a page of other proportions at their unit size times the size asked,
// and a file that is missing at the first drawing never tried again.

#include "models/evacuation/eteit/kv_eteitlegend.h"

#include "docs/kv_pdfpicture.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/objects/kv_pictures.h"
#include "support/kv_test_env.h"

#include "graphics/objects/kv_shapesdraw_testutil.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace kv_eteitsigndraw_test {

// A one-page PDF of the size in points, filled with one colour (r g b from 0 to 1).
QByteArray OnePagePDF(int width, int height, const char* rgb) {
  const QByteArray content = QByteArray(rgb) + " rg 0 0 " + QByteArray::number(width) + " " +
                             QByteArray::number(height) + " re f";
  const QList<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + " " + QByteArray::number(height) +
          "] /Contents 4 0 R /Resources << >> >>",
      "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  QByteArray out = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (int i = 0; i < objects.size(); ++i) {
    offsets << out.size();
    out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

// Draws a picture file as the plots do: at a point, its larger side `Size` long.
class TSignProbe : public TkvGraphicObject {
public:
  explicit TSignProbe(TkvGraphicObject* owner = nullptr) : TkvGraphicObject(owner) {}
  TkvPictureFile* File = nullptr;
  TPoint3 At;
  double Size = 1;

protected:
  void DoDraw(TkvScene* scene) override {
    if (File) File->Draw(scene, At, Size);
  }
};

// 400 x 200 pixels over (-10, -5) .. (10, 5), 20 pixels per unit, y up.
class EteItSignDraw : public kvshapesdraw::ShapesDraw {
protected:
  void SetUp() override {
    ShapesDraw::SetUp();
    if (IsSkipped()) return;
    KvRegisterPDFPicture();
    ASSERT_TRUE(Folder.isValid());
  }
  TSignProbe* Probe(TkvPictureFile* file, const TPoint3& at, double size) {
    auto* probe = Add<TSignProbe>();
    probe->File = file;
    probe->At = at;
    probe->Size = size;
    return probe;
  }
  QString Write(const QString& name, const QByteArray& bytes) {
    QFile file(Folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }
  bool White(const QImage& picture, double x, double y) const {
    return Near(picture.pixel(Column(x), Row(y)), qRgb(255, 255, 255), 0);
  }

  // Outlives the scene's last drawing.
  TkvPictureFile& MakeSign(const QString& path) {
    Sign = std::make_unique<TkvPictureFile>(nullptr, path);
    return *Sign;
  }

  QTemporaryDir Folder;
  std::unique_ptr<TkvPictureFile> Sign;
};

TEST_F(EteItSignDraw, ShippedSignIsASquareOfTheSizeAsked) {
  TkvPictureFile& sign = MakeSign(kvtest::SourceDir() + QStringLiteral("/src/app/files/Images/DisabledMan.pdf"));
  Probe(&sign, TPoint3(-2, -2, 0), 4);
  const QImage picture = Picture();
  ASSERT_NE(sign.GetPicture(), nullptr);
  EXPECT_FLOAT_EQ(sign.GetPicture()->GetWidth(), 1);
  EXPECT_FLOAT_EQ(sign.GetPicture()->GetHeight(), 1);
  // blue ground to the corners of (-2, -2) .. (2, 2), nothing beyond
  const QRgb ground = qRgb(26, 77, 191);
  for (const TPoint2& p : {TPoint2(-1.9, -1.9), TPoint2(1.9, 1.9), TPoint2(1.9, -1.9), TPoint2(-1.9, 1.9)})
    EXPECT_TRUE(Near(picture.pixel(Column(p.X), Row(p.Y)), ground, 40)) << p.X << "," << p.Y;
  for (const TPoint2& p : {TPoint2(-2.2, 0), TPoint2(2.2, 0), TPoint2(0, 2.2), TPoint2(0, -2.2)})
    EXPECT_TRUE(White(picture, p.X, p.Y)) << p.X << "," << p.Y;
  // the white figure on it
  EXPECT_GT(CountNear(picture, qRgb(255, 255, 255), 10, Column(-1.9), Row(1.9), Column(1.9), Row(-1.9)), 100);
}

TEST_F(EteItSignDraw, WidePageKeepsItsProportions) {
  TkvPictureFile& sign = MakeSign(Write(QStringLiteral("wide.pdf"), OnePagePDF(200, 100, "1 0 0")));
  Probe(&sign, TPoint3(0, 0, 0), 4);
  const QImage picture = Picture();
  ASSERT_NE(sign.GetPicture(), nullptr);
  EXPECT_FLOAT_EQ(sign.GetPicture()->GetWidth(), 1);
  EXPECT_FLOAT_EQ(sign.GetPicture()->GetHeight(), 0.5);
  // (0, 0) .. (4, 2): its own origin at the point
  for (const TPoint2& p : {TPoint2(0.2, 0.2), TPoint2(3.8, 1.8), TPoint2(2, 1)})
    EXPECT_TRUE(Near(picture.pixel(Column(p.X), Row(p.Y)), qRgb(255, 0, 0), 30)) << p.X << "," << p.Y;
  for (const TPoint2& p : {TPoint2(2, 2.3), TPoint2(4.3, 1), TPoint2(-0.3, 1), TPoint2(2, -0.3)})
    EXPECT_TRUE(White(picture, p.X, p.Y)) << p.X << "," << p.Y;
}

TEST_F(EteItSignDraw, MissingFileIsTriedOnce) {
  const QString name = Folder.filePath(QStringLiteral("later.pdf"));
  TkvPictureFile& sign = MakeSign(name);
  TSignProbe* probe = Probe(&sign, TPoint3(0, 0, 0), 4);
  Picture();
  EXPECT_TRUE(sign.GetLoadTried());
  EXPECT_EQ(sign.GetPicture(), nullptr);
  // the file turning up later changes nothing for the rest of the run
  Write(QStringLiteral("later.pdf"), OnePagePDF(100, 100, "1 0 0"));
  probe->Invalidate();
  const QImage picture = Picture();
  EXPECT_EQ(sign.GetPicture(), nullptr);
  EXPECT_TRUE(White(picture, 2, 2));
}

TEST_F(EteItSignDraw, NothingForASizeOfZero) {
  TkvPictureFile& sign = MakeSign(Write(QStringLiteral("sign.pdf"), OnePagePDF(100, 100, "1 0 0")));
  Probe(&sign, TPoint3(0, 0, 0), 0);
  const QImage picture = Picture();
  EXPECT_FALSE(sign.GetLoadTried());
  EXPECT_TRUE(White(picture, 0.1, 0.1));
}

}  // namespace kv_eteitsigndraw_test
