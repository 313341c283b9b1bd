#pragma once
// The image control the sign-up and recovery forms show the captcha in: a fixed-size
// picture that repaints itself and reports clicks.

#include <QImage>
#include <QWidget>

class TkvImageControl : public QWidget {
  Q_OBJECT
public:
  explicit TkvImageControl(QWidget* parent = nullptr);
  // The picture (Format_RGB32 unless replaced by an ARGB32 one), the control's size.
  QImage& Picture();
  // Fixes the control's size and the picture's; the new picture is white.
  void SetPictureSize(int w, int h);

Q_SIGNALS:
  void clicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QImage FPicture;
  bool FPressed = false;
};
