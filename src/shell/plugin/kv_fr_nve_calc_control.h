#pragma once
// The strip at the top of the older models' editors: start, export, the calculation's
// status and, once it has results, the fire time and the calculation time. The owning
// editor wires the buttons, writes the label texts, sets LastStatus and calls
// ArrangeControls; the strip only decides what shows and where it stands.

#include <QFrame>
#include <QSize>

#include <cstdint>

class QLabel;
class QPushButton;

class Tu_fr_nve_calc_control_ : public QFrame {
  Q_OBJECT
public:
  explicit Tu_fr_nve_calc_control_(QWidget* owner = nullptr);

  QWidget* p_main = nullptr;
  QPushButton* bb_start = nullptr;
  QPushButton* bb_export = nullptr;
  QPushButton* bb_help = nullptr;
  QLabel* l_last_status_caption = nullptr;
  QLabel* l_last_status = nullptr;
  QLabel* l_fire_time_second_caption = nullptr;
  QLabel* l_fire_time_second = nullptr;
  QLabel* l_calc_time_second_caption = nullptr;
  QLabel* l_calc_time_second = nullptr;

  // The calculation's last status code; 0 and -1: never started.
  int32_t LastStatus = 0;

  // Lays the strip out for LastStatus, touching only what changes.
  void ArrangeControls();

  QSize sizeHint() const override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The labels take the size of the texts the owner wrote.
  void FitLabels();
  void PlaceLabels();
};
