#pragma once
// A user's hands on the fire-risk calculator frames (both calculators' tests): typing into
// an edit, clicking buttons and boxes, choosing a row by keys, and reading the results.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QTest>

#include <cmath>

#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "expert/gui/kv_fr_esfrcalculatorbase.h"
#include "ui/data/kv_dynvalue.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_textedit.h"

namespace esfrtest {

const QString kInputError = QStringLiteral("Ошибка в исходных данных");
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

// Types the text key by key; letters beyond ASCII come as the text of a key.
inline void TypeKeys(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
      QTest::keyClick(widget, static_cast<char>(c.unicode()));
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Replaces the edit's text by typing (empty: only clears it).
inline void Type(TFr_kv_Edit* editor, const QString& text) {
  QLineEdit* edit = editor->Edit();
  edit->setFocus();
  edit->selectAll();
  // typed over the selection: an emptied edit may take its default back at once
  if (text.isEmpty())
    QTest::keyClick(edit, Qt::Key_Backspace);
  else
    TypeKeys(edit, text);
}

inline void Click(QAbstractButton* button) {
  ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

inline void Click(TFr_kv_CheckBox* box) { Click(box->CheckBox()); }

// Walks the list with the arrow keys to the row showing the text.
inline void Choose(TFr_kv_ComboBox* combo, const QString& text) {
  QComboBox* box = combo->ComboBox();
  const int target = box->findText(text);
  ASSERT_GE(target, 0) << text.toStdString();
  box->setFocus();
  while (box->currentIndex() < target) QTest::keyClick(box, Qt::Key_Down);
  while (box->currentIndex() > target) QTest::keyClick(box, Qt::Key_Up);
}

// The edit's number; NaN when it holds none.
inline double Number(const TFr_kv_Edit* editor) {
  double value = std::nan("");
  TryTextToFloat(editor->GetText(), value);
  return value;
}

inline ::testing::AssertionResult Near(double actual, double expected, double relative = 1e-8) {
  if (std::abs(actual - expected) <= relative * std::abs(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual " << actual << ", expected " << expected;
}

inline QColor TextColor(QWidget* w) { return w->palette().color(QPalette::Text); }

inline int MaxLevel(Tfr_kv_EsFRCalculatorBase* calc) {
  TkvErrorList list;
  calc->Validate(&list);
  return list.MaxLevel();
}

// The answer's value the calculator gives.
inline QString Answer(Tfr_kv_EsFRCalculatorBase* calc) {
  TkvDynValue item;
  calc->SaveValue(&item);
  return item.Value();
}

}  // namespace esfrtest
