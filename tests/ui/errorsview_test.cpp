// The errors grid: columns by content, the rows of a list, the selection after a fill
// and what a double click on a row does.

#include "ui/kv_errorsview.h"

#include "core/gui/kv_data.h"
#include "core/kv_errorlist.h"
#include "platform/sysutils.h"
#include "ui/kv_focus.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace errorsview_test {

// Joins the headings in column order, so that one comparison checks the number, the order and the
// text of the columns.
QStringList Captions(const T_kv_ErrorsView& view) {
  QStringList result;
  for (int i = 0; i < view.Columns()->Count(); ++i) result << view.Columns()->GetItem(i)->Caption();
  return result;
}

// The cells follow the columns shown: a row has three texts while the source column is there, an
// empty one if its error has no source, and two texts without that column.
QStringList Cells(const T_kv_ErrorsView& view, int row) {
  return view.Items()->GetItem(row)->SubItems()->ToStringList();
}

const QString kLevel = QStringLiteral("Уровень");
const QString kSource = QStringLiteral("Источник ошибки");
const QString kText = QStringLiteral("Ошибка");

// A view that was never filled already has its two columns and answers a question for the selected
// error with null. Both columns size themselves (casBoth), unlike the source column, which gets a
// set width.
TEST(ErrorsView, NewViewHasLevelAndTextColumnsAndNoEvents) {
  T_kv_ErrorsView view;
  EXPECT_EQ(Captions(view), QStringList({kLevel, kText}));
  EXPECT_EQ(view.Columns()->GetItem(0)->AutoSize(), casBoth);
  EXPECT_EQ(view.Columns()->GetItem(1)->AutoSize(), casBoth);
  EXPECT_FALSE(view.ShowErrorOnDblClick);
  EXPECT_FALSE(view.OnShowError);
  EXPECT_FALSE(view.OnErrorShown);
  EXPECT_EQ(view.GetSelectedError(), nullptr);
}

TEST(ErrorsView, RowsShowLevelSourceAndTextInListOrder) {
  TkvErrorList errors;
  // Every level, one of them with a source: the source column appears for all rows.
  errors.AddError(QStringLiteral("нет данных"), 0);
  errors.AddError(QStringLiteral("сообщение"), 1);
  // The argument order differs between the two calls: AddSectionError takes source, text, control
  // and level, while AddError takes the text, then the level.
  errors.AddSectionError(QStringLiteral("Помещение 1"), QStringLiteral("внимание"), nullptr, 2);
  errors.AddError(QStringLiteral("ошибка"), 3);
  errors.AddError(QStringLiteral("авария"), 4);
  errors.AddError(QStringLiteral("вне шкалы"), 5);
  T_kv_ErrorsView view;
  view.ShowErrors(&errors);
  EXPECT_EQ(Captions(view), QStringList({kLevel, kSource, kText}));
  // Levels 3 and 4 share one caption, so the fifth row reads the same as the fourth in its first
  // cell. Level 5 has no caption: its level cell is empty, but the row is still listed.
  const QStringList expected[] = {
      {QStringLiteral("Нет данных"), QString(), QStringLiteral("нет данных")},
      {QStringLiteral("Сообщение"), QString(), QStringLiteral("сообщение")},
      {QStringLiteral("Внимание"), QStringLiteral("Помещение 1"), QStringLiteral("внимание")},
      {QStringLiteral("Ошибка"), QString(), QStringLiteral("ошибка")},
      {QStringLiteral("Ошибка"), QString(), QStringLiteral("авария")},
      {QString(), QString(), QStringLiteral("вне шкалы")},
  };
  ASSERT_EQ(view.Items()->Count(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Cells(view, i), expected[i]) << i;
    auto* item = dynamic_cast<TErrorItem*>(view.Items()->GetItem(i));
    ASSERT_NE(item, nullptr);
    // The row refers to the very entry of the list, not to a copy, and row i belongs to entry i.
    EXPECT_EQ(item->Error.Get(), errors.GetItem(i));
  }

  // Without any source the column goes again.
  TkvErrorList plain;
  // The view filled before is used again, so this shows the source column being taken away and not
  // merely never added.
  plain.AddError(QStringLiteral("одна"), 3);
  view.ShowErrors(&plain);
  EXPECT_EQ(Captions(view), QStringList({kLevel, kText}));
  EXPECT_EQ(Cells(view, 0), QStringList({QStringLiteral("Ошибка"), QStringLiteral("одна")}));
}

