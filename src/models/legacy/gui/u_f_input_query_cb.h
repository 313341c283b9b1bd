#pragma once
// The toolkit's input dialog with a choice list; made once at start-up.

#include <QDialog>

class Tf_input_query_cb : public QDialog {
public:
  explicit Tf_input_query_cb(QWidget* parent = nullptr);
};
