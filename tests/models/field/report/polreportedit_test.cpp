// The field model's report options editor: the stored section choice on both lists, the
// check-all box kept in step with the rows, the panels under their include boxes, the
// format boxes, the heat-flux chart only for a model that has one, the last second's
// default, and a refused save that leaves the report as it was.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "core/gui/kv_data.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polreport.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_politems_testutil.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/ui/kv_fr_polreportedit.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"

namespace polreportedit_test {

// Reports without the heat-flux chart, as the FDS model's.
class NoHeatFluxModel : public TkvPolModel {
public:
  NoHeatFluxModel() { FHasHeatFlux = false; }
};

// Counts the queued check-all refreshes a list receives.
class TRefreshCounter : public QObject {
public:
  // Returns false so that the list still receives the event. The counter only watches, and the
  // refresh itself must run for the marks to be right.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == static_cast<QEvent::Type>(TFr_kv_PolReportPlots::RefreshMessage)) ++Count;
    return false;
  }
  int Count = 0;
};

class PolReportEdit : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    kvpoltest::EnsureFontManager();
    KvgRegisterEngineClasses();
  }
  void SetUp() override {
    // The application data is a global object. It is created only when none exists, so data set up
    // elsewhere in the same process is left alone.
    if (!KvData()) Data = std::make_unique<TKvData>();
    // Messages go into the fixture's lists instead of opening dialogs that would wait for a user.
    // The answerer refers to members of the fixture, so TearDown has to remove it.
    SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, Yes));
  }
  void TearDown() override {
    // The frame goes while the answerer is still in place, so a message shown during its
    // destruction would be recorded too.
    Frame.reset();
    SetKvMessageAnswerer(nullptr);
  }

  TkvPolPlot* AddSection(TkvPolModel& model, const QString& name) {
    auto* plot = dynamic_cast<TkvPolPlot*>(model.GetMap()->GetPlots()->AddItem());
    EXPECT_NE(plot, nullptr);
    plot->SetName(name);
    return plot;
  }
  // The read-only state is set before the item, so the lists are filled with it already known. The
  // fixture owns the frame, and the returned pointer is good until the next Open or TearDown.
  TFr_kv_PolReportEdit* Open(TkvPolReport* report, bool readOnly = false) {
    Frame = std::make_unique<TFr_kv_PolReportEdit>();
    Frame->SetReadOnly(readOnly);
    Frame->SetItem(report);
    Frame->resize(760, 560);
    Frame->show();
    // Mouse clicks and isVisible need a window that is really on screen, so the tests wait for it
    // and then run what loading has queued.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    QApplication::processEvents();
    return Frame.get();
  }
  // The check marks of the list's rows, top to bottom, as "+" and "-".
  static QString Marks(TFr_kv_PolReportPlots* list) {
    // The check-all box is updated by a queued message. Running the queue here means that a test
    // may read the box right after it has read the marks.
    QApplication::processEvents();
    QString marks;
    TGridItems* rows = list->GetGrid()->Items();
    for (int i = 0; i < rows->Count(); ++i) marks += rows->GetItem(i)->State() == kvsiChecked ? u'+' : u'-';
    return marks;
  }
  static void ClickUse(TFr_kv_PolReportPlots* list, int row) {
    TkvGridView* grid = list->GetGrid();
    // The first column's place on screen is asked for, since it need not equal its index, and the
    // header rows are skipped, so row 0 is the first section.
    const QRect cell = grid->CellRect(grid->Columns()->GetItem(0)->GetVisibleIndex(), grid->FixedRows() + row);
    // CellRect is in the grid's coordinates, but the mouse events of a scrolling view arrive at
    // its viewport, so the point has to be converted.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->viewport()->mapFrom(grid, cell.center()));
    QApplication::processEvents();
  }
  static void Click(QCheckBox* box) {
    // Aims at the square at the left edge. A box can be wider than its text, and a click in the
    // empty part to the right would not toggle it.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    QApplication::processEvents();
  }
  // Empties the line and then sends one key at a time, so the edit's own filtering of input
  // applies as it would for a user. Paste below is the way round that filter.
  static void Type(TFr_kv_Edit* edit, const QString& text) {
    QLineEdit* line = edit->Edit();
    line->setFocus(Qt::TabFocusReason);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
  }
  static void Paste(TFr_kv_Edit* edit, const QString& text) {
    QApplication::clipboard()->setText(text);
    QLineEdit* line = edit->Edit();
    line->setFocus(Qt::TabFocusReason);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
  }
  // Reads what the report would store and not its fields, so a test also covers how a mode is
  // written, such as NONE or ALL.
  static QString ChildText(TkvPolReport* report, const QString& name) {
    TkvXMLDocument document;
    report->WriteXML(&document);
    return document.Root()->GetChildText(name);
  }

  std::unique_ptr<TKvData> Data;
  std::unique_ptr<TFr_kv_PolReportEdit> Frame;
  QStringList Errors, Infos, Questions;
  bool Yes = true;
};