// The width is that of the widest source plus 10, but no more than 300. A source measuring 120
// would give 130, one measuring 400 gives 300.
TEST(ErrorsView, SourceColumnIsAsWideAsItsWidestTextUpTo300) {
  T_kv_ErrorsView view;
  const QString shortSource = QStringLiteral("Узел");
  const QString longSource = QString(80, QLatin1Char('W'));
  // With 10 added, only a text wider than 290 goes past 300. The check makes sure that the font in
  // use really brings the second case to the limit.
  ASSERT_GT(view.MeasureText(longSource, false).width(), 290);
  const struct {
    QString source;
    int width;
  } cases[] = {
      {shortSource, view.MeasureText(shortSource, view.WordWrap()).width() + 10},
      {longSource, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.toStdString());
    TkvErrorList errors;
    // An entry without a source comes first, so the width has to be found over the whole list and
    // not from its first entry.
    errors.AddError(QStringLiteral("без источника"), 2);
    errors.AddSectionError(c.source, QStringLiteral("текст"), nullptr, 3);
    view.ShowErrors(&errors);
    // Index 1 is the source column only while there are three columns; with two it would be the
    // text column.
    ASSERT_EQ(view.Columns()->Count(), 3);
    TGridColumn* source = view.Columns()->GetItem(1);
    EXPECT_EQ(source->Width(), c.width);
    EXPECT_EQ(source->AutoSize(), casNone);
  }
  // Without a list the widest text counts as 0, which leaves just the 10 added to it.
  EXPECT_EQ(view.MeasureSourceWidth(nullptr), 10);
}

TEST(ErrorsView, FillSelectsTheFirstErrorAndAnEmptyListKeepsTheColumns) {
  TkvErrorList errors;
  errors.AddSectionError(QStringLiteral("Участок"), QStringLiteral("первая"), nullptr, 3);
  errors.AddError(QStringLiteral("вторая"), 2);
  T_kv_ErrorsView view;
  int selectedEvents = 0;
  view.OnSelected = [&](TkvGridView*) { ++selectedEvents; };
  view.ShowErrors(&errors);
  EXPECT_EQ(view.GetSelectedError(), errors.GetItem(0));
  EXPECT_EQ(view.SelectedIndex(), 0);
  // At least one event is asked for, not exactly one: how often the selection changes during a
  // fill is left open.
  EXPECT_GE(selectedEvents, 1);

  // Refilling with the same list selects the first row again, not the one chosen.
  view.SetSelectedIndex(1);
  EXPECT_EQ(view.GetSelectedError(), errors.GetItem(1));
  view.ShowErrors(&errors);
  EXPECT_EQ(view.GetSelectedError(), errors.GetItem(0));

  TkvErrorList empty;
  // The casts give both pointers one type, which the braced list needs to be deduced.
  for (const TkvErrorList* list : {static_cast<const TkvErrorList*>(&empty), static_cast<const TkvErrorList*>(nullptr)}) {
    view.ShowErrors(list);
    EXPECT_EQ(view.Items()->Count(), 0);
    EXPECT_EQ(view.GetSelectedError(), nullptr);
    // An empty or null list leaves the columns of the last fill alone. The source column therefore
    // stays here, although a filled list without sources would remove it.
    EXPECT_EQ(Captions(view), QStringList({kLevel, kSource, kText}));
  }
}

// A window with a page control (the error's control on the second page) and the grid.
class ErrorsViewDblClick : public ::testing::Test {
protected:
  void SetUp() override {
    InstallKvFocusControl();
    auto* layout = new QVBoxLayout(&FWindow);
    FPages = new QTabWidget;
    FFirstEdit = new QLineEdit;
    FTargetEdit = new QLineEdit;
    FPages->addTab(FFirstEdit, QStringLiteral("Общие"));
    FPages->addTab(FTargetEdit, QStringLiteral("Размеры"));
    FView = new T_kv_ErrorsView;
    layout->addWidget(FPages);
    layout->addWidget(FView);
    // The control lies on the second page, which is hidden at first, so going to this error has to
    // bring the page forward before the focus can move.
    FError = FErrors.AddSectionError(QStringLiteral("Размеры"), QStringLiteral("Ширина не задана"), FTargetEdit, 3);
    FErrors.AddError(QStringLiteral("другая"), 2);
    FView->ShowErrors(&FErrors);
    FWindow.resize(500, 400);
    FWindow.show();
    QApplication::setActiveWindow(&FWindow);
    // QApplication::focusWidget() reports a widget only in the active window, so the focus checks
    // would mean nothing without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    FFirstEdit->setFocus();
    // The rows must have their places before DoubleClickFirstRow asks for the rectangle of a cell.
    FView->RunLayout();
  }
  // The hook is set outside the fixture and would stay in force for later tests if it were not
  // taken back.
  void TearDown() override { SetFocusControlHook(nullptr); }

