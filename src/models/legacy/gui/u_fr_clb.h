#pragma once
// Check list with a select-all box; "Нет данных" shows while the list is hidden.

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;

// Fills `parent` with a panel captioned "Нет данных" (dark red, bold); the caption shows
// wherever the panel's content is hidden.
QLabel* make_no_data_panel(QWidget* parent, const QString& name);

class Tj_fr_clb_ : public QWidget {
  Q_OBJECT
public:
  explicit Tj_fr_clb_(QWidget* parent = nullptr);

  QLabel* p_clb = nullptr;
  QWidget* p_sel_all = nullptr;
  QCheckBox* cb_all = nullptr;
  QListWidget* clb = nullptr;
  // The list's own check handler, run after the select-all box changed the entries.
  std::function<void()> OnClickCheck;

  void cb_allClick();
};
