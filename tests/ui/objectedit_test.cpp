// The object-edit frame's protocol: setting and reloading the object, the save order
// with its guards, validation through the error dialog, deferred layout and save
// requests, and the row editor's update bracket and wheel scrolling.

#include "ui/kv_fr_objectedit.h"
#include "ui/kv_fr_objectedititem.h"
#include "ui/kv_fr_objecteditpdf.h"
#include "ui/kv_fr_objecteditpdfview.h"
#include "ui/kv_fr_objecteditpoint.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_pdfviewbase.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_pdfsettingsbase.h"
#include "ui/kv_fr_paperorientation.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_pointbase.h"

#include "core/kv_errorlist.h"
#include "db/kv_dbitem.h"
#include "platform/sysutils.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_uiconfigurator.h"

#include <QApplication>
#include <QLabel>
#include <QComboBox>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace objectedit_test {

// A frame that logs its steps; each step can be made to raise.
class TLogFrame : public TFr_kv_ObjectEdit {
public:
  using TFr_kv_ObjectEdit::TFr_kv_ObjectEdit;
  QStringList Log;
  // Compared with the whole step text, so a load of object a is made to fail with "Load:a", not
  // with "Load".
  QString RaiseIn;
  bool SaveResult = true;
  QList<int> ErrorLevels;          // entries CheckErrors adds
  QObject* ReplaceWith = nullptr;  // BeforeSetObject's replacement
  bool LoadingSeen = false;

  // The name is logged before the throw, so a step that fails still shows up in Log.
  void Step(const QString& name) {
    Log << name;
    if (RaiseIn == name) throw Exception(QStringLiteral("сбой: ") + name);
  }
  void BeginSave() override { Step(QStringLiteral("BeginSave")); }
  void EndSave() override { Step(QStringLiteral("EndSave")); }
  bool SaveToObject() override {
    Step(QStringLiteral("Save:") + Object().AsQObject()->objectName());
    return SaveResult;
  }
  void LoadFromObject() override {
    // Sampled inside the load because the flag is already down again when SetObject returns.
    LoadingSeen = Loading();
    Step(QStringLiteral("Load:") + Object().AsQObject()->objectName());
  }
  void CancelEdit() override { Step(QStringLiteral("Cancel:") + Object().AsQObject()->objectName()); }
  // The object comes by reference, so assigning to it changes what the frame goes on to load. The
  // log line is written first and therefore names the object that was passed in, not the
  // replacement.
  void BeforeSetObject(TkvEditObject& object) override {
    Step(QStringLiteral("Before:") + object.AsQObject()->objectName());
    if (ReplaceWith) object = ReplaceWith;
  }
  void ConfigureControls() override { Step(QStringLiteral("Configure")); }
  void ReadOnlyChanged() override { Step(QStringLiteral("ReadOnly")); }
  // Adds one entry for each level in ErrorLevels and reports success only when there are none, so
  // a test picks the outcome of validation by filling that list.
  bool CheckErrors(TkvErrorList* list) override {
    for (int level : ErrorLevels) list->AddError(QStringLiteral("Ошибка %1").arg(level), level);
    return ErrorLevels.isEmpty();
  }
};

// The caller owns the object. The tests declare it before the frame, so the frame is destroyed
// first and does not outlive what it points to.
std::unique_ptr<QObject> Named(const char* name) {
  auto o = std::make_unique<QObject>();
  o->setObjectName(QString::fromLatin1(name));
  return o;
}

// Closes the next modal error dialog with the given result, after noting whether
// "Продолжить" was offered. Waits for the dialog to come up (a timer may fire inside
// the work that leads to it).
void AnswerErrorDialog(int result, bool* continueOffered = nullptr, int triesLeft = 200) {
  // The first look comes after 0 ms and later ones 10 ms apart, so 200 retries wait about two
  // seconds before the test fails. The captures are copies because this function returns before
  // the timer fires; continueOffered must therefore point to something that lives until the dialog
  // is answered.
  QTimer::singleShot(triesLeft == 200 ? 0 : 10, [=] {
    auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ASSERT_GT(triesLeft, 0) << "no error dialog came up";
      AnswerErrorDialog(result, continueOffered, triesLeft - 1);
      return;
    }
    // Read before done() closes the dialog. Visibility is asked relative to the dialog, so it
    // tells whether the button itself was hidden.
    if (continueOffered) *continueOffered = dialog->BtnContinue->isVisibleTo(dialog) && dialog->BtnContinue->isEnabled();
    dialog->done(result);
  });
}

