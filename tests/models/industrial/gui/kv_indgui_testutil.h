#pragma once
// Helpers of the industrial editor's tests: modal windows answered from the event loop,
// grid rows and tree nodes found and clicked as the user does.

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

#include "support/kv_test_env.h"
#include "ui/kv_gridview.h"

namespace kvindguitest {

// Answers the next modal windows in turn: each step gets the window once it is the active
// modal one (and differs from the one the previous step answered).
class TModalSteps {
public:
  using TStep = std::function<void(QWidget* window)>;
  explicit TModalSteps(std::deque<TStep> steps) : FSteps(std::move(steps)) { Poll(); }
  ~TModalSteps() { *FAlive = false; }
  bool Done() const { return FSteps.empty(); }

private:
  void Poll() {
    QTimer::singleShot(20, [this, alive = FAlive] {
      if (!*alive || FSteps.empty()) return;
      // armed first: a step may open the next window and wait in it
      Poll();
      QWidget* window = QApplication::activeModalWidget();
      if (window && window != FLast && window->isVisible()) {
        FLast = window;
        TStep step = std::move(FSteps.front());
        FSteps.pop_front();
        step(window);
      }
    });
  }
  std::deque<TStep> FSteps;
  QWidget* FLast = nullptr;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The grid position of a row (the header is row 0) and its centre in the viewport.
inline QPoint RowPoint(TkvGridView* grid, int item, int col = 1) {
  return grid->CellRect(col, item + 1).center() - grid->viewport()->geometry().topLeft();
}

inline void ClickRow(TkvGridView* grid, int item, int col = 1) {
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowPoint(grid, item, col));
}

// The demo script's industrial sites for a test user: the demo user and folder mapped to the
// test's, every site id a new one (ids maps the demo's to them); the catalogue ids stay.
// Empty when the script cannot be read.
inline QString IndustrialDemoSql(const QString& user, const QString& folder, QHash<QString, QString>& ids) {
  QFile file(kvtest::SourceDir() + QStringLiteral("/server/demo/84_industrial_model.sql"));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QString sql = QString::fromUtf8(file.readAll());
  sql.replace(QStringLiteral("de000000-0000-4000-8000-000000000001"), user);
  sql.replace(QStringLiteral("df000000-0000-4000-8000-000000000002"), folder);
  static const QRegularExpression siteId(
      QStringLiteral("\\b(a7840000-0000-4000-8000-[0-9a-f]{12}|0151367f-a6dd-41e1-bec2-151ecd085b60|"
                     "df000000-0000-4000-8000-000000000084)\\b"));
  QString out;
  qsizetype from = 0;
  for (auto it = siteId.globalMatch(sql); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    QString& mapped = ids[m.captured(0)];
    if (mapped.isEmpty()) mapped = QUuid::createUuid().toString(QUuid::WithoutBraces);
    out += sql.mid(from, m.capturedStart() - from) + mapped;
    from = m.capturedEnd();
  }
  return out + sql.mid(from);
}

// Types over the edit's whole text as a user does (an empty text deletes it).
template <class TEditFrame>
void TypeInto(TEditFrame* edit, const QString& text) {
  edit->Edit()->setFocus();
  edit->Edit()->selectAll();
  if (text.isEmpty())
    QTest::keyClick(edit->Edit(), Qt::Key_Delete);
  else
    QTest::keyClicks(edit->Edit(), text);
}

}  // namespace kvindguitest
