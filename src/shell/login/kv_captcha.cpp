/*
 * Draws a four-digit captcha and returns its code. DrawCaptcha takes any pending seed, has
 * PaintKvCaptchaDigits paint the background and digits, then picks a distortion and applies it
 * through ApplyImageEffect. The glyphs and the effect come from one random stream, so the order of
 * the draws decides the result for a given seed. The versions taking a control work on its picture
 * and then ask it to repaint.
 */
#include "shell/login/kv_captcha.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <optional>

#include "shell/login/kv_fceffects_colour.h"
#include "shell/login/kv_fceffects_distort.h"
#include "shell/login/kv_imagecontrol.h"
#include "ui/kv_msgbox.h"

namespace kv_captcha_impl {

// Holds a value between SetKvCaptchaSeed and the next drawing that uses the shared generator;
// empty means that the generator simply continues.
std::optional<quint32>& PendingSeed() {
  static std::optional<quint32> seed;
  return seed;
}

// Font sizes are points at 96 dpi whatever the screen, so the digits always fit.
int PointsToPixels(int points) {
  // Adding 36, half the divisor, rounds to the nearest pixel: 40 points give 3876 / 72 = 53, and
  // 59 points give 5700 / 72 = 79.
  return (points * 96 + 36) / 72;
}

}  // namespace kv_captcha_impl

using namespace kv_captcha_impl;

QStringList KvCaptchaFonts() {
  return {QStringLiteral("Arial"), QStringLiteral("Courier New"), QStringLiteral("Lucida Console"),
          QStringLiteral("Tahoma"), QStringLiteral("Verdana")};
}

QColor KvCaptchaBackground() {
  return QColor(166, 202, 240);
}

void SetKvCaptchaSeed(quint32 seed) {
  PendingSeed() = seed;
}

std::unique_ptr<FCImageEffect> MakeKvImageEffect(int code, int width, int height) {
  switch (code) {
    case 1: return std::make_unique<FCEffectInvert>();
    case 2: return std::make_unique<FCEffectGrayscale>();
    case 3: return std::make_unique<FCEffectThreshold>(100);
    case 4: return std::make_unique<FCEffectFlip>();
    case 5: return std::make_unique<FCEffectEmboss>(0);
    case 6: return std::make_unique<FCEffectSplash>(7);
    case 7: return std::make_unique<FCEffectMosaic>(5);
    case 8: return std::make_unique<FCEffectOilPaint>(3, 50);
    case 9: return std::make_unique<FCEffect3DGrid>(16, 100);
    case 10: return std::make_unique<FCEffectBulge>(1.0, 0.0, 0.0);
    case 11:
      return std::make_unique<FCEffectGradientRadial>(0, 0, width, height, FCPixel{255, 255, 255, 255},
                                                      FCPixel{0, 0, 255, 255}, 0);
    case 12: return std::make_unique<FCEffectGamma>(200);
    case 13: return std::make_unique<FCEffectRotate90>();
    case 14: return std::make_unique<FCEffectRibbon>(35, 25);
    case 15: return std::make_unique<FCEffectHalftoneM3>();
    case 16: return std::make_unique<FCEffectLensFlare>(100, 100);
    case 17: return std::make_unique<FCEffectHueSaturation>(0, 50);
    case 18: return std::make_unique<FCEffectBlur_Gauss>(1, 1, 4.0);
    case 19: return std::make_unique<FCEffectBlur_Zoom>(30, 0.0, 0.0);
    case 20: return std::make_unique<FCEffectBlur_Radial>(5, 0.0, 0.0);
    case 21: return std::make_unique<FCEffectBlur_Motion>(45, 10);
    case 22: {
      auto shadow = std::make_unique<FCEffectAddShadow>(FCShadowData{10, FCPixel{0, 0, 0, 255}, 75, 5, 5});
      // The margin is not among the constructor's arguments here, so it is set on the finished
      // object before it is handed over.
      shadow->m_nMargin = 16;
      return shadow;
    }
    case 23: return std::make_unique<FCEffectColorTone>(FCPixel{33, 168, 254, 255}, 192);
    case 24: return std::make_unique<FCEffectSoftGlow>(5.0, -40, 10);
    case 25: return std::make_unique<FCEffectTileReflection>(20, 8, 45);
    default: return nullptr;
  }
}