TEST(ObjectEditFrame, SetObjectCancelsTheOldReplacesAndReloadsTheNew) {
  auto a = Named("a"), b = Named("b"), c = Named("c");
  TLogFrame frame;
  frame.SetObject(a.get());
  EXPECT_EQ(frame.Log, (QStringList{"Before:a", "Load:a", "Configure"}));
  EXPECT_TRUE(frame.LoadingSeen);
  EXPECT_FALSE(frame.Loading());
  frame.Log.clear();
  frame.SetObject(a.get());  // the same object: nothing
  EXPECT_TRUE(frame.Log.isEmpty());
  frame.ReplaceWith = c.get();
  // The old object is cancelled first, then the hook sees b and swaps in c. From there on c alone
  // is loaded and kept, which is why no "Load:b" appears.
  frame.SetObject(b.get());
  EXPECT_EQ(frame.Log, (QStringList{"Cancel:a", "Before:b", "Load:c", "Configure"}));
  EXPECT_EQ(frame.Object().AsQObject(), c.get());
  frame.Log.clear();
  // Clearing the object cancels the edit of the old one but runs neither the hook, nor a load, nor
  // a configure.
  frame.SetObject(nullptr);
  EXPECT_EQ(frame.Log, QStringList{"Cancel:c"});
  frame.Reload();  // nothing without an object
  EXPECT_EQ(frame.Log, QStringList{"Cancel:c"});
}

TEST(ObjectEditFrame, LoadFailureIsShownAndSwallowedAndLoadingCleared) {
  auto a = Named("a");
  TLogFrame frame;
  frame.RaiseIn = QStringLiteral("Load:a");
  // Must be queued before SetObject, because the modal dialog blocks inside that call until
  // something closes it.
  AnswerErrorDialog(TKv_ErrorDialog::mrCancel);
  EXPECT_NO_THROW(frame.SetObject(a.get()));
  EXPECT_FALSE(frame.Loading());
  // The object stays set although its load failed; only the configure step after the load is
  // skipped.
  EXPECT_EQ(frame.Object().AsQObject(), a.get());
  EXPECT_FALSE(frame.Log.contains("Configure"));
}

TEST(ObjectEditFrame, LoadFromOtherPutsTheObjectBackEvenWhenLoadingRaises) {
  auto a = Named("a"), b = Named("b");
  TLogFrame frame;
  frame.SetObject(a.get());
  frame.Log.clear();
  frame.LoadFromOther(b.get());
  // A null source is ignored, so the log below holds the one load of b.
  frame.LoadFromOther(nullptr);
  EXPECT_EQ(frame.Log, QStringList{"Load:b"});
  frame.RaiseIn = QStringLiteral("Load:b");
  // Unlike SetObject, this call passes the load failure on to its caller. The object is put back
  // first, so the frame is on a again and not left on b.
  EXPECT_THROW(frame.LoadFromOther(b.get()), Exception);
  EXPECT_EQ(frame.Object().AsQObject(), a.get());
}

// EndSave pairs with a BeginSave that finished: it runs when saving succeeds, refuses or raises,
// but not when BeginSave itself raises. Without an object, or when read-only, Save returns false
// before the first step.
TEST(ObjectEditFrame, SaveProtocol) {
  struct {
    const char* Name;
    bool HasObject;
    bool ReadOnly;
    const char* RaiseIn;
    bool SaveResult;
    bool Expected;
    bool Raises;
    QStringList Log;
  } cases[] = {
      {"no object", false, false, "", true, false, false, {}},
      {"read-only", true, true, "", true, false, false, {}},
      {"saved", true, false, "", true, true, false, {"BeginSave", "Save:a", "EndSave"}},
      {"refused", true, false, "", false, false, false, {"BeginSave", "Save:a", "EndSave"}},
      {"save raises", true, false, "Save:a", true, false, true, {"BeginSave", "Save:a", "EndSave"}},
      {"begin raises", true, false, "BeginSave", true, false, true, {"BeginSave"}},
  };
  auto a = Named("a");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLogFrame frame;
    if (c.HasObject) frame.SetObject(a.get());
    frame.SetReadOnly(c.ReadOnly);
    // Setting the object and the read-only flag logs steps of its own; they are dropped so that
    // Log holds the save alone.
    frame.Log.clear();
    frame.RaiseIn = QString::fromLatin1(c.RaiseIn);
    frame.SaveResult = c.SaveResult;
    bool result = false;
    if (c.Raises)
      EXPECT_THROW(frame.Save(false), Exception);
    else
      EXPECT_EQ(result = frame.Save(false), c.Expected);
    EXPECT_EQ(frame.Log, c.Log);
  }
}

