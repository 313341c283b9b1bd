// The frame family: button bars, tool button order and popup menu, table frames with
// their empty state, default action and export, and the table view over memory tables.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/kv_errorlist.h"
#include "core/kv_application.h"
#include "db/kv_dbitem.h"
#include "db/kv_labeltreeitem.h"
#include "db/kv_table.h"
#include "db/kv_tableclipboard.h"
#include "db/kv_tabletyped.h"
#include "platform/sysutils.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_exportintf.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_errorstable.h"
#include "ui/kv_fr_objectedititem.h"
#include "ui/kv_fr_table.h"
#include "ui/kv_fr_tree.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_search.h"
#include "kv_checklistdialog_driver.h"
#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "support/kv_toolbar_fit.h"

namespace frames_test {

// ---------------------------------------------------------------- button bar

TEST(FramesButtons, SpreadSharesTheWidthAmongVisibleButtons) {
  QWidget panel;
  std::vector<QWidget*> buttons;
  for (int i = 0; i < 3; ++i) buttons.push_back(new QPushButton(&panel));
  // Both side margins and the gaps are 2, so three visible buttons share 530 - 4 - 4 = 522 pixels,
  // 174 each, and each next one starts 174 + 2 = 176 further right.
  SpreadControls(530, buttons, 2, 2, 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(buttons[i]->x(), 2 + i * 176) << i;
    EXPECT_EQ(buttons[i]->width(), 174) << i;
    EXPECT_EQ(buttons[i]->y(), 2);
  }
  // The panel is never shown, so isVisible() is false for all three buttons anyway. It is a
  // button's own hide() that takes it out of the share.
  buttons[1]->hide();
  SpreadControls(530, buttons, 2, 2, 2);
  // Two visible buttons leave one gap: (530 - 4 - 2) / 2 = 262, and the second starts at 2 + 262 +
  // 2 = 266.
  EXPECT_EQ(buttons[0]->geometry(), QRect(2, 2, 262, buttons[0]->height()));
  EXPECT_EQ(buttons[2]->x(), 266);
  EXPECT_EQ(buttons[2]->width(), 262);
  for (QWidget* b : buttons) b->hide();
  SpreadControls(530, buttons, 2, 2, 7);  // none visible: only the tops move
  EXPECT_EQ(buttons[0]->y(), 7);
  // The 262 is left over from the two-button layout, which shows that the last call did not touch
  // the widths.
  EXPECT_EQ(buttons[0]->width(), 262);
}

TEST(FramesButtons, SecondBarLaysOutYesYes2No) {
  TFr_kv_ButtonsYesNo2 bar;
  bar.resize(302, 25);
  // The bar is never shown, and Qt holds back the resize event of a hidden widget, so the layout
  // is asked for directly.
  bar.ArrangeButtons();
  EXPECT_EQ(bar.height(), 25);
  EXPECT_EQ(bar.BtnYes->text(), "Сохранить");
  EXPECT_EQ(bar.BtnNo->text(), "Отмена");
  EXPECT_LT(bar.BtnYes->x(), bar.BtnYes2->x());
  EXPECT_LT(bar.BtnYes2->x(), bar.BtnNo->x());
  // Margins take 4 pixels and the two gaps another 4, which leaves 294 for three buttons, 98 each.
  EXPECT_EQ(bar.BtnYes->width(), (302 - 4 - 4) / 3);
}

// ---------------------------------------------------------------- tools frame

QStringList ButtonNames(const TFr_kv_ToolsControl& frame) {
  // The list follows the order on the bar and includes hidden buttons: BtnCut appears in the
  // expected names below although its action is invisible.
  QStringList names;
  for (TkvToolButton* b : frame.ToolButtons()) names << b->objectName();
  return names;
}

// Name and caption are joined into one string, so a single list comparison checks the order, the
// generated item names and the texts together.
QStringList MenuNames(const TFr_kv_ToolsControl& frame) {
  QStringList names;
  for (QAction* a : frame.PopupMenu->actions()) names << a->objectName() + "=" + a->text();
  return names;
}

// The buttons are added out of order on purpose of the check. Those with an action are sorted by
// action, while BtnPlain and BtnOwn, which have none, end at the indexes they were added at, 2 and
// 4.
TEST(FramesTools, ButtonsFollowTheActionOrderExceptThoseWithHiddenActions) {
  TFr_kv_ToolsControl frame;
  frame.AddToolButton("BtnPaste", frame.ActPaste);
  frame.AddToolButton("BtnCut", frame.ActCut);  // hidden action: keeps its place
  frame.AddToolButton("BtnPlain", nullptr);     // neither action nor click: no menu item
  frame.AddToolButton("BtnAdd", frame.ActAdd);
  TkvToolButton* own = frame.AddToolButton("BtnOwn", nullptr);
  bool clicked = false;
  // A click handler without an action is enough to earn a menu item. The item then has no caption,
  // hence "MenuBtnOwn4=" below.
  own->OnClick = [&](TkvToolButton*) { clicked = true; };
  frame.AddToolButton("BtnEdit", frame.ActEdit);
  frame.ActCut->setVisible(false);
  EXPECT_TRUE(frame.ArrangementPending());
  frame.show();  // the first show arranges once
  EXPECT_FALSE(frame.ArrangementPending());
  EXPECT_EQ(ButtonNames(frame), QStringList({"BtnAdd", "BtnCut", "BtnPlain", "BtnEdit", "BtnOwn", "BtnPaste"}));
  // The number at the end of each item name is the button's index on the bar, so it jumps from 0
  // to 3: BtnCut (1) is hidden and BtnPlain (2) does nothing when pressed.
  EXPECT_EQ(MenuNames(frame),
            QStringList({"MenuBtnAdd0=Добавить", "MenuBtnEdit3=Редактировать", "MenuBtnOwn4=", "MenuBtnPaste5=Вставить"}));
  // visible buttons sit side by side from the left (on a bar wide enough for all)
  frame.resize(kvtest::ToolBarFittingWidth(&frame, 0), frame.height());
  QApplication::processEvents();
  // Each visible button must start exactly where the previous one ended. Hidden ones are skipped
  // and must leave no hole.
  int left = 0;
  for (TkvToolButton* b : frame.ToolButtons()) {
    if (b->isHidden())
      continue;
    EXPECT_EQ(b->x(), left) << b->objectName().toStdString();
    left += b->width();
  }
  // Index 2 counts menu items, not buttons: it is "MenuBtnOwn4", whose trigger has to reach the
  // button's OnClick.
  frame.PopupMenu->actions()[2]->trigger();
  EXPECT_TRUE(clicked);
}

TEST(FramesTools, ANarrowBarOffersItsLastButtonsBehindTheOverflowArrow) {
  TFr_kv_ToolsControl frame;
  for (TkvAction* a : {frame.ActAdd, frame.ActEdit, frame.ActView, frame.ActDelete, frame.ActRefresh})
    frame.AddToolButton("Btn" + a->objectName(), a);
  int deleted = 0;
  frame.ActDelete->OnExecute = [&](TkvAction*) { ++deleted; };
  // One disabled action among the five lets the arrow's menu be checked for carrying over the
  // enabled state.
  frame.ActRefresh->setEnabled(false);
  frame.resize(kvtest::ToolBarFittingWidth(&frame, 0) + 40, 120);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // The fitting width is measured and applied again now that the window is exposed, so the checks
  // below do not rest on sizes taken before the show.
  frame.resize(kvtest::ToolBarFittingWidth(&frame, 0) + 40, 120);
  QApplication::processEvents();
  EXPECT_FALSE(frame.OverflowButton()->isVisible());
  EXPECT_TRUE(frame.OverflowedButtons().empty());

  // room for about two buttons: the arrow follows the last whole one, the rest lie past the bar
  const auto& buttons = frame.ToolButtons();
  // The part of the frame's width that does not belong to the bar. Adding it to a wanted bar width
  // gives the frame width to set.
  const int chrome = frame.width() - frame.ToolBar->width();
  // The bar gets the room of the first two buttons plus 30 pixels, out of which the arrow has to
  // be served too.
  frame.resize(chrome + buttons[0]->sizeHint().width() + buttons[1]->sizeHint().width() + 30, 120);
  QApplication::processEvents();
  ASSERT_TRUE(frame.OverflowButton()->isVisible());
  const auto hidden = frame.OverflowedButtons();
  ASSERT_FALSE(hidden.empty());
  // Buttons overflow from the end of the bar, so the last one must be among them whatever the
  // style's exact button widths are.
  EXPECT_EQ(hidden.back(), buttons.back());
  // QRect::right() is the last pixel inside the rectangle, x + width - 1, so the bar's own last
  // pixel is width() - 1.
  EXPECT_LE(frame.OverflowButton()->geometry().right(), frame.ToolBar->width() - 1);
  // Each button must lie either wholly past the bar's edge or wholly to the left of the arrow. A
  // button cut in half or covered by the arrow fails one of the two checks.
  for (TkvToolButton* b : buttons) {
    const bool past = std::find(hidden.begin(), hidden.end(), b) != hidden.end();
    if (past)
      EXPECT_GE(b->x(), frame.ToolBar->width()) << b->objectName().toStdString();
    else
      EXPECT_LE(b->geometry().right(), frame.OverflowButton()->x() - 1) << b->objectName().toStdString();
  }

  // the arrow's menu lists them with their states and runs them
  QMenu* menu = frame.OverflowButton()->menu();
  // The check is queued before the click because an open menu runs its own event loop: code after
  // the click would be reached only once the menu has closed.
  QTimer::singleShot(0, menu, [&] {
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text() + (a->isEnabled() ? "" : " (off)");
    EXPECT_TRUE(texts.contains("Удалить")) << texts.join(", ").toStdString();
    EXPECT_TRUE(texts.contains("Обновить (off)")) << texts.join(", ").toStdString();
    for (QAction* a : menu->actions())
      if (a->text() == "Удалить") a->trigger();
    // Closing the menu ends its event loop and lets the click below return.
    menu->close();
  });
  QTest::mouseClick(frame.OverflowButton(), Qt::LeftButton);
  QApplication::processEvents();
  // The handler ran through the menu item while its button was off the bar, and ran once only.
  EXPECT_EQ(deleted, 1);

  // wide again: everything on the bar, no arrow
  frame.resize(kvtest::ToolBarFittingWidth(&frame, 0) + 40, 120);
  QApplication::processEvents();
  EXPECT_FALSE(frame.OverflowButton()->isVisible());
  EXPECT_LE(buttons.back()->geometry().right(), frame.ToolBar->width() - 1);
}

TEST(FramesTools, StandardActionsAndReadOnlySwitch) {
  // The action is held as a pointer to member, so the table can be written before any frame exists
  // and is applied with frame.*c.Action.
  struct Case {
    TkvAction* TFr_kv_ToolsControl::*Action;
    const char* Caption;
    QKeySequence Keys;
  };
  const Case cases[] = {
      {&TFr_kv_ToolsControl::ActAdd, "Добавить", QKeySequence(Qt::CTRL | Qt::Key_N)},
      {&TFr_kv_ToolsControl::ActDelete, "Удалить", QKeySequence(Qt::CTRL | Qt::Key_D)},
      {&TFr_kv_ToolsControl::ActExportToWord, "Экспорт в Word", QKeySequence(Qt::Key_F2)},
      {&TFr_kv_ToolsControl::ActMultiDelete, "Удалить несколько", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D)},
  };
  TFr_kv_ToolsControl frame;
  ASSERT_EQ(frame.ActionList.size(), 12u);
  for (const Case& c : cases) {
    EXPECT_EQ((frame.*c.Action)->text(), c.Caption);
    EXPECT_EQ((frame.*c.Action)->shortcut(), c.Keys) << c.Caption;
  }
  EXPECT_EQ(frame.ActExportToExcel->toolTip(), "Экспортировать данные в Microsoft Excel");
  int updates = 0;
  frame.OnUpdate = [&](QObject*) { ++updates; };
  frame.SetReadOnly(true);
  // Setting the same value again must not report an update, so two calls count as one.
  frame.SetReadOnly(true);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(frame.GetTitle(), "Заголовок");
  frame.SetTitle("Список");
  EXPECT_EQ(frame.GetTitle(), "Список");
}

