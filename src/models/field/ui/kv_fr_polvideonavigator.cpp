/*
 * Drives the playback strip through one state value: idle, downloading, playing or paused. Play
 * looks for the model's video file on disk; if it is absent a download starts, and a successful
 * end of that download runs Play again, which then opens the file. SetState is the usual way to
 * change state: it refreshes the controls first and then tells the host. The video and its player
 * are made together in OpenVideo and freed together in FreeVideo, while speed and the
 * critical-only choice stay in this frame and are given to the next player. The slider's change
 * signal serves both the user's drag and the player's own progress.
 */
#include "models/field/ui/kv_fr_polvideonavigator.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSlider>

#include <limits>

#include "core/kv_application.h"
#include "core/kv_textutils.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/ui/kv_fr_polvideolegend.h"
#include "models/field/video/kv_polvideofile.h"
#include "models/field/video/kv_polvideofire.h"
#include "models/field/video/kv_polvideoplayer.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_polvideonavigator_impl {

// Sizes before scaling; they go through KvScaled where they are used.
constexpr int RowHeight = 25;
constexpr int HazardWidth = 300;
constexpr int LabelMargin = 4;
const QString ZeroTime = QStringLiteral("00:00");
// The widest byte size the current-time label shows while downloading.
const QString WidestByteSize = QStringLiteral("0000.0 МБ");

// Pads a single digit only: 7 gives "07", while 125 stays "125", so long minute counts are not
// cut.
QString TwoDigits(int value) {
  const QString text = QString::number(value);
  return text.size() == 1 ? QStringLiteral("0") + text : text;
}

// Byte counts past the bar's int range go in a coarser unit, the same for both.
int BarUnits(int64_t value, int64_t total) {
  // The shift is taken from the total alone, so a value and its total are always reduced alike.
  // For a total of 5000000000, one shift leaves 2500000000, still above 2147483647, and two leave
  // 1250000000, so the shift is 2.
  int shift = 0;
  while ((total >> shift) > std::numeric_limits<int>::max()) ++shift;
  // With that total a value of 3000000000 becomes 750000000, keeping the ratio. The value must not
  // exceed the total, or the cast to int could overflow.
  return int(value >> shift);
}

}  // namespace kv_fr_polvideonavigator_impl

