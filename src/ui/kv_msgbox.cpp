/*
 * Turns each kind of message into one call of KvMessageBox, which picks who answers: the installed
 * answerer first, then the escape button on the offscreen platform, else a real modal box. The
 * yes/no, error and information functions just fix the kind, the buttons and the caption. The
 * answerer and its current default button are process-wide state without locking.
 * InstallKvUiQuestions connects the question handler of the core layer to the same path.
 */
#include "ui/kv_msgbox.h"

#include "core/kv_question.h"
#include "platform/sysutils.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <utility>

namespace kv_msgbox_impl {

TkvMessageAnswerer& Answerer() {
  // A function-local static is built on first use, so an answerer can be installed even during
  // static initialization.
  static TkvMessageAnswerer answerer;
  return answerer;
}

QMessageBox::Icon IconOf(TkvMessageKind kind) {
  switch (kind) {
    case TkvMessageKind::Information: return QMessageBox::Information;
    case TkvMessageKind::Warning: return QMessageBox::Warning;
    case TkvMessageKind::Question: return QMessageBox::Question;
    case TkvMessageKind::Error: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButton& AnsweredDefault() {
  static QMessageBox::StandardButton button = QMessageBox::NoButton;
  return button;
}

int EscapeAnswer(QMessageBox::StandardButtons buttons) {
  // The first button present in this order wins: Abort, Retry and Ignore give Abort, while a box
  // with Yes alone gives NoButton.
  for (QMessageBox::StandardButton b : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Ok})
    if (buttons.testFlag(b)) return b;
  return QMessageBox::NoButton;
}

}  // namespace kv_msgbox_impl

TkvMessageAnswerer SetKvMessageAnswerer(TkvMessageAnswerer answerer) {
  // Handing back the previous answerer lets a caller put it back later with a second call.
  return std::exchange(kv_msgbox_impl::Answerer(), std::move(answerer));
}

QMessageBox::StandardButton KvAnsweredDefaultButton() { return kv_msgbox_impl::AnsweredDefault(); }

int KvMessageBox(TkvMessageKind kind, const QString& text, const QString& caption,
                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
  // a copy: the answerer may replace itself while it answers
  const TkvMessageAnswerer answerer = kv_msgbox_impl::Answerer();
  if (answerer) {
    // boxes may nest (an answerer may ask in turn): the outer default comes back after
    const QMessageBox::StandardButton outer = std::exchange(kv_msgbox_impl::AnsweredDefault(), defaultButton);
    const int answer = answerer(kind, text, caption, buttons);
    kv_msgbox_impl::AnsweredDefault() = outer;
    return answer;
  }
  // Tested after the answerer, so an installed one also answers on this platform.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
    return kv_msgbox_impl::EscapeAnswer(buttons);
  }
  // The temporary box lives until the end of the full expression, so it is destroyed after exec()
  // has returned the button.
  return MakeKvMessageBox(kind, text, caption, buttons, defaultButton)->exec();
}

std::unique_ptr<QMessageBox> MakeKvMessageBox(TkvMessageKind kind, const QString& text, const QString& caption,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) {
  // The active window becomes the parent, which keeps the box in front of it; with no active
  // window the box has no parent.
  auto box = std::make_unique<QMessageBox>(kv_msgbox_impl::IconOf(kind), caption, text, buttons,
                                           QApplication::activeWindow());
  if (defaultButton != QMessageBox::NoButton) box->setDefaultButton(defaultButton);
  return box;
}

QString KvApplicationTitle() { return QGuiApplication::applicationDisplayName(); }

bool MessageYesNo(const QString& caption, const QString& text) {
  // Yes is the default, so Enter confirms; an answer other than Yes counts as no.
  return KvMessageBox(TkvMessageKind::Question, text, caption, QMessageBox::Yes | QMessageBox::No,
                      QMessageBox::Yes) == QMessageBox::Yes;
}

bool QuestionYesNo(const QString& text) { return MessageYesNo(KvApplicationTitle(), text); }

void ErrorMessageBox(const QString& caption, const QString& text) {
  KvMessageBox(TkvMessageKind::Error, text, caption, QMessageBox::Ok);
}

void ShowErrorMessage(const QString& text) { ErrorMessageBox(KvApplicationTitle(), text); }

void InformationMessageBox(const QString& caption, const QString& text) {
  KvMessageBox(TkvMessageKind::Information, text, caption, QMessageBox::Ok);
}

void RunShowingErrors(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    ShowErrorMessage(ExceptionMessage(e));
  }
}

void InstallKvUiQuestions() {
  SetKvQuestionHandler([](const QString& text, const QString& caption) {
    // An empty caption falls back to the application title.
    return caption.isEmpty() ? QuestionYesNo(text) : MessageYesNo(caption, text);
  });
}