// ---------------------------------------------------------------- table frame

class FakeExporter : public IkvGridExporter {
public:
  // The log and the failure switch are static because the frame creates and destroys the exporter
  // itself: the test never holds an instance, and the log has to outlive it. SetUp resets both for
  // each table frame test.
  static inline QStringList Log;
  static inline bool Fail = false;
  // Logging the destruction makes the release visible, and its place in the log shows that it came
  // after the export.
  ~FakeExporter() override { Log << "freed"; }
  void SetTitle(const QString& title) override { Log << "title " + title; }
  void ExportGrid(TkvGridView* grid) override {
    // The failure comes after the title was logged and before the row count, so a failed export
    // reads "title ...", "freed".
    if (Fail)
      throw Exception("нет места");
    Log << QString("rows %1").arg(grid->Items()->Count());
  }
};

// Fixture with one table frame of a single column and an Excel exporter that writes to the shared
// log. No Word exporter is installed, and tests rely on that: exporting to Word must be refused
// until a test installs one.
class TableFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    frame.resize(400, 300);
    frame.TableControl()->Columns()->AddCaption("Имя");
    FakeExporter::Log.clear();
    FakeExporter::Fail = false;
    SetKvGridExporterFactory(kvekExcel, [] { return std::make_unique<FakeExporter>(); });
  }
  // The factories are global, not part of the frame, so they are removed here lest later tests
  // find an exporter they did not install. Word is cleared as well because some tests install it.
  void TearDown() override {
    SetKvGridExporterFactory(kvekExcel, nullptr);
    SetKvGridExporterFactory(kvekWord, nullptr);
  }
  // Adds a row with one cell, then calls Update() so that the empty state and the actions take the
  // new row into account before the test goes on.
  void AddRow(const QString& text) {
    frame.TableControl()->Items()->Add()->SubItems()->Add(text);
    frame.Update();
  }
  TFr_kv_TableControl frame;
};

