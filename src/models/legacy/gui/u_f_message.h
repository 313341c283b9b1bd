#pragma once
// The older units' message box: a kind picture, an optional count-down that closes it
// with a default result, and Ctrl+C copying the text.

#include <QDialog>

class QAction;
class QLabel;
class QTimer;
class Tfr_status_bar_;
class Tj_fr_bb_yes_no;

class Tf_message : public QDialog {
  Q_OBJECT
public:
  explicit Tf_message(QWidget* parent = nullptr);

  QLabel* i_type = nullptr;
  QLabel* l_text = nullptr;
  Tj_fr_bb_yes_no* fr_YesNo = nullptr;
  Tfr_status_bar_* fr_status_bar_1 = nullptr;
  QTimer* Timer1 = nullptr;
  QAction* Action_Copy = nullptr;

  // Seconds of the count-down; 0: none.
  int timeout = 0;
  // 16 error, 48 warning, 64 information, 32 question; anything else: no picture.
  int kind = 0;
  QString kind_caption;
  // The result when the count-down ends (0 ends as closed, 2).
  int default_result = 7;

  void FormShow();
  void Timer1Timer();
  void Action_CopyExecute();
  // Closing by other means than the buttons or the count-down gives 2.
  void reject() override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  void show_caption();
};

// Shows `text` in a Tf_message of the kind, owned by and centred on the main window, with
// a count-down of `timeout` seconds (0: none); returns 6 (yes), 7 (no / close), the
// default result when the count-down ended, or 2 when closed otherwise. With a message
// answerer installed the answerer answers instead (an answer that is no button lets the
// count-down end); a windowless run without one gives 2 for a box without count-down.
int show_message_dialog(const QString& text, int kind, int timeout, int default_result);
