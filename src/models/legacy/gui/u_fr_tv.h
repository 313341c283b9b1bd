#pragma once
// Read-only tree; "Нет данных" shows while the tree is hidden.

#include <QWidget>

class QLabel;
class QTreeWidget;

class Tj_fr_tv_ : public QWidget {
  Q_OBJECT
public:
  explicit Tj_fr_tv_(QWidget* parent = nullptr);
  QLabel* p_tv = nullptr;
  QTreeWidget* tv = nullptr;
};

// Titled tree: a panel, a group box and the tree frame inside.
class QFrame;
class QGroupBox;

class Tj_fr_gb_tv_ : public QWidget {
  Q_OBJECT
public:
  explicit Tj_fr_gb_tv_(QWidget* parent = nullptr);
  QFrame* p_gb = nullptr;
  QGroupBox* gb = nullptr;
  Tj_fr_tv_* j_fr_tv_1 = nullptr;
  // The tree starts below the caption when a larger font's caption reaches past the stored
  // top (which fits the original's small caption); off keeps the stored top.
  bool below_caption = false;

  void FrameResize();

protected:
  void resizeEvent(QResizeEvent* e) override;
};
