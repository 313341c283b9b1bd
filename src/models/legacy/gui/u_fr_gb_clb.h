#pragma once
// Titled check list: a panel, a group box and the check list frame inside.

#include <QWidget>

class QFrame;
class QGroupBox;
class Tj_fr_clb_;

class Tj_fr_gb_clb_ : public QWidget {
  Q_OBJECT
public:
  explicit Tj_fr_gb_clb_(QWidget* parent = nullptr);

  QFrame* p_gb = nullptr;
  QGroupBox* gb = nullptr;
  Tj_fr_clb_* j_fr_clb_1 = nullptr;

  void FrameResize();

protected:
  void resizeEvent(QResizeEvent* e) override;
};
