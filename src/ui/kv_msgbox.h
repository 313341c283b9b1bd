#pragma once
// The program's modal message boxes. Every box goes through one answerer: tests (and
// any code that must not block) install one; without it a real QMessageBox runs.

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

enum class TkvMessageKind { Information, Warning, Question, Error };

// Returns the button chosen (a QMessageBox::StandardButton value).
using TkvMessageAnswerer = std::function<int(TkvMessageKind kind, const QString& text, const QString& caption,
                                             QMessageBox::StandardButtons buttons)>;

// Returns the answerer it replaces; an empty function restores the real boxes.
TkvMessageAnswerer SetKvMessageAnswerer(TkvMessageAnswerer answerer);
// While an answerer answers: the default button of the box it stands in for.
QMessageBox::StandardButton KvAnsweredDefaultButton();

// The box KvMessageBox shows, made but not shown: the kind's icon, the buttons with
// their texts as Qt's translation gives them, the default button when one is given.
std::unique_ptr<QMessageBox> MakeKvMessageBox(TkvMessageKind kind, const QString& text, const QString& caption,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The one road every box of the family takes. On a platform without a screen and with
// no answerer nobody could answer: the text goes to standard error and the answer is
// the escape button (No, else Cancel, else OK), so nothing waits forever.
int KvMessageBox(TkvMessageKind kind, const QString& text, const QString& caption,
                 QMessageBox::StandardButtons buttons,
                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The application title: the caption of the boxes that take none.
QString KvApplicationTitle();

// Question icon, Yes and No; true for Yes.
bool MessageYesNo(const QString& caption, const QString& text);
bool QuestionYesNo(const QString& text);
// Error icon and OK.
void ErrorMessageBox(const QString& caption, const QString& text);
void ShowErrorMessage(const QString& text);
// Information icon and OK.
void InformationMessageBox(const QString& caption, const QString& text);
// Runs a user's step from the event loop: an error it raises is shown, not passed on.
void RunShowingErrors(const std::function<void()>& step);

// Puts the yes/no questions of the layers without windows (KvAskYesNo) through
// QuestionYesNo / MessageYesNo. Call once at program start, after the QApplication.
void InstallKvUiQuestions();
