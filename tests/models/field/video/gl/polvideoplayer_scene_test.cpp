// The player drawn in an OpenGL scene off-screen: lines, fire and flame front against
// reference pictures, and damaged data that is reported once while the rest still draws.

#include <gtest/gtest.h>

#include <QTimer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

#include "../kv_polvideoplayer_testutil.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "graphics/objects/opengl/kv_oglview.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/video/kv_polvideofire.h"
#include "models/field/video/kv_polvideoplayer.h"
#include "support/kv_test_widgets.h"

using namespace kvpolplayertest;

namespace kv_polvideoplayer_scene_test {

constexpr int W = 320;
constexpr int H = 240;
constexpr quint32 Background = 0x202020;

// A 4 × 4 grid of 1 m cells at z 0.5: temperature levels 1 to 4 turning with the second,
// lines turning about z; cell 5 burns from second 1, cell 6 from second 2; the flame
// front a square around the fire growing each second.
VideoPlan SceneVideo() {
  VideoPlan plan;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) plan.cells.push_back({x + 0.5f, y + 0.5f, 0.5f});
  plan.ranges[kvpolvid::tidTemperature] = ExampleTemperatures();
  plan.ranges[kvpolvid::tidVelocity] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
  plan.lastSecond = 3;
  plan.state = [](int second, int c) {
    TkvPolCellData s{};
    s.temperature = uint8_t(1 + (c + second) % 4);
    s.velocity = uint8_t(c % 4);
    const double angle = (c * 40 + second * 30) * 3.14159265358979 / 180;
    s.u = int8_t(std::lround(127 * std::cos(angle)));
    s.v = int8_t(std::lround(127 * std::sin(angle)));
    s.w = 30;
    return s;
  };
  plan.fire = {Fire(5, 1, 255, 200, 1.2f), Fire(5, 2, 255, 230, 1.5f), Fire(6, 2, 128, 200, 1.0f, 1),
               Fire(5, 3, 255, 255, 1.5f), Fire(6, 3, 255, 220, 1.2f)};
  for (int s = 0; s <= 3; ++s) {
    const float d = 0.2f * float(s);
    plan.fireFront += FireFrontRecord(
        s, {{{1 - d, 1 - d, 0.05f}, {3 + d, 1 - d, 0.05f}, {3 + d, 2 + d, 0.05f}, {1 - d, 2 + d, 0.05f}}});
  }
  plan.fireFrontCount = 4;
  return plan;
}

class PolVideoPlayerScene : public ::testing::Test {
protected:
  void SetUp() override {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) GTEST_SKIP() << "no OpenGL";
    SetPolVideoErrorPresenter([this](const QString&, const QString& text) { Reports.push_back(text); });
    ASSERT_TRUE(Target.Create(nullptr, W, TkvPBuffer::pboAlphaStencil | TkvPBuffer::pboDepth, H));
    Scene.SetGLTarget(&Target);
    Scene.SetViewportSize(W, H);
    Scene.SetBackgroundColor(Background);
    View = new TkvOglViewPerspective(&Scene);  // owned by the scene
    Scene.SetView(View);
    Root = KvNewGraphic<TkvGraphicObject>();
    Scene.SetModelObject(Root);
    Model.GetParams()->begin_temperature_internal.SetValue(36.85);
    Model.GetParams()->critical_temperature.SetValue(126.85);
  }
  void TearDown() override {
    Scene.SetModelObject(nullptr);
    TkvGraphicObject::Free(Root);
    Scene.SetGLTarget(nullptr);
    SetPolVideoErrorPresenter(nullptr);
  }
  void Open(const VideoPlan& plan, const QString& sheet = QString(), bool play = true) {
    ASSERT_TRUE(OpenVideo(Folder, Video, plan));
    Player = KvNewGraphic<TkvPolVideoPlayer>(&Video, Root);
    Player->SetParent(Root);
    Player->SetCellSize(1, 1, 1);
    // the test moves the seconds: the player's own clock stands still, however slow the paints
    Player->SetTimeSource([] { return qint64(0); });
    Player->SetModel(&Model);
    Player->SetOFPHandler(&Handler);
    TkvPolFire* fire = Player->GetFire();
    fire->SetSeed(11);
    fire->SetTimeSource([this] { return FireTime; });
    if (!sheet.isEmpty()) fire->SetSheetFileName(sheet);
    fire->SetVisible(true);
    if (play) Player->Play();
    // the test moves the seconds and paints: a tick's repaint between two would step the fire
    Player->GetTimer()->stop();
    TkvBounds box;
    box.Add(TPoint3(0, 0, 0));
    box.Add(TPoint3(4, 4, 1));
    View->Camera().Reset();
    View->FitToBounds(box);
    // from the south, somewhat above
    View->Camera().Orbit(-65, 10);
    View->Camera().SetDistance(5.5);
  }
  // one paint, then the queued reports
  QImage Draw() {
    Scene.Redraw(true);
    QCoreApplication::processEvents();
    Target.MakeCurrent();
    return KvReadFramebuffer(W, H);
  }
  // pixels of a colour close to c
  static int Count(const QImage& image, QRgb c, int tolerance = 40) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (std::abs(qRed(p) - qRed(c)) <= tolerance && std::abs(qGreen(p) - qGreen(c)) <= tolerance &&
            std::abs(qBlue(p) - qBlue(c)) <= tolerance)
          ++n;
      }
    return n;
  }
  // the picture after draws paints at second 1 of a player made for plan
  QImage Render(const VideoPlan& plan, const QString& sheet, int draws) {
    Open(plan, sheet);
    Player->SetSecond(1);
    QImage picture;
    for (int i = 0; i < draws; ++i) picture = Draw();
    TkvGraphicObject::Free(Player);
    Player = nullptr;
    Video.Close();
    return picture;
  }
  // pixels that are clearly not the background: lines, outline, fire
  static int Drawn(const QImage& image) {
    int n = 0;
    const QRgb b = qRgb(0x20, 0x20, 0x20);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (std::abs(qRed(p) - qRed(b)) + std::abs(qGreen(p) - qGreen(b)) + std::abs(qBlue(p) - qBlue(b)) > 60) ++n;
      }
    return n;
  }
  static int Flame(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (qRed(p) > 150 && qRed(p) > qBlue(p) + 80 && qGreen(p) > 40) ++n;
      }
    return n;
  }

  kvpolvidtest::Folder Folder;
  TkvPolVideoFile Video;
  TkvPolModel Model;
  TkvPolOFPHandlerTemperature Handler;
  TkvPBuffer Target;
  TkvOGLScene Scene;
  TkvOglViewPerspective* View = nullptr;
  TkvGraphicObject* Root = nullptr;
  TkvPolVideoPlayer* Player = nullptr;
  double FireTime = 100;
  std::vector<QString> Reports;
};