TEST_F(TableFrameTest, EmptyTableShowsNoDataAndDisablesExportAndSearch) {
  frame.show();
  frame.Update();
  EXPECT_TRUE(frame.TableControl()->isHidden());
  EXPECT_EQ(frame.Container->Caption(), "Нет данных");
  for (TkvAction* a : {frame.ActExportToWord, frame.ActExportToExcel, frame.ActStartSearch})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  // Turning the option off brings the grid back at once although it still has no rows; turning it
  // on again restores the starting point for the row added below.
  frame.SetHideWhenEmpty(false);
  EXPECT_FALSE(frame.TableControl()->isHidden());
  frame.SetHideWhenEmpty(true);
  // The fixture installs only the Excel exporter. Without this line the Word action would stay
  // disabled even with a row present.
  SetKvGridExporterFactory(kvekWord, [] { return std::make_unique<FakeExporter>(); });
  AddRow("один");
  EXPECT_FALSE(frame.TableControl()->isHidden());
  for (TkvAction* a : {frame.ActExportToWord, frame.ActExportToExcel, frame.ActStartSearch})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  // Starting a search creates the search frame, so the table below is emptied while a search is
  // open.
  frame.ActStartSearch->trigger();
  ASSERT_NE(frame.SearchFrame(), nullptr);
  frame.ClearTable();
  frame.Update();
  EXPECT_TRUE(frame.TableControl()->isHidden());
}

TEST_F(TableFrameTest, ExportPassesTitleAndGridAndFreesTheExporterAlsoOnFailure) {
  frame.SetTitle("Материалы");
  AddRow("один");
  AddRow("два");
  frame.ActExportToExcel->trigger();
  EXPECT_EQ(FakeExporter::Log, QStringList({"title Материалы", "rows 2", "freed"}));
  FakeExporter::Log.clear();
  FakeExporter::Fail = true;
  // The handler is called directly instead of through trigger(), because exceptions are not
  // supported across Qt's signal dispatch and the test needs to catch this one itself.
  EXPECT_THROW(frame.ActExportToExcelExecute(frame.ActExportToExcel), Exception);
  // There is no "rows" entry as the export failed, yet "freed" is still there: the exporter does
  // not leak when an exception passes.
  EXPECT_EQ(FakeExporter::Log, QStringList({"title Материалы", "freed"}));
  // no Word exporter registered: a clear refusal, not a crash
  EXPECT_THROW(frame.ActExportToWordExecute(frame.ActExportToWord), Exception);
}

