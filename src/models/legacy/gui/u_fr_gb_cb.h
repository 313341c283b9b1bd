#pragma once
// Titled drop-down list with two optional catalogue buttons at its right end.

#include <QWidget>

class QComboBox;
class QGroupBox;
class QToolButton;

class Tj_fr_gb_cb_ : public QWidget {
  Q_OBJECT
public:
  explicit Tj_fr_gb_cb_(QWidget* parent = nullptr);

  QGroupBox* gb_caption = nullptr;
  QComboBox* cb = nullptr;
  QToolButton* sb_update = nullptr;
  QToolButton* sb_select = nullptr;

  void FrameResize();

protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};
