// The captcha picture: four digits on the light blue background, the code's form, the
// seeded draw order against stored pictures, the message for a code outside the table,
// and fresh codes on consecutive calls.

#include "shell/login/kv_captcha.h"

#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "shell/login/kv_fceffects_blur.h"
#include "shell/login/kv_imagecontrol.h"
#include "support/kv_test_env.h"
#include "ui/kv_msgbox.h"

namespace captcha_test {

QString ScreenshotDir() {
  const QString dir = kvtest::BinaryDir() + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  return dir;
}

// Records the boxes instead of showing them.
class MessageLog {
public:
  MessageLog() {
    FPrevious = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&,
                                            QMessageBox::StandardButtons) {
      Texts << text;
      return int(QMessageBox::Ok);
    });
  }
  ~MessageLog() { SetKvMessageAnswerer(FPrevious); }
  QStringList Texts;

private:
  TkvMessageAnswerer FPrevious;
};

TEST(Captcha, DrawsFourDigitsOnTheControlsPicture) {
  TkvImageControl control;
  control.SetPictureSize(201, 99);
  EXPECT_EQ(control.size(), QSize(201, 99));
  for (int seed = 1; seed <= 20; ++seed) {
    SetKvCaptchaSeed(quint32(seed));
    const QString code = DrawCaptcha(&control);
    ASSERT_EQ(code.size(), 4);
    for (QChar c : code) EXPECT_TRUE(c.isDigit()) << code.toStdString();
  }
  EXPECT_EQ(control.Picture().size(), QSize(201, 99));
  // the control shows its picture as it is
  const QImage shown = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, control.Picture().convertToFormat(QImage::Format_RGB32));
  shown.save(ScreenshotDir() + QStringLiteral("/captcha_control.png"));
}

// The draws of one captcha replayed: orientation, size, colour, font and digit for each
// of the four positions, then the effect.
struct Draws {
  QString code;
  int effect = 0;
};
Draws Replay(quint32 seed) {
  TkvUniformRandom random;
  random.Seed(seed);
  Draws out;
  for (int i = 0; i < 4; ++i) {
    random.Below(80);
    random.Below(20);
    random.Below(0x7FFFFFFF);
    random.Below(5);
    out.code += QString::number(random.Below(10));
  }
  out.effect = KvCaptchaEffects[std::size_t(random.Below(8))];
  return out;
}

// A seed whose captcha ends in `effect`.
quint32 SeedFor(int effect) {
  for (quint32 seed = 1;; ++seed)
    if (Replay(seed).effect == effect) return seed;
}

QImage Seeded(quint32 seed, QString* code = nullptr) {
  QImage picture(201, 99, QImage::Format_RGB32);
  SetKvCaptchaSeed(seed);
  const QString drawn = DrawCaptcha(picture);
  if (code) *code = drawn;
  return picture;
}

// Pictures match when at most 1 % of the pixels differ by more than 40 in a channel
// and the mean difference stays below 3 (font rasterisers differ a little).
bool Matches(const QImage& actual, const QImage& reference, QString* why) {
  if (actual.size() != reference.size()) {
    *why = QStringLiteral("size");
    return false;
  }
  const QImage a = actual.convertToFormat(QImage::Format_RGB32), b = reference.convertToFormat(QImage::Format_RGB32);
  qint64 total = 0;
  int far = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
      total += d;
      if (d > 40) ++far;
    }
  const double mean = double(total) / (a.width() * a.height());
  *why = QStringLiteral("mean %1, far %2").arg(mean).arg(far);
  return far * 100 <= a.width() * a.height() && mean < 3.0;
}

TEST(Captcha, DrawsInTheFixedOrderFromTheSeed) {
  for (quint32 seed : {1u, 2u, 77u, 4000000000u}) {
    const Draws expected = Replay(seed);
    QString code;
    Seeded(seed, &code);
    EXPECT_EQ(code, expected.code) << seed;
  }
  // a code may start with 0
  quint32 seed = 1;
  while (!Replay(seed).code.startsWith(QLatin1Char('0'))) ++seed;
  QString code;
  Seeded(seed, &code);
  EXPECT_TRUE(code.startsWith(QLatin1Char('0')));
  EXPECT_EQ(code.size(), 4);
}