TEST_F(PolReportEdit, StoredChoiceChecksItsSectionsAndLaterOnesByMode) {
  TkvPolModel model;
  TkvPolPlot* a = AddSection(model, "Участок 1");
  AddSection(model, "Участок 2");
  TkvPolPlot* c = AddSection(model, "Участок 3");
  TkvPolReport* report = model.GetReport();
  report->TablePlotsMode = TkvPolReport::pmSome;
  // the stored list's case does not matter
  report->TablePlotIds = a->GetID().toUpper() + ";" + c->GetID();
  // The two lists get different modes on purpose. A section drawn later is unchecked under pmSome,
  // as its id is not listed, and checked under pmAll.
  report->ChartPlotsMode = TkvPolReport::pmAll;
  // a section drawn after the report was stored
  AddSection(model, "Участок 4");
  Open(report);
  EXPECT_EQ(Marks(Frame->OfpDynamicPlots), "+-+-");
  // Two of the four rows are checked, so the box that stands for all of them is off.
  EXPECT_FALSE(Frame->OfpDynamicPlots->CheckAll->isChecked());
  // the chart list's box follows once its page shows
  Frame->Tabs->setCurrentWidget(Frame->TabGraphs);
  EXPECT_EQ(Marks(Frame->OfgGraphPlots), "++++");
  EXPECT_TRUE(Frame->OfgGraphPlots->CheckAll->isChecked());

  // NONE unchecks every one; a reload refills from the drawing
  report->ChartPlotsMode = TkvPolReport::pmNone;
  // Added straight to the drawing, so the open lists do not show it yet. Cancel reloads them, and
  // both then have five rows.
  AddSection(model, "Участок 5");
  Frame->Cancel();
  EXPECT_EQ(Marks(Frame->OfgGraphPlots), "-----");
  EXPECT_EQ(Marks(Frame->OfpDynamicPlots), "+-+--");

  // saved back as the two ids
  ASSERT_TRUE(Frame->Save(false));
  EXPECT_EQ(report->TablePlotsMode, TkvPolReport::pmSome);
  // The ids are written in the order of the rows and in the sections' own spelling, although the
  // first was stored in capitals.
  EXPECT_EQ(report->TablePlotIds, a->GetID() + ";" + c->GetID());
  // The chart list had no row checked, and an empty choice is stored as the word NONE and not as
  // an empty list of ids.
  EXPECT_EQ(ChildText(report, "showPlotsChart"), "NONE");
}

TEST_F(PolReportEdit, CheckAllFollowsTheRowsAndSetsThemAll) {
  TkvPolModel model;
  for (const char* name : {"A", "B", "C"}) AddSection(model, QString::fromUtf8(name));
  Open(model.GetReport());
  TFr_kv_PolReportPlots* list = Frame->OfpDynamicPlots;
  Frame->Tabs->setCurrentWidget(Frame->TabDynamic);
  QApplication::processEvents();
  // A new report includes every section, so the test starts from a checked box and three checked
  // rows.
  ASSERT_TRUE(list->CheckAll->isChecked());

  // Rows count from 0, so this is section B. One unchecked row is enough to clear the box, and
  // checking it again must bring the box back.
  ClickUse(list, 1);
  EXPECT_EQ(Marks(list), "+-+");
  EXPECT_FALSE(list->CheckAll->isChecked());
  ClickUse(list, 1);
  EXPECT_EQ(Marks(list), "+++");
  EXPECT_TRUE(list->CheckAll->isChecked());

  // three rows change, one refresh follows
  TRefreshCounter counter;
  // Installed after earlier events have been processed, so the count covers the next click alone.
  list->installEventFilter(&counter);
  Click(list->CheckAll);
  EXPECT_EQ(Marks(list), "---");
  EXPECT_FALSE(list->CheckAll->isChecked());
  // Each of the three rows reports its change, yet a single refresh may be queued. Otherwise one
  // click on a long list would recompute the box once for every row.
  EXPECT_EQ(counter.Count, 1);
  list->removeEventFilter(&counter);
  Click(list->CheckAll);
  EXPECT_EQ(Marks(list), "+++");
  // the chart list is a list of its own
  EXPECT_EQ(Marks(Frame->OfgGraphPlots), "+++");
}

