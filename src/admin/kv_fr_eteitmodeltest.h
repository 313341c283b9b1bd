#pragma once
// Developers' look into one stored individual-flow calculation: a chosen plot drawn with
// the plots lying wholly in a window around it, and its people second by second.

#include <QFrame>
#include <QImage>
#include <QMap>
#include <QVector>

#include "admin/kv_etetestdata.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class Tfr_ete_it_model_test_ : public QFrame {
  Q_OBJECT
public:
  explicit Tfr_ete_it_model_test_(QWidget* parent = nullptr);

  QLineEdit* e_id = nullptr;
  QLineEdit* e_number = nullptr;
  QPushButton* b_load = nullptr;
  QPushButton* b_draw = nullptr;
  QLabel* i_plot = nullptr;
  QLabel* Label1 = nullptr;
  QSlider* TrackBar1 = nullptr;

  // The scale and the outlines of the calculation in e_id (a GUID, else raises).
  void LoadPlots();
  // Chooses the plot numbered as in e_number and the window around it, and reads its
  // people; "Участок не найден" when no plot has that number.
  void b_loadClick();
  void b_drawClick();
  void TrackBar1Change(int second);

  const QVector<kvetetest::TPlotOutline>& Plots() const { return FPlots; }
  int Chosen() const { return FChosen; }
  const QVector<int>& Selection() const { return FSelection; }
  const QImage& Bitmap() const { return FBitmap; }
  double Scale() const { return FScale; }
  QRect Window() const { return QRect(QPoint(FXMin, FYMin), QPoint(FXMax, FYMax)); }

private:
  void ShowBitmap();
  // The bitmap the size of the image, made on first use.
  void SizeBitmap();

  QVector<kvetetest::TPlotOutline> FPlots;
  QMap<int, QVector<kvetetest::TPersonMark>> FPeople;
  QVector<int> FSelection;
  QImage FBitmap;
  double FScale = kvetetest::DefaultScale;
  int FChosen = -1;
  int FXMin = 0, FXMax = 0, FYMin = 0, FYMax = 0;
};
