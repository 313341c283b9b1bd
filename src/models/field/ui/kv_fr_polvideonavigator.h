#pragma once
// The strip of controls under the field model's 3D view that plays the result video: the
// hazard, play, pause and stop, the current time, the speed, the fire and critical-only
// switches and the legend; it downloads the video from the server when it is not yet on
// disk.

#include <QFrame>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "models/field/video/kv_polvideodownload.h"

class QLabel;
class QMenu;
class QProgressBar;
class QSlider;
class TFr_kv_ComboBox;
class TkvAction;
class TkvPolModel;
class TkvPolOFPHandler;
class TkvPolVideoFile;
class TkvPolVideoPlayer;
class TkvToolButton;

inline const QString pvsStopDownloadQuestion = QStringLiteral("Выдействительно хотите прервать загрузкц файла?");

class TFr_kv_PolVideoNavigator : public QFrame, public IkvPolVideoDownloadReceiver {
  Q_OBJECT
public:
  enum TState { nsIdle = 0, nsDownloading = 1, nsPlaying = 2, nsPaused = 3 };
  using TSecondEvent = std::function<void(TFr_kv_PolVideoNavigator* sender, int second)>;
  using TStateEvent = std::function<void(TFr_kv_PolVideoNavigator* sender, int state)>;
  // Milliseconds of a monotonic clock, for the players this frame makes.
  using TTimeSource = std::function<qint64()>;

  explicit TFr_kv_PolVideoNavigator(QWidget* parent = nullptr);
  // Frees a running download, then the player and the video.
  ~TFr_kv_PolVideoNavigator() override;

  // ---- controls, left to right
  TFr_kv_ComboBox* OFP = nullptr;
  QWidget* ToolBar = nullptr;
  TkvToolButton* BtnPlay = nullptr;
  TkvToolButton* BtnStop = nullptr;
  TkvToolButton* BtnSettings = nullptr;
  QMenu* NavigatorMenu = nullptr;
  QLabel* LabelCurrentTime = nullptr;
  QSlider* TrackBar = nullptr;
  QLabel* LabelMaxTime = nullptr;

  // ---- actions
  TkvAction* ActPlay = nullptr;
  TkvAction* ActStop = nullptr;
  TkvAction* ActPause = nullptr;
  TkvAction* ActSettings = nullptr;
  TkvAction* ActShowLegend = nullptr;
  TkvAction* ActSpeed50 = nullptr;
  TkvAction* ActSpeed100 = nullptr;
  TkvAction* ActSpeed150 = nullptr;
  TkvAction* ActSpeed200 = nullptr;
  TkvAction* ActSpeed300 = nullptr;
  TkvAction* ActSpeed500 = nullptr;
  TkvAction* ActShowFire = nullptr;
  TkvAction* ActShowOnlyCriticalOFP = nullptr;
  TkvAction* ActStopDownloading = nullptr;
  TkvAction* ActShowFireFront = nullptr;

  // ---- what the 3D view calls
  TkvPolModel* GetModel() const { return FModel; }
  // Another model stops the video, forgets its file name and a running download.
  void SetModel(TkvPolModel* model);
  // A video object exists (opened, whatever the player does).
  bool HasVideo() const { return FVideo != nullptr; }
  // A video object exists and its player plays (paused included).
  bool IsPlaying() const;
  // The player's second while playing, else -1.
  int GetCurrentSecond() const;
  void SetSecond(int second);
  TSecondEvent OnSecondChange;
  TStateEvent OnStateChange;

  int GetState() const { return FState; }
  float GetSpeed() const { return FSpeed; }
  bool GetShowFire() const { return FShowFire; }
  bool GetShowOnlyCritical() const { return FShowOnlyCritical; }
  TkvPolVideoFile* GetVideoFile() const { return FVideo.get(); }
  TkvPolVideoPlayer* GetPlayer() const { return FPlayer; }
  const QString& GetVideoFileName() const { return FVideoFileName; }
  TkvPolVidHTTPFile* GetDownload() const { return FDownload; }
  QProgressBar* GetProgressBar() const { return FProgressBar; }
  // In combo order.
  const std::vector<TkvPolOFPHandler*>& GetHandlers() const { return FHandlers; }
  // Tests: the players made from now on run on this clock.
  void SetPlayerTimeSource(TTimeSource source) { FTimeSource = std::move(source); }

  // ---- action handlers (raise; the actions show what they raise)
  void ActPlayExecute();
  void ActStopExecute();
  void ActPauseExecute();
  void ActSettingsExecute();
  void ActShowLegendExecute();
  void ActSetSpeedExecute(TkvAction* sender);
  void ActShowFireExecute();
  void ActShowOnlyCriticalOFPExecute();
  void ActStopDownloadingExecute();
  void ActShowFireFrontExecute();
  // The hazard combo's change: the player gets the chosen hazard.
  void SetOFPHandler();
  void TrackBarChange();

  // "MM:SS"; below 0 counts as 0, minutes may take more digits.
  static QString TimeText(int seconds);

  // ---- IkvPolVideoDownloadReceiver
  void PolVideoDownloadMessage(int message, int64_t wParam, int64_t lParam) override;
  void PolVideoDownloadError(const QString& text) override;
  void PolVideoDownloadFreed(TkvPolVidHTTPFile* download) override;

protected:
  // The video's Open (under the hourglass, its names and connection set).
  virtual bool OpenVideoFile(TkvPolVideoFile& video);

private:
  TkvAction* MakeAction(const char* name, const QString& caption, const QString& hint, int image);
  void SetState(int state);
  void RefreshControls();
  void ResetTime();
  void ShowSecond(int second);
  // The label fits its text again (false: its width is held).
  void SetAutoSize(QLabel* label, bool on);
  void FitLabel(QLabel* label);
  void OpenVideo();
  void StartDownload();
  void FreeVideo();
  void FreeDownload();
  void FreeProgressBar();
  TkvPolOFPHandler* SelectedHandler() const;
  void PlayerSecondChange(int second);
  void PlayerStateChange(int playerState);

  TkvPolModel* FModel = nullptr;
  std::unique_ptr<TkvPolVideoFile> FVideo;
  TkvPolVideoPlayer* FPlayer = nullptr;
  QString FVideoFileName;
  TkvPolVidHTTPFile* FDownload = nullptr;
  QProgressBar* FProgressBar = nullptr;
  int FState = nsIdle;
  float FSpeed = 1.0f;
  bool FShowFire = false;
  bool FShowOnlyCritical = false;
  bool FShowFireFront = false;
  bool FCurrentAutoSize = true;
  std::vector<TkvPolOFPHandler*> FHandlers;
  TTimeSource FTimeSource;
};
