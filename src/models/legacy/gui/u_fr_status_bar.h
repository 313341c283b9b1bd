#pragma once
// The strip at the bottom of the older dialogs.

#include <QWidget>

class QStatusBar;

class Tfr_status_bar_ : public QWidget {
  Q_OBJECT
public:
  explicit Tfr_status_bar_(QWidget* parent = nullptr);
  QStatusBar* sb_form = nullptr;
};