bool ApplyImageEffect(int code, QImage& picture) {
  FCObjImage image;
  // a 32-bit picture is taken over as it is (RGB32 holds alpha 255); the others through 24 bits
  image.CreateFromBitmap(picture);
  image.ConvertTo(32);
  // The size is read from the converted image, so the gradient of code 11 spans the picture being
  // changed.
  std::unique_ptr<FCImageEffect> effect = MakeKvImageEffect(code, image.Width(), image.Height());
  if (!effect) {
    KvMessageBox(TkvMessageKind::Information, QStringLiteral("choice invalid. quit do nothing."), KvApplicationTitle(),
                 QMessageBox::Ok);
  } else {
    image.ApplyEffect(*effect);
  }
  // QPainter cannot paint on a null image. With an unknown code the unchanged copy is drawn back.
  if (!picture.isNull()) {
    QPainter painter(&picture);
    image.Draw(painter, 0, 0);
  }
  return effect != nullptr;
}

void ApplyImageEffect(int code, TkvImageControl* image) {
  if (!image) return;
  ApplyImageEffect(code, image->Picture());
  image->update();
}

TkvCaptchaGlyph NextKvCaptchaGlyph(TkvUniformRandom& random) {
  TkvCaptchaGlyph glyph;
  // Gives -40 to 39, a slant of at most 4 degrees either way. Reordering the draws in this
  // function would change the captcha that a given seed produces.
  glyph.Escapement = random.Below(80) - 40;
  glyph.Points = 40 + random.Below(20);
  // the low three bytes are red, green and blue
  const quint32 colour = quint32(random.Below(0x7FFFFFFF));
  // The top byte is dropped: 0x00123456 gives red 0x56, green 0x34 and blue 0x12.
  glyph.Colour = QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
  glyph.Family = KvCaptchaFonts()[random.Below(5)];
  glyph.Digit = random.Below(10);
  return glyph;
}

QString PaintKvCaptchaDigits(QImage& picture, TkvUniformRandom& random, QList<TkvCaptchaGlyph>* glyphs) {
  QString code;
  const QColor background = KvCaptchaBackground();
  if (!picture.isNull()) {
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), background);
  }
  for (int i = 0; i < 4; ++i) {
    const TkvCaptchaGlyph glyph = NextKvCaptchaGlyph(random);
    if (glyphs) glyphs->append(glyph);
    const QString digit = QString::number(glyph.Digit);
    code += digit;
    // A null picture skips the painting but not the draws, so the code is still complete and the
    // random stream advances just as far.
    if (picture.isNull()) continue;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(glyph.Family);
    font.setBold(true);
    font.setPixelSize(PointsToPixels(glyph.Points));
    painter.setFont(font);
    const QFontMetricsF metrics(font, &picture);
    // Cells start at x = 5, 55, 105 and 155. Moving before rotating makes each digit turn about
    // the top left corner of its own cell.
    painter.translate(5 + 50 * i, 0);
    // Qt turns clockwise for positive angles, hence the minus sign: an escapement of -40 becomes a
    // clockwise turn of 4 degrees.
    painter.rotate(-glyph.Escapement / 10.0);  // tenths of a degree, counter-clockwise
    // the text cell is painted in the background colour behind the glyph
    painter.fillRect(QRectF(0, 0, metrics.horizontalAdvance(digit), metrics.height()), background);
    painter.setPen(glyph.Colour);
    // drawText expects the baseline, so the ascent puts the top of the text at the top of the
    // cell.
    painter.drawText(QPointF(0, metrics.ascent()), digit);
  }
  return code;
}

QString DrawCaptcha(QImage& picture, TkvUniformRandom& random) {
  const QString code = PaintKvCaptchaDigits(picture, random);
  // The effect is drawn from the stream after the four digits and distorts the finished picture.
  ApplyImageEffect(KvCaptchaEffects[std::size_t(random.Below(8))], picture);
  return code;
}

QString DrawCaptcha(QImage& picture) {
  TkvUniformRandom& random = KvImageRandom();
  // seeded once, never from the clock per call: two calls in one tick must differ
  if (PendingSeed()) {
    random.Seed(*PendingSeed());
    // Clearing the seed lets the next call continue the stream instead of repeating this captcha.
    PendingSeed().reset();
  }
  return DrawCaptcha(picture, random);
}

QString DrawCaptcha(TkvImageControl* image) {
  if (!image) {
    // Without a control a code is still drawn and returned, with nothing painted.
    QImage none;
    return DrawCaptcha(none);
  }
  const QString code = DrawCaptcha(image->Picture());
  image->update();
  return code;
}