// Rows alone do not make an export possible: the kind's exporter must be installed.
TEST_F(TableFrameTest, ExportActionsFollowTheInstalledExporters) {
  frame.show();
  AddRow("один");
  // The cases go through all four combinations and return to none, so the actions are seen
  // switching off as well as on.
  struct TCase {
    bool Word, Excel;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}, {false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "word " << c.Word << ", excel " << c.Excel);
    for (auto [kind, installed] : {std::pair{kvekWord, c.Word}, std::pair{kvekExcel, c.Excel}}) {
      if (installed)
        SetKvGridExporterFactory(kind, [] { return std::make_unique<FakeExporter>(); });
      else
        SetKvGridExporterFactory(kind, nullptr);
    }
    // The factories were changed behind the frame's back; this call makes it look at them again.
    frame.Update();
    EXPECT_EQ(frame.ActExportToWord->isEnabled(), c.Word);
    EXPECT_EQ(frame.ActExportToExcel->isEnabled(), c.Excel);
    EXPECT_EQ(frame.BtnExportToWord->isEnabled(), c.Word);
    EXPECT_EQ(frame.BtnExportToExcel->isEnabled(), c.Excel);
    // Search needs only rows, so it stays enabled whichever exporters are installed.
    EXPECT_TRUE(frame.ActStartSearch->isEnabled());
    // the list's own update and each action's update agree
    frame.ActionListUpdate();
    EXPECT_EQ(frame.ActExportToWord->isEnabled(), c.Word);
    EXPECT_EQ(frame.ActExportToExcel->isEnabled(), c.Excel);
  }
  // F3 without an exporter runs nothing and raises nothing
  FakeExporter::Log.clear();
  // The last case left no exporter installed, so the action is disabled and QAction::trigger()
  // does nothing. Calling the handler directly would throw instead.
  frame.ActExportToExcel->trigger();
  EXPECT_TRUE(FakeExporter::Log.isEmpty());
}

TEST_F(TableFrameTest, DefaultActionAndActivateModes) {
  // Ran is the text the handlers leave behind. An empty string means that no action may run.
  struct Case {
    int Mode;
    bool EditEnabled, ViewEnabled;
    const char* Ran;
  };
  // Mode 0 runs edit and falls back to view when edit is disabled. Mode 2 runs view even though
  // edit is enabled. Modes 1 and 3 run nothing, even with view enabled.
  const Case cases[] = {
      {0, true, true, "edit"}, {0, false, true, "view"}, {0, false, false, ""},
      {1, false, true, ""},    {2, true, true, "view"},  {3, true, true, ""},
  };
  QString ran;
  frame.ActEdit->OnExecute = [&](TkvAction*) { ran += "edit"; };
  frame.ActView->OnExecute = [&](TkvAction*) { ran += "view"; };
  frame.ActCopy->OnExecute = [&](TkvAction*) { ran += "copy"; };
  for (const Case& c : cases) {
    ran.clear();
    frame.ActivateMode = c.Mode;
    frame.ActEdit->setEnabled(c.EditEnabled);
    frame.ActView->setEnabled(c.ViewEnabled);
    frame.DefaultAction = frame.ActCopy;
    frame.ActCopy->setEnabled(false);  // a disabled default action falls back to the mode
    frame.ActivateDefaultAction();
    EXPECT_EQ(ran, c.Ran) << c.Mode << c.EditEnabled << c.ViewEnabled;
  }
  ran.clear();
  // ActivateMode is still 3 from the last case, and that mode runs nothing by itself, so "copy"
  // can only come from the default action.
  frame.ActCopy->setEnabled(true);
  frame.ActivateDefaultAction();
  EXPECT_EQ(ran, "copy");
}

// ---------------------------------------------------------------- table view (memory)

constexpr uint32_t MemoryOptions = TkvTable::DefaultOptions | (1u << TkvTable::toVirtual);

// A named row that can be copied (a pasted row takes the source's name).
class NamedRow : public TkvDBTreeItem {
public:
  using TkvDBTreeItem::TkvDBTreeItem;
  // Only the name is taken over. The ID is left alone, so a lookup by the source's ID does not
  // find the copy through this method.
  void AssignItem(TkvDBItem* source) override { SetName(source->GetName()); }
};

// Fixture with a memory table of rows "a", "b" and "c", each using its name as its ID, and a view
// that is not yet bound to it. Tests call SetTable() themselves, so they can prepare the table
// first and watch the binding happen.
class TableViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    table = TkvTable::Create<TkvTableTyped<NamedRow>>(nullptr, MemoryOptions);
    // Without the confirmation option a deletion asks nothing, so the recorded messages hold only
    // what the view itself has to say.
    table->SetOptions(table->Options() & ~(1u << TkvTable::toConfirmDelete));
    for (const char* name : {"a", "b", "c"}) {
      TkvDBItem* row = table->AddItem(false);
      row->SetID(name);
      row->SetName(name);
    }
    view = std::make_unique<TFr_kv_DataBaseTableView>();
    view->resize(500, 300);
    view->GetGrid()->Columns()->AddCaption("Имя");
    // The view asks for each row's cells through this handler; the single cell matches the single
    // column added above.
    view->OnLoadItemData = [](QObject*, TkvDBItem* item, TGridItemStrings* cells) { cells->Add(item->GetName()); };
    // Messages are recorded and answered with Yes instead of being shown, since a modal box would
    // block the test. The answerer replaced here is kept for TearDown.
    previous = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
      messages << text;
      return QMessageBox::Yes;
    });
  }
  void TearDown() override {
    // The answerer captures this fixture, so it must be taken out before the fixture goes away.
    // The view is destroyed before the table because it was given only a plain pointer to it.
    SetKvMessageAnswerer(previous);
    view.reset();
    table.reset();
  }
  QStringList Names() const {
    QStringList names;
    for (int i = 0; i < table->GetCount(); ++i) names << table->GetItem(i)->GetName();
    return names;
  }
  std::unique_ptr<TkvTable> table;
  std::unique_ptr<TFr_kv_DataBaseTableView> view;
  QStringList messages;
  TkvMessageAnswerer previous;
};