kvtest::ImageTolerance Exact() {
  kvtest::ImageTolerance exact;
  exact.Channel = 0;
  return exact;
}

const QRgb FrontColour = qRgb(136, 0, 21);

TEST_F(PolVideoPlayerScene, LinesFireAndFlameFrontAtTwoSeconds) {
  Open(SceneVideo());
  // two paints a second, 0.3 s apart: the flames are born, then rise and shrink
  Player->SetSecond(1);
  Draw();
  FireTime += 0.3;
  const QImage first = Draw();
  EXPECT_TRUE(kvtest::CompareWithReference(first, QStringLiteral("polvideoplayer_second1")));
  FireTime += 0.3;
  Player->SetSecond(2);
  Draw();
  FireTime += 0.3;
  const QImage second = Draw();
  EXPECT_TRUE(kvtest::CompareWithReference(second, QStringLiteral("polvideoplayer_second2")));
  EXPECT_TRUE(Reports.empty());
  EXPECT_GT(Count(second, FrontColour, 30), 50);
  EXPECT_GT(Flame(second), 100);
}

// Mend: a damaged flame front raised out of the paint; now it is reported once, left out,
// and the lines and the fire still draw.
TEST_F(PolVideoPlayerScene, DamagedFlameFrontReportsOnceAndLinesDraw) {
  struct Case {
    const char* name;
    QByteArray records;
    int count;
    QString message;
  };
  const std::vector<TkvPolCell> square = {{1, 1, 0.05f}, {3, 1, 0.05f}, {3, 2, 0.05f}};
  QByteArray overrun = FireFrontRecord(1, {square});
  const int32_t two = 2;
  std::memcpy(overrun.data() + 12, &two, 4);  // two outlines, data for one
  const Case cases[] = {
      {"outline past its record", overrun, 1,
       QStringLiteral("POL VIDEO: Ошибочные данные в кадре фронта пламени секунды 1")},
      {"record of another second", FireFrontRecord(0, {square}) + FireFrontRecord(1, {square}, 20, 7), 2,
       QStringLiteral("POL VIDEO: Ошибка в данных фронта пламени: Несоответствие секунды кадры 1")},
  };
  VideoPlan plain = SceneVideo();
  plain.fireFront.clear();
  plain.fireFrontCount = 0;
  const QImage withoutFront = Render(plain, QString(), 2);
  ASSERT_GT(Drawn(withoutFront) - Flame(withoutFront), 150);
  ASSERT_GT(Flame(withoutFront), 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoPlan plan = SceneVideo();
    plan.fireFront = c.records;
    plan.fireFrontCount = c.count;
    Reports.clear();
    QImage picture;
    ASSERT_NO_THROW(picture = Render(plan, QString(), 2));
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0], c.message);
    // lines and fire as without a flame front
    EXPECT_EQ(kvtest::DiffImages(picture, withoutFront, Exact()).Differing, 0);
  }
}

