#pragma once
// The toolkit's range selection form; made once at start-up.

#include <QDialog>

class Tf_range_select : public QDialog {
public:
  explicit Tf_range_select(QWidget* parent = nullptr);
};