TEST_F(PolReportEdit, ReadOnlyListsKeepTheirMarks) {
  TkvPolModel model;
  AddSection(model, "A");
  AddSection(model, "B");
  Open(model.GetReport(), true);
  Frame->Tabs->setCurrentWidget(Frame->TabDynamic);
  QApplication::processEvents();
  // Lands on the check mark just as in the other tests, but a read-only list has to ignore it.
  ClickUse(Frame->OfpDynamicPlots, 0);
  EXPECT_EQ(Marks(Frame->OfpDynamicPlots), "++");
  EXPECT_FALSE(Frame->OfpDynamicPlots->CheckAll->isEnabled());
  EXPECT_TRUE(Frame->StartSecond->GetReadOnly());
  // The state can be switched on a loaded frame without setting the item again.
  Frame->SetReadOnly(false);
  EXPECT_TRUE(Frame->OfpDynamicPlots->CheckAll->isEnabled());
  // The same click now works, which shows that the earlier one was refused and had not simply
  // missed the cell.
  ClickUse(Frame->OfpDynamicPlots, 0);
  EXPECT_EQ(Marks(Frame->OfpDynamicPlots), "-+");
}

TEST_F(PolReportEdit, IncludeBoxesHideTheirPanelsAndStoreNone) {
  TkvPolModel model;
  AddSection(model, "A");
  TkvPolReport* report = model.GetReport();
  Open(report);
  Frame->Tabs->setCurrentWidget(Frame->TabDynamic);
  QApplication::processEvents();
  ASSERT_TRUE(Frame->PanelTable->isVisible());
  Click(Frame->IncludeTables->CheckBox());
  EXPECT_FALSE(Frame->PanelTable->isVisible());
  // The include box overrides the rows: with it off the mode is stored as NONE, whatever the
  // hidden list has checked. The chart's setting must not move with it.
  ASSERT_TRUE(Frame->Save(false));
  EXPECT_EQ(ChildText(report, "showPlotsTable"), "NONE");
  EXPECT_EQ(ChildText(report, "showPlotsChart"), "ALL");
  // back on: right below its box again
  Click(Frame->IncludeTables->CheckBox());
  EXPECT_TRUE(Frame->PanelTable->isVisible());
  // Visibility alone is not enough: a panel that is shown again could land elsewhere in the
  // column, so its place below the box is checked too.
  EXPECT_GT(Frame->PanelTable->y(), Frame->IncludeTables->y());

  Frame->Tabs->setCurrentWidget(Frame->TabGraphs);
  QApplication::processEvents();
  Click(Frame->IncludeChart->CheckBox());
  EXPECT_FALSE(Frame->PanelCharts->isVisible());
  ASSERT_TRUE(Frame->Save(false));
  EXPECT_EQ(ChildText(report, "showPlotsChart"), "NONE");
  // The table list was hidden and shown in between and still saves ALL, so hiding a panel does not
  // clear the marks in it.
  EXPECT_EQ(ChildText(report, "showPlotsTable"), "ALL");
  // a reload shows the stored state
  Frame->Cancel();
  // The include box has no stored value of its own here: a reload works it out from the mode, and
  // NONE turns it off and hides the panel.
  EXPECT_FALSE(Frame->IncludeChart->GetChecked());
  EXPECT_FALSE(Frame->PanelCharts->isVisible());
}

