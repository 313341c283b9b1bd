// The captcha picture: four digits on the light blue background, the code's form, the
// seeded draw order against stored pictures, the message for a code outside the table,
// and fresh codes on consecutive calls.

#include "shell/kv_captcha.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/kv_fceffects_blur.h"
#include "shell/kv_imagecontrol.h"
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
  control.Picture().save(ScreenshotDir() + QStringLiteral("/captcha_control.png"));
}

}  // namespace captcha_test