TEST(ObjectEditFrame, ReadOnlyChangedOnlyOnAChange) {
  TLogFrame frame;
  // A frame starts out editable, so this is no change. Of the four calls only the second and the
  // fourth switch the state, hence two log entries.
  frame.SetReadOnly(false);
  frame.SetReadOnly(true);
  frame.SetReadOnly(true);
  frame.SetReadOnly(false);
  EXPECT_EQ(frame.Log, (QStringList{"ReadOnly", "ReadOnly"}));
}

TEST(ObjectEditFrame, ValidationOffersContinueOnlyBelowFatalAndGoesOnWhenChosen) {
  struct {
    const char* Name;
    // Levels 2 and 3 leave "Продолжить" on offer, while a single 4 among them takes it away.
    QList<int> Levels;
    // The result the dialog is closed with. In the fatal case it is mrContinue although the button
    // was hidden, and the save must still not go through.
    int Answer;
    bool Offered;
    bool Saved;
  } cases[] = {
      {"warnings, continue", {2, 3}, TKv_ErrorDialog::mrContinue, true, true},
      {"warnings, closed", {3}, TKv_ErrorDialog::mrCancel, true, false},
      {"fatal hides continue", {3, 4}, TKv_ErrorDialog::mrContinue, false, false},
      {"go to entry", {3}, TKv_ErrorDialog::mrGoTo, true, false},
  };
  auto a = Named("a");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLogFrame frame;
    frame.SetObject(a.get());
    frame.Log.clear();
    frame.ErrorLevels = c.Levels;
    // Starts as the opposite of what is expected, so the check below cannot pass unless the dialog
    // came up and wrote the value.
    bool offered = !c.Offered;
    AnswerErrorDialog(c.Answer, &offered);
    EXPECT_EQ(frame.Save(true), c.Saved);
    EXPECT_EQ(offered, c.Offered);
    // Validation comes before the save steps: a refusal means SaveToObject is not reached at all.
    EXPECT_EQ(frame.Log.contains("Save:a"), c.Saved);
  }
  // Nothing to show: valid at once.
  TLogFrame frame;
  frame.SetObject(a.get());
  EXPECT_TRUE(frame.Validate());
}

// A frame inside a window that counts the layout requests reaching it.
class TCountingParent : public QWidget {
public:
  int Asked = 0;

protected:
  // Counts the request and then hands it to the base class, so the window watches without
  // answering it.
  bool event(QEvent* e) override {
    if (e->type() == TkvLayoutRequestEvent::EventType()) ++Asked;
    return QWidget::event(e);
  }
};

TEST(ObjectEditFrame, LayoutRequestsBeforeThePostedOneArrivesLayOutOnceAndPassOn) {
  auto a = Named("a");
  TCountingParent window;
  // The window owns the frame and the frame owns the child, so neither is deleted here.
  auto* frame = new TLogFrame(&window);
  auto* child = new QWidget(frame);
  frame->SetObject(a.get());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Delivers what setting the object and showing the window left in the queue; otherwise a layout
  // from that time could be mistaken for one asked for below.
  QCoreApplication::processEvents();
  frame->Log.clear();
  EXPECT_FALSE(RequestParentLayout(child, true));  // the frame does not answer
  EXPECT_TRUE(RequestParentLayout(child, true) == false && frame->LayoutPending());
  EXPECT_EQ(window.Asked, 2);                       // the walk went past the frame
  EXPECT_TRUE(frame->Log.isEmpty());                // deferred
  QCoreApplication::processEvents();
  // Two requests came in while one layout was pending, and a single configure serves both.
  EXPECT_EQ(frame->Log, QStringList{"Configure"});
  EXPECT_FALSE(frame->LayoutPending());
}

TEST(ObjectEditFrame, LayoutRequestedBeforeTheWindowExistsRunsWhenShown) {
  auto a = Named("a");
  TLogFrame frame;
  frame.SetObject(a.get());
  frame.Log.clear();
  TkvLayoutRequestEvent request(0);
  // Sent straight to a frame that has not been shown yet. The request is remembered as pending,
  // and running the event loop does not carry it out; only showing the frame does.
  QCoreApplication::sendEvent(&frame, &request);
  EXPECT_TRUE(frame.LayoutPending());
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame.Log.isEmpty());
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  EXPECT_EQ(frame.Log, QStringList{"Configure"});
  EXPECT_FALSE(frame.LayoutPending());
}

