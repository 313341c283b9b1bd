#pragma once
// The shared-users list form; made once at start-up.

#include <QDialog>

class Tf_shared_list : public QDialog {
public:
  explicit Tf_shared_list(QWidget* parent = nullptr);
};
