#include "ui/kv_textlimit.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QValidator>

#include <algorithm>

#include "platform/sysutils.h"

namespace kv_textlimit_impl {

// Cuts what was just put in before the cursor (the end of a paste, the typed letter), so
// the text already there stays whole.
class TkvTextLengthValidator : public QValidator {
public:
  TkvTextLengthValidator(QLineEdit* edit, int maximum, const QValidator* previous)
      : QValidator(edit), FEdit(edit), FMaximum(maximum), FPrevious(previous) {}

  State validate(QString& input, int& pos) const override {
    State state = FPrevious ? FPrevious->validate(input, pos) : Acceptable;
    if (state == Invalid || input.size() <= FMaximum) return state;
    const int excess = input.size() - FMaximum;
    const int from = std::clamp(pos - excess, 0, FMaximum);
    input.remove(from, excess);
    pos = std::min(from, int(input.size()));
    // after the edit has taken the text: the hint stays put while the text changes
    QPointer<QLineEdit> edit = FEdit;
    const int maximum = FMaximum;
    QTimer::singleShot(0, FEdit, [edit, maximum] {
      if (edit && edit->isVisible())
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())),
                           QStringLiteral("<b>Ограничение длины</b><br>") + KvTextLimitHint(maximum).toHtmlEscaped(),
                           edit, QRect(), 10000);
    });
    return state;
  }
  void fixup(QString& input) const override {
    if (FPrevious) FPrevious->fixup(input);
  }

private:
  QLineEdit* FEdit;
  int FMaximum;
  QPointer<const QValidator> FPrevious;
};

}  // namespace kv_textlimit_impl

QString KvTextLimitHint(int maximum) {
  return Format(QStringLiteral("Допускается не более %d символов: лишние символы отброшены."), {maximum});
}

void KvLimitTextLength(QLineEdit* edit, int maximum) {
  if (!edit) return;
  // the edit's own limit would cut the text without a word before the validator sees it
  edit->setMaxLength(32767);
  edit->setValidator(new kv_textlimit_impl::TkvTextLengthValidator(edit, maximum, edit->validator()));
}
