#pragma once
// Choice of portrait or landscape paper, with a small outline of each.

#include <QFrame>

class QLabel;
class QRadioButton;

class TFr_kv_PaperOrientation : public QFrame {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_PaperOrientation(QWidget* parent = nullptr);

  QLabel* Title() const { return FTitle; }
  QRadioButton* Vertical() const { return FVertical; }
  QRadioButton* Horizontal() const { return FHorizontal; }

  // 0 for portrait ("Книжная"), 1 otherwise.
  int GetOrientation() const;

private:
  QLabel* FTitle;
  QRadioButton* FVertical;
  QRadioButton* FHorizontal;
};
