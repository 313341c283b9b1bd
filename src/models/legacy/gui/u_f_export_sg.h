#pragma once
// The toolkit's export-column form; made once at start-up.

#include <QDialog>

class Tf_export_sg : public QDialog {
public:
  explicit Tf_export_sg(QWidget* parent = nullptr);
};
