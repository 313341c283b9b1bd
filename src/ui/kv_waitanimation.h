#pragma once
// The picture that moves in the middle of the wait form while a job runs: a small
// flame inside a ring of turning sparks, drawn by the program itself in its own orange.

#include <QWidget>

class QTimer;

class TkvWaitAnimation : public QWidget {
  Q_OBJECT
public:
  // Frames of one full turn of the ring and the pause between two frames.
  static constexpr int FrameCount = 36;
  static constexpr int FrameIntervalMs = 50;
  // The still picture shown while stopped.
  static constexpr int StopFrame = 22;

  explicit TkvWaitAnimation(QWidget* parent = nullptr);
  ~TkvWaitAnimation() override;

  void Start();
  // Stops on StopFrame.
  void Stop();
  bool Running() const;
  int Frame() const { return FFrame; }
  // How many frames were shown since the widget was made.
  qint64 FramesShown() const { return FFramesShown; }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void NextFrame();

  QTimer* FTimer = nullptr;
  int FFrame = StopFrame;
  qint64 FFramesShown = 0;
};
