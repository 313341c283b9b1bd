// The about frame and the start-up splash: the year of the clock, the one version text
// the window caption also shows, the contact links, and texts that fit at desktop sizes.

#include "shell/mainwindow/kv_fr_about.h"
#include "shell/mainwindow/kv_startappdialog.h"

#include <QDate>
#include <QLabel>

#include <gtest/gtest.h>

#include "models/legacy/u_j_functions.h"
#include "support/kv_test_widgets.h"

namespace about_test {

TEST(AboutFrame, ShowsTheClocksYearAndTheProgramVersion) {
  const QString saved = exe_version;
  struct Case {
    const char* name;
    QString legacyVersion, expected;
  };
  const Case cases[] = {
      {"the older units' version", QStringLiteral("5.0.0.1"), QStringLiteral("5.0.0.1")},
      {"a program without a version", QStringLiteral("0.0.0.0"), QStringLiteral(KV_VERSION_TEXT)},
      {"before the start-up filled it", QString(), QStringLiteral(KV_VERSION_TEXT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exe_version = c.legacyVersion;
    EXPECT_EQ(KvProgramVersionText(), c.expected);
    Tfr_about_ about;
    EXPECT_EQ(about.l_name_version->text(), QStringLiteral("Vuveduv Aduzod версия ") + c.expected);
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_TRUE(about.Copyright->text().contains(year)) << about.Copyright->text().toStdString();
    EXPECT_FALSE(about.Copyright->text().contains(QStringLiteral("yyyy")));
    // the splash embeds the same frame
    TKvStartAppDialog splash;
    EXPECT_EQ(splash.About->l_name_version->text(), about.l_name_version->text());
    EXPECT_EQ(splash.Label1->text(), QStringLiteral("Запуск приложения"));
  }
  exe_version = saved;
}

TEST(AboutFrame, LinksOpenTheAddressAndANewMessage) {
  QStringList opened;
  Tfr_about_::OnOpenUrl = [&](const QString& url) {
    opened << url;
    return true;
  };
  Tfr_about_ about;
  about.l_wwwClick();
  about.l_e_mailClick();
  // a click on the label's link goes the same way
  Q_EMIT about.l_www->linkActivated(QStringLiteral("#"));
  Tfr_about_::OnOpenUrl = nullptr;
  EXPECT_EQ(opened, (QStringList{Tfr_about_::Www, QStringLiteral("mailto:") + Tfr_about_::EMail, Tfr_about_::Www}));
}

TEST(AboutFrame, SplashTextsFitAtDesktopFontSizes) {
  kvtest::AtDesktopFontSizes([](double) {
    TKvStartAppDialog splash;
    splash.show();
    EXPECT_EQ(kvtest::ClippedTexts(&splash), QStringList());
    EXPECT_GE(splash.width(), splash.sizeHint().width());
  });
}

TEST(AboutFrame, SplashPicture) {
  const QString saved = exe_version;
  exe_version = QStringLiteral("5.0.0.1");
  TKvStartAppDialog splash;
  splash.show();
  const QImage picture = kvtest::Snapshot(&splash);
  // the copyright line carries the year of the clock
  kvtest::ImageTolerance tolerance;
  const QRect copyright(splash.About->Copyright->mapTo(&splash, QPoint(0, 0)), splash.About->Copyright->size());
  const qreal ratio = picture.devicePixelRatio();
  tolerance.Ignored << QRect(copyright.topLeft() * ratio, copyright.size() * ratio);
  EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("shell/start_app_dialog"), tolerance));
  exe_version = saved;
}

}  // namespace about_test
