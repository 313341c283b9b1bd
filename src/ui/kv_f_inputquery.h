#pragma once
// The shared text input dialog; made once at start-up.

#include <QDialog>

class Tf_input_query : public QDialog {
public:
  explicit Tf_input_query(QWidget* parent = nullptr);
};