TFr_kv_PolVideoNavigator::TFr_kv_PolVideoNavigator(QWidget* parent) : QFrame(parent) {
  using namespace kv_fr_polvideonavigator_impl;
  setObjectName(QStringLiteral("Fr_kv_PolVideoNavigator"));
  setFixedHeight(KvScaled(RowHeight, this));

  // The order here is the order of the combo's lines, because the captions are taken from this
  // list and SelectedHandler uses the combo index to look up in it.
  FHandlers = {new TkvPolOFPHandlerTemperature(this), new TkvPolOFPHandlerDM(this), new TkvPolOFPHandlerO2(this),
               new TkvPolOFPHandlerCO2(this),         new TkvPolOFPHandlerCO(this), new TkvPolOFPHandlerHCL(this)};

  ActPlay = MakeAction("ActPlay", QStringLiteral("Воспроизвести"), QStringLiteral("Начать воспроизведение"), 22);
  ActStop = MakeAction("ActStop", QStringLiteral("Остановить"), QStringLiteral("Остановить воспроизведение"), 23);
  ActPause = MakeAction("ActPause", QStringLiteral("Пауза"), QString(), 24);
  ActSettings = MakeAction("ActSettings", QStringLiteral("Настройки"), QStringLiteral("Настройки"), 25);
  ActShowLegend = MakeAction("ActShowLegend", QStringLiteral("Легенда"), QStringLiteral("Показать легенду"), -1);
  auto* speeds = new QActionGroup(this);
  speeds->setExclusive(true);
  // The speed actions share one handler, which needs the sender to read its tag. The tag is the
  // speed in percent.
  auto speed = [&](const char* name, const QString& caption, int tag) {
    TkvAction* action = MakeAction(name, caption, QString(), -1);
    action->setCheckable(true);
    action->setData(tag);
    action->setActionGroup(speeds);
    action->OnExecute = [this](TkvAction* sender) { RunShowingErrors([this, sender] { ActSetSpeedExecute(sender); }); };
    return action;
  };
  ActSpeed50 = speed("ActSpeed50", QStringLiteral("Скорость 0.5x"), 50);
  ActSpeed100 = speed("ActSpeed100", QStringLiteral("Скорость 1.0x"), 100);
  ActSpeed150 = speed("ActSpeed150", QStringLiteral("Скорость 1.5x"), 150);
  ActSpeed200 = speed("ActSpeed200", QStringLiteral("Скорость 2.0x"), 200);
  ActSpeed300 = speed("ActSpeed300", QStringLiteral("Скорость 3.0x"), 300);
  ActSpeed500 = speed("ActSpeed500", QStringLiteral("Скорость 5.0x"), 500);
  // Matches the initial FSpeed of 1.0; the handler does not need to run for it.
  ActSpeed100->setChecked(true);
  ActShowFire = MakeAction("ActShowFire", QStringLiteral("Отображать огонь"), QStringLiteral("Отображать огонь"), -1);
  ActShowOnlyCriticalOFP =
      MakeAction("ActShowOnlyCriticalOFP", QStringLiteral("Отображать только превышение ОФП"),
                 QStringLiteral("Отображать только превышение ОФП"), -1);
  ActStopDownloading = MakeAction("ActStopDownloading", QStringLiteral("Прервать загрузку файла"),
                                  QStringLiteral("Прервать загрузку файла"), 23);
  ActShowFireFront = MakeAction("ActShowFireFront", QStringLiteral("Отображать фронт пламени"),
                                QStringLiteral("Отображать фронт пламени"), -1);
  for (TkvAction* toggle : {ActShowFire, ActShowOnlyCriticalOFP, ActShowFireFront}) toggle->setCheckable(true);

  // Binds an action to a step of this frame. The steps may throw, so each runs inside
  // RunShowingErrors instead of letting the exception escape into Qt's event handling.
  auto run = [this](TkvAction* action, void (TFr_kv_PolVideoNavigator::*step)()) {
    action->OnExecute = [this, step](TkvAction*) { RunShowingErrors([this, step] { (this->*step)(); }); };
  };
  run(ActPlay, &TFr_kv_PolVideoNavigator::ActPlayExecute);
  run(ActStop, &TFr_kv_PolVideoNavigator::ActStopExecute);
  run(ActPause, &TFr_kv_PolVideoNavigator::ActPauseExecute);
  run(ActSettings, &TFr_kv_PolVideoNavigator::ActSettingsExecute);
  run(ActShowLegend, &TFr_kv_PolVideoNavigator::ActShowLegendExecute);
  run(ActShowFire, &TFr_kv_PolVideoNavigator::ActShowFireExecute);
  run(ActShowOnlyCriticalOFP, &TFr_kv_PolVideoNavigator::ActShowOnlyCriticalOFPExecute);
  run(ActStopDownloading, &TFr_kv_PolVideoNavigator::ActStopDownloadingExecute);
  run(ActShowFireFront, &TFr_kv_PolVideoNavigator::ActShowFireFrontExecute);

  NavigatorMenu = new QMenu(this);
  NavigatorMenu->setObjectName(QStringLiteral("NavigatorMenu"));
  NavigatorMenu->addAction(ActShowFire);
  NavigatorMenu->addAction(ActShowFireFront);
  // the flame front is drawn whenever the file has one
  ActShowFireFront->setVisible(false);
  NavigatorMenu->addAction(ActShowOnlyCriticalOFP);
  NavigatorMenu->addSeparator();
  for (TkvAction* a : {ActSpeed50, ActSpeed100, ActSpeed150, ActSpeed200, ActSpeed300, ActSpeed500})
    NavigatorMenu->addAction(a);
  NavigatorMenu->addSeparator();
  NavigatorMenu->addAction(ActShowLegend);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(KvScaled(2, this));

  OFP = new TFr_kv_ComboBox(this);
  OFP->setObjectName(QStringLiteral("OFP"));
  OFP->SetTitle(QStringLiteral("ОФП в 3D"));
  OFP->FitCaptionWidth(-1);
  OFP->SetDropDownList(true);
  QStringList captions;
  for (TkvPolOFPHandler* handler : FHandlers) captions << handler->GetCaption();
  OFP->SetItemTexts(captions);
  OFP->SetItemIndex(0);
  OFP->setFixedWidth(KvScaled(HazardWidth, this));
  // The activated signal comes from the user's choice only, so setting the index above in code
  // does not call SetOFPHandler.
  connect(OFP->ComboBox(), &QComboBox::activated, this, [this] { RunShowingErrors([this] { SetOFPHandler(); }); });
  layout->addWidget(OFP);

  ToolBar = new QWidget(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  auto* bar = new QHBoxLayout(ToolBar);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(0);
  auto button = [&](const char* name) {
    auto* b = new TkvToolButton(QString::fromLatin1(name), ToolBar);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    b->setFixedHeight(KvScaled(RowHeight - 2, this));
    bar->addWidget(b);
    return b;
  };
  // Play and Stop get no action here: RefreshControls assigns one by state, so the same two
  // buttons also serve as pause and as abort of the download.
  BtnPlay = button("BtnPlay");
  BtnStop = button("BtnStop");
  auto* separator = new QFrame(ToolBar);
  separator->setObjectName(QStringLiteral("Separator"));
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  bar->addWidget(separator);
  BtnSettings = button("BtnSettings");
  BtnSettings->SetAction(ActSettings);
  BtnSettings->setMenu(NavigatorMenu);
  BtnSettings->setPopupMode(QToolButton::MenuButtonPopup);
  layout->addWidget(ToolBar);

  LabelCurrentTime = new QLabel(ZeroTime, this);
  LabelCurrentTime->setObjectName(QStringLiteral("LabelCurrentTime"));
  LabelCurrentTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(LabelCurrentTime);
  TrackBar = new QSlider(Qt::Horizontal, this);
  TrackBar->setObjectName(QStringLiteral("TrackBar"));
  TrackBar->setRange(0, 100);
  TrackBar->setEnabled(false);
  // valueChanged is also emitted for changes made in code. PlayerSecondChange relies on that to
  // update the label and the host through TrackBarChange.
  connect(TrackBar, &QSlider::valueChanged, this, [this] { RunShowingErrors([this] { TrackBarChange(); }); });
  layout->addWidget(TrackBar, 1);
  LabelMaxTime = new QLabel(ZeroTime, this);
  LabelMaxTime->setObjectName(QStringLiteral("LabelMaxTime"));
  layout->addWidget(LabelMaxTime);
  FitLabel(LabelCurrentTime);
  FitLabel(LabelMaxTime);

  // Must stay last, since it touches the buttons, labels, slider and combo made above. It is
  // called directly rather than through SetState because the state has not changed.
  RefreshControls();
}

// The host's callbacks are cleared first so that tearing down cannot call into a host that may
// itself be closing. The state is written directly, without refreshing controls, and being idle it
// makes an end message sent while the download is freed return early.
TFr_kv_PolVideoNavigator::~TFr_kv_PolVideoNavigator() {
  OnSecondChange = nullptr;
  OnStateChange = nullptr;
  FState = nsIdle;
  FreeDownload();
  FreeVideo();
}

TkvAction* TFr_kv_PolVideoNavigator::MakeAction(const char* name, const QString& caption, const QString& hint,
                                                int image) {
  auto* action = new TkvAction(QString::fromLatin1(name), caption, hint, image, QKeySequence(), this);
  addAction(action);
  return action;
}

// ---- state

void TFr_kv_PolVideoNavigator::SetState(int state) {
  // every store is told, an unchanged one too: the host refreshes its own controls by it
  FState = state;
  // The controls are brought up to date before the host is told, so a host that reads them in its
  // callback sees the new state.
  RefreshControls();
  if (OnStateChange) OnStateChange(this, state);
}

// Derives the controls from FState and FModel alone, so it can be repeated at will. Entering idle
// also resets the time display, and leaving the download state removes the progress bar.
void TFr_kv_PolVideoNavigator::RefreshControls() {
  switch (FState) {
    case nsIdle:
      BtnPlay->SetAction(ActPlay);
      BtnStop->SetAction(ActStop);
      ResetTime();
      break;
    case nsDownloading:
      BtnPlay->SetAction(ActPlay);
      BtnStop->SetAction(ActStopDownloading);
      break;
    case nsPlaying:
      BtnPlay->SetAction(ActPause);
      BtnStop->SetAction(ActStop);
      break;
    default:
      BtnPlay->SetAction(ActPlay);
      BtnStop->SetAction(ActStop);
      break;
  }
  if (FState != nsDownloading) FreeProgressBar();
  // The same states that ActPlayExecute accepts; the two conditions have to change together.
  ActPlay->setEnabled(FState == nsIdle || FState == nsPaused);
  ActStop->setEnabled(FState == nsPlaying || FState == nsPaused);
  ActPause->setEnabled(FState == nsPlaying);
  ActStopDownloading->setEnabled(FState == nsDownloading);
  OFP->setEnabled(FModel != nullptr);
  ActSettings->setEnabled(FModel != nullptr);
  const bool shown = FState == nsPlaying || FState == nsPaused;
  ActShowLegend->setEnabled(shown);
  TrackBar->setEnabled(shown);
  // The progress bar takes the slider's place during a download, so only one of them is visible.
  TrackBar->setVisible(FState != nsDownloading);
  // The label's width is held during a download so that changing byte counts do not shift the row;
  // any other state lets it fit its text again.
  SetAutoSize(LabelCurrentTime, FState != nsDownloading);
}

void TFr_kv_PolVideoNavigator::ResetTime() {
  using namespace kv_fr_polvideonavigator_impl;
  LabelCurrentTime->setText(ZeroTime);
  FitLabel(LabelCurrentTime);
  LabelMaxTime->setText(ZeroTime);
  FitLabel(LabelMaxTime);
  TrackBar->setRange(0, 100);
  // If the slider was elsewhere this emits valueChanged and runs TrackBarChange, which moves an
  // existing player too. ActStopExecute therefore frees the video before resetting.
  TrackBar->setValue(0);
  TrackBar->setEnabled(false);
}

void TFr_kv_PolVideoNavigator::SetAutoSize(QLabel* label, bool on) {
  // Only the current-time label has a stored flag. It must be set before FitLabel is called, which
  // otherwise returns early for that label.
  if (label == LabelCurrentTime) FCurrentAutoSize = on;
  if (on) FitLabel(label);
}

void TFr_kv_PolVideoNavigator::FitLabel(QLabel* label) {
  using namespace kv_fr_polvideonavigator_impl;
  if (label == LabelCurrentTime && !FCurrentAutoSize) return;
  label->setFixedWidth(label->fontMetrics().horizontalAdvance(label->text()) + KvScaled(LabelMargin, this));
}

// Examples: 125 gives "02:05", 6000 gives "100:00" and -1 gives "00:00".
QString TFr_kv_PolVideoNavigator::TimeText(int seconds) {
  using namespace kv_fr_polvideonavigator_impl;
  if (seconds < 0) seconds = 0;
  return TwoDigits(seconds / 60) + QStringLiteral(":") + TwoDigits(seconds % 60);
}

void TFr_kv_PolVideoNavigator::ShowSecond(int second) {
  LabelCurrentTime->setText(TimeText(second));
  FitLabel(LabelCurrentTime);
  // The host gets the raw number, not the clamped one: after a stop the label shows 00:00 while
  // the host receives -1.
  if (OnSecondChange) OnSecondChange(this, second);
}

// ---- the 3D view's calls

void TFr_kv_PolVideoNavigator::SetModel(TkvPolModel* model) {
  // Setting the same model again must not interrupt a running video or download.
  if (model == FModel) return;
  if (FModel) {
    ActStopExecute();
    // Once cleared, the name is built from the new model's ID at the next Play; a kept name would
    // open the old model's video.
    FVideoFileName.clear();
  }
  // Stored before SetState, because RefreshControls enables the combo and the settings by whether
  // there is a model.
  FModel = model;
  SetState(nsIdle);
  // a download of the old model's video would otherwise end by playing the new one; freed
  // once idle, so an end that slips in meanwhile changes nothing
  FreeDownload();
}

bool TFr_kv_PolVideoNavigator::IsPlaying() const { return FVideo && FPlayer && FPlayer->IsPlaying(); }

int TFr_kv_PolVideoNavigator::GetCurrentSecond() const { return IsPlaying() ? FPlayer->GetSecond() : -1; }

void TFr_kv_PolVideoNavigator::SetSecond(int second) {
  // The comparison ends a possible echo: a host that answers OnSecondChange by setting the same
  // second causes no further seek.
  if (IsPlaying() && second != FPlayer->GetSecond()) FPlayer->SetSecond(second);
}

// ---- actions

void TFr_kv_PolVideoNavigator::ActPlayExecute() {
  if (!FModel || (FState != nsIdle && FState != nsPaused)) return;
  if (FVideoFileName.isEmpty()) {
    TkvApplication* app = KvApplication();
    // The parts are joined without a separator, so DataFolder has to end with one.
    FVideoFileName = app->DataFolder() + FModel->ID() + QStringLiteral(".pmv");
  }
  // Checked on every Play, also when resuming from pause, so a file that has vanished is
  // downloaded again.
  if (!QFileInfo::exists(FVideoFileName)) {
    StartDownload();
    return;
  }
  // An open video, for instance a paused one, just continues with its settings; only a new one
  // goes through OpenVideo.
  if (FVideo && FVideo->IsOpened())
    FPlayer->Play();
  else
    OpenVideo();
  // OpenVideo frees the video when there is no data, and then the state must stay as it was.
  if (FVideo) SetState(nsPlaying);
}

void TFr_kv_PolVideoNavigator::OpenVideo() {
  if (!FVideo) {
    FVideo = std::make_unique<TkvPolVideoFile>();
    // The player works on a plain pointer to the video, so it must be freed before the video;
    // FreeVideo keeps that order.
    FPlayer = KvNewGraphic<TkvPolVideoPlayer>(FVideo.get(), nullptr);
    if (FTimeSource) FPlayer->SetTimeSource(FTimeSource);
  }
  bool opened = false;
  try {
    // The hourglass lasts only to the end of the try block, so the message box below appears with
    // the normal cursor.
    TkvCursorScope hourglass;
    FVideo->SetCalcId(FModel->ID());
    FVideo->SetFileName(FVideoFileName);
    FVideo->SetConnection(KvApplication()->Connection());
    opened = OpenVideoFile(*FVideo);
  } catch (...) {
    // Drops the half-prepared pair, so the next Play starts from a new video instead of finding an
    // unopened one. The error itself goes on to the caller.
    FreeVideo();
    throw;
  }
  if (!opened) {
    // a player without data would pass for playing while it shows nothing
    FreeVideo();
    InformationMessageBox(KvApplicationTitle(), pvsNoData);
    return;
  }
  // The default depends on the file: fire is shown when it holds no fire front and hidden when it
  // does. This replaces whatever the user had switched before.
  FShowFire = FVideo->GetFireFrontTable().IsEmpty();
  ActShowFire->setChecked(FShowFire);
  // If the slider's value lies outside the new range, Qt clamps it and TrackBarChange runs at
  // once, with the player already present.
  TrackBar->setRange(FVideo->GetFirstSecond(), FVideo->GetLastSecond());
  TrackBar->setEnabled(true);
  FPlayer->SetModel(FModel);
  FPlayer->SetOFPHandler(SelectedHandler());
  if (TkvPolModelParams* params = FModel->GetParams())
    FPlayer->SetCellSize(params->dx.Value(), params->dy.Value(), params->dz.Value());
  if (TkvPolFreeVolume* volume = FModel->GetFreeVolume()) FPlayer->SetParent(volume);
  // A stop destroys the player, so the stored speed and switches are handed to each new one here.
  FPlayer->SetSpeed(FSpeed);
  FPlayer->GetFire()->SetVisible(FShowFire);
  FPlayer->SetShowOnlyCritical(FShowOnlyCritical);
  // Both callbacks are set before Play, so changes reported while it starts already reach this
  // frame.
  FPlayer->OnSecondChange = [this](TkvPolVideoPlayer*, int second) { PlayerSecondChange(second); };
  FPlayer->OnStateChange = [this](TkvPolVideoPlayer* player) { PlayerStateChange(player->GetPlayState()); };
  FPlayer->Play();
  LabelMaxTime->setText(TimeText(FVideo->GetLastSecond()));
  FitLabel(LabelMaxTime);
}

// Virtual so that a subclass can replace the opening. A false result is reported as no data; an
// exception frees the video and is passed on.
bool TFr_kv_PolVideoNavigator::OpenVideoFile(TkvPolVideoFile& video) { return video.Open(); }

void TFr_kv_PolVideoNavigator::StartDownload() {
  TkvApplication* app = KvApplication();
  TkvPolVidHTTPFile* download = nullptr;
  switch (StartPolVideoDownload(this, app->Connection(), app->ServerURL(), FModel->ID(), FVideoFileName,
                                app->DataFolder(), app->DownloadMaster(), &download)) {
    case TkvPolVideoDownloadStart::Started:
      // Kept before the state changes, so that whatever reacts to the download state already finds
      // the download to abort.
      FDownload = download;
      if (!FProgressBar) {
        FProgressBar = new QProgressBar(this);
        FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
        FProgressBar->setTextVisible(false);
        FProgressBar->setFixedHeight(TrackBar->sizeHint().height());
        // The cast holds because the constructor gives this frame a QHBoxLayout. The bar goes in
        // at the slider's index with the same stretch, so it fills the same space.
        auto* row = static_cast<QHBoxLayout*>(layout());
        row->insertWidget(row->indexOf(TrackBar), FProgressBar, 1);
        FProgressBar->show();
      }
      SetState(nsDownloading);
      break;
    case TkvPolVideoDownloadStart::NoData:
      InformationMessageBox(KvApplicationTitle(), pvsNoData);
      break;
    case TkvPolVideoDownloadStart::Declined:
      break;
  }
}

void TFr_kv_PolVideoNavigator::ActPauseExecute() {
  if (FPlayer && FPlayer->IsPlaying()) {
    FPlayer->Pause();
    SetState(nsPaused);
  }
}

void TFr_kv_PolVideoNavigator::ActStopExecute() {
  // Without a player nothing happens, not even a state change, so a running download is left
  // alone; SetModel frees that separately.
  if (!FPlayer) return;
  FPlayer->Stop();
  // The video goes before the time is reset: the slider's return to 0 then finds no player and
  // does not seek.
  FreeVideo();
  ResetTime();
  ShowSecond(-1);
  SetState(nsIdle);
}

void TFr_kv_PolVideoNavigator::ActStopDownloadingExecute() {
  if (FState != nsDownloading || !FDownload) return;
  // The question is modal and events run while it is open, so the download may end and clear
  // FDownload meanwhile; hence the second test. The state is not changed here but when the end
  // message arrives.
  if (QuestionYesNo(pvsStopDownloadQuestion) && FDownload) FDownload->AbortByUser();
}

void TFr_kv_PolVideoNavigator::ActSettingsExecute() {
  if (FPlayer) BtnSettings->showMenu();
}

void TFr_kv_PolVideoNavigator::ActShowLegendExecute() {
  if (!FPlayer) return;
  TkvFormPolVideoLegend legend(nullptr);
  legend.SetPlayer(FPlayer);
  legend.exec();
}

void TFr_kv_PolVideoNavigator::ActSetSpeedExecute(TkvAction* sender) {
  if (!sender) return;
  // Needed for a direct call, since a click checks the action itself. The exclusive group unchecks
  // the previous speed.
  sender->setChecked(true);
  // The tag is in percent: 150 becomes 1.5. The result is stored even without a player, and
  // OpenVideo applies it later.
  FSpeed = float(sender->data().toInt()) / 100.0f;
  if (FPlayer) FPlayer->SetSpeed(FSpeed);
}

// The check marks follow the stored flags, so a direct call toggles as a click does.
void TFr_kv_PolVideoNavigator::ActShowFireExecute() {
  FShowFire = !FShowFire;
  ActShowFire->setChecked(FShowFire);
  if (FPlayer) FPlayer->GetFire()->SetVisible(FShowFire);
}

void TFr_kv_PolVideoNavigator::ActShowOnlyCriticalOFPExecute() {
  FShowOnlyCritical = !FShowOnlyCritical;
  ActShowOnlyCriticalOFP->setChecked(FShowOnlyCritical);
  // Without a player only the flag changes. Unlike the fire switch, it is not reset when a video
  // is opened.
  if (FPlayer) FPlayer->SetShowOnlyCritical(FShowOnlyCritical);
}

void TFr_kv_PolVideoNavigator::ActShowFireFrontExecute() {
  FShowFireFront = !FShowFireFront;
  ActShowFireFront->setChecked(FShowFireFront);
}

TkvPolOFPHandler* TFr_kv_PolVideoNavigator::SelectedHandler() const {
  const int index = OFP->GetItemIndex();
  // An index outside the list, such as -1 for no selection, gives null. The sign is tested before
  // the cast, which would turn -1 into a huge number.
  return index >= 0 && size_t(index) < FHandlers.size() ? FHandlers[size_t(index)] : nullptr;
}

void TFr_kv_PolVideoNavigator::SetOFPHandler() {
  if (FPlayer) FPlayer->SetOFPHandler(SelectedHandler());
}

// ---- time display

void TFr_kv_PolVideoNavigator::TrackBarChange() {
  // The slider also changes while no video is open, as in ResetTime, and then neither the player
  // nor the host is to be told.
  if (!FVideo || !FVideo->IsOpened() || !FPlayer) return;
  const int second = TrackBar->value();
  FPlayer->SetSecond(second);
  ShowSecond(second);
}

void TFr_kv_PolVideoNavigator::PlayerSecondChange(int second) {
  if (!IsPlaying()) return;
  // setValue with an equal value emits no signal, so the label and the host have to be updated
  // directly.
  if (TrackBar->value() == second) {
    ShowSecond(second);
    return;
  }
  const int before = TrackBar->value();
  // A real move emits valueChanged, and TrackBarChange then shows the second. With the slider at
  // its maximum of 120, a second of 125 is clamped to 120 and emits nothing, which the check below
  // catches.
  TrackBar->setValue(second);
  // a second the bar cannot take leaves it where it was, with no change to show it
  if (TrackBar->value() == before) ShowSecond(second);
}

void TFr_kv_PolVideoNavigator::PlayerStateChange(int playerState) {
  switch (playerState) {
    case TkvPolVideoPlayer::psStopped:
      // The video and player are kept here, unlike in ActStopExecute: this runs inside the
      // player's own callback, where freeing it would destroy the caller.
      SetState(nsIdle);
      break;
    case TkvPolVideoPlayer::psPlaying:
      SetState(nsPlaying);
      break;
    case TkvPolVideoPlayer::psPaused:
      SetState(nsPaused);
      break;
    default:
      break;
  }
}

// ---- download

void TFr_kv_PolVideoNavigator::PolVideoDownloadMessage(int message, int64_t wParam, int64_t lParam) {
  using namespace kv_fr_polvideonavigator_impl;
  switch (message) {
    case kvPolVideoMsgProgress: {
      // The bar exists only during a download, so progress that arrives after it has been left is
      // ignored here and in the unpacking cases.
      if (!FProgressBar) return;
      // wParam is the full size in bytes and lParam the part received. Scaling the total by itself
      // gives the bar's maximum.
      const int total = BarUnits(wParam, wParam);
      // The size label and the held width are set only when the maximum changes, not on every
      // progress message.
      if (FProgressBar->maximum() != total) {
        FProgressBar->setMaximum(total);
        LabelMaxTime->setText(FormatFileSize(uint64_t(std::max<int64_t>(wParam, 0))));
        FitLabel(LabelMaxTime);
        SetAutoSize(LabelCurrentTime, false);
        LabelCurrentTime->setFixedWidth(LabelCurrentTime->fontMetrics().horizontalAdvance(WidestByteSize) +
                                        KvScaled(LabelMargin, this));
      }
      FProgressBar->setValue(BarUnits(lParam, wParam));
      LabelCurrentTime->setText(FormatFileSize(uint64_t(std::max<int64_t>(lParam, 0))));
      return;
    }
    case kvPolVideoMsgUnpackStart:
      if (!FProgressBar) return;
      FProgressBar->setMaximum(100);
      FProgressBar->setValue(0);
      LabelMaxTime->setText(QStringLiteral("100%"));
      FitLabel(LabelMaxTime);
      SetAutoSize(LabelCurrentTime, false);
      // setFixedWidth sets the maximum width as well, so this copies the width just fitted to
      // "100%", which has room for the shorter percentages.
      LabelCurrentTime->setFixedWidth(LabelMaxTime->maximumWidth());
      LabelCurrentTime->setText(QStringLiteral("0%"));
      return;
    case kvPolVideoMsgUnpackPercent:
      if (!FProgressBar) return;
      FProgressBar->setValue(int(wParam));
      LabelCurrentTime->setText(QString::number(wParam) + QStringLiteral("%"));
      return;
    case kvPolVideoMsgEnded:
      // an end that comes after the download was left (another model) changes nothing
      if (FState != nsDownloading) return;
      // Idle has to come first: ActPlayExecute refuses to run in the downloading state. This also
      // removes the progress bar.
      SetState(nsIdle);
      // This call does not come through an action, so it needs its own error display.
      if (wParam == TkvHTTPFile::hrSuccess) RunShowingErrors([this] { ActPlayExecute(); });
      return;
    default:
      return;
  }
}

void TFr_kv_PolVideoNavigator::PolVideoDownloadError(const QString& text) { ShowErrorMessage(text); }

void TFr_kv_PolVideoNavigator::PolVideoDownloadFreed(TkvPolVidHTTPFile* download) {
  // Compared first, so the end of some other download does not clear the pointer to the current
  // one.
  if (download == FDownload) FDownload = nullptr;
}

// ---- freeing

void TFr_kv_PolVideoNavigator::FreeVideo() {
  if (FPlayer) {
    // The callbacks are cleared before freeing, so a player that reports a stop while being
    // destroyed cannot change this frame's state.
    FPlayer->OnSecondChange = nullptr;
    FPlayer->OnStateChange = nullptr;
    TkvGraphicObject::Free(FPlayer);
    FPlayer = nullptr;
  }
  FVideo.reset();
}

void TFr_kv_PolVideoNavigator::FreeDownload() {
  // its destructor tells PolVideoDownloadFreed
  delete FDownload;
  FDownload = nullptr;
}

void TFr_kv_PolVideoNavigator::FreeProgressBar() {
  // Deleting null is harmless, so repeated refreshes may call this freely. A deleted QWidget
  // leaves its parent and layout by itself, and the null pointer makes StartDownload build a new
  // bar.
  delete FProgressBar;
  FProgressBar = nullptr;
}