TEST(ObjectEditFrame, PostedSaveRunsWithoutValidationOnlyWhenEditable) {
  auto a = Named("a");
  TLogFrame frame;
  frame.ErrorLevels = {4};  // would block a validated save
  // The request is dropped rather than kept: the later SetObject does not bring it back.
  frame.PostSaveRequest();  // no object yet
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame.Log.isEmpty());
  frame.SetObject(a.get());
  frame.Log.clear();
  frame.SetReadOnly(true);
  frame.PostSaveRequest();
  QCoreApplication::processEvents();
  // The one entry comes from switching to read-only; the posted save left no trace.
  EXPECT_EQ(frame.Log, QStringList{"ReadOnly"});
  frame.SetReadOnly(false);
  frame.Log.clear();
  frame.PostSaveRequest();
  QCoreApplication::processEvents();
  EXPECT_EQ(frame.Log, (QStringList{"BeginSave", "Save:a", "EndSave"}));
  // A failing posted save is shown, not thrown through the event loop.
  frame.Log.clear();
  frame.RaiseIn = QStringLiteral("Save:a");
  AnswerErrorDialog(TKv_ErrorDialog::mrCancel);
  frame.PostSaveRequest();
  QCoreApplication::processEvents();
  // EndSave still runs after the failed step, the same as in a direct Save.
  EXPECT_EQ(frame.Log, (QStringList{"BeginSave", "Save:a", "EndSave"}));
}

TEST(ObjectEditFrame, ConfiguratorEventTakesOverConfigureControls) {
  auto a = Named("a");
  TLogFrame frame;
  int calls = 0;
  // Once a handler is set, the configurator calls it in place of ConfigureControls, here once for
  // the one SetObject.
  frame.UIConfig()->SetOnUpdate([&](TkvUIConfigurator*) { ++calls; });
  frame.SetObject(a.get());
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(frame.Log.contains("Configure"));
}

// --- the row editor ---

class TCountingItem : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  int Marks = 0;
  QString Name;
  // Counts and still calls the base class, so the row behaves as it would without the counter.
  void MarkModified() override {
    ++Marks;
    TkvDBItem::MarkModified();
  }
};

class TItemFrame : public TFr_kv_DataBaseItemEdit {
public:
  using TFr_kv_DataBaseItemEdit::TFr_kv_DataBaseItemEdit;
  bool Updating = false;
  bool Raise = false;
  int Loads = 0;
  void LoadFromItem() override { ++Loads; }
  bool SaveToItem() override {
    // The cast is unchecked, so this frame may be saved only while it holds a TCountingItem.
    auto* item = static_cast<TCountingItem*>(GetItem());
    // Taken during the save, since the bracket is closed again by the time Save returns.
    Updating = item->IsUpdating();
    item->Name = QStringLiteral("новое");
    // Reports two changes inside one bracket. The test expects a single MarkModified for them,
    // made when the bracket closes.
    item->DoChanged();
    item->DoChanged();
    // Raised after the changes, with the bracket open, so the test can see that Save closes it on
    // the way out.
    if (Raise) throw Exception(QStringLiteral("сбой"));
    return true;
  }
};

TEST(DataBaseItemEdit, SavesInsideTheRowsUpdateBracketAndClosesItOnFailure) {
  TCountingItem item;
  TItemFrame frame;
  frame.SetItem(&item);
  EXPECT_EQ(frame.GetItem(), &item);
  EXPECT_EQ(frame.Loads, 1);
  // A baseline, so marks made while the item was being set do not count towards the save.
  const int before = item.Marks;
  EXPECT_TRUE(frame.Save(false));
  EXPECT_TRUE(frame.Updating);
  EXPECT_FALSE(item.IsUpdating());
  EXPECT_EQ(item.Marks, before + 1);  // one change, after all fields
  frame.Raise = true;
  EXPECT_THROW(frame.Save(false), Exception);
  EXPECT_FALSE(item.IsUpdating());
  // A QObject is not a row.
  QObject other;
  frame.SetObject(&other);
  EXPECT_EQ(frame.GetItem(), nullptr);
}