TEST_F(TableViewTest, BindingSwitchesEditAfterAddOnAndFillsTheGrid) {
  // The option is cleared first so that finding it set after the binding proves that SetTable()
  // turned it on.
  table->SetOptions(table->Options() & ~(1u << TkvTable::toEditAfterAdd));
  EXPECT_TRUE(view->TableControl()->isHidden());  // no table: "Нет данных"
  EXPECT_FALSE(view->ActMultiDelete->isEnabled());
  int updates = 0;
  view->OnActionsUpdated = [&](QObject*) { ++updates; };
  view->SetTable(table.get());
  EXPECT_TRUE(table->HasOption(TkvTable::toEditAfterAdd));
  // Binding may update the actions more than once. Only the difference from this count matters for
  // the second call.
  const int afterBind = updates;
  view->SetTable(table.get());
  EXPECT_EQ(updates, afterBind);  // the same table again does nothing
  EXPECT_EQ(view->GetGrid()->Items()->Count(), 3);
  EXPECT_FALSE(view->TableControl()->isHidden());
  EXPECT_TRUE(view->ActMultiDelete->isEnabled());
  EXPECT_TRUE(view->ActRefresh->isEnabled());
}

TEST_F(TableViewTest, ActionStatesFollowReadOnlyRowsAndFlags) {
  view->SetTable(table.get());
  ASSERT_TRUE(view->SelectItem(table->FindByID("b")));
  table->FindByID("b")->SetState(TkvDBItem::isReadOnly, true);
  // The row's state was changed on the row, not through the view, so the view is told to work out
  // its actions again.
  view->UpdateActionState();
  EXPECT_FALSE(view->ActEdit->isEnabled());
  EXPECT_FALSE(view->ActDelete->isEnabled());
  EXPECT_TRUE(view->ActView->isEnabled());
  EXPECT_TRUE(view->ActCopy->isEnabled());
  EXPECT_TRUE(view->ActAdd->isEnabled());
  table->FindByID("b")->SetState(TkvDBItem::isReadOnly, false);

  // between BeginUpdate and EndUpdate nothing changes; the last EndUpdate applies once
  int updates = 0;
  view->OnActionsUpdated = [&](QObject*) { ++updates; };
  view->BeginUpdate();
  view->BeginUpdate();
  // The switch is made inside two nested updates, so the actions keep their old state: ActAdd is
  // still enabled until the outermost EndUpdate().
  view->SetReadOnly(true);
  EXPECT_TRUE(view->ActAdd->isEnabled());
  view->EndUpdate();
  EXPECT_EQ(updates, 0);
  view->EndUpdate();
  EXPECT_EQ(updates, 1);
  view->EndUpdate();  // below 1: nothing
  // A read-only view also forbids copying, unlike the read-only row above, where copying stayed
  // enabled. Viewing is allowed in both cases.
  for (TkvAction* a : {view->ActAdd, view->ActEdit, view->ActDelete, view->ActCopy, view->ActMultiDelete, view->ActPaste})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_TRUE(view->ActView->isEnabled());

  // an action with its own update handler keeps its state, except refresh
  view->SetReadOnly(false);
  // The view would enable adding here, so a disabled ActAdd shows that the action's own handler
  // has the last word.
  view->ActAdd->OnUpdate = [](TkvAction* a) { a->setEnabled(false); };
  // This handler does nothing, and the action is disabled by hand below. It still ends enabled,
  // because the view sets refresh in spite of a handler.
  view->ActRefresh->OnUpdate = [](TkvAction* a) {};
  view->ActRefresh->setEnabled(false);
  view->UpdateActionState();
  EXPECT_FALSE(view->ActAdd->isEnabled());
  EXPECT_TRUE(view->ActRefresh->isEnabled());
}

