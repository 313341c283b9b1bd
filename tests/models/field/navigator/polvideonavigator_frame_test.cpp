// The video navigator without a server: the time text, the controls of the idle states, a
// video that does not open, and the colour legend's lines, its check of colours against
// ranges, and pictures of both windows.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QApplication>

#include <memory>
#include <vector>

#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/ui/kv_fr_polvideolegend.h"
#include "models/field/ui/kv_fr_polvideonavigator.h"
#include "models/field/video/kv_polvideofile.h"
#include "models/field/video/kv_polvideoplayer.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "support/kv_test_errors.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_uiscale.h"

namespace polvideonavigator_frame_test {

TEST(PolVideoNavigatorTime, MinutesAndSecondsOfTheTrackBar) {
  const struct {
    int seconds;
    const char* text;
  } cases[] = {{3725, "62:05"}, {59, "00:59"}, {-1, "00:00"}, {0, "00:00"}, {60, "01:00"}, {600, "10:00"},
               {6001, "100:01"}};
  for (const auto& c : cases) EXPECT_EQ(TFr_kv_PolVideoNavigator::TimeText(c.seconds), c.text) << c.seconds;
}

// What a user sees of the navigator: its actions, buttons and labels.
class PolVideoNavigatorFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    FPrevious = SetKvMessageAnswerer(kvtest::RecordingAnswerer(FErrors, FInfos, FQuestions, FYes));
    Navigator = std::make_unique<TFr_kv_PolVideoNavigator>();
    Navigator->resize(800, Navigator->height());
    Navigator->show();
  }
  void TearDown() override {
    Navigator.reset();
    SetKvMessageAnswerer(FPrevious);
  }

  // The enabled state of each action and control that changes with the state.
  std::vector<bool> Enabled() const {
    const TFr_kv_PolVideoNavigator& n = *Navigator;
    return {n.ActPlay->isEnabled(),       n.ActStop->isEnabled(),       n.ActPause->isEnabled(),
            n.ActStopDownloading->isEnabled(), n.ActSettings->isEnabled(), n.OFP->isEnabled(),
            n.ActShowLegend->isEnabled(), n.TrackBar->isEnabled()};
  }

  TKvData FPictures;
  std::unique_ptr<TFr_kv_PolVideoNavigator> Navigator;
  QStringList FErrors, FInfos, FQuestions;
  bool FYes = true;
  TkvMessageAnswerer FPrevious;
};

TEST_F(PolVideoNavigatorFrame, IdleWithoutAndWithAModel) {
  TFr_kv_PolVideoNavigator& n = *Navigator;
  EXPECT_EQ(n.GetState(), TFr_kv_PolVideoNavigator::nsIdle);
  // play, stop, pause, stop downloading, settings, hazard, legend, track bar
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, false, false, false, false, false, false}));
  EXPECT_EQ(n.BtnPlay->Action(), n.ActPlay);
  EXPECT_EQ(n.BtnStop->Action(), n.ActStop);
  EXPECT_EQ(n.LabelCurrentTime->text(), "00:00");
  EXPECT_EQ(n.LabelMaxTime->text(), "00:00");
  EXPECT_EQ(n.OFP->GetItemTexts(),
            QStringList({"Температура", "Оптическая плотность дыма", "Парциальная плотность O2",
                         "Парциальная плотность CO2", "Парциальная плотность CO", "Парциальная плотность HCL"}));
  EXPECT_EQ(n.OFP->GetItemIndex(), 0);
  EXPECT_TRUE(n.ActSpeed100->isChecked());
  EXPECT_FALSE(n.ActShowFireFront->isVisible());
  EXPECT_FALSE(n.IsPlaying());
  EXPECT_EQ(n.GetCurrentSecond(), -1);

  TkvPolModel model;
  std::vector<int> states;
  n.OnStateChange = [&](TFr_kv_PolVideoNavigator*, int state) { states.push_back(state); };
  n.SetModel(&model);
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, false, false, false, true, true, false, false}));
  EXPECT_EQ(states, std::vector<int>{0});  // told though unchanged: the host refreshes by it
  EXPECT_FALSE(n.HasVideo());
  // no player yet: the settings button opens nothing
  QWidget* popup = nullptr;
  QTimer::singleShot(0, [&] {
    popup = QApplication::activePopupWidget();
    if (popup) popup->close();
  });
  QTest::mouseClick(n.BtnSettings, Qt::LeftButton, Qt::NoModifier, QPoint(4, n.BtnSettings->height() / 2));
  QCoreApplication::processEvents();
  EXPECT_EQ(popup, nullptr);
  n.SetModel(nullptr);
  EXPECT_FALSE(n.OFP->isEnabled());
}