TEST(DataBaseItemEdit, WheelScrollsTwentyPixelsPerWholeNotch) {
  TItemFrame frame;
  auto* content = frame.ContainerWidget();
  // Far taller than the 200 pixel frame, so that the scroll bar has a range to move in.
  content->setMinimumHeight(2000);
  frame.resize(200, 200);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  QScrollBar* bar = frame.Container()->verticalScrollBar();
  EXPECT_EQ(bar->value(), 0);
  // A notch is 120 units and a part of one is dropped, not saved up: -240 goes from 0 to 40, -119
  // does nothing, and -130 adds one notch to reach 60. Carrying the -119 over would have made that
  // 80. Then 120 goes back to 40, 359 counts as two notches and reaches 0, and the last 120 is
  // held at the top.
  struct {
    int Delta;
    int Position;
  } steps[] = {{-240, 40}, {-119, 40}, {-130, 60}, {120, 40}, {359, 0}, {120, 0}};
  for (const auto& s : steps) {
    frame.ContainerMouseWheel(s.Delta);
    EXPECT_EQ(bar->value(), s.Position) << s.Delta;
  }
  // A real wheel over the box goes the same way and stops there.
  const QPoint at = frame.Container()->viewport()->rect().center();
  QWheelEvent wheel(at, frame.Container()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(frame.Container()->viewport(), &wheel);
  // Three notches down from 0 give 60. Were the event not accepted, Qt would offer it to the
  // parent widget next.
  EXPECT_EQ(bar->value(), 60);
  EXPECT_TRUE(wheel.isAccepted());
}

}  // namespace objectedit_test

