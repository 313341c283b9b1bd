#pragma once
// Small modal dialogs many parts share, all built on the standard Yes/No dialog: a dialog
// component with an apply step, a multi-line text input, a Yes/No question with HTML text,
// HTML message boxes whose "do not show again" answer is kept in the ini file, the
// one-time offline-mode notice and a forwarder to the object edit form.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct QMetaObject;
class TkvStandartDialog;

// A non-visual dialog: Execute shows the form; its Yes button runs DoApply and closes the
// form only when DoApply did not raise (the error is shown and the form stays open).
class TkvCustomDialog : public QObject {
  Q_OBJECT
public:
  explicit TkvCustomDialog(QObject* owner = nullptr);
  ~TkvCustomDialog() override;

  // True when the form closed with OK; false without showing when BeforeExecute refused.
  bool Execute();
  void SetCaption(const QString& text);
  TkvStandartDialog* Form() const { return FForm.get(); }

  std::function<void(QObject* sender)> OnApply;

protected:
  virtual void BeforeExecute(bool& allowed) {}
  virtual void DoApply();

private:
  void YesClick();
  std::unique_ptr<TkvStandartDialog> FForm;
};

// The ini file the remembered answers go to (the application's unless set); returns the
// one it replaces. An empty name goes back to the application's.
QString SetKvDialogsIniFileName(const QString& fileName);
QString KvDialogsIniFileName();

// Multi-line input; on OK text := the memo's text and true.
bool InputQueryMemo(const QString& caption, const QString& prompt, QString& text);
// Question with Yes "Да" / No "Нет" over a plain text shown as HTML; true for Yes. The
// form's modal result goes to modalResult when given.
bool ShowYesNoHtml(const QString& caption, const QString& message, int* modalResult = nullptr);
// Shows an HTML file; a button with an empty caption is hidden.
void ShowHtmlFile(const QString& yesCaption, const QString& noCaption, const QString& fileName);
// The offline-mode notice, once per installation ("Dialogs" / "OfflModeWarn"). Always true.
bool ShowOfflineNotice();
// Information box with HTML content; with dontShowAgain, a check box
// "Больше не показывать это сообщение" ticked as it says, and its state afterwards.
void ShowHtmlMessage(const QString& html, bool* dontShowAgain = nullptr);
// An information box the user can silence for good: the answer is kept under key in the
// section "Dialogs", or "<Login>.Dialogs" when perUser is set and someone is logged in.
// Nothing is shown for an empty html; an empty key shows the box without the check box.
void ShowHtmlMessageOnce(const QString& html, const QString& key, bool perUser);
// The object edit form; its result.
bool EditObject(const QString& caption, const QMetaObject* frameClass, QObject* object, bool readOnly);