// The row a filled view draws as current is the one "Редактировать" is enabled for and
// edits, without a click on it first; the table's own current row keeps its place.
TEST_F(TableViewTest, EditIsEnabledForTheRowDrawnAsCurrentOnceTheViewFills) {
  struct Case {
    const char* Name;
    const char* TableCurrent;  // the table's current row before the view is bound, or none
    bool RefreshAfterPicking;  // the user picks "b", then the view is refreshed
    const char* Edited;
  } cases[] = {
      {"no current row", nullptr, false, "a"},
      {"the table's current row", "c", false, "c"},
      {"a refresh after the user's pick", nullptr, true, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto rows = TkvTable::Create<TkvTableTyped<NamedRow>>(nullptr, MemoryOptions);
    for (const char* name : {"a", "b", "c"}) {
      TkvDBItem* row = rows->AddItem(false);
      row->SetID(name);
      row->SetName(name);
    }
    // The current row is set explicitly in each case, null meaning none, so the outcome does not
    // depend on what adding the rows left as current.
    rows->SetCurrent(c.TableCurrent ? rows->FindByID(c.TableCurrent) : nullptr);
    TFr_kv_DataBaseTableView shown;
    // A wide frame leaves room on the bar for BtnEdit, which is clicked with the mouse below.
    shown.resize(1000, 300);
    shown.GetGrid()->Columns()->AddCaption("Имя");
    shown.OnLoadItemData = [](QObject*, TkvDBItem* item, TGridItemStrings* cells) { cells->Add(item->GetName()); };
    QStringList edited;
    // Marking the edit as handled keeps an editor from opening. The handler only notes which row
    // the view would have edited.
    shown.OnBeforeEditItem = [&](QObject*, bool& handled) {
      edited << (shown.GetSelectedItem() ? shown.GetSelectedItem()->GetName() : QStringLiteral("-"));
      handled = true;
    };
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    shown.SetTable(rows.get());
    // The grid lays out its rows when idle, so pending events must run before cells are located or
    // the selection is read.
    QApplication::processEvents();
    TkvGridView* grid = shown.GetGrid();
    if (c.RefreshAfterPicking) {
      // Row "b" has index 1 and comes after the fixed header row, so it is grid row 2. CellRect()
      // counts from the grid's corner while the click is given relative to the viewport, hence the
      // subtraction.
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                        grid->CellRect(1, 2).center() - grid->viewport()->geometry().topLeft());
      shown.ActRefresh->trigger();
      QApplication::processEvents();
    }
    ASSERT_NE(grid->Selected(), nullptr);
    // Row() counts the fixed rows and SelectedIndex() does not. With one fixed row, drawn row 2
    // and selected index 1 are the same row.
    EXPECT_EQ(grid->Row() - grid->FixedRows(), grid->SelectedIndex()) << "the row drawn as current";
    EXPECT_EQ(grid->Selected()->GetCellText(0), QString::fromUtf8(c.Edited));
    ASSERT_TRUE(shown.ActEdit->isEnabled());
    ASSERT_TRUE(shown.BtnEdit->isVisible());
    QTest::mouseClick(shown.BtnEdit, Qt::LeftButton);
    EXPECT_EQ(edited, QStringList{QString::fromUtf8(c.Edited)});
    // Editing has also moved the table's current row to the one edited, which matters where it
    // started as none.
    EXPECT_EQ(rows->Current(), rows->FindByID(c.Edited));
  }
}

TEST_F(TableViewTest, CopyAndPasteAppendACopyOfTheSelectedRow) {
  view->SetTable(table.get());
  // This has to come after SetTable(), which turns the option on. Left set, pasting would open an
  // editor for the new row.
  table->SetOptions(table->Options() & ~(1u << TkvTable::toEditAfterAdd));
  EXPECT_FALSE(view->ActPaste->isEnabled());
  ASSERT_TRUE(view->SelectItem(table->FindByID("c")));
  view->ActCopy->trigger();
  ASSERT_FALSE(table->IsClipboardEmpty());
  // The clipboard holds the row itself, not a copy of it; the copy is made on pasting. That is why
  // deleting the row further down also empties the clipboard.
  EXPECT_EQ(table->GetClipboard()->First(), table->FindByID("c"));
  EXPECT_TRUE(view->ActPaste->isEnabled());
  view->ActPaste->trigger();
  EXPECT_EQ(Names(), QStringList({"a", "b", "c", "c"}));
  EXPECT_EQ(view->GetGrid()->Items()->Count(), 4);
  // a read-only view may not paste
  view->SetReadOnly(true);
  // The table still has four rows afterwards, so the paste was refused although the clipboard is
  // not empty.
  view->ActPaste->trigger();
  EXPECT_EQ(table->GetCount(), 4);
  // deleting the copied row empties the clipboard
  view->SetReadOnly(false);
  // FindByID("c") finds the original, as the pasted row took over only its name. cmNoAsk deletes
  // it without a question.
  table->DeleteItemEx(table->FindByID("c"), TkvTable::dmFree, true, TkvTable::cmNoAsk);
  EXPECT_TRUE(table->IsClipboardEmpty());
  // The table was changed directly, so the view recomputes its actions before paste is checked.
  view->UpdateActionState();
  EXPECT_FALSE(view->ActPaste->isEnabled());
}

