#pragma once
// An answerer of the program's message boxes that keeps what they said, for fixtures that
// install it over their whole test and check the texts afterwards.

#include "ui/kv_msgbox.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace kvtest {

// Questions go to questions and get Yes while answerYes holds (read at each question),
// else No; errors go to errors and the rest to infos, answered OK. The lists and the flag
// must outlive the answerer's installation.
inline TkvMessageAnswerer RecordingAnswerer(QStringList& errors, QStringList& infos, QStringList& questions,
                                            const bool& answerYes) {
  return [&errors, &infos, &questions, &answerYes](TkvMessageKind kind, const QString& text, const QString&,
                                                   QMessageBox::StandardButtons) {
    if (kind == TkvMessageKind::Question) {
      questions << text;
      return int(answerYes ? QMessageBox::Yes : QMessageBox::No);
    }
    (kind == TkvMessageKind::Error ? errors : infos) << text;
    return int(QMessageBox::Ok);
  };
}

}  // namespace kvtest