TEST_F(PolVideoNavigatorFrame, SpeedsAndSwitchesFollowTheirActions) {
  TFr_kv_PolVideoNavigator& n = *Navigator;
  const struct {
    TkvAction* action;
    float speed;
  } speeds[] = {{n.ActSpeed50, 0.5f},  {n.ActSpeed150, 1.5f}, {n.ActSpeed200, 2.0f},
                {n.ActSpeed300, 3.0f}, {n.ActSpeed500, 5.0f}, {n.ActSpeed100, 1.0f}};
  for (const auto& s : speeds) {
    s.action->trigger();
    EXPECT_FLOAT_EQ(n.GetSpeed(), s.speed) << s.action->text().toStdString();
    int checked = 0;
    for (TkvAction* a : {n.ActSpeed50, n.ActSpeed100, n.ActSpeed150, n.ActSpeed200, n.ActSpeed300, n.ActSpeed500})
      checked += a->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(s.action->isChecked());
  }
  // a click on the menu item and a direct call toggle alike
  n.ActShowFire->trigger();
  EXPECT_TRUE(n.GetShowFire());
  EXPECT_TRUE(n.ActShowFire->isChecked());
  n.ActShowFireExecute();
  EXPECT_FALSE(n.GetShowFire());
  EXPECT_FALSE(n.ActShowFire->isChecked());
  n.ActShowOnlyCriticalOFP->trigger();
  EXPECT_TRUE(n.GetShowOnlyCritical());
  EXPECT_TRUE(n.ActShowOnlyCriticalOFP->isChecked());
  n.ActShowFireFront->trigger();
  EXPECT_TRUE(n.ActShowFireFront->isChecked());
  n.ActShowFireFront->trigger();
  EXPECT_FALSE(n.ActShowFireFront->isChecked());
}

// A video whose Open answers false, as a rebuild that wrote nothing leaves it.
class TkvUnopenedNavigator : public TFr_kv_PolVideoNavigator {
 protected:
  bool OpenVideoFile(TkvPolVideoFile&) override {
    ++Opens;
    Cursor = KvApplication()->ScreenCursor();
    return false;
  }

 public:
  int Opens = 0;
  int Cursor = TkvApplication::crDefault;
};

// Mend: a video that did not open is freed and the navigator stays idle with a word to the
// user; it used to count as playing, showing nothing with stop the only way out.
TEST_F(PolVideoNavigatorFrame, VideoThatDoesNotOpenLeavesTheNavigatorIdle) {
  TkvPolModel model;
  model.SetID(QStringLiteral("5b1f0c3e-0000-4000-8000-00000000a001"));
  const QString file = KvApplication()->DataFolder() + model.ID() + ".pmv";
  {
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a video");
  }
  TkvUnopenedNavigator n;
  n.SetModel(&model);
  int changes = 0;
  n.OnStateChange = [&](TFr_kv_PolVideoNavigator*, int) { ++changes; };
  n.show();
  QTest::mouseClick(n.BtnPlay, Qt::LeftButton);
  EXPECT_EQ(n.Opens, 1);
  EXPECT_EQ(n.Cursor, TkvApplication::crHourGlass);
  EXPECT_EQ(KvApplication()->ScreenCursor(), TkvApplication::crDefault);
  EXPECT_EQ(n.GetState(), TFr_kv_PolVideoNavigator::nsIdle);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(n.GetVideoFile(), nullptr);
  EXPECT_EQ(n.GetPlayer(), nullptr);
  EXPECT_FALSE(n.IsPlaying());
  EXPECT_TRUE(n.ActPlay->isEnabled());
  EXPECT_FALSE(n.ActStop->isEnabled());
  EXPECT_EQ(FInfos, QStringList{"Отсутствуют данные для отображения."});
  EXPECT_TRUE(FErrors.isEmpty());
  // a second try tries again
  QTest::mouseClick(n.BtnPlay, Qt::LeftButton);
  EXPECT_EQ(n.Opens, 2);
  n.SetModel(nullptr);
  QFile::remove(file);
}