// Answers each draw from a script and keeps the ranges asked for.
class TScriptedRandom : public TkvUniformRandom {
public:
  explicit TScriptedRandom(std::vector<int> answers) : FAnswers(std::move(answers)) {}
  int Below(int n) override {
    const std::size_t i = Asked.size();
    Asked.push_back(n);
    const int value = i < FAnswers.size() ? FAnswers[i] : 0;
    EXPECT_LT(value, n) << "draw " << i;
    return value;
  }
  std::vector<int> Asked;

private:
  std::vector<int> FAnswers;
};

TEST(Captcha, EachDrawLandsInItsPlace) {
  // per digit: orientation, size, colour, font, digit; then the distortion
  const std::vector<int> script = {0,  0,  0x0000FF, 0, 7,  // red Arial 7 at 40 points, -4.0 degrees
                                   79, 19, 0x00FF00, 1, 0,  // green Courier New 0 at 59 points, +3.9 degrees
                                   40, 5,  0xFF0000, 2, 9,  // blue Lucida Console 9 at 45 points, upright
                                   25, 10, 0x563412, 4, 3,  // Verdana 3 at 50 points, -1.5 degrees
                                   3};                      // the halftone (code 15)
  std::vector<int> ranges;
  for (int i = 0; i < 4; ++i) ranges.insert(ranges.end(), {80, 20, 0x7FFFFFFF, 5, 10});
  ranges.push_back(8);

  TScriptedRandom random(script);
  QImage digits(201, 99, QImage::Format_RGB32);
  QList<TkvCaptchaGlyph> glyphs;
  EXPECT_EQ(PaintKvCaptchaDigits(digits, random, &glyphs), QStringLiteral("7093"));
  ASSERT_EQ(glyphs.size(), 4);
  const int escapements[] = {-40, 39, 0, -15}, points[] = {40, 59, 45, 50}, numbers[] = {7, 0, 9, 3};
  const QColor colours[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(0x12, 0x34, 0x56)};
  const QString families[] = {QStringLiteral("Arial"), QStringLiteral("Courier New"), QStringLiteral("Lucida Console"),
                              QStringLiteral("Verdana")};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(glyphs[i].Escapement, escapements[i]);
    EXPECT_EQ(glyphs[i].Points, points[i]);
    EXPECT_EQ(glyphs[i].Colour, colours[i]);
    EXPECT_EQ(glyphs[i].Family, families[i]);
    EXPECT_EQ(glyphs[i].Digit, numbers[i]);
  }
  // each digit's ink is its own colour, in its own column; the 59-point digit stands
  // taller than the 40-point one
  int top[4] = {99, 99, 99, 99}, bottom[4] = {-1, -1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    qint64 sumX = 0;
    int count = 0;
    for (int y = 0; y < 99; ++y)
      for (int x = 0; x < 201; ++x)
        if (digits.pixel(x, y) == colours[i].rgb()) {
          sumX += x;
          ++count;
          top[i] = std::min(top[i], y);
          bottom[i] = std::max(bottom[i], y);
        }
    ASSERT_GT(count, 30) << i;
    EXPECT_GE(sumX / count, 5 + 50 * i) << i;
    EXPECT_LT(sumX / count, 5 + 50 * i + 50) << i;
  }
  EXPECT_GT(bottom[1] - top[1], (bottom[0] - top[0]) * 13 / 10);

  // the whole captcha asks in this order and ends with the drawn distortion
  TScriptedRandom again(script);
  QImage picture(201, 99, QImage::Format_RGB32);
  EXPECT_EQ(DrawCaptcha(picture, again), QStringLiteral("7093"));
  EXPECT_EQ(again.Asked, ranges);
  for (int y = 0; y < 99; ++y)
    for (int x = 0; x < 201; ++x)
      ASSERT_TRUE(picture.pixel(x, y) == qRgb(0, 0, 0) || picture.pixel(x, y) == qRgb(255, 255, 255)) << x << "," << y;
}

// Each of the eight distortions against its stored picture. KV_WRITE_REFERENCES=1
// writes them anew (look at them before committing).
TEST(Captcha, SeededPicturesMatchTheStoredOnes) {
  const QString dir = kvtest::SourceDir() + QStringLiteral("/tests/reference/shell");
  const bool write = qEnvironmentVariableIntValue("KV_WRITE_REFERENCES") == 1;
  for (int effect : KvCaptchaEffects) {
    const QImage picture = Seeded(SeedFor(effect));
    const QString file = dir + QStringLiteral("/captcha_effect%1.png").arg(effect);
    picture.save(ScreenshotDir() + QStringLiteral("/captcha_effect%1.png").arg(effect));
    if (write) {
      QDir().mkpath(dir);
      ASSERT_TRUE(picture.save(file));
    }
    const QImage reference(file);
    ASSERT_FALSE(reference.isNull()) << file.toStdString();
    QString why;
    EXPECT_TRUE(Matches(picture, reference, &why)) << "effect " << effect << ": " << why.toStdString();
  }
}

