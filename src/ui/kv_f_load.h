#pragma once
// The wait form shown while a long operation runs; made once at start-up.

#include <QDialog>

class Tj_f_load : public QDialog {
public:
  explicit Tj_f_load(QWidget* parent = nullptr);
};