// An opening that raises is shown to the user and leaves no video behind.
TEST_F(PolVideoNavigatorFrame, OpeningErrorIsShownAndLeavesNothingOpen) {
  ASSERT_EQ(KvApplication()->Connection(), nullptr);
  TkvPolModel model;
  model.SetID(QStringLiteral("5b1f0c3e-0000-4000-8000-00000000a003"));
  const QString file = KvApplication()->DataFolder() + model.ID() + ".pmv";
  {
    // damaged, and no server to build it again from
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a video");
  }
  Navigator->SetModel(&model);
  QTest::mouseClick(Navigator->BtnPlay, Qt::LeftButton);
  EXPECT_EQ(Navigator->GetState(), TFr_kv_PolVideoNavigator::nsIdle);
  EXPECT_EQ(Navigator->GetVideoFile(), nullptr);
  EXPECT_EQ(Navigator->GetPlayer(), nullptr);
  EXPECT_EQ(FErrors, QStringList{"POL VIDEO: Не установлен объект подключения."});
  EXPECT_EQ(KvApplication()->ScreenCursor(), TkvApplication::crDefault);
  Navigator->SetModel(nullptr);
  QFile::remove(file);
}

TEST_F(PolVideoNavigatorFrame, PictureOfTheIdleStrip) {
  TkvPolModel model;
  Navigator->SetModel(&model);
  Navigator->resize(760, Navigator->height());
  EXPECT_TRUE(kvtest::ClippedTexts(Navigator.get()).isEmpty()) << kvtest::ClippedTexts(Navigator.get()).join("\n").toStdString();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(Navigator.get()), QStringLiteral("polvideo_navigator_idle")));
  Navigator->SetModel(nullptr);
}

TEST_F(PolVideoNavigatorFrame, NothingClippedAtDesktopFontSizes) {
  TkvPolModel model;
  kvtest::AtDesktopFontSizes([&](double) {
    TFr_kv_PolVideoNavigator strip;
    strip.SetModel(&model);
    strip.resize(KvScaled(800, &strip), strip.height());
    strip.show();
    // the longest hazard name and the widest byte size the labels take
    strip.OFP->SetItemIndex(3);
    EXPECT_TRUE(kvtest::ClippedTexts(&strip).isEmpty()) << kvtest::ClippedTexts(&strip).join("\n").toStdString();
    TkvFormPolVideoLegend legend;
    legend.show();
    EXPECT_TRUE(kvtest::ClippedTexts(&legend).isEmpty()) << kvtest::ClippedTexts(&legend).join("\n").toStdString();
    strip.SetModel(nullptr);
  });
}

// ---- the legend

// A temperature video of five ranges (kelvin) and the player that colours them; the model's
// defaults put the base value (38 °C) in range 1 and the critical value (70 °C) in range 2.
class PolVideoLegend : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRanges(TkvPolVideoFile::hzTemperature, {{290, 300}, {300, 310}, {310, 350}, {350, 400}, {400, 500}});
    SetRanges(TkvPolVideoFile::hzCO2, {{0, 0.01}, {0.01, 0.05}, {0.05, 0.2}});
    Model.GetParams()->ApplyDefaults();
    Player = KvNewGraphic<TkvPolVideoPlayer>(&Video, nullptr);
    Player->SetModel(&Model);
  }
  void TearDown() override { TkvGraphicObject::Free(Player); }

  void SetRanges(TkvPolVideoFile::THazard hazard, const std::vector<TkvPolRange>& ranges) {
    TkvPolRangeTable& table = Video.GetRangeTable(hazard);
    table.SetCount(int(ranges.size()));
    for (size_t i = 0; i < ranges.size(); ++i) table.Item(int(i)) = ranges[i];
  }
  static QColor Window(const TkvColorF& c) { return QColor(int(c.r * 255), int(c.g * 255), int(c.b * 255)); }

  TKvData FPictures;
  TkvPolModel Model;
  TkvPolVideoFile Video;
  TkvPolOFPHandlerTemperature Temperature;
  TkvPolOFPHandlerCO2 CO2;
  TkvPolVideoPlayer* Player = nullptr;
};

