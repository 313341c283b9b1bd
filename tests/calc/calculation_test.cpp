/*
 * Checks how a calculation changes state, tells its listeners, keeps its edit log and words its
 * status, all without a server. The calculation is driven directly while a recording model, editor
 * and owner write down each call they get in plain lists; the tests then compare those lists, so
 * the order of calls is checked as well as the fact of them. Many tests bind the doubles first and
 * clear the lists just before the step under test, since binding and insertion are recorded too.
 * Tests that need a user or workstation identity run on a fixture that supplies the application
 * object. The last parts check the byte form of the edit log, the SQL text made from it, the
 * status texts and the table of event types.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>

#include <string>
#include <thread>
#include <vector>

#include "calc/kv_calceditlog.h"
#include "calc/kv_calcfile.h"
#include "calc/kv_calcstatus.h"
#include "calc/kv_calculation.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "platform/sysutils.h"

namespace calculation_test {

using ::testing::ElementsAre;

// A model that records which of its hooks ran.
class RecordingModel : public TkvCalculation {
public:
  using TkvCalculation::TkvCalculation;

  // Hooks append here in call order. GetFileType is left out on purpose of the list: it only
  // answers a question, so expected lists need not account for how often the type is looked up.
  std::vector<std::string> Calls;
  // Makes ClearData throw after it has recorded its call, so a failing clear still shows up in
  // Calls.
  bool FailClearData = false;
  bool FailSetDefaults = false;
  // Type 3 has status texts; a test switches to 12, which has none. The same number ends up in the
  // edit log as the source file type and as the file type of each kept period.
  int FileTypeCode = 3;

  // Key comes back in the save log header as "FT: TF_CALC_FIELD", so changing it here breaks that
  // test.
  void GetFileType(TkvCalcTypeInfo& info) override {
    info.Code = FileTypeCode;
    info.Key = QStringLiteral("TF_CALC_FIELD");
    info.Name = QStringLiteral("field");
    info.Extension = QStringLiteral(".krrtef");
  }
  void ClearData() override {
    Calls.push_back("ClearData");
    // The thrown type differs from plain Exception, which lets a test see that Clear passes the
    // failure on under another type with the same text.
    if (FailClearData)
      throw EConvertError(QStringLiteral("сбой очистки"));
  }
  void LoadCatalogues() override { Calls.push_back("LoadCatalogues"); }
  void SetDefaults() override {
    Calls.push_back("SetDefaults");
    // A standard library exception this time, so the conversion to Exception is also checked for
    // failures that come from outside the project's own exception type.
    if (FailSetDefaults)
      throw std::runtime_error("defaults broke");
  }
  void PrepareData() override { Calls.push_back("PrepareData"); }
  void AfterOpen() override { Calls.push_back("AfterOpen"); }
};

// An editor that records what the calculation told it.
class RecordingEditor : public IkvCalculationControl {
public:
  std::vector<std::string> Calls;
  // Follows SetCalculation, but may also be preset by a test to play an editor that already shows
  // the calculation.
  TkvCalculation* Bound = nullptr;
  bool ThrowOnProgress = false;
  // Holds the thread of the latest ShowProgress call only; earlier calls are overwritten.
  std::thread::id ProgressThread;

  TkvCalculation* GetCalculation() override { return Bound; }
  void SetCalculation(TkvCalculation* calculation) override {
    // Unbinding gets its own wording, since a bare "SetCalculation" would not tell a bind from an
    // unbind.
    Calls.push_back(calculation ? "SetCalculation" : "SetCalculation(null)");
    Bound = calculation;
  }
  QObject* GetControl() override { return nullptr; }
  void Notify(int code) override { Calls.push_back("Notify " + std::to_string(code)); }
  void ClearView() override {}
  void DataLoaded() override { Calls.push_back("DataLoaded"); }
  void ShowProgress(const QString& caption, const QString& text) override {
    // Thread and text are stored before the possible throw, so a call that fails can still be
    // checked afterwards.
    ProgressThread = std::this_thread::get_id();
    Calls.push_back("Progress " + caption.toStdString() + "|" + text.toStdString());
    if (ThrowOnProgress)
      throw Exception(QStringLiteral("view gone"));
  }
  void EditorShown() override {}
  void EditModeChanged(bool editing) override { Calls.push_back(editing ? "EditMode on" : "EditMode off"); }
  void SharedFilesChanged() override {}
  void StateChanged(int state) override { Calls.push_back("State " + std::to_string(state)); }
};

// A stand-in for the owning collection.
class RecordingOwner : public QObject, public IkvCalcOwner {
public:
  // Events that carry no notification code store -1, which keeps them apart from a real code 0.
  struct Event {
    std::string What;
    TkvCalculation* Calc;
    int Code;
    void* Data;
  };
  std::vector<Event> Events;
  T_kv_Cache* Cache = nullptr;

  // Flattens the events for ElementsAre: a notification with code 1 becomes "Notify 1", the others
  // keep their plain name. Calc and Data are dropped, so a test that cares about them reads Events
  // directly.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Event& e : Events)
      names.push_back(e.What == "Notify" ? "Notify " + std::to_string(e.Code) : e.What);
    return names;
  }

  TkvCalcCollection* AsCollection() override { return nullptr; }
  void CalcInserted(TkvCalculation* c) override { Events.push_back({"Inserted", c, -1, nullptr}); }
  void CalcRemoved(TkvCalculation* c) override { Events.push_back({"Removed", c, -1, nullptr}); }
  void DoNotify(TkvCalculation* c, int code, void* data) override { Events.push_back({"Notify", c, code, data}); }
  void DoEditModeChanged(TkvCalculation* c) override { Events.push_back({"EditMode", c, -1, nullptr}); }
  void DoStateChanged(TkvCalculation* c) override { Events.push_back({"StateChanged", c, -1, nullptr}); }
  T_kv_Cache* GetCache() const override { return Cache; }
  void WatchCalcStatus(TkvCalculation*) override {}
};

// Gives the tests a logged-in user and frees the application object it made.
class CalculationWithApp : public ::testing::Test {
protected:
  void SetUp() override {
    // Must be asked before KvApplication() is called, because that call creates the object on
    // demand. In the other order FMadeApp would stay false and TearDown would not free what this
    // fixture made.
    FMadeApp = KvApplicationIfExists() == nullptr;
    KvApplication()->SetUserId(QStringLiteral("0b1c2d3e-0000-4000-8000-000000000001"));
  }
  void TearDown() override {
    // An application object that existed before the test is left alone, because whoever made it
    // may still be using it.
    if (FMadeApp)
      FreeKvApplication();
  }
  bool FMadeApp = false;
};

// The pattern is anchored and takes lower-case hex digits only, so an id in braces or in upper
// case fails.
bool IsGuidText(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
  return re.match(text).hasMatch();
}

TEST(CalculationBase, FreshObjectIsEmptyNewAndNotCalculated) {
  RecordingModel calc;
  EXPECT_EQ(calc.State(), csEmpty);
  EXPECT_TRUE(calc.IsNew());
  EXPECT_TRUE(calc.LoadResults());
  EXPECT_EQ(calc.CacheVersion(), 1);
  // not calculated rather than unknown: the status text of a fresh calculation is empty
  // and it may be edited once ready
  EXPECT_FALSE(calc.Status().IsNull());
  EXPECT_EQ(calc.StatusValue(), 0);
  EXPECT_FALSE(calc.UseCache());
  EXPECT_FALSE(calc.IsLocal());
  EXPECT_NE(calc.Errors(), nullptr);
  EXPECT_EQ(calc.Thread(), nullptr);
}

// Text is matched without regard to case and an empty text means mode 0, the same as NOTIFY.
TEST(CalculationBase, AfterCalcModeTexts) {
  struct Case {
    const char16_t* Text;
    int Mode;
  } cases[] = {
      {u"", 0}, {u"NOTIFY", 0}, {u"notify", 0}, {u"FULL", 1}, {u"full", 1}, {u"Nothing", 2},
  };
  RecordingModel calc;
  for (const Case& c : cases) {
    // 7 is not the expected value of any case. Without this reset the second case would pass even
    // if the setter did nothing, since the first case already left the mode at 0.
    calc.SetAfterCalcMode(7);
    calc.SetAfterCalcModeText(QString::fromUtf16(c.Text));
    EXPECT_EQ(calc.AfterCalcMode(), c.Mode) << QString::fromUtf16(c.Text).toStdString();
  }
  // The last name belongs to mode 3, which has no text: the setter takes the number and the getter
  // answers with an empty string.
  const QString names[] = {QStringLiteral("NOTIFY"), QStringLiteral("FULL"), QStringLiteral("NOTHING"), QString()};
  for (int mode = 0; mode < 4; ++mode) {
    calc.SetAfterCalcMode(mode);
    EXPECT_EQ(calc.GetAfterCalcModeText(), names[mode]);
  }
  // A known mode is set first so that the final check can show that a rejected text leaves it
  // untouched.
  calc.SetAfterCalcMode(1);
  try {
    calc.SetAfterCalcModeText(QStringLiteral("LATER"));
    FAIL() << "unknown mode accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Неизвестный статус действия после окончания расчёта - LATER"));
  }
  EXPECT_EQ(calc.AfterCalcMode(), 1);
}

// Among the rows, results exist for statuses 3 and 5, while editing may begin only with status 0,
// state ready, and none of the read-only, shared or already-editing flags set. Each of the later
// rows breaks one of those conditions at a time.
TEST(CalculationBase, ResultsAndEditPermissionFollowStatusAndState) {
  struct Case {
    int Status;
    int State;
    bool ReadOnly, Shared, Editing;
    bool HasResults, CanEdit;
  } cases[] = {
      {0, csReady, false, false, false, false, true},
      {3, csReady, false, false, false, true, false},
      {5, csReady, false, false, false, true, false},
      {1, csReady, false, false, false, false, false},
      {7, csReady, false, false, false, false, false},
      {4, csReady, false, false, false, false, false},
      {0, csReady, true, false, false, false, false},
      {0, csReady, false, true, false, false, false},
      {0, csReady, false, false, true, false, false},
      {0, csLoading, false, false, false, false, false},
      {0, csEmpty, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // A new object for each row, so no flag set by one row reaches the next.
    RecordingModel calc;
    calc.SetStatus(kvInt(c.Status));
    calc.SetState(c.State);
    calc.SetReadOnly(c.ReadOnly);
    calc.SetIsShared(c.Shared);
    calc.SetEditMode(c.Editing);
    SCOPED_TRACE(::testing::Message() << "status " << c.Status << " state " << c.State);
    EXPECT_EQ(calc.HasResults(), c.HasResults);
    EXPECT_EQ(calc.CanBeginEdit(), c.CanEdit);
  }
  // A null status is a separate case from 0: HasResults has to answer false for it even in the
  // ready state.
  RecordingModel unknown;
  unknown.SetStatus(kvInt());
  unknown.SetState(csReady);
  EXPECT_FALSE(unknown.HasResults());
}

// An empty folder must stay empty; adding a separator would turn "not set" into the root folder. A
// closing backslash counts as a separator too, so "C:\calc\" is kept as it is.
TEST(CalculationBase, LocalFolderGetsOneTrailingSeparator) {
  struct Case {
    const char* In;
    const char* Out;
  } cases[] = {
      {"", ""}, {"/home/u/calc", "/home/u/calc/"}, {"/home/u/calc/", "/home/u/calc/"}, {"C:\\calc\\", "C:\\calc\\"},
  };
  for (const Case& c : cases) {
    RecordingModel calc;
    calc.SetLocalFolder(QString::fromUtf8(c.In));
    EXPECT_EQ(calc.LocalFolder(), QString::fromUtf8(c.Out)) << c.In;
    // Feeding the stored value back must change nothing, otherwise each read and write of the
    // setting would lengthen the path.
    calc.SetLocalFolder(calc.LocalFolder());
    EXPECT_EQ(calc.LocalFolder(), QString::fromUtf8(c.Out)) << "twice: " << c.In;
  }
}

TEST(CalculationBase, CheckConnectionNamesTheMissingObject) {
  RecordingModel calc;
  try {
    calc.CheckConnection();
    FAIL() << "no connection accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Не установлен объект подключения."));
  }
}

TEST(CalculationBinding, BindingAnEditorUnbindsThePreviousOneOnce) {
  RecordingModel calc;
  RecordingEditor first, second;
  calc.SetControl(&first);
  EXPECT_THAT(first.Calls, ElementsAre("SetCalculation"));
  EXPECT_EQ(first.Bound, &calc);

  calc.SetControl(&first);  // already bound: nothing
  EXPECT_THAT(first.Calls, ElementsAre("SetCalculation"));

  calc.SetControl(&second);
  EXPECT_THAT(first.Calls, ElementsAre("SetCalculation", "SetCalculation(null)"));
  EXPECT_THAT(second.Calls, ElementsAre("SetCalculation"));
  EXPECT_EQ(calc.Control(), &second);

  // an editor that already shows the calculation is not told again
  RecordingEditor third;
  // Set by hand rather than through SetCalculation, so the list stays empty and shows whether
  // SetControl makes a call of its own.
  third.Bound = &calc;
  calc.SetControl(&third);
  EXPECT_TRUE(third.Calls.empty());
  // Unbinding is told to the editor even though binding it was silent. The detach also matters for
  // lifetime: the editors are declared after calc and destroyed before it, and a calculation still
  // calls its bound editor while it is being torn down.
  calc.SetControl(nullptr);
  EXPECT_THAT(third.Calls, ElementsAre("SetCalculation(null)"));
}

TEST(CalculationBinding, NotifyGivesDataToTheOwnerAndOnlyTheCodeToTheEditor) {
  RecordingOwner owner;
  // Made on the heap because the owner is its parent and would delete it; a test that needs to
  // control the moment calls TkvCalculation::Free itself.
  auto* calc = new RecordingModel(&owner);
  RecordingEditor editor;
  calc->SetControl(&editor);
  // Construction has already given the owner "Inserted" and binding has given the editor
  // "SetCalculation"; both are dropped so that only the notifications remain.
  editor.Calls.clear();
  owner.Events.clear();

  TCalcNotifyData data{0, QStringLiteral("new-id"), 0};
  calc->Notify(cnIDChanged, &data);
  ASSERT_EQ(owner.Events.size(), 1u);
  EXPECT_EQ(owner.Events[0].Calc, calc);
  EXPECT_EQ(owner.Events[0].Code, cnIDChanged);
  // The pointer itself is compared: the owner gets the caller's data, not a copy, so it can be
  // relied on only during the call.
  EXPECT_EQ(owner.Events[0].Data, &data);
  // cnIDChanged is 10. The editor interface has no parameter for data, so an editor that needs
  // more must ask the calculation.
  EXPECT_THAT(editor.Calls, ElementsAre("Notify 10"));

  calc->NotifyDataChanged();
  EXPECT_EQ(owner.Events.back().Code, cnDataChanged);
  EXPECT_EQ(owner.Events.back().Data, nullptr);
  // Freed while the editor still exists. Left to the owner, the calculation would be deleted after
  // the editor, which is declared later and so destroyed first, and its last notification would go
  // to a dead object.
  TkvCalculation::Free(calc);
}

TEST(CalculationBinding, StateAndEditModeChangesReachEditorOwnerAndEvents) {
  RecordingOwner owner;
  auto* calc = new RecordingModel(&owner);
  RecordingEditor editor;
  calc->SetControl(&editor);
  int editEvents = 0;
  // The callback is a further listener beside editor and owner, and it is expected once for each
  // real change of the edit mode.
  calc->OnEditModeChanged = [&](TkvCalculation* sender) {
    EXPECT_EQ(sender, calc);
    ++editEvents;
  };
  editor.Calls.clear();
  owner.Events.clear();

  calc->SetState(csLoading);
  calc->SetState(csLoading);  // unchanged: nothing
  // One change from empty to loading gives the editor two calls, first the state and then the
  // general notification. The owner is told in the reverse manner: notification first,
  // StateChanged after it.
  EXPECT_THAT(editor.Calls, ElementsAre("State 1", "Notify 1"));
  EXPECT_THAT(owner.Names(), ElementsAre("Notify 1", "StateChanged"));

  editor.Calls.clear();
  owner.Events.clear();
  // Three calls but two changes, on and then off; the repeated true is swallowed. Unlike a state
  // change, an edit mode change sends no numbered notification.
  calc->SetEditMode(true);
  calc->SetEditMode(true);
  calc->SetEditMode(false);
  EXPECT_THAT(editor.Calls, ElementsAre("EditMode on", "EditMode off"));
  EXPECT_THAT(owner.Names(), ElementsAre("EditMode", "EditMode"));
  EXPECT_EQ(editEvents, 2);
  TkvCalculation::Free(calc);
}

TEST(CalculationBinding, FreeNotifiesThenUnbindsThenLeavesTheOwner) {
  RecordingOwner owner;
  auto* calc = new RecordingModel(&owner);
  EXPECT_THAT(owner.Names(), ElementsAre("Inserted"));
  RecordingEditor editor;
  calc->SetControl(&editor);
  editor.Calls.clear();
  owner.Events.clear();

  // Notification 0 comes first in both lists, so listeners hear of the end while the calculation
  // is still bound to the editor and still known to the owner.
  TkvCalculation::Free(calc);
  EXPECT_THAT(owner.Names(), ElementsAre("Notify 0", "Removed"));
  EXPECT_THAT(editor.Calls, ElementsAre("Notify 0", "SetCalculation(null)"));
}

TEST(CalculationBinding, DeletedWithItsOwnerWithoutCallingTheHalfGoneOwner) {
  // ~QObject of the owner deletes the calculation after the owner's own part is gone: the
  // calculation must not call into it then (ASan reports it when it does)
  auto* owner = new RecordingOwner;
  auto* calc = new RecordingModel(owner);
  RecordingEditor editor;
  calc->SetControl(&editor);
  editor.Calls.clear();
  // The owner's event list dies with it, so what the editor recorded is all that can be checked
  // afterwards. The editor must still be told and unbound even though the owner can no longer be
  // called.
  delete static_cast<QObject*>(owner);
  EXPECT_THAT(editor.Calls, ElementsAre("Notify 0", "SetCalculation(null)"));
}

TEST(CalculationBinding, ProgressFromAWorkerReachesTheEditorOnTheMainThread) {
  RecordingEditor editor;  // outlives the calculation bound to it
  RecordingModel calc;
  calc.SetControl(&editor);
  editor.Calls.clear();
  editor.ThrowOnProgress = true;  // a failing view must not fail the worker

  // The second call repeats caption and text and is expected to be dropped: three calls give two
  // records.
  std::thread worker([&] {
    calc.SetProgress(QStringLiteral("Загрузка расчёта"), QStringLiteral("Подключение к серверу"));
    calc.SetProgress(QStringLiteral("Загрузка расчёта"), QStringLiteral("Подключение к серверу"));
    calc.SetProgressText(QStringLiteral("Чтение"));
  });
  // A plain join would block the very thread on which the editor has to be called. This wait has
  // to let calls queued for the main thread run until the worker ends.
  JoinServing(worker);
  // Setting the text alone empties the caption, so the second record has nothing before the bar.
  EXPECT_THAT(editor.Calls, ElementsAre("Progress Загрузка расчёта|Подключение к серверу", "Progress |Чтение"));
  EXPECT_EQ(editor.ProgressThread, std::this_thread::get_id());
  EXPECT_EQ(calc.ProgressCaption(), QString());
  EXPECT_EQ(calc.ProgressText(), QStringLiteral("Чтение"));
}

TEST(CalculationBinding, StatusWrittenOnAnotherThreadIsReadWhole) {
  RecordingModel calc;
  // Written before the writer starts. A fresh calculation has status 0 and not null, which the
  // loop below would count as a torn value if it were read before the first write.
  calc.SetStatus(kvInt(7));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Even steps write null and odd steps write 7, so a mix of the two writes would show up as a
    // value that is not null yet differs from 7.
    for (int i = 0; !stop; ++i)
      calc.SetStatus(i % 2 ? kvInt(7) : kvInt());
  });
  int torn = 0;
  for (int i = 0; i < 20000; ++i) {
    // One copy is taken and both questions are put to it. Calling Status() twice could straddle a
    // write and report a tear that never happened.
    const kvInt status = calc.Status();
    if (!status.IsNull() && status.Value() != 7)
      ++torn;
  }
  // Has to come before join, because the writer loops until it sees the flag.
  stop = true;
  writer.join();
  EXPECT_EQ(torn, 0);
}

TEST(CalculationContent, ClearEmptiesTextsAndTellsEditorAndOwner) {
  RecordingOwner owner;
  auto* calc = new RecordingModel(&owner);
  RecordingEditor editor;
  calc->SetControl(&editor);
  calc->SetName(QStringLiteral("Расчёт"));
  calc->SetDescription(QStringLiteral("описание"));
  calc->SetAfterCalcMode(2);
  // Gives Clear both a log and an open period to drop, so the two null checks below prove
  // something.
  calc->ResetEditLog();
  calc->OpenEditLogEntry();
  editor.Calls.clear();
  owner.Events.clear();

  calc->Clear();
  EXPECT_TRUE(calc->Name().isEmpty());
  EXPECT_TRUE(calc->Description().isEmpty());
  EXPECT_EQ(calc->AfterCalcMode(), 0);
  EXPECT_EQ(calc->EditLog(), nullptr);
  EXPECT_EQ(calc->LogEntry(), nullptr);
  EXPECT_THAT(calc->Calls, ElementsAre("ClearData"));
  EXPECT_THAT(editor.Calls, ElementsAre("DataLoaded"));
  // The state was empty before and after, yet the owner gets StateChanged; there is no numbered
  // notification, since that goes with a real change made through SetState.
  EXPECT_THAT(owner.Names(), ElementsAre("StateChanged"));
  TkvCalculation::Free(calc);
}

TEST(CalculationContent, ClearRaisesAnyFailureAsPlainException) {
  RecordingModel calc;
  calc.FailClearData = true;
  try {
    calc.Clear();
    FAIL() << "failure swallowed";
  } catch (const Exception& e) {
    // The catch clause would accept a derived type as well; typeid pins the exact class, while the
    // message has to survive the conversion.
    EXPECT_EQ(typeid(e), typeid(Exception));
    EXPECT_EQ(e.Message(), QStringLiteral("сбой очистки"));
  }
}

TEST_F(CalculationWithApp, NewCalculationEndsReadyWithFreshIdentity) {
  RecordingOwner owner;
  auto* calc = new RecordingModel(&owner);
  RecordingEditor editor;
  calc->SetControl(&editor);
  // Traces of a saved and finished calculation. Each of them has to be replaced, which a freshly
  // made object could not show.
  calc->SetID(QStringLiteral("old"));
  calc->SetStatus(kvInt(3));
  calc->SetIsNew(false);
  editor.Calls.clear();
  owner.Events.clear();

  calc->NewOnServer();
  EXPECT_EQ(calc->State(), csReady);
  EXPECT_TRUE(calc->IsNew());
  EXPECT_FALSE(calc->IsLocal());
  EXPECT_TRUE(IsGuidText(calc->ID())) << calc->ID().toStdString();
  EXPECT_EQ(calc->StatusValue(), 0);
  EXPECT_FALSE(calc->Status().IsNull());
  EXPECT_EQ(calc->EditLog(), nullptr);
  // PrepareData and AfterOpen do not run for a calculation made from nothing, in contrast to one
  // read from a seed file.
  EXPECT_THAT(calc->Calls, ElementsAre("ClearData", "LoadCatalogues", "SetDefaults"));
  // state 5 is set directly: the editor hears it, no notification 1 and no owner event
  EXPECT_THAT(editor.Calls, ElementsAre("DataLoaded", "State 5", "DataLoaded"));
  EXPECT_THAT(owner.Names(), ElementsAre("StateChanged"));  // from Clear only

  const QString firstId = calc->ID();
  // Run on the same object, so it also shows that a second new calculation gets another id. Only
  // the local form starts an edit log.
  calc->NewLocal();
  EXPECT_TRUE(calc->IsLocal());
  EXPECT_NE(calc->ID(), firstId);
  ASSERT_NE(calc->EditLog(), nullptr);
  EXPECT_EQ(calc->EditLog()->SourceWorkstation, KvApplication()->WorkstationId());
  EXPECT_FALSE(calc->EditLog()->SourceWorkstation.isEmpty());
  EXPECT_EQ(calc->EditLog()->SourceUser, KvApplication()->UserId());
  // Empty because the calculation was made from nothing; a copy made with MakeNew(true) puts the
  // id of its source here.
  EXPECT_TRUE(calc->EditLog()->SourceCalcId.isEmpty());
  EXPECT_EQ(calc->EditLog()->SourceFileType, 3);
  EXPECT_EQ(calc->EditLog()->Count(), 0);
  TkvCalculation::Free(calc);
}

TEST(CalculationContent, FailedNewCalculationLeavesItEmptyAndRaises) {
  RecordingModel calc;
  // Starts ready and named, so an empty state and name afterwards can only be the result of the
  // failure handling.
  calc.SetState(csReady);
  calc.SetName(QStringLiteral("было"));
  calc.FailSetDefaults = true;
  try {
    calc.NewOnServer();
    FAIL() << "failure swallowed";
  } catch (const Exception& e) {
    EXPECT_EQ(typeid(e), typeid(Exception));
    EXPECT_EQ(e.Message(), QStringLiteral("defaults broke"));
  }
  EXPECT_EQ(calc.State(), csEmpty);
  EXPECT_TRUE(calc.Name().isEmpty());
  // the second Clear ran after the failure
  EXPECT_EQ(std::count(calc.Calls.begin(), calc.Calls.end(), "ClearData"), 2);
}

// A file form whose reading is given by the test.
class ScriptedFile : public TkvCalcFile {
public:
  using TkvCalcFile::TkvCalcFile;
  // Has to be assigned before LoadFromFile runs, since calling an empty std::function throws
  // std::bad_function_call.
  std::function<void(ScriptedFile&, const QString&)> Read;
  void SaveToFile(const QString&) override {}
  void LoadFromFile(const QString& path) override { Read(*this, path); }
};

// Adds the file form that RecordingModel lacks; the plain model serves as the case that cannot be
// read from a file.
class FileModel : public RecordingModel {
public:
  using RecordingModel::RecordingModel;
  std::function<void(ScriptedFile&, const QString&)> Read;
  void CreateCalcFile(TkvCalcFile*& file) override {
    auto* f = new ScriptedFile(this);
    // The script is copied when the file object is made, so Read must be set on the model before
    // NewFromFile; a later change does not reach a file that already exists.
    f->Read = Read;
    file = f;
  }
};

TEST(CalculationContent, NewFromFileReadsTheSeedThenPreparesAndOpens) {
  FileModel calc;
  QString readName;
  bool markedAsSeed = false;
  calc.Read = [&](ScriptedFile& file, const QString& fileName) {
    readName = fileName;
    markedAsSeed = file.NewFromFile();
    file.Calculation()->SetName(QStringLiteral("из файла"));
    // Goes into the same list as the hooks, which fixes the place of the reading among them.
    calc.Calls.push_back("ReadSeed");
  };
  calc.NewFromFile(QStringLiteral("/tmp/seed.krrtef"));
  EXPECT_EQ(readName, QStringLiteral("/tmp/seed.krrtef"));
  EXPECT_TRUE(markedAsSeed);
  // Defaults are applied after the seed is read and the catalogues are loaded before it. The name
  // set during reading is still there at the end, so the later steps have not wiped it.
  EXPECT_THAT(calc.Calls,
              ElementsAre("ClearData", "LoadCatalogues", "ReadSeed", "SetDefaults", "PrepareData", "AfterOpen"));
  EXPECT_EQ(calc.Name(), QStringLiteral("из файла"));
  EXPECT_EQ(calc.State(), csReady);
  EXPECT_TRUE(calc.IsNew());
  EXPECT_FALSE(calc.IsLocal());
}

TEST(CalculationContent, UnreadableSeedFileLeavesTheCalculationEmpty) {
  {
    FileModel calc;
    calc.Read = [](ScriptedFile& file, const QString&) {
      // Stands for a file that breaks off half way: the name is already in the calculation when
      // the reader throws, and it has to be gone afterwards.
      file.Calculation()->SetName(QStringLiteral("half read"));
      throw Exception(QStringLiteral("Ошибка чтения данных"));
    };
    try {
      calc.NewFromFile(QStringLiteral("/tmp/bad.krrtef"));
      FAIL() << "failure swallowed";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Ошибка чтения данных"));
    }
    EXPECT_EQ(calc.State(), csEmpty);
    EXPECT_TRUE(calc.Name().isEmpty());
  }
  // a model without a file form
  RecordingModel calc;
  try {
    calc.NewFromFile(QStringLiteral("/tmp/seed.krrtef"));
    FAIL() << "no file form, yet no failure";
  } catch (const Exception& e) {
    // The message is checked in pieces because the class name stands in its middle; contains()
    // leaves room for other text around the name, such as a namespace.
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Расчёт ")));
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral(" не поддерживает сохранение в файл.")));
    EXPECT_TRUE(e.Message().contains(QStringLiteral("RecordingModel"))) << e.Message().toStdString();
  }
  EXPECT_EQ(calc.State(), csEmpty);
}

TEST_F(CalculationWithApp, MakeNewTurnsTheCalculationIntoAnUnsavedCopy) {
  RecordingModel calc;
  calc.NewOnServer();
  // Kept before copying, because MakeNew replaces the id and the old one must turn up as the
  // source of the copy.
  const QString serverId = calc.ID();
  calc.SetIsNew(false);
  calc.SetStatus(kvInt(3));
  calc.SetFileName(QStringLiteral("/tmp/a.krrtef"));
  // Set against the default so that the return to true can be seen.
  calc.SetLoadResults(false);
  calc.Calls.clear();

  calc.MakeNew(true);
  EXPECT_TRUE(calc.IsNew());
  EXPECT_TRUE(calc.IsLocal());
  EXPECT_NE(calc.ID(), serverId);
  EXPECT_TRUE(IsGuidText(calc.ID()));
  EXPECT_EQ(calc.StatusValue(), 0);
  EXPECT_TRUE(calc.FileName().isEmpty());
  EXPECT_TRUE(calc.LoadResults());
  EXPECT_EQ(calc.State(), csReady);
  // The content is kept: no clearing, no catalogues and no defaults, just the preparation step.
  EXPECT_THAT(calc.Calls, ElementsAre("PrepareData"));
  ASSERT_NE(calc.EditLog(), nullptr);
  EXPECT_EQ(calc.EditLog()->SourceCalcId, serverId);
  EXPECT_EQ(calc.EditLog()->SourceUser, KvApplication()->UserId());

  // a server copy keeps no log of origin
  RecordingModel other;
  // False asks for a server copy, so the object stays non-local and gets no log at all.
  other.MakeNew(false);
  EXPECT_FALSE(other.IsLocal());
  EXPECT_EQ(other.EditLog(), nullptr);
}

TEST(CalculationContent, SaveLogHeaderNamesTheCalculation) {
  RecordingModel calc;
  calc.SetID(QStringLiteral("6c1f0a52-0000-4000-8000-000000000007"));
  calc.SetName(QStringLiteral("Корпус 1"));
  QStringList log;
  calc.WriteSaveLogHeader(log);
  // IsNew reads "Да" because a fresh object counts as new, and giving it an id by hand does not
  // change that.
  EXPECT_EQ(log, (QStringList{QStringLiteral("FT: TF_CALC_FIELD"), QStringLiteral("ID: 6c1f0a52-0000-4000-8000-000000000007"),
                              QStringLiteral("IsNew: Да"), QStringLiteral("Name: Корпус 1")}));
}

TEST(CalculationContent, StatusTextFollowsTheModelsFileType) {
  RecordingModel calc;
  // Starts with some text, since an output argument left untouched would otherwise pass the check
  // for empty.
  QString text = QStringLiteral("x");
  calc.SetStatus(kvInt());
  calc.GetStatusText(text);
  EXPECT_TRUE(text.isEmpty());
  calc.SetStatus(kvInt(3));
  calc.GetStatusText(text);
  EXPECT_EQ(text, QStringLiteral("Завершён по достижению критических ОФП во всех помещениях"));
  calc.FileTypeCode = 12;  // no texts for this type: empty rather than a failure
  calc.GetStatusText(text);
  EXPECT_TRUE(text.isEmpty());
}

// ---- edit-log periods ----------------------------------------------------------------------

TEST_F(CalculationWithApp, EditPeriodDroppedOrKeptAsOneEntry) {
  RecordingModel calc;
  // A local calculation has a log for the periods to go into; with no log a kept period is lost.
  calc.NewLocal();
  calc.OpenEditLogEntry();
  ASSERT_NE(calc.LogEntry(), nullptr);
  // False discards the open period: the entry is gone and the log stays at zero.
  calc.CloseEditLogEntry(false);
  EXPECT_EQ(calc.LogEntry(), nullptr);
  EXPECT_EQ(calc.EditLog()->Count(), 0);

  calc.OpenEditLogEntry();
  const TDateTime start = calc.LogEntry()->Start;
  // Until it is closed, an open period has zero length.
  EXPECT_EQ(calc.LogEntry()->End, start);
  // Without the pause both stamps could fall on the same clock reading, and the strict comparison
  // of End with Start would fail now and then.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  calc.CloseEditLogEntry(true);
  EXPECT_EQ(calc.LogEntry(), nullptr);
  ASSERT_EQ(calc.EditLog()->Count(), 1);
  const TkvFileEditLogItem& entry = calc.EditLog()->Entry(0);
  EXPECT_EQ(entry.Start, start);
  EXPECT_GT(entry.End, entry.Start);
  EXPECT_EQ(entry.FileType, 3);
  EXPECT_EQ(entry.User, KvApplication()->UserId());
  EXPECT_EQ(entry.Workstation, KvApplication()->WorkstationId());

  // a second open reuses and restarts the open entry
  calc.OpenEditLogEntry();
  // Only the address is kept, to compare it after the second open; closing the period ends its
  // role as the open entry.
  TkvFileEditLogItem* open = calc.LogEntry();
  calc.OpenEditLogEntry();
  EXPECT_EQ(calc.LogEntry(), open);
  calc.CloseEditLogEntry(true);
  // One period from before and one from here. Had the second open made another entry, the count or
  // the pointer check would differ.
  EXPECT_EQ(calc.EditLog()->Count(), 2);
}

// Closing with true does not create a log on the way: both the entry and the log are null
// afterwards.
TEST(CalculationEditLog, KeptPeriodWithoutALogIsDropped) {
  RecordingModel calc;
  calc.OpenEditLogEntry();
  calc.CloseEditLogEntry(true);
  EXPECT_EQ(calc.LogEntry(), nullptr);
  EXPECT_EQ(calc.EditLog(), nullptr);
}

TEST(CalculationEditLog, ResetKeepsTheObjectButEmptiesIt) {
  RecordingModel calc;
  // The first call makes the log, the later one empties the same object, so a pointer taken in
  // between stays valid.
  calc.ResetEditLog();
  TkvFileEditLog* log = calc.EditLog();
  log->SourceUser = QStringLiteral("u");
  log->SourceFileType = 8;
  log->AddEntry(new TkvFileEditLogItem);
  calc.ResetEditLog();
  EXPECT_EQ(calc.EditLog(), log);
  EXPECT_TRUE(log->IsEmpty());
  // -1 marks a file type that is not set. It needs its own check, because IsEmpty does not look at
  // this field.
  EXPECT_EQ(log->SourceFileType, -1);
}

TEST(CalculationEditLog, EmptinessIgnoresTheSourceFileType) {
  TkvFileEditLog log;
  EXPECT_TRUE(log.IsEmpty());
  log.SourceFileType = 3;
  EXPECT_TRUE(log.IsEmpty());
  // Walks over the text fields by pointer to member, with a new log each time, to show that a
  // single filled one is enough to make the log non-empty.
  for (QString TkvFileEditLog::*field :
       {&TkvFileEditLog::SourceWorkstation, &TkvFileEditLog::SourceCalcId, &TkvFileEditLog::SourceUser}) {
    TkvFileEditLog one;
    one.*field = QStringLiteral("x");
    EXPECT_FALSE(one.IsEmpty());
  }
  // A null entry is ignored and adds nothing. The cast gives the null a definite pointer type for
  // the call.
  log.AddEntry(static_cast<TkvFileEditLogItem*>(nullptr));
  EXPECT_TRUE(log.IsEmpty());
  log.AddEntry(new TkvFileEditLogItem);
  EXPECT_FALSE(log.IsEmpty());
  // Leaves the log without entries, so the source user set next is all that Clear has to remove
  // besides the file type.
  log.ClearEntries();
  log.SourceUser = QStringLiteral("u");
  log.Clear();
  EXPECT_TRUE(log.IsEmpty());
  EXPECT_EQ(log.SourceFileType, -1);
}

// Numbers are stored low byte first. The four leading fields take four bytes each, so the count
// starts at offset 12 and the first text at 16. A text is a four-byte mark, a four-byte length in
// characters and two bytes per character. With one entry the whole comes to 60 bytes; the damage
// test cuts by these offsets, so a change of layout must be carried over there.
QByteArray OneEntryLogBytes() {
  return QByteArray::fromHex(
      "4646454c" "01000000" "00000000" "01000000"  // tag, version, reserved, count
      "03000000" "01000000" "5700"                 // workstation "W"
      "03000000" "01000000" "5500"                 // user "U"
      "03000000"                                   // file type
      "000000000000f03f" "0000000000000040"        // start 1.0, end 2.0
      "ffffffff");
}

TEST(CalculationEditLog, StreamFormIsExact) {
  TkvFileEditLog log;
  // The origin fields are not part of this form: the expected bytes hold only the entry, whatever
  // the source user is.
  log.SourceUser = QStringLiteral("not in the stream");
  auto* entry = new TkvFileEditLogItem;
  entry->Workstation = QStringLiteral("W");
  entry->User = QStringLiteral("U");
  entry->FileType = 3;
  entry->Start = 1.0;
  entry->End = 2.0;
  log.AddEntry(entry);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  log.SaveToStream(&buffer);
  // Compared as hex so that a mismatch prints as readable text.
  EXPECT_EQ(buffer.data().toHex(), OneEntryLogBytes().toHex());
}

TEST(CalculationEditLog, ReadingTwiceGivesTheSameEntries) {
  QByteArray bytes = OneEntryLogBytes();
  TkvFileEditLog log;
  for (int pass = 0; pass < 2; ++pass) {
    // QBuffer works on the array it is given and starts at its beginning, so each pass reads the
    // same bytes from the start.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    log.LoadFromStream(&buffer);
    // Still 1 after the second pass: loading replaces the entries instead of adding to them.
    ASSERT_EQ(log.Count(), 1);
  }
  const TkvFileEditLogItem& e = log.Entry(0);
  EXPECT_EQ(e.Workstation, QStringLiteral("W"));
  EXPECT_EQ(e.User, QStringLiteral("U"));
  EXPECT_EQ(e.FileType, 3);
  EXPECT_EQ(e.Start, 1.0);
  EXPECT_EQ(e.End, 2.0);
}

TEST(CalculationEditLog, DamagedStreamsLeaveNoEntries) {
  // Each case alters one place in a valid log. A signature that does not match or is too short
  // means no log and raises nothing; damage after it raises. Cutting 10 of the 60 bytes removes
  // the end marker and the last 6 bytes of the entry's End. The altered counts are 2147483647 and
  // -2, with data for a single entry behind them.
  const QByteArray good = OneEntryLogBytes();
  struct Case {
    const char* What;
    QByteArray Bytes;
    bool Raises;
  } cases[] = {
      {"other tag", QByteArray("XXEL") + good.mid(4), false},
      {"other version", good.left(4) + QByteArray::fromHex("02000000") + good.mid(8), false},
      {"short signature", good.left(6), false},
      {"wrong end marker", good.left(good.size() - 4) + QByteArray::fromHex("00000000"), true},
      {"cut in an entry", good.left(good.size() - 10), true},
      {"count far beyond the data", good.left(12) + QByteArray::fromHex("ffffff7f") + good.mid(16), true},
      {"negative count", good.left(12) + QByteArray::fromHex("feffffff") + good.mid(16), true},
      {"wrong text mark", good.left(16) + QByteArray::fromHex("04000000") + good.mid(20), true},
  };
  for (const Case& c : cases) {
    TkvFileEditLog log;
    // An entry from before shows that loading drops the old content in every case, including those
    // that raise.
    log.AddEntry(new TkvFileEditLogItem);
    // QBuffer needs an array it may write to, while the case is const, hence the copy.
    QByteArray bytes = c.Bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    if (c.Raises) {
      try {
        log.LoadFromStream(&buffer);
        ADD_FAILURE() << c.What << ": accepted";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Ошибка чтения данных")) << c.What;
      }
    } else {
      EXPECT_NO_THROW(log.LoadFromStream(&buffer)) << c.What;
    }
    EXPECT_EQ(log.Count(), 0) << c.What;
  }
}

TEST_F(CalculationWithApp, ServerTextHasOriginThenOneLinePerPeriod) {
  RecordingModel calc;
  TkvFileEditLog log;
  calc.SetID(QStringLiteral("6c1f0a52-0000-4000-8000-000000000007"));
  EXPECT_TRUE(log.MakeServerSQL(&calc).isEmpty()) << "an empty log is not sent";

  log.SourceFileType = 3;
  EXPECT_TRUE(log.MakeServerSQL(&calc).isEmpty()) << "the source type alone does not count";

  log.SourceUser = QStringLiteral("0b1c2d3e-0000-4000-8000-000000000009");
  // A size of 1 also shows that the text has no line break at its end, since split would then give
  // an extra empty item.
  QStringList lines = log.MakeServerSQL(&calc).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("SELECT sh_computing.fn_sys_user_calc_files_i(")));
  EXPECT_TRUE(lines[0].contains(calc.ID()));
  EXPECT_TRUE(lines[0].contains(log.SourceUser));
  // The placeholder of the statement template must have been replaced by the real values.
  EXPECT_FALSE(lines[0].contains(QStringLiteral("$VALUES$")));

  for (int i = 0; i < 2; ++i) {
    auto* e = new TkvFileEditLogItem;
    // The loop number ends both the user id and the workstation name, which makes the two periods
    // distinguishable in the output.
    e->User = QStringLiteral("0b1c2d3e-0000-4000-8000-00000000001%1").arg(i);
    e->Workstation = QStringLiteral("ws-%1").arg(i);
    e->FileType = 3;
    // TDateTime counts in days, so .5 to .75 is a period of six hours starting at noon.
    e->Start = 46000.5;
    e->End = 46000.75;
    log.AddEntry(e);
  }
  lines = log.MakeServerSQL(&calc).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(lines[i + 1].startsWith(QStringLiteral("SELECT sh_computing.fn_sys_user_calc_files_hist_i(")));
    EXPECT_TRUE(lines[i + 1].contains(QStringLiteral("ws-%1").arg(i)));
    EXPECT_TRUE(lines[i + 1].contains(log.Entry(i).User));
  }

  // The log is full at this point, which leaves the missing id as the reason for the empty text.
  RecordingModel noId;
  EXPECT_TRUE(log.MakeServerSQL(&noId).isEmpty()) << "a calculation without an id sends nothing";
  EXPECT_TRUE(log.MakeServerSQL(nullptr).isEmpty());
  EXPECT_NO_THROW(log.SendToServer(&noId));  // nothing to send: no connection needed
}

// ---- status texts ------------------------------------------------------------------------------

TEST(CalcStatusText, TextsPerFileTypeGroup) {
  // The same status reads differently by file type: 5 is the end of the fire time for type 15, the
  // end of the calculation time for type 4 and an unfinished evacuation for type 8. Pairs without
  // a text, negative statuses and unknown types give an empty string, because the last argument is
  // false.
  struct Case {
    int FileType, Status;
    const char16_t* Text;
  } cases[] = {
      {3, 3, u"Завершён по достижению критических ОФП во всех помещениях"},
      {1, 7, u"Идёт расчёт"},
      {15, 5, u"Завершён по достижению максимального времени пожара"},
      {5, 3, u"Успешно завершён"},
      {4, 5, u"Завершён по достижению максимального времени расчёта"},
      {6, 2, u""},
      {8, 5, u"За время расчета эвакуация не завершилась"},
      {8, 2, u""},
      {7, 3, u"Успешно завершён"},
      {16, 5, u"Завершён по достижению максимального времени расчёта"},
      {9, 4, u"Экспертиза проведена не полностью, обнаружены ошибки"},
      {14, 6, u"Неустранимая ошибка в ходе выполнения экспертизы"},
      {7, 0, u""},  // "Нет данных" is never given
      {10, 0, u""},
      {3, -1, u""},
      {12, 1, u""},
      {0, 1, u""},
      {17, 1, u""},
      {4, 8, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetCalcStatusText(c.FileType, c.Status, false), QString::fromUtf16(c.Text))
        << c.FileType << "/" << c.Status;
}

TEST(CalcStatusText, RaisesOnlyWhenAsked) {
  // Two different messages: type 8 has texts but none for status 2, while types 12 and 13 have no
  // texts at all.
  struct Case {
    int FileType, Status;
    const char16_t* Message;
  } cases[] = {
      {8, 2, u"Для файла типа '8' не определён статус '2'"},
      {12, 1, u"Для файла типа '12' не определены описания статусов"},
      {13, 3, u"Для файла типа '13' не определены описания статусов"},
  };
  for (const Case& c : cases) {
    try {
      GetCalcStatusText(c.FileType, c.Status, true);
      ADD_FAILURE() << c.FileType << "/" << c.Status << " accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf16(c.Message));
    }
  }
  // The zero check comes first, so even type 12, which raises for status 1, gives an empty text
  // here with raising switched on.
  EXPECT_EQ(GetCalcStatusText(12, 0, true), QString()) << "status 0 is empty before any table lookup";
}

}  // namespace calculation_test

namespace calculation_test {

// A table marked open without a server: lookups must not query.
class OfflineEventTypes : public ::testing::Test {
protected:
  void SetUp() override {
    Table.Open(true);
    struct Row {
      int Id;
      const char16_t* Name;
      const char16_t* Description;
    } rows[] = {{1, u"crit", u"Достигнуто критическое значение"}, {5, u"door", u"Открыта дверь"}};
    for (const Row& r : rows) {
      // AddItem returns a more general item type; the cast relies on this table making
      // TkvCalcEventType items.
      auto* type = static_cast<TkvCalcEventType*>(Table.AddItem());
      type->SetId(r.Id);
      type->SetName(QString::fromUtf16(r.Name));
      type->SetDescription(QString::fromUtf16(r.Description));
    }
  }
  TkvCalcEventTypes Table;
};

TEST_F(OfflineEventTypes, NamesComeFromTheDescriptionOrTheUnknownMessage) {
  ASSERT_NE(Table.FindByID(5), nullptr);
  EXPECT_EQ(Table.FindByID(5)->Name(), QStringLiteral("door"));
  EXPECT_EQ(Table.FindByID(2), nullptr);
  // Despite its name, GetName gives the description: id 1 is named "crit", but the longer text
  // comes back.
  EXPECT_EQ(Table.GetName(1, true, false), QStringLiteral("Достигнуто критическое значение"));
  const QString unknown =
      QStringLiteral("Неизвестное событие (42). Сообщите в службу технической поддержки Vizedav.");
  // The second argument asks for the message about an unknown id as the result; with it and the
  // third both false the answer is an empty string.
  EXPECT_EQ(Table.GetName(42, true, false), unknown);
  EXPECT_EQ(Table.GetName(42, false, false), QString());
  try {
    // The third argument turns the unknown id into an exception that carries the same text.
    Table.GetName(42, false, true);
    FAIL() << "unknown id accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), unknown);
  }
}

TEST_F(CalculationWithApp, SharedEventTypesAreMadeAnewAfterBeingFreed) {
  TkvCalcEventTypes* first = GetCalcEventTypes();
  EXPECT_EQ(GetCalcEventTypes(), first);
  // The application is the parent, so the shared table goes with it when the fixture frees the
  // application.
  EXPECT_EQ(first->parent(), KvApplication());
  EXPECT_FALSE(first->IsActive()) << "not opened until a lookup needs it";
  // Deleted behind the back of the shared accessor, which has to notice this and make a new table.
  // The new pointer is not compared with the old one, because the allocator may hand out the same
  // address again.
  delete first;
  TkvCalcEventTypes* second = GetCalcEventTypes();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->parent(), KvApplication());  // a freed pointer would not answer this under ASan
}

}  // namespace calculation_test