TEST_F(PolReportEdit, FormatBoxesIgnoreCase) {
  // First and Second are the expected states of the DOC and DOCX boxes. Saved is the spelling
  // written back, in capitals however it was stored.
  struct Case {
    const char* Stored;
    bool First, Second;
    const char* Saved;
  };
  const Case cases[] = {
      {"docx", false, true, "DOCX"}, {"DOC", true, false, "DOC"}, {"Doc", true, false, "DOC"},
      {"DOCX", false, true, "DOCX"},
  };
  TkvPolModel model;
  TkvPolReport* report = model.GetReport();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Stored);
    report->FileFormat = QString::fromUtf8(c.Stored);
    // The frame is opened once, in the first round. Later rounds change the report underneath it
    // and rely on Cancel to load the new format.
    if (!Frame) Open(report);
    Frame->Cancel();
    EXPECT_EQ(Frame->ReportFormat->IsChecked1(), c.First);
    EXPECT_EQ(Frame->ReportFormat->IsChecked2(), c.Second);
    ASSERT_TRUE(Frame->Save(false));
    EXPECT_EQ(report->FileFormat, QString::fromUtf8(c.Saved));
  }
  // a click on the other box switches; the last box cannot be cleared
  Click(Frame->ReportFormat->CheckBox1());
  EXPECT_TRUE(Frame->ReportFormat->IsChecked1());
  EXPECT_FALSE(Frame->ReportFormat->IsChecked2());
  // The box is already on, so this click tries to turn it off. Exactly one format has to be
  // chosen, so it stays on.
  Click(Frame->ReportFormat->CheckBox1());
  EXPECT_TRUE(Frame->ReportFormat->IsChecked1());
}

TEST_F(PolReportEdit, HeatFluxChartOnlyForAModelWithHeatFlux) {
  TkvPolModel field;
  Open(field.GetReport());
  // isVisible is false for anything on a page that is not shown, so the page has to be in front
  // before the chart box can be judged.
  Frame->Tabs->setCurrentWidget(Frame->TabGraphs);
  QApplication::processEvents();
  EXPECT_TRUE(Frame->ShowQChart->isVisible());

  NoHeatFluxModel fds;
  // The same frame takes another model's report with the page unchanged, so the box disappears
  // because of the model, and its visibility must be decided anew on each load.
  Frame->SetItem(fds.GetReport());
  QApplication::processEvents();
  EXPECT_FALSE(Frame->ShowQChart->isVisible());
  ASSERT_TRUE(Frame->Save(false));
  // The setting is left out of the request altogether and not sent as switched off.
  EXPECT_FALSE(fds.GetReport()->GetRequestXML().contains("showqChart"));
}

TEST_F(PolReportEdit, DefaultsAndTheLastSecondFromTheModelOnEveryLoad) {
  TkvPolModel model;
  model.GetParams()->max_calc_time_second = 600;
  TkvPolReport* report = model.GetReport();
  // Differs from the model's 600, so the edit has to show 120 as a value of its own beside the
  // default in its caption.
  report->EndSecond = 120;
  Open(report);
  EXPECT_EQ(Frame->StartSecond->CheckBox()->text(), "По умолчанию (0)");
  EXPECT_EQ(Frame->TableStep->CheckBox()->text(), "По умолчанию (1)");
  EXPECT_EQ(Frame->PlotCountOnChart->CheckBox()->text(), "По умолчанию (5)");
  EXPECT_EQ(Frame->EndSecond->CheckBox()->text(), "По умолчанию (600)");
  // remembered, not applied
  EXPECT_EQ(Frame->EndSecond->GetText(), "120");
  EXPECT_FALSE(Frame->EndSecond->IsChecked());
  // A ticked box means that the default applies. The start second was not changed, so its box is
  // on, while that of the end second is off.
  EXPECT_TRUE(Frame->StartSecond->IsChecked());

  model.GetParams()->max_calc_time_second = 900;
  // The default in the caption comes from the model's parameters, not from the report, so a reload
  // picks up the 900 set just above.
  Frame->Cancel();
  EXPECT_EQ(Frame->EndSecond->CheckBox()->text(), "По умолчанию (900)");
  // the parameter editor's rule: an edit still on the old default follows the new one
  Frame->EndSecond->SetText("900");
  Frame->EndSecond->SetDefaultValueMode("1200", 3);
  EXPECT_EQ(Frame->EndSecond->GetText(), "1200");
}

