#pragma once
// The captcha: four random digits in random fonts, sizes, colours and slants on a light
// blue picture, then one of eight distortions. The forms keep the returned code and
// compare it with what the user types.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class TkvImageControl;
class FCImageEffect;
class TkvUniformRandom;

// Paints a new captcha into the control's picture and returns its four digits.
QString DrawCaptcha(TkvImageControl* image);
// Applies effect `code` (1..25) to the control's picture and repaints it; another code
// shows "choice invalid. quit do nothing." and leaves the picture as it is.
void ApplyImageEffect(int code, TkvImageControl* image);
// The next DrawCaptcha starts from this seed (once); later calls go on from there.
void SetKvCaptchaSeed(quint32 seed);

// The same on a bare picture (no widget needed).
QString DrawCaptcha(QImage& picture);
// The same with every draw taken from `random`.
QString DrawCaptcha(QImage& picture, TkvUniformRandom& random);

// One digit's draws, in draw order.
struct TkvCaptchaGlyph {
  int Escapement = 0;  // tenths of a degree, counter-clockwise
  int Points = 0;
  QColor Colour;
  QString Family;
  int Digit = 0;
};
// The next digit's draws from `random`.
TkvCaptchaGlyph NextKvCaptchaGlyph(TkvUniformRandom& random);
// The background and the four digits without a distortion, drawn from `random`; the
// glyphs go to `glyphs` when given.
QString PaintKvCaptchaDigits(QImage& picture, TkvUniformRandom& random, QList<TkvCaptchaGlyph>* glyphs = nullptr);
// False for a code outside 1..25 (after the message).
bool ApplyImageEffect(int code, QImage& picture);
// The effect of a code with its fixed arguments for a picture of the given size (the
// radial gradient spans it); none outside 1..25.
std::unique_ptr<FCImageEffect> MakeKvImageEffect(int code, int width, int height);

// The codes the captcha draws its distortion from, in draw order.
constexpr std::array<int, 8> KvCaptchaEffects = {5, 6, 7, 15, 18, 19, 20, 21};
// The fonts the digits are drawn in, in draw order.
QStringList KvCaptchaFonts();
// The picture's background (red 166, green 202, blue 240).
QColor KvCaptchaBackground();
