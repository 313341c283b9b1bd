/*
 * Each test starts with a visible panel and no calculation; Bind gives it one, which the fixture
 * keeps owning while the panel gets a raw pointer. Input goes through simulated mouse and key
 * events, so the panel's own handlers run. Message boxes land in Errors, Infos and Questions,
 * which gather across clicks until a test clears them, while error dialogs come back from
 * ClickSeeingDialogs.
 */
#pragma once
// The administrator panel shown over a built calculation, driven by clicks and typing; its
// message boxes answered and recorded, its error dialogs read and closed.

#include "kv_adminpanel_testutil.h"
#include "models/field/ui/kv_fr_poladminpanel.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_f_errors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace kvadminpaneltest {

struct TSeenDialog {
  QString Caption;
  QStringList Lines;
};

class AdminPanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    Panel = std::make_unique<TFr_kv_PolAdminPanel>();
    Panel->resize(1200, 600);
    Panel->show();
  }
  void TearDown() override {
    // The panel goes before the model because it was given a raw pointer to it.
    Panel.reset();
    Model.reset();
    SetKvMessageAnswerer(FOldAnswerer);
  }

  void Bind(std::unique_ptr<TkvPolModel> model) {
    Model = std::move(model);
    Panel->SetCalculation(Model.get());
  }

  static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // The error dialogs a click opens, each read and closed.
  std::vector<TSeenDialog> ClickSeeingDialogs(QAbstractButton* button) {
    std::vector<TSeenDialog> seen;
    QTimer poll;
    poll.setInterval(20);
    // A dialog run modally keeps Click from returning until it closes, so the timer must already
    // be running to reach it from inside that nested event loop. Ticks that find no error dialog
    // do nothing.
    QObject::connect(&poll, &QTimer::timeout, [&seen] {
      auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      seen.push_back({dialog->windowTitle(), dialog->GetText().split(QRegularExpression(QStringLiteral("\r?\n")))});
      dialog->ActCloseExecute();
    });
    poll.start();
    Click(button);
    return seen;
  }

  // The memo's text replaced as a user types it, line by line.
  void TypeMemo(const QStringList& lines) {
    QPlainTextEdit* memo = Panel->PointsMemo;
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Delete);
    for (int i = 0; i < lines.size(); ++i) {
      // Return goes only between lines: three lines take two, leaving no empty last line.
      if (i > 0) QTest::keyClick(memo, Qt::Key_Return);
      QTest::keyClicks(memo, lines[i]);
    }
  }
  static void TypeInto(QWidget* edit, const QString& text) {
    // The given widget wraps the line edit that takes the keys; an empty text just leaves it
    // cleared.
    auto* line = edit->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->setFocus();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
  }

  std::unique_ptr<TkvPolModel> Model;
  std::unique_ptr<TFr_kv_PolAdminPanel> Panel;
  QStringList Errors, Infos, Questions;
  bool AnswerYes = true;

private:
  TkvMessageAnswerer FOldAnswerer;
};

}  // namespace kvadminpaneltest