TEST_F(TableViewTest, MultiDeleteOffersWritableRowsAndDeletesTheChecked) {
  view->SetTable(table.get());
  table->FindByID("a")->SetState(TkvDBItem::isReadOnly, true);
  QStringList offered;
  bool refusedKeptOpen = false;
  // The steps are registered before the action is triggered, because the modal dialog keeps
  // trigger() from returning until it is closed.
  kvtest::WhenCheckListDialogShown([&](TkvStandartDialog* form, TFr_kv_TitledCheckListBox* frame) {
    EXPECT_EQ(form->windowTitle(), "Удаление элементов");
    EXPECT_EQ(frame->GetTitle(), "Выберите элементы");
    EXPECT_EQ(form->GetYesButton()->text(), "Удалить");
    ASSERT_NE(frame->SearchFrame(), nullptr);
    EXPECT_FALSE(frame->SearchFrame()->BtnCancel->isVisible());
    TkvCheckListBox* list = frame->GetCheckListBox();
    // The texts are collected here and compared after the dialog is gone. Row "a" is read-only and
    // must not be among them.
    for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
    // a fixed size: a placement remembered by another test must not count here
    form->resize(360, 420);
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(form), QStringLiteral("multidelete_dialog")));
    // nothing checked: the apply step refuses and the dialog stays
    form->GetYesButton()->click();
    // Kept in a variable so that it can be checked after the dialog has closed. The click with
    // nothing checked must leave it open.
    refusedKeptOpen = form->isVisible();
    // "select all", then the button
    frame->ListBoxContainer->CheckAll->click();
    EXPECT_TRUE(list->IsChecked(0) && list->IsChecked(1));
    form->GetYesButton()->click();
    EXPECT_FALSE(form->isVisible());
  });
  view->ActMultiDelete->trigger();
  EXPECT_EQ(offered, QStringList({"b", "c"}));
  EXPECT_TRUE(refusedKeptOpen);
  // The only message is the refusal of the empty choice: the deletion itself asked nothing more.
  EXPECT_EQ(messages, QStringList({"Выберите элементы"}));
  EXPECT_EQ(Names(), QStringList({"a"}));
  EXPECT_EQ(view->GetGrid()->Items()->Count(), 1);

  // only read-only rows left: a message and no dialog
  messages.clear();
  bool shown = false;
  QTimer probe;
  // A modal dialog would run its own event loop, where this zero-interval timer keeps firing, so
  // even a dialog that is closed again would be noticed.
  QObject::connect(&probe, &QTimer::timeout, [&] { shown = shown || QApplication::activeModalWidget(); });
  probe.start(0);
  // Calling the handler directly reaches its own check for rows to delete, whether or not the
  // action is enabled at this point.
  view->ActMultiDeleteExecute(view->ActMultiDelete);
  QApplication::processEvents();
  EXPECT_FALSE(shown);
  EXPECT_EQ(messages, QStringList({"Нет данных для удаления"}));
}

// Closing the dialog by "Отмена" deletes nothing; the dialog's size and place are
// remembered under its own key.
TEST_F(TableViewTest, MultiDeleteCancelledDeletesNothing) {
  view->SetTable(table.get());
  int rows = 0;
  kvtest::WhenCheckListDialogShown([&](TkvStandartDialog* form, TFr_kv_TitledCheckListBox* frame) {
    rows = frame->GetCheckListBox()->count();
    // A row is checked before cancelling, so the rows survive because of the cancel and not for
    // want of a choice.
    frame->GetCheckListBox()->SetChecked(0, true);
    EXPECT_FALSE(form->SettingsKey.isEmpty());
    form->ButtonsBtnNoClick();
  });
  view->ActMultiDelete->trigger();
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(Names(), QStringList({"a", "b", "c"}));
  EXPECT_TRUE(messages.isEmpty());
}

