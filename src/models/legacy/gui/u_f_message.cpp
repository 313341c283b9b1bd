#include "models/legacy/gui/u_f_message.h"

#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_status_bar.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace u_f_message_impl {

struct KindLook {
  QString caption;
  int picture;  // −1: none
  bool question;
  TkvMessageKind box;
};

static KindLook LookOf(int kind) {
  switch (kind) {
    case 16: return {QStringLiteral("Ошибка"), 0, false, TkvMessageKind::Error};
    case 48: return {QStringLiteral("Предупреждение"), 1, false, TkvMessageKind::Warning};
    case 64: return {QStringLiteral("Информация"), 2, false, TkvMessageKind::Information};
    case 32: return {QStringLiteral("Вопрос"), 3, true, TkvMessageKind::Question};
    default: return {QString(), -1, false, TkvMessageKind::Information};
  }
}

// What the dialog gives when its count-down ends.
static int CountDownResult(int default_result) { return default_result == 0 ? 2 : default_result; }

// The dialog's result for a box's answer. An answer that is none of the dialog's buttons
// is nobody answering: the count-down, when there is one, ends with the default result;
// without one the box counts as closed.
static int ResultOf(const KindLook& look, int answer, int timeout, int default_result) {
  if (look.question) {
    if (answer == QMessageBox::Yes) return 6;
    if (answer == QMessageBox::No) return 7;
  } else if (answer != QMessageBox::NoButton) {
    return 7;  // its one button, however the answerer names it
  }
  return timeout >= 1 ? CountDownResult(default_result) : 2;
}

// The program's main window: the visible top-level one first.
static QWidget* MainForm() {
  QWidget* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!qobject_cast<QMainWindow*>(w)) continue;
    if (w->isVisible()) return w;
    if (!found) found = w;
  }
  return found;
}

static bool AnswererInstalled() {
  TkvMessageAnswerer answerer = SetKvMessageAnswerer({});
  const bool installed = static_cast<bool>(answerer);
  SetKvMessageAnswerer(std::move(answerer));
  return installed;
}

}  // namespace u_f_message_impl

Tf_message::Tf_message(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("f_message"));
  setWindowTitle(QStringLiteral("Сообщение"));
  setFixedSize(KvScaled(397, this), KvScaled(134, this));
  i_type = new QLabel(this);
  i_type->setObjectName(QStringLiteral("i_type"));
  i_type->setGeometry(KvScaled(24, this), KvScaled(30, this), 32, 32);
  l_text = new QLabel(this);
  l_text->setObjectName(QStringLiteral("l_text"));
  l_text->setGeometry(KvScaled(78, this), KvScaled(12, this), KvScaled(297, this), KvScaled(65, this));
  l_text->setAlignment(Qt::AlignCenter);
  l_text->setWordWrap(true);
  l_text->setToolTip(QStringLiteral("Скопировать в буфер обмена - Ctrl+C"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const Tj_dialog_strips strips = add_dialog_strips(this, layout, QStringLiteral("fr_YesNo"));
  fr_YesNo = strips.yes_no;
  fr_status_bar_1 = strips.status;
  fr_YesNo->bb_yes->setText(QStringLiteral("Ок"));
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Action_Copy = new QAction(this);
  Action_Copy->setObjectName(QStringLiteral("Action_Copy"));
  Action_Copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  addAction(Action_Copy);
  connect(Action_Copy, &QAction::triggered, this, [this] { Action_CopyExecute(); });
  connect(fr_YesNo->bb_yes, &QPushButton::clicked, this, [this] { done(6); });
  connect(fr_YesNo->bb_no, &QPushButton::clicked, this, [this] { done(7); });
}

void Tf_message::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void Tf_message::FormShow() {
  const u_f_message_impl::KindLook look = u_f_message_impl::LookOf(kind);
  kind_caption = look.caption;
  static const QStyle::StandardPixmap pictures[4] = {QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxWarning,
                                                     QStyle::SP_MessageBoxInformation,
                                                     QStyle::SP_MessageBoxQuestion};
  i_type->setPixmap(look.picture < 0 ? QPixmap() : style()->standardIcon(pictures[look.picture]).pixmap(32, 32));
  fr_YesNo->bb_yes->setVisible(look.question);
  fr_YesNo->bb_no->setText(look.question ? QStringLiteral("Нет") : QStringLiteral("Закрыть"));
  fr_YesNo->arrange();
  show_caption();
  if (timeout >= 1) Timer1->start();
}

void Tf_message::show_caption() {
  if (timeout < 1)
    setWindowTitle(kind_caption);
  else  // the word after the number begins with a Latin c, as the users know it
    setWindowTitle(kind_caption + QStringLiteral(" (таймаут - ") + QString::number(timeout) +
                   QStringLiteral(" cекунд)"));
}

void Tf_message::Timer1Timer() {
  --timeout;
  if (timeout <= 0) {
    Timer1->stop();
    done(u_f_message_impl::CountDownResult(default_result));
    return;
  }
  show_caption();
}

void Tf_message::Action_CopyExecute() {
  // Copies whatever the clipboard held before, empty or not: a copy key that works
  // only over an earlier text copy would look broken.
  QGuiApplication::clipboard()->setText(l_text->text());
}

void Tf_message::reject() {
  Timer1->stop();
  done(2);
}

int show_message_dialog(const QString& text, int kind, int timeout, int default_result) {
  const u_f_message_impl::KindLook look = u_f_message_impl::LookOf(kind);
  const bool answerer = u_f_message_impl::AnswererInstalled();
  // Without a screen nobody could answer a box that waits; one that counts down ends
  // by itself, so it runs as on a screen.
  if (answerer || (timeout < 1 && QGuiApplication::platformName() == QLatin1String("offscreen"))) {
    const int answer = KvMessageBox(look.box, text, look.caption,
                                    look.question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Close);
    // what the windowless box gives stands for nobody answering
    return u_f_message_impl::ResultOf(look, answerer ? answer : int(QMessageBox::NoButton), timeout, default_result);
  }
  Tf_message form(u_f_message_impl::MainForm());
  form.l_text->setText(text);
  form.kind = kind;
  form.timeout = timeout;
  form.default_result = default_result;
  return form.exec();
}
