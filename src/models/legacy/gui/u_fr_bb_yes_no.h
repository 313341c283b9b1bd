#pragma once
// The Yes/No strip of the older dialogs: two buttons sharing the panel's width.

#include <QWidget>

class QPushButton;
class QVBoxLayout;
class Tfr_status_bar_;

class Tj_fr_bb_yes_no : public QWidget {
  Q_OBJECT
public:
  explicit Tj_fr_bb_yes_no(QWidget* parent = nullptr);

  QWidget* p_bb = nullptr;
  QPushButton* bb_yes = nullptr;
  QPushButton* bb_no = nullptr;

  // split_two_buttons; a lone "No" button fills the strip.
  void arrange();

protected:
  void resizeEvent(QResizeEvent* e) override;
};

// The bottom of every older dialog: a stretch, the Yes/No strip named `yes_no_name`,
// then the status strip.
struct Tj_dialog_strips {
  Tj_fr_bb_yes_no* yes_no;
  Tfr_status_bar_* status;
};
Tj_dialog_strips add_dialog_strips(QWidget* dialog, QVBoxLayout* layout, const QString& yes_no_name);
