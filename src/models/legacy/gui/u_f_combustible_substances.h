#pragma once
// The combustible-load catalogue form; made once at start-up.

#include <QDialog>

class Tf_combustible_substances : public QDialog {
public:
  explicit Tf_combustible_substances(QWidget* parent = nullptr);
};