// Deliberate: the generator is seeded once, not from the clock at every call, so two
// captchas drawn in the same instant (a wrong answer and the new picture) differ.
TEST(Captcha, ConsecutiveCallsDrawNewPictures) {
  const QImage first = Seeded(31);
  QImage second(201, 99, QImage::Format_RGB32);
  DrawCaptcha(second);
  EXPECT_NE(first, second);
  EXPECT_EQ(Seeded(31), first);  // the seed repeats a picture exactly
  QImage a(201, 99, QImage::Format_RGB32), b(201, 99, QImage::Format_RGB32);
  DrawCaptcha(a);
  DrawCaptcha(b);
  EXPECT_NE(a, b);
}

TEST(Captcha, CodesOutsideTheTableShowTheMessageAndKeepThePicture) {
  TkvImageControl control;
  control.SetPictureSize(200, 100);
  SetKvCaptchaSeed(12);
  DrawCaptcha(&control);
  const QImage digits = control.Picture();
  for (int code : {0, 26, -1}) {
    MessageLog log;
    ApplyImageEffect(code, &control);
    EXPECT_EQ(log.Texts, QStringList{QStringLiteral("choice invalid. quit do nothing.")}) << code;
    EXPECT_EQ(control.Picture(), digits) << code;
  }
  MessageLog quiet;
  ApplyImageEffect(1, &control);  // a valid code: no message, the picture changes
  EXPECT_TRUE(quiet.Texts.isEmpty());
  EXPECT_NE(control.Picture(), digits);
}

// The captcha on the recovery form's picture with every numbered effect, as one sheet.
TEST(Captcha, EveryEffectOnACaptchaPicture) {
  QImage sheet(5 * 204, 5 * 104, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (int code = 1; code <= 25; ++code) {
    QImage picture(200, 100, QImage::Format_RGB32);
    TkvUniformRandom random;
    random.Seed(2024);
    PaintKvCaptchaDigits(picture, random);
    EXPECT_TRUE(ApplyImageEffect(code, picture)) << code;
    painter.drawImage((code - 1) % 5 * 204, (code - 1) / 5 * 104, picture);
  }
  painter.end();
  sheet.save(ScreenshotDir() + QStringLiteral("/captcha_every_effect.png"));
}

// Digits at x = 5, 55, 105 and 155 from the top; the cells in the background colour.
TEST(Captcha, DigitsSitInTheirColumns) {
  QImage picture(201, 99, QImage::Format_RGB32);
  TkvUniformRandom random;
  random.Seed(9);
  const QString code = PaintKvCaptchaDigits(picture, random);
  picture.save(ScreenshotDir() + QStringLiteral("/captcha_digits.png"));
  const QRgb background = KvCaptchaBackground().rgb();
  auto inkIn = [&](int left, int right) {
    int ink = 0;
    for (int y = 0; y < 99; ++y)
      for (int x = left; x < right; ++x) ink += picture.pixel(x, y) != background;
    return ink;
  };
  for (int i = 0; i < 4; ++i) EXPECT_GT(inkIn(5 + 50 * i, 5 + 50 * i + 45), 100) << code.toStdString() << " " << i;
  EXPECT_EQ(inkIn(0, 2), 0);
  EXPECT_EQ(inkIn(196, 201), 0);
  // every digit fits: nothing but background on the bottom rows
  int bottom = 0;
  for (int x = 0; x < 201; ++x) bottom += picture.pixel(x, 98) != background;
  EXPECT_EQ(bottom, 0);
}

TEST(Captcha, ControlReportsClicks) {
  TkvImageControl control;
  control.SetPictureSize(201, 99);
  control.show();
  QSignalSpy clicks(&control, &TkvImageControl::clicked);
  QTest::mouseClick(&control, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
  EXPECT_EQ(clicks.count(), 1);
  QTest::mouseClick(&control, Qt::RightButton, Qt::NoModifier, QPoint(100, 50));
  EXPECT_EQ(clicks.count(), 1);
}

}  // namespace captcha_test
