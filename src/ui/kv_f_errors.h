#pragma once
// The one dialog that shows problems: an exception's message or an error text in a
// read-only text view, or a whole error list in a table from which the user can go to
// the control an entry concerns or, when the caller allows it, go on in spite of it.
// Callers own the level rules: they decide whether "Продолжить" is offered.

#include "ui/kv_form.h"

#include <QColor>
#include <QString>

#include <exception>

class QAction;
class QLabel;
class QPushButton;
class QTextEdit;
class QWidget;
class TkvError;
class TkvErrorList;
class TFr_kv_ErrorsTable;


class TKv_ErrorDialog : public T_kv_Form {
  Q_OBJECT
public:
  // Modal results: "Перейти" chose an entry, "Продолжить", closed otherwise.
  enum { mrGoTo = 1, mrCancel = 2, mrContinue = 6 };

  explicit TKv_ErrorDialog(QWidget* parent = nullptr);
  ~TKv_ErrorDialog() override;

  // Puts the message into the text view and shows the dialog modally.
  void ShowException(const std::exception& e);
  QString GetText() const;
  void SetText(const QString& text);
  // Shows the list modally; the entry chosen with "Перейти", else none.
  TkvError* ShowList(TkvErrorList* list);
  // The line above the buttons; hidden while empty.
  void SetMessage(const QString& message);
  // "Продолжить" (modal result 6) is offered only when the caller allows it.
  void SetContinueAllowed(bool allowed);
  // Appends bold text in the colour at the end, then switches back to plain black.
  static void AppendColoredBold(QTextEdit* edit, const QString& text, const QColor& color);

  QWidget* BottomPanel = nullptr;
  QPushButton* CopyToClipboard = nullptr;
  QPushButton* BtnGpTo = nullptr;
  QPushButton* BtnContinue = nullptr;
  QPushButton* CloseBtn = nullptr;
  QWidget* MessagePanel = nullptr;
  QLabel* MessageLabel = nullptr;
  QWidget* TextPanel = nullptr;
  QAction* ActClose = nullptr;
  QAction* ActCopyToClipboard = nullptr;
  QAction* ActGoToControl = nullptr;
  // Made by the first ShowList.
  TFr_kv_ErrorsTable* ErrorsTable = nullptr;

  // The rich edit of the text view.
  QTextEdit* TextEdit() const;

  void ActGoToControlUpdate();
  void ActGoToControlExecute();
  void BtnContinueClick();
  void ActCloseExecute();
  void ActCopyToClipboardExecute();
  // The title bar's close box and Esc close with mrCancel, never with 0.
  void reject() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void CreateErrorsTable();
};

// Each makes its own dialog, shows it modally and frees it (also when showing fails).
void ShowExceptionErrors(const std::exception& e);
void ShowErrorList(const QString& text);
void ShowErrorListCaption(const QString& caption, const QString& text);
// 0 at once without a list; else the modal result, with `chosen` the entry picked by
// "Перейти" (none otherwise). An empty caption reads "Список ошибок".
int ShowErrorListDialog(const QString& caption, const QString& message, TkvErrorList* list, TkvError*& chosen,
                        bool continueAllowed);
TkvError* SelectErrorFromList(const QString& caption, const QString& message, TkvErrorList* list);
// With goTo, the chosen entry's control is brought into focus.
void ShowErrorListGoTo(const QString& caption, const QString& message, TkvErrorList* list, bool goTo);
// The entry's text in red and its details (second text) in blue.
void ShowErrorDetails(TkvError* error);