// A text that is no integer in any of the four number edits refuses the save, and nothing
// typed into the other controls reaches the report.
TEST_F(PolReportEdit, RefusedSaveLeavesTheReportAsItWas) {
  TkvPolModel model;
  TkvPolPlot* a = AddSection(model, "A");
  AddSection(model, "B");
  TkvPolReport* report = model.GetReport();
  report->SectionTitle = "Раздел";
  report->FileFormat = "DOCX";
  report->TablePlotsMode = TkvPolReport::pmSome;
  report->TablePlotIds = a->GetID();
  Open(report);
  // One text covers all the settings that go into the request, so a save that got only part of the
  // way shows up as a difference.
  const QString before = report->GetRequestXML();
  // Each number edit is the broken one in turn. A save that checked some of them only after it had
  // begun writing would fail in one of the rounds.
  for (TFr_kv_CheckBoxedEdit* edit :
       {Frame->StartSecond, Frame->EndSecond, Frame->TableStep, Frame->PlotCountOnChart}) {
    SCOPED_TRACE(edit->objectName().toStdString());
    // Drops what the previous round typed, so just one edit is invalid at a time.
    Frame->Cancel();
    // This title and the two changes below are valid and would be stored by a save that writes
    // before it has checked everything.
    Type(Frame->SectionTitle, "Other");
    Click(Frame->ReportFormat->CheckBox1());
    Frame->OfpDynamicPlots->CheckAll->setChecked(true);
    // letters cannot be typed into a number edit; they come in pasted
    Paste(edit, "12a");
    // If the paste had been filtered, Save would have nothing to refuse, so the round stops here
    // instead of giving a misleading result.
    ASSERT_EQ(edit->GetText(), "12a");
    // To pass, Save has to convert all four numbers before it assigns its first field.
    EXPECT_ANY_THROW(Frame->Save(false));
    EXPECT_EQ(report->GetRequestXML(), before);
    EXPECT_EQ(report->SectionTitle, "Раздел");
  }
}

TEST_F(PolReportEdit, NoReportIsRefusedOnLoad) {
  TkvPolModel model;
  auto* plot = AddSection(model, "A");
  Frame = std::make_unique<TFr_kv_PolReportEdit>();
  QString shown;
  // Queued before SetItem because SetItem does not return while the error dialog is open. The
  // dialog's own event loop runs this timer, which reads the text and closes it.
  QTimer::singleShot(0, [&shown] {
    auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    shown = dialog->GetText();
    // Ends the modal loop, without which SetItem would not return and the test would hang.
    dialog->done(TKv_ErrorDialog::mrCancel);
  });
  // The item is a section and not a report, which the editor has to refuse with a message.
  Frame->SetItem(plot);
  EXPECT_EQ(shown.trimmed(), "Не установлен расчёт.");
}

TEST_F(PolReportEdit, ThreeTabsLookAsStored) {
  TkvPolModel model;
  model.GetParams()->max_calc_time_second = 600;
  for (const char* name : {"Коридор 1 этажа", "Лестница", "Холл"}) AddSection(model, QString::fromUtf8(name));
  TkvPolReport* report = model.GetReport();
  report->SectionTitle = "Расчёт распространения ОФП";
  report->EndSecond = 600;
  report->TablePlotsMode = TkvPolReport::pmSome;
  // Just the second section is checked in the table list, so the picture shows checked and
  // unchecked rows with the check-all box off.
  report->TablePlotIds = model.GetMap()->GetPlots()->GetItem(1)->GetID();
  Open(report);
  for (QWidget* tab : {Frame->TabMain, Frame->TabDynamic, Frame->TabGraphs}) {
    Frame->Tabs->setCurrentWidget(tab);
    QApplication::processEvents();
    // The name of the reference picture is built from the tab's object name in small letters, so
    // renaming a tab also means renaming its picture.
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(Frame.get()),
                                             "polreportedit_" + tab->objectName().toLower()));
    EXPECT_TRUE(kvtest::ClippedTexts(Frame.get()).isEmpty()) << kvtest::ClippedTexts(Frame.get()).join("\n").toStdString();
  }
}

// Nothing cut at the desktop's font sizes, on any tab.
TEST_F(PolReportEdit, NoTextCutAtDesktopFontSizes) {
  TkvPolModel model;
  model.GetParams()->max_calc_time_second = 1800;
  AddSection(model, "Коридор 1 этажа");
  kvtest::AtDesktopFontSizes([&](double) {
    // A new frame is built for each font size, so its layout is worked out with that font from the
    // start and not adjusted afterwards.
    auto frame = std::make_unique<TFr_kv_PolReportEdit>();
    frame->SetItem(model.GetReport());
    frame->show();
    // Inside the lambda an ASSERT leaves only the current call, so the remaining font sizes are
    // still tried.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    for (QWidget* tab : {frame->TabMain, frame->TabDynamic, frame->TabGraphs}) {
      frame->Tabs->setCurrentWidget(tab);
      QApplication::processEvents();
      // Each page is measured while it is in front and after its events have run, as the layout of
      // a hidden page may not be up to date.
      const QStringList cut = kvtest::ClippedTexts(tab);
      EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
    }
  });
}

}  // namespace polreportedit_test