// Every table frame starts with its actions right and puts them right again on each load,
// without anyone calling Update(): with no exporter installed, export is never offered.
TEST_F(TableViewTest, TableFramesStartAndLoadWithExportOnlyWhenAnExporterIsInstalled) {
  // The outer fixture installs no exporter, but the starting point is made explicit because the
  // factories are global.
  SetKvGridExporterFactory(kvekWord, nullptr);
  SetKvGridExporterFactory(kvekExcel, nullptr);
  TkvErrorList errors;
  errors.AddError(QStringLiteral("Проверьте"), 3);
  // Make builds a frame as its users would, and Load fills it. Load is called twice per case, so
  // it must work on a frame that already holds data.
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TFr_kv_TableControl>()> Make;
    std::function<void(TFr_kv_TableControl*)> Load;
  } cases[] = {
      {"table", [] { return std::make_unique<TFr_kv_TableControl>(); },
       [](TFr_kv_TableControl* f) {
         f->TableControl()->Items()->Add()->SubItems()->Add(QStringLiteral("один"));
         QApplication::processEvents();  // the grid lays out its rows when idle
       }},
      {"errors", [] { return std::make_unique<TFr_kv_ErrorsTable>(); },
       [&](TFr_kv_TableControl* f) { static_cast<TFr_kv_ErrorsTable*>(f)->LoadErrors(&errors); }},
      {"database view",
       [] {
         auto v = std::make_unique<TFr_kv_DataBaseTableView>();
         v->GetGrid()->Columns()->AddCaption("Имя");
         v->OnLoadItemData = [](QObject*, TkvDBItem* item, TGridItemStrings* cells) { cells->Add(item->GetName()); };
         return std::unique_ptr<TFr_kv_TableControl>(std::move(v));
       },
       [this](TFr_kv_TableControl* f) {
         // The first load binds the table. The second must refresh instead, because binding the
         // same table again does nothing and would leave the actions as they were.
         auto* v = static_cast<TFr_kv_DataBaseTableView*>(f);
         if (v->GetTable())
           v->ActRefresh->trigger();
         else
           v->SetTable(table.get());
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TFr_kv_TableControl> frame = c.Make();
    // A function rather than a stored value, so that each check reads the buttons' state at that
    // moment.
    const auto exports = [&] {
      return std::pair{frame->BtnExportToWord->isEnabled(), frame->BtnExportToExcel->isEnabled()};
    };
    // Checked before anything is loaded: the constructor alone must leave export and search
    // disabled.
    EXPECT_EQ(exports(), std::pair(false, false)) << "built";
    EXPECT_FALSE(frame->ActStartSearch->isEnabled()) << "built";
    c.Load(frame.get());
    EXPECT_EQ(exports(), std::pair(false, false)) << "loaded without an exporter";
    EXPECT_TRUE(frame->ActStartSearch->isEnabled());
    SetKvGridExporterFactory(kvekExcel, [] { return std::make_unique<FakeExporter>(); });
    // Installing the exporter is not enough on its own; the load that follows makes the frame
    // notice it. Only Excel is installed, so Word stays disabled.
    c.Load(frame.get());
    EXPECT_EQ(exports(), std::pair(false, true)) << "loaded with the Excel exporter";
    // Removed at the end of each round, as the next frame is expected to start with no exporter
    // installed.
    SetKvGridExporterFactory(kvekExcel, nullptr);
  }
}

// The dialog's size and place are saved when it closes, under its own key, and come back
// the next time it opens.
TEST_F(TableViewTest, MultiDeleteRemembersItsPlacementUnderItsOwnKey) {
  // The current directory is noted before the application object is created and put back at the
  // end, so a change made in between does not reach other tests.
  const QString cwd = QDir::currentPath();
  // This must be asked before KvApplication(), after which an application object exists in any
  // case. It decides whether the test frees the object at the end or leaves one that was there
  // before.
  const bool ownApp = KvApplicationIfExists() == nullptr;
  TkvApplication* app = KvApplication();
  view->SetTable(table.get());
  const QRect placed(40, 30, 333, 277);
  QString key;
  kvtest::WhenCheckListDialogShown([&](TkvStandartDialog* form, TFr_kv_TitledCheckListBox*) {
    key = form->SettingsKey;
    // The dialog is cancelled after being moved, so the placement has to be saved on any closing,
    // not only on a confirmed one.
    form->setGeometry(placed);
    form->ButtonsBtnNoClick();
  });
  view->ActMultiDelete->trigger();
  EXPECT_EQ(key, QStringLiteral("KvDialog:TkvDialogCheckListBox"));
  TkvFormPlacement saved;
  ASSERT_TRUE(app->ReadFormPlacement(key, saved));
  EXPECT_EQ(QRect(saved.Left, saved.Top, saved.Width, saved.Height), placed);
  QRect restored;
  kvtest::WhenCheckListDialogShown([&](TkvStandartDialog* form, TFr_kv_TitledCheckListBox*) {
    // Read as soon as the second dialog is shown and before it is touched, so it can only be the
    // placement that was restored.
    restored = form->geometry();
    form->ButtonsBtnNoClick();
  });
  view->ActMultiDelete->trigger();
  EXPECT_EQ(restored, placed);
  if (ownApp)
    FreeKvApplication();
  QDir::setCurrent(cwd);
}

TEST_F(TableViewTest, EditCaptionsChooseByStateAndFallBackToDefault) {
  view->SetTable(table.get());
  int handledCalls = 0;
  view->OnBeforeEditItem = [&](QObject*, bool& handled) {
    ++handledCalls;
    handled = true;
  };
  // An arbitrary starting value: finding it unchanged shows that EditItemDialog() did not write a
  // result.
  int result = 7;
  bool post = false;
  // An editor class is set on purpose here, so only the handled flag can be what keeps a dialog
  // from opening.
  view->EditorClass = &QWidget::staticMetaObject;
  view->EditItemDialog(table->GetItem(0), false, post, result);
  EXPECT_EQ(result, 7);  // handled: the table goes on by itself
  EXPECT_EQ(handledCalls, 1);
  // Now nothing claims the edit as handled, and the missing editor class is the only reason why no
  // dialog opens.
  view->OnBeforeEditItem = nullptr;
  view->EditorClass = nullptr;
  view->EditItemDialog(table->GetItem(0), false, post, result);
  EXPECT_EQ(result, 7);  // no editor class: untouched as well

  // The dialog's caption: the one of the state, else the default, else the editor's own.
  view->EditorClass = &TFr_kv_DataBaseItemEdit::staticMetaObject;
  QStringList titles;
  QTimer answer;
  answer.setInterval(10);
  // EditItemDialog() does not return while its dialog is open, so the timer looks for it from
  // inside the dialog's event loop, notes the caption and closes it. One repeating timer serves
  // all the dialogs below.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(QApplication::activeModalWidget())) {
      titles << dialog->windowTitle();
      dialog->done(2);
    }
  });
  answer.start();
  // The slots of EditCaptions are 0 for the default, 1 for adding, 2 for editing and 3 for
  // viewing.
  auto captions = [&](const char* fallback, const char* adding, const char* editing, const char* viewing) {
    view->EditCaptions[0] = QString::fromUtf8(fallback);
    view->EditCaptions[1] = QString::fromUtf8(adding);
    view->EditCaptions[2] = QString::fromUtf8(editing);
    view->EditCaptions[3] = QString::fromUtf8(viewing);
  };
  auto edit = [&] { view->EditItemDialog(table->GetItem(0), false, post, result); };
  captions("Материал", "Новый материал", "Изменение материала", "Просмотр материала");
  // SetTable() turned on editing after adding, so this opens a dialog for the new row, which gives
  // the first caption.
  view->ActAdd->trigger();
  edit();
  view->ViewItem(table->GetItem(0));
  view->SetReadOnly(true);
  // Editing in a read-only view counts as viewing, so the fourth caption is the viewing one
  // although the call is the same as the second.
  edit();
  view->SetReadOnly(false);
  EXPECT_EQ(titles, QStringList({"Новый материал", "Изменение материала", "Просмотр материала", "Просмотр материала"}));

  titles.clear();
  // With only the default filled in, adding, editing and viewing all fall back to it, which gives
  // the first three captions.
  captions("Материал", "", "", "");
  view->ActAdd->trigger();
  edit();
  view->ViewItem(table->GetItem(0));
  // With the default empty too, the caption is the editor's own, "Редактирование элемента".
  captions("", "", "", "");
  edit();
  EXPECT_EQ(titles, QStringList({"Материал", "Материал", "Материал", "Редактирование элемента"}));
  EXPECT_EQ(Names(), QStringList({"a", "b", "c"})) << "the cancelled additions are gone";
}

}  // namespace frames_test