namespace objectedit_test {

// --- the point editor ---

class TPoint : public TkvPointBase {
public:
  double X = 0, Y = 0;
  int Changes = 0;
  double GetX() const override { return X; }
  double GetY() const override { return Y; }
  void SetX(double v) override { Set(X, v); }
  void SetY(double v) override { Set(Y, v); }

private:
  // Writing the value already held returns early, so Changes counts real changes only. Tests that
  // write X and Y directly do not touch the counter.
  void Set(double& field, double v) {
    if (field == v) return;
    field = v;
    ++Changes;
  }
};

TEST(PointEdit, LoadsSavesAndChecksTheCoordinateRange) {
  TPoint point;
  point.X = 12.5;
  point.Y = -3;
  TFr_kv_PointEdit frame;
  frame.SetPoint(&point);
  EXPECT_EQ(frame.Point(), &point);
  EXPECT_EQ(frame.XEdit()->Title()->text(), QStringLiteral("X:"));
  EXPECT_EQ(frame.XEdit()->GetValue().Value(), 12.5);
  EXPECT_EQ(frame.YEdit()->GetValue().Value(), -3.0);

  // Both limits, 1000000 and -1000000, are themselves allowed; half a unit beyond either one is an
  // error.
  struct {
    const char* X;
    const char* Y;
    bool Valid;
  } cases[] = {
      {"1000000", "-1000000", true},
      {"1000000,5", "0", false},
      {"0", "-1000000.5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.X);
    frame.XEdit()->SetText(QString::fromLatin1(c.X));
    frame.YEdit()->SetText(QString::fromLatin1(c.Y));
    // A fresh list for each pair, so errors of an earlier case are not counted again.
    TkvErrorList errors;
    frame.CheckErrors(&errors);
    EXPECT_EQ(errors.Count() == 0, c.Valid);
  }

  // An empty edit saves 0; an unchanged coordinate is not announced.
  frame.XEdit()->SetText(QStringLiteral("12,5"));
  frame.YEdit()->SetText(QString());
  EXPECT_TRUE(frame.Save(false));
  EXPECT_EQ(point.X, 12.5);
  EXPECT_EQ(point.Y, 0.0);
  // "12,5" reads as the 12.5 already stored, so X is not counted. Y goes from -3 to 0, which is
  // the one change.
  EXPECT_EQ(point.Changes, 1);

  frame.SetReadOnly(true);
  EXPECT_TRUE(frame.XEdit()->GetReadOnly());
  EXPECT_TRUE(frame.YEdit()->GetReadOnly());
  // Cancelling empties the edits; it does not bring back the coordinates of the point.
  frame.CancelEdit();
  EXPECT_EQ(frame.XEdit()->GetText(), QString());
}

TEST(PointEdit, AnObjectOfAnotherClassIsRefused) {
  TFr_kv_PointEdit frame;
  QObject other;
  AnswerErrorDialog(TKv_ErrorDialog::mrCancel);  // the load failure is shown
  frame.SetObject(&other);
  EXPECT_EQ(frame.Point(), nullptr);
  // With no point to write to, saving raises instead of quietly doing nothing.
  EXPECT_THROW(frame.SaveToObject(), Exception);
}

}  // namespace objectedit_test

namespace objectedit_test {

TEST(PaperOrientation, PortraitUntilLandscapeIsChosen) {
  TFr_kv_PaperOrientation frame;
  EXPECT_EQ(frame.Title()->text(), QStringLiteral("Ориентация:"));
  // 0 stands for portrait and 1 for landscape. A new frame reports 0 before anything is clicked.
  EXPECT_EQ(frame.GetOrientation(), 0);
  frame.Horizontal()->click();
  EXPECT_EQ(frame.GetOrientation(), 1);
  // The two buttons exclude each other, so choosing one clears the other.
  EXPECT_FALSE(frame.Vertical()->isChecked());
  frame.Vertical()->click();
  EXPECT_EQ(frame.GetOrientation(), 0);
}

}  // namespace objectedit_test

namespace objectedit_test {

// --- PDF export settings ---

TEST(PDFExportSettings, StartsOnA1PortraitAndLoadsTheMargins) {
  TFr_kv_PDFExportSettings frame;
  EXPECT_EQ(frame.PaperFormatEdit->GetItemTexts(), (QStringList{"A0", "A1", "A2", "A3", "A4", "A5"}));
  EXPECT_EQ(frame.GetPaperFormat(), KvFindPaperFormat("A1"));
  frame.SelectPaperFormat(nullptr);  // unknown record: the first item
  EXPECT_EQ(frame.GetPaperFormat(), KvFindPaperFormat("A0"));

  TkvPDFSceneSettings scene;
  // Only the top margin is zero. The others keep their default of 5, and one margin that is not
  // zero is enough for the frame to choose "with padding".
  scene.Margins.SetTop(0);
  frame.SetObject(&scene);
  EXPECT_TRUE(frame.BtnWithPadding->isChecked());
  // isHidden asks for the panel's own flag. The frame is never shown here, so isVisible would be
  // false in both cases.
  EXPECT_FALSE(frame.PanelPadding->isHidden());
  EXPECT_EQ(frame.PaddingLeft->GetValue().Value(), 5.0);
  // A negative margin fails the check, zero passes.
  frame.PaddingLeft->SetText(QStringLiteral("-1"));
  TkvErrorList errors;
  frame.CheckErrors(&errors);
  // The single error is for the left margin of -1; the top margin of 0 adds none.
  EXPECT_EQ(errors.Count(), 1);

  TkvPDFSceneSettings bare;
  // Runs through the four setters as member pointers, because all four margins must be zero before
  // the frame switches to "without padding".
  for (auto set : {&TkvPdfMargins::SetLeft, &TkvPdfMargins::SetRight, &TkvPdfMargins::SetTop, &TkvPdfMargins::SetBottom})
    (bare.Margins.*set)(0);
  frame.SetObject(&bare);
  EXPECT_TRUE(frame.BtnWithoutPadding->isChecked());
  EXPECT_TRUE(frame.PanelPadding->isHidden());
}

TEST(PDFExportSettings, SavesFormatOrientationAndMargins) {
  struct {
    const char* Name;
    const char* Format;  // none: nothing selected
    bool Landscape;
    bool WithPadding;
    // Landscape swaps the sides, so A4 at 210 by 297 is saved as 297 by 210 and loses its format
    // name. Portrait keeps both the name and the order of the sides.
    QByteArray SavedName;
    float Width, Height;
    double Left, Top;
    int Mode;
  } cases[] = {
      {"A4 landscape, no margins", "A4", true, false, QByteArray(), 297, 210, 0, 0, 7},
      {"A3 portrait, margins", "A3", false, true, "A3", 297, 420, 7.5, 0, 0},
      {"nothing selected", nullptr, false, true, "A4", 210, 297, 7.5, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvPDFSceneSettings scene;
    // Any start other than 0 would do: it shows that Save sets Mode to 0 when margins are used and
    // leaves it alone when they are not.
    scene.Margins.Mode = 7;
    TFr_kv_PDFExportSettings frame;
    frame.SetObject(&scene);
    // Clearing the selection makes Save fall back to A4, not to the A1 that a new frame starts on.
    if (c.Format)
      frame.SelectPaperFormat(KvFindPaperFormat(c.Format));
    else
      frame.PaperFormatEdit->ComboBox()->setCurrentIndex(-1);
    (c.Landscape ? frame.Orientation->Horizontal() : frame.Orientation->Vertical())->click();
    (c.WithPadding ? frame.BtnWithPadding : frame.BtnWithoutPadding)->click();
    // Typed in every case. With margins it is saved as 7.5; without them the text is ignored and 0
    // is saved. The empty top edit below gives 0 either way.
    frame.PaddingLeft->SetText(QStringLiteral("7,5"));
    frame.PaddingTop->SetText(QString());
    EXPECT_TRUE(frame.Save(false));
    EXPECT_EQ(scene.PaperFormat.Name, c.SavedName);
    EXPECT_EQ(scene.PaperFormat.Width, c.Width);
    EXPECT_EQ(scene.PaperFormat.Height, c.Height);
    EXPECT_EQ(scene.Margins.Left(), c.Left);
    EXPECT_EQ(scene.Margins.Top(), c.Top);
    // The right edit is not touched, so its default of 5 is saved when margins are on.
    EXPECT_EQ(scene.Margins.Right(), c.WithPadding ? 5.0 : 0.0);
    EXPECT_EQ(scene.Margins.Mode, c.Mode);
  }
}

}  // namespace objectedit_test

namespace objectedit_test {

// --- PDF pages ---

// A document of Pages pages of 100x200 that records what is done with it.
class TFakePDFView : public TkvPDFViewBase {
public:
  // Static, because the factory makes views the tests never get hold of. SetUp does not reset this
  // count, so a test that changes it has to set it back to 3.
  static inline int Pages = 3;
  static inline int Created = 0;
  static inline QStringList Saved;
  QString Name;
  int Count = 0;
  // -1 until a document is opened; Open moves it to page 0.
  int Current = -1;
  TFakePDFView() { ++Created; }
  QString FileName() const override { return Name; }
  int PageCount() const override { return Count; }
  int CurrentPage() const override { return Current; }
  bool IsLoaded() const override { return Count > 0; }
  void Open(const QString& fileName) override {
    // Raised before a field is written, so a failed Open leaves the view as it was.
    if (!fileName.endsWith(QLatin1String(".pdf"))) throw Exception(QStringLiteral("Файл '%1' не существует.").arg(fileName));
    Name = fileName;
    Count = Pages;
    Current = 0;
  }
  void SetCurrentPage(int index) override {
    // Pages count from 0 to Count - 1. While nothing is open Count is 0, so every index is
    // refused.
    if (index < 0 || index >= Count) throw Exception(QStringLiteral("Индекс страницы %1 выходит за допустимые пределы.").arg(index));
    Current = index;
  }
  // Keeps the page twice as high as it is wide. For 300 by 400, the full width would need a height
  // of 600, so the height decides and the result is 200 by 400.
  QSize FitPage(int width, int height) const override {
    QSize s(width, width * 2);
    if (s.height() > height) s = QSize(height / 2, height);
    return s;
  }
  bool DrawPage(QPainter* painter, const QRect& rect) override {
    // The shade of red tells which page was drawn: page 0 is black and page 1 has a red of 20.
    painter->fillRect(rect, QColor(20 * Current, 0, 0));
    return true;
  }
  bool SavePage(const QString& fileName) override {
    // Notes the name but writes no file.
    Saved << fileName;
    return true;
  }
};

// Makes code that asks the factory for a view get the fake one, and removes the factory afterwards
// so that later tests do not inherit it.
struct TPDFFixture : ::testing::Test {
  void SetUp() override {
    TFakePDFView::Created = 0;
    TFakePDFView::Saved.clear();
    SetPDFViewFactory([] { return std::make_unique<TFakePDFView>(); });
  }
  void TearDown() override { SetPDFViewFactory({}); }
};

TEST_F(TPDFFixture, ViewerPagesThroughTheDocument) {
  TFakePDFView view;
  view.Open(QStringLiteral("/tmp/plan.pdf"));
  TFr_kv_PDFView frame;
  frame.resize(300, 400);
  frame.SetObject(&view);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  EXPECT_EQ(frame.LabelPage->text(), QStringLiteral("Страница 1 из 3"));
  EXPECT_FALSE(frame.BtnPrevios->isEnabled());
  EXPECT_TRUE(frame.BtnNext->isEnabled());
  EXPECT_TRUE(frame.TrackBar->isVisible());
  // The slider counts from 0, so three pages give a maximum of 2, while the label counts from 1.
  EXPECT_EQ(frame.TrackBar->maximum(), 2);
  frame.BtnNext->click();
  frame.BtnNext->click();
  EXPECT_EQ(view.Current, 2);
  EXPECT_EQ(frame.LabelPage->text(), QStringLiteral("Страница 3 из 3"));
  EXPECT_FALSE(frame.BtnNext->isEnabled());
  EXPECT_EQ(frame.TrackBar->value(), 2);
  // The link works both ways: the buttons move the slider, and moving the slider turns the page.
  frame.TrackBar->setValue(1);
  EXPECT_EQ(view.Current, 1);
  EXPECT_TRUE(frame.BtnPrevios->isEnabled() && frame.BtnNext->isEnabled());
  // The page is drawn fitted into the image.
  const QPixmap shown = frame.Image->pixmap();
  EXPECT_EQ(shown.size(), view.FitPage(frame.Image->width(), frame.Image->height()));
  EXPECT_EQ(shown.toImage().pixelColor(1, 1), QColor(20, 0, 0));

  // Never opened, so it has no pages: the label says so, and both buttons and the slider are out
  // of use.
  TFakePDFView empty;
  frame.SetObject(&empty);
  EXPECT_EQ(frame.LabelPage->text(), QStringLiteral("Нет данных"));
  EXPECT_FALSE(frame.BtnPrevios->isEnabled() || frame.BtnNext->isEnabled());
  EXPECT_FALSE(frame.TrackBar->isVisibleTo(&frame));
}

TEST_F(TPDFFixture, SinglePageIsTakenWithoutAskingAndNeverExtracted) {
  TFakePDFView::Pages = 1;
  TkvPDFPageChoice choice;
  choice.AcceptSinglePage = true;
  choice.Extract = true;
  // This page and the old file name below are leftovers on purpose, to show that the call
  // overwrites them.
  choice.Page = 5;
  choice.ExtractedFileName = QStringLiteral("old");
  EXPECT_TRUE(ChoosePDFPage(QStringLiteral("one.pdf"), choice));  // no form: nothing would answer it
  EXPECT_EQ(choice.Page, 0);
  EXPECT_EQ(choice.ExtractedFileName, QString());
  EXPECT_TRUE(TFakePDFView::Saved.isEmpty());
  TFakePDFView::Pages = 3;
  EXPECT_THROW(ChoosePDFPage(QStringLiteral("missing.txt"), choice), Exception);
  // The page was 0 after the first call, so a failed open resets it and does not leave the earlier
  // choice behind.
  EXPECT_EQ(choice.Page, -1);
}

TEST_F(TPDFFixture, ChosenPageOfSeveralIsExtractedIntoATemporaryFile) {
  TFakePDFView::Pages = 3;
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm);
    TFakePDFView::Saved.clear();
    QString caption;
    // ChoosePDFPage blocks in a modal form, so the answer has to be queued beforehand and runs
    // from inside the form's event loop.
    QTimer::singleShot(0, [&] {
      std::function<void(int)> answer = [&](int tries) {
        auto* form = qobject_cast<Tkv_ObjectEditForm*>(QApplication::activeModalWidget());
        if (!form) {
          ASSERT_GT(tries, 0);
          QTimer::singleShot(10, [=] { answer(tries - 1); });
          return;
        }
        // Copied now, because the form is no longer there to ask once ChoosePDFPage has returned.
        caption = form->windowTitle();
        auto* frame = qobject_cast<TFr_kv_PDFView*>(form->Frame());
        ASSERT_NE(frame, nullptr);
        // Moves from page 0 to page 1, the page expected below when the form is confirmed.
        frame->BtnNext->click();
        if (confirm)
          form->ExOkClick();
        else
          form->reject();
      };
      answer(200);
    });
    TkvPDFPageChoice choice;
    choice.AcceptSinglePage = true;
    choice.Extract = true;
    EXPECT_EQ(ChoosePDFPage(QStringLiteral("/data/plans/plan.pdf"), choice), confirm);
    EXPECT_EQ(caption, QStringLiteral("Веберите страницу [plan.pdf]"));
    // Rejecting the form gives -1 even though page 1 was on show at that moment.
    EXPECT_EQ(choice.Page, confirm ? 1 : -1);
    EXPECT_EQ(TFakePDFView::Saved.size(), confirm ? 1 : 0);
    // The name handed back is the one the page was saved under; after a rejection nothing is saved
    // and the name stays empty.
    EXPECT_EQ(choice.ExtractedFileName, confirm ? TFakePDFView::Saved.value(0) : QString());
    if (confirm) QFile::remove(choice.ExtractedFileName);
  }
}

}  // namespace objectedit_test