  // Double-clicks the first data row in its text cell, as a user would.
  void DoubleClickFirstRow() {
    // The text column is the last one whether or not there is a source column. If the row is not
    // found, its index is -1, the rectangle comes out invalid and the next check stops the helper.
    const QRect cell = FView->visualRect(FView->model()->index(FirstModelRow(), FView->model()->columnCount() - 1));
    ASSERT_TRUE(cell.isValid());
    // An item view gets its mouse events through the viewport, and visualRect gives the cell in
    // the viewport's coordinates.
    QTest::mouseClick(FView->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(FView->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // The model row of the first error (the model may or may not hold the header row).
  int FirstModelRow() const {
    // The row is found by its text, which differs between the two errors. With a header row in the
    // model the answer is 1, without one it is 0.
    for (int r = 0; r < FView->model()->rowCount(); ++r)
      if (FView->model()->index(r, FView->model()->columnCount() - 1).data().toString() == FError->Text()) return r;
    return -1;
  }

  // The window owns the widgets put into its layout; the pointers below only refer to them.
  QWidget FWindow;
  QTabWidget* FPages = nullptr;
  QLineEdit* FFirstEdit = nullptr;
  QLineEdit* FTargetEdit = nullptr;
  T_kv_ErrorsView* FView = nullptr;
  // Members go in reverse order, so this list is gone before the window deletes the grid that
  // still shows its rows.
  TkvErrorList FErrors;
  TkvError* FError = nullptr;
};

// With the flag off, only the ordinary item event comes. With it on, that event is replaced by
// going to the control or by OnShowError if one is set, and OnErrorShown follows in both cases.
TEST_F(ErrorsViewDblClick, TheErrorsViewFocusesTheControlOfAnErrorOnDoubleClick) {
  const struct {
    const char* name;
    bool showOnDblClick;
    bool ownShowError;
    QStringList log;
    bool focused;  // the error's control got the focus and its page came forward
  } cases[] = {
      {"grid's own handling", false, false, {QStringLiteral("item dblclick")}, false},
      {"focus the control", true, false, {QStringLiteral("shown")}, true},
      {"own way of showing", true, true, {QStringLiteral("show Ширина не задана"), QStringLiteral("shown")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one window. Without this step the third case would begin on the page the
    // second one opened and would seem to have moved there itself.
    FPages->setCurrentIndex(0);
    FFirstEdit->setFocus();
    QStringList log;
    FView->ShowErrorOnDblClick = c.showOnDblClick;
    FView->OnItemDblClick = [&](TkvGridView*, TGridItem*) { log << QStringLiteral("item dblclick"); };
    FView->OnErrorShown = [&](T_kv_ErrorsView* sender) {
      EXPECT_EQ(sender, FView);
      log << QStringLiteral("shown");
    };
    FView->OnShowError = nullptr;
    if (c.ownShowError)
      FView->OnShowError = [&](T_kv_ErrorsView*, TkvError* error) { log << QStringLiteral("show ") + error->Text(); };
    // A failed check inside the helper leaves only the helper. The log is then empty and fails the
    // next comparison, as each case expects an entry.
    DoubleClickFirstRow();
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(FPages->currentIndex() == 1, c.focused);
    EXPECT_EQ(QApplication::focusWidget() == FTargetEdit, c.focused);
  }
}

TEST_F(ErrorsViewDblClick, RowsWithoutAnErrorOrOfAnotherClassAreRefused) {
  FView->ShowErrorOnDblClick = true;
  int shown = 0;
  FView->OnErrorShown = [&](T_kv_ErrorsView*) { ++shown; };
  FView->DoItemDblClick(nullptr);
  auto* item = dynamic_cast<TErrorItem*>(FView->Items()->GetItem(0));
  ASSERT_NE(item, nullptr);
  // This is the state of a row whose entry is gone: it is passed over silently, like a null row.
  item->Error = nullptr;
  FView->DoItemDblClick(item);
  EXPECT_EQ(shown, 0);
  TGridItem foreign;
  // A row of another class is not passed over: it raises an exception, and nothing is reported as
  // shown.
  EXPECT_THROW(FView->DoItemDblClick(&foreign), Exception);
  EXPECT_EQ(shown, 0);
}

// The list is the caller's: it may lose entries, be cleared and refilled or go away while
// the grid still shows its rows, and the grid may paint or be asked for a row before it is
// filled again. It goes on showing what it showed; entries that are gone are not offered.
TEST(ErrorsViewLifetime, RowsOutliveTheEntriesTheyShow) {
  TKvData data;  // the level pictures are drawn beside the level texts
  const struct {
    const char* name;
    // The step gets the owning pointer itself, so that it can also free the list.
    std::function<void(std::unique_ptr<TkvErrorList>&)> change;
    bool secondGone;
  } cases[] = {
      {"first entry removed", [](std::unique_ptr<TkvErrorList>& list) { list->Delete(0); }, false},
      {"cleared and refilled",
       [](std::unique_ptr<TkvErrorList>& list) {
         // The list again has two entries afterwards, and they may even lie where the old ones
         // were. The old rows must still not take them for their own.
         list->Clear();
         list->AddError(QStringLiteral("новая"), 1);
         list->AddError(QStringLiteral("ещё одна"), 3);
       },
       true},
      {"list freed", [](std::unique_ptr<TkvErrorList>& list) { list.reset(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto errors = std::make_unique<TkvErrorList>();
    errors->AddSectionError(QStringLiteral("Помещение 1"), QStringLiteral("Ширина не задана"), nullptr, 4);
    // This pointer dangles once its entry is deleted, so it is read below only where secondGone is
    // false.
    TkvError* second = errors->AddError(QStringLiteral("Проверьте высоту"), 2);
    QWidget window;
    auto* view = new T_kv_ErrorsView(&window);
    (new QVBoxLayout(&window))->addWidget(view);
    view->ShowErrors(errors.get());
    window.resize(500, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->RunLayout();
    QApplication::processEvents();
    // Taken after layout and pending events, so that a later difference can come only from the
    // change to the list.
    const QImage before = view->grab().toImage();
    QStringList log;
    view->ShowErrorOnDblClick = true;
    // The handler reads the error's text, so calling it for a deleted entry would touch freed
    // memory.
    view->OnShowError = [&](T_kv_ErrorsView*, TkvError* error) { log << error->Text(); };
    view->OnErrorShown = [&](T_kv_ErrorsView*) { log << QStringLiteral("shown"); };

    c.change(errors);
    view->viewport()->update();
    QApplication::processEvents();
    // The same picture means that the rows paint from what they hold themselves, without going
    // back to the entries.
    EXPECT_EQ(view->grab().toImage(), before);
    EXPECT_EQ(view->GetSelectedError(), nullptr);
    view->DoItemDblClick(view->Items()->GetItem(0));
    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('|')).toStdString();
    view->SetSelectedIndex(1);
    // After the first entry is deleted, the second has index 0 in the list but is still row 1 of
    // the grid; the row keeps to its entry, not to its index.
    EXPECT_EQ(view->GetSelectedError(), c.secondGone ? nullptr : second);
    view->DoItemDblClick(view->Items()->GetItem(1));
    EXPECT_EQ(log, c.secondGone ? QStringList() : QStringList({QStringLiteral("Проверьте высоту"), QStringLiteral("shown")}));

    // After the list was freed this passes null, so the three cases end with 1, 2 and 0 rows.
    view->ShowErrors(errors.get());
    EXPECT_EQ(view->Items()->Count(), errors ? errors->Count() : 0);
    EXPECT_EQ(view->GetSelectedError(), errors && errors->Count() ? errors->GetItem(0) : nullptr);
  }
}

TEST(ErrorsViewPictures, LevelPicturesComeFromTheSharedWindowPictures) {
  // Asked before the shared data is created here: the picture is then null, unless such data
  // already exists.
  EXPECT_TRUE(T_kv_ErrorsView::LevelPicture(3).isNull() || KvData());
  TKvData data;
  // The level is itself the index of the picture. Levels 3 and 4, which share a caption, are each
  // compared with a picture of their own index.
  for (int level = 0; level <= 4; ++level)
    EXPECT_EQ(T_kv_ErrorsView::LevelPicture(level).toImage(), data.WindowImages16x16.Pixmap(level).toImage()) << level;
  EXPECT_TRUE(T_kv_ErrorsView::LevelPicture(7).isNull());
}

}  // namespace errorsview_test
