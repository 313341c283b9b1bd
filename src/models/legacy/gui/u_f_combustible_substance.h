#pragma once
// The combustible-load editor form; made once at start-up.

#include <QDialog>

class Tf_combustible_substance : public QDialog {
public:
  explicit Tf_combustible_substance(QWidget* parent = nullptr);
};