TEST_F(PolVideoLegend, LinesFromRangeOneInCelsiusForTemperatureOnly) {
  TkvFormPolVideoLegend legend;
  EXPECT_EQ(legend.windowTitle(), "Цвета на графике динамики ОФП в 3D");
  EXPECT_EQ(legend.LabelOFPName->text(), "---");
  EXPECT_TRUE(legend.ButtonBar->bb_yes->isHidden());
  EXPECT_EQ(legend.ButtonBar->bb_no->text(), "Закрыть");

  Player->SetOFPHandler(&Temperature);
  legend.SetPlayer(Player);
  EXPECT_EQ(legend.LabelOFPName->text(), "Температура");
  EXPECT_EQ(legend.GetLines(), QStringList({"от 26.85 до 36.85", "от 36.85 до 76.85", "от 76.85 до 126.85",
                                            "от 126.85 до 226.85"}));
  // line k shows the colour of range k + 1, each channel × 255 truncated
  const std::vector<TkvColorF>& colors = Player->GetColors();
  ASSERT_EQ(colors.size(), 5u);
  ASSERT_EQ(legend.GetColors().size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(legend.GetColors()[i], Window(colors[i + 1])) << i;
  EXPECT_NE(legend.GetColors()[0], legend.GetColors()[3]);

  Player->SetOFPHandler(&CO2);
  legend.SetPlayer(Player);
  EXPECT_EQ(legend.LabelOFPName->text(), "Парциальная плотность CO2");
  EXPECT_EQ(legend.GetLines(), QStringList({"от 0.01 до 0.05", "от 0.05 до 0.2"}));

  legend.SetPlayer(nullptr);
  EXPECT_EQ(legend.LabelOFPName->text(), "");
  EXPECT_EQ(legend.Ranges->count(), 0);
}

TEST_F(PolVideoLegend, ColoursThatDoNotMatchTheRangesAreRefused) {
  Player->SetOFPHandler(&Temperature);
  ASSERT_EQ(Player->GetColors().size(), 5u);
  // the file's table grew after the colours were made
  SetRanges(TkvPolVideoFile::hzTemperature, {{290, 300}, {300, 310}, {310, 350}, {350, 400}, {400, 500}, {500, 600}});
  TkvFormPolVideoLegend legend;
  EXPECT_EQ(kvtest::ErrorOf([&] { legend.SetPlayer(Player); }), "Несоответствие количества диапазонов и зветов.");

  const std::vector<TkvColorF> two(2);
  EXPECT_EQ(kvtest::ErrorOf([&] { legend.SetRanges(&CO2, two, {{0, 1}, {1, 2}, {2, 3}}); }),
            "Несоответствие количества диапазонов и зветов.");
  EXPECT_EQ(kvtest::ErrorOf([&] { legend.SetRanges(&CO2, two, {{0, 1}, {1, 2}}); }), "<no error>");
  EXPECT_EQ(legend.GetLines(), QStringList{"от 1 до 2"});
}

// Mend: a hazard without ranges has no colours either; that is an empty legend, not a
// mismatch (counting the colours past the first plus one made it one).
TEST_F(PolVideoLegend, HazardWithoutRangesIsAnEmptyLegend) {
  TkvPolOFPHandlerDM smoke;
  Player->SetOFPHandler(&smoke);
  TkvFormPolVideoLegend legend;
  EXPECT_EQ(kvtest::ErrorOf([&] { legend.SetPlayer(Player); }), "<no error>");
  EXPECT_EQ(legend.LabelOFPName->text(), "Оптическая плотность дыма");
  EXPECT_EQ(legend.Ranges->count(), 0);
}

TEST_F(PolVideoLegend, PictureOfTheLegend) {
  Player->SetOFPHandler(&Temperature);
  TkvFormPolVideoLegend legend;
  legend.SetPlayer(Player);
  legend.show();
  EXPECT_TRUE(kvtest::ClippedTexts(&legend).isEmpty()) << kvtest::ClippedTexts(&legend).join("\n").toStdString();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&legend), QStringLiteral("polvideo_legend")));
  // Закрыть closes with the cancel result
  QTest::mouseClick(legend.ButtonBar->bb_no, Qt::LeftButton);
  EXPECT_FALSE(legend.isVisible());
  EXPECT_EQ(legend.result(), QDialog::Rejected);
}

}  // namespace polvideonavigator_frame_test
