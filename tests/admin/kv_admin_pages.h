#pragma once
// Driving the administrator's pages as a user does: modal windows answered while a step
// runs, grid rows found by their item and clicked.

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

#include "core/kv_application.h"
#include "core/kv_question.h"
#include "db/kv_dbitem.h"
#include "db/kv_useraccess.h"
#include "kv_admin_fixture.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"

namespace kvtest {

// What a modal window showed before the test closed it.
struct SeenWindow {
  QString Class, Caption, Text;
};

// Runs step while answering modal windows: a database dialog through answer on its own
// loop (closed with "No" when answer leaves it open); an error list is written down and
// closed, also while answer waits for it; any other modal window is written down and closed.
inline std::vector<SeenWindow> RunAnswering(const std::function<void()>& step,
                                            const std::function<void(Tkv_DataBaseDialog*)>& answer = {}) {
  std::vector<SeenWindow> seen;
  QWidget* last = nullptr;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w == last)
      return;
    last = w;
    if (auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w)) {
      seen.push_back({QStringLiteral("Tkv_DataBaseDialog"), dialog->windowTitle(), QString()});
      QTimer::singleShot(0, dialog, [&, dialog] {
        if (answer)
          answer(dialog);
        if (dialog->isVisible())
          dialog->done(2);
      });
    } else if (auto* errors = qobject_cast<TKv_ErrorDialog*>(w)) {
      // a list shows its entries, an exception its text
      const QString text = errors->GetText() + QLatin1Char('\n') + VisibleTexts(errors).join(QLatin1Char('\n'));
      seen.push_back({QStringLiteral("TKv_ErrorDialog"), errors->windowTitle(), text});
      errors->close();
    } else {
      seen.push_back({QString::fromLatin1(w->metaObject()->className()), w->windowTitle(), QString()});
      w->close();
    }
  });
  timer.start();
  step();
  return seen;
}

// The grid row (from 1) showing the item with this id; -1 when none does.
inline int RowOfId(TkvGridView* grid, const QString& id) {
  for (int row = 1; row < grid->RowCount(); ++row)
    if (auto* item = dynamic_cast<TDBGridItem*>(grid->ItemAtRow(row)))
      if (item->DBItem() && item->DBItem()->GetID() == id)
        return row;
  return -1;
}

inline QStringList CellsOfRow(TkvGridView* grid, int row) {
  TGridItem* item = grid->ItemAtRow(row);
  return item ? item->SubItems()->ToStringList() : QStringList();
}

inline void ClickCell(TkvGridView* grid, int col, int row) {
  // the cells lie on the viewport; the rectangle is the grid's
  const QPoint at = grid->viewport()->mapFrom(grid, grid->CellRect(col, row).center());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// A click on the button's own part (a button with a menu has its arrow on the right).
inline void ClickButton(QWidget* button) {
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
}

// The admin fixture with the program's main connection set to the test's own, speaking
// the program's Russian texts for the server's error codes, and messages recorded.
class AdminPageTest : public AdminServerTest {
protected:
  void SetUp() override {
    AdminServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const auto& [code, text] : KvServerErrorTexts()) FConnection->AddErrorText(code, text);
    KvApplication()->SetConnectionService(FConnection.get());
    FSavedOnline = KvApplication()->Online();
    FSavedOffline = KvApplication()->Offline();
    KvApplication()->SetConnected(true);
    FSavedAnswerer = SetKvMessageAnswerer(RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    // a table's delete question goes to the message boxes, as in the program
    FSavedQuestions = SetKvQuestionHandler([](const QString& text, const QString& caption) {
      return caption.isEmpty() ? QuestionYesNo(text) : MessageYesNo(caption, text);
    });
  }
  void TearDown() override {
    SetKvMessageAnswerer(FSavedAnswerer);
    SetKvQuestionHandler(FSavedQuestions);
    if (KvApplicationIfExists()) {
      KvApplication()->SetConnectionService(nullptr);
      KvApplication()->SetConnected(FSavedOnline);
      KvApplication()->SetOffline(FSavedOffline);
    }
    AdminServerTest::TearDown();
  }

  QStringList Errors, Infos, Questions;
  bool AnswerYes = true;

private:
  TkvMessageAnswerer FSavedAnswerer;
  TkvQuestionHandler FSavedQuestions;
  bool FSavedOnline = false, FSavedOffline = false;
};

}  // namespace kvtest