// Mend: fire records out of order and a sheet of another format raised out of the paint;
// now reported once, the fire left out, the lines still drawn. A missing sheet draws no
// fire and says nothing.
// The scales rebuilt (another cell size, hazard or model) hand the fire the same records:
// their fault is not told again.
TEST_F(PolVideoPlayerScene, FireFailureIsNotToldAgainAfterARebuild) {
  VideoPlan plan = SceneVideo();
  plan.fire = {Fire(5, 2), Fire(5, 1)};
  Reports.clear();
  Open(plan);
  Player->SetSecond(1);
  Draw();
  Player->SetCellSize(1, 1, 2);
  Draw();
  Player->SetCellSize(1, 1, 1);
  Draw();
  EXPECT_EQ(Reports.size(), 1u);
  TkvGraphicObject::Free(Player);
  Player = nullptr;
  Video.Close();
}

TEST_F(PolVideoPlayerScene, FireFailuresReportOnceAndLinesDraw) {
  QTemporaryDir dir;
  const QString paletted = dir.filePath(QStringLiteral("Fire8.bmp"));
  QImage eight(16, 24, QImage::Format_Indexed8);
  eight.setColorCount(2);
  eight.setColor(0, qRgb(0, 0, 0));
  eight.setColor(1, qRgb(255, 128, 0));
  eight.fill(1);
  ASSERT_TRUE(eight.save(paletted, "BMP"));
  struct Case {
    const char* name;
    std::vector<TkvPolFireCell> fire;
    QString sheet;
    QString message;  // empty: nothing reported
  };
  const Case cases[] = {
      {"records out of order", {Fire(5, 2), Fire(5, 1)}, QString(),
       QStringLiteral("POL VIDEO: Обнаружено нарушение порядка следования секунд ячеек огня (2-1)")},
      {"a paletted sheet", {Fire(5, 1)}, paletted, QStringLiteral("Неподдерживаемый тип изображения")},
      {"no sheet", {Fire(5, 1)}, dir.filePath(QStringLiteral("none.bmp")), QString()},
  };
  VideoPlan noFire = SceneVideo();
  noFire.fire.clear();
  const QImage withoutFire = Render(noFire, QString(), 2);
  ASSERT_GT(Drawn(withoutFire), 150);
  ASSERT_EQ(Flame(withoutFire), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoPlan plan = SceneVideo();
    plan.fire = c.fire;
    Reports.clear();
    QImage picture;
    ASSERT_NO_THROW(picture = Render(plan, c.sheet, 2));
    if (c.message.isEmpty()) {
      EXPECT_TRUE(Reports.empty());
    } else {
      ASSERT_EQ(Reports.size(), 1u);
      EXPECT_EQ(Reports[0], c.message);
    }
    EXPECT_EQ(kvtest::DiffImages(picture, withoutFire, Exact()).Differing, 0);
  }
}

// Mend: a frame that cannot be decoded raised out of the paint; now it is reported once
// and the flame front and the fire still draw.
TEST_F(PolVideoPlayerScene, UndecodableFrameReportsOnce) {
  // the player starts on the first frame: it is damaged before that
  Open(SceneVideo(), QString(), false);
  // the first frame's records overwritten behind the open video: a cell-id step of 65535
  const TkvPolFrameBlock first = Video.GetFrameBlockTable().Item(0);
  QFile file(Video.GetFileName());
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.seek(first.offset + 12));
  ASSERT_EQ(file.write(QByteArray(8, char(0xFF))), 8);
  file.close();
  Player->Play();
  Player->GetTimer()->stop();
  Player->SetSecond(1);
  QImage picture;
  ASSERT_NO_THROW(picture = Draw());
  FireTime += 0.3;
  Player->SetSecond(2);
  ASSERT_NO_THROW(picture = Draw());
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_TRUE(Reports[0].startsWith(QStringLiteral("POL VIDEO: "))) << Reports[0].toStdString();
  EXPECT_TRUE(Player->NothingToDraw());
  EXPECT_GT(Count(picture, FrontColour, 30), 50);
  EXPECT_GT(Flame(picture), 100);
}

// The sheet beside the test program is the build's own: 4 × 6 frames, 24-bit.
TEST_F(PolVideoPlayerScene, FlameSheetIsMadeBesideTheProgram) {
  const QString name = QCoreApplication::applicationDirPath() + QStringLiteral("/Fire.bmp");
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  const QByteArray head = file.read(54);
  ASSERT_EQ(head.left(2), QByteArray("BM"));
  EXPECT_EQ(quint8(head[28]), 24);
  const QImage sheet(name);
  ASSERT_FALSE(sheet.isNull());
  EXPECT_EQ(sheet.width() * 6, sheet.height() * 4);  // square frames
}

}  // namespace kv_polvideoplayer_scene_test
