// User option editors and the options screen: the editor parameters and the value
// ranges they give, the editor per data type, the title width of the option dialog, and
// the screen editing options of every data type against the server.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QTreeView>
#include <QUuid>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <string>

#include "core/kv_appparams.h"
#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_labeltree.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "ui/data/kv_useroption.h"
#include "ui/data/kv_useroptionstree.h"
#include "ui/data/kv_useroptiontable.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_tree.h"
#include "ui/kv_fr_useroptions.h"
#include "ui/kv_fr_useroptiontableview.h"
#include "ui/kv_fr_useroptionvalueedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uoedit.h"

namespace useroptions_test {

// Tests user options at three depths: editors alone on a table in memory, the value dialog and the
// list around them, and the whole screen against a server. An option carries a key, a data type, a
// parameter text and a value. The type picks the editor, LoadOption turns the parameters into a
// range and a required flag, and SaveOption writes the edited value back. The application and the
// stored caption width in its ini file are shared by the tests, so a test that needs a certain
// width sets it first. Modal dialogs are driven by timers queued before the call that opens them.
constexpr uint32_t MemoryOptions = TkvTable::DefaultOptions | (1u << TkvTable::toVirtual);

// Opens the table without a connection, which the toVirtual bit added to the default options
// allows. The caller owns the table and keeps it alive while it uses the options added to it.
std::unique_ptr<TkvUserOptionTable> MemoryTable() {
  auto table = TkvTable::Create<TkvUserOptionTable>(nullptr, MemoryOptions);
  table->Open(false);
  return table;
}

// Goes through AddItem, so the option belongs to the table and the returned pointer must not be
// deleted. The downcast holds because the table is an option table.
TkvUserOption* AddOption(TkvUserOptionTable* table, const QString& key, const QString& dataType,
                         const QString& classKv = QString(), const QString& value = QString()) {
  auto* option = static_cast<TkvUserOption*>(table->AddItem());
  option->SetKey(key);
  option->SetDataType(dataType);
  option->SetClassKv(classKv);
  option->SetValue(value);
  return option;
}

// The application (ini file, cursor) exists for the suite; made here only when missing.
class AppSuite : public ::testing::Test {
protected:
  // Remembers whether an application was there before the suite, so that the tear-down frees it
  // only if it came into being here, and leaves one made by others alone.
  static void SetUpTestSuite() { FOwnApp = KvApplicationIfExists() == nullptr; }
  static void TearDownTestSuite() {
    if (FOwnApp) FreeKvApplication();
  }
  static void SetStoredWidth(int width) {
    KvApplication()->Params()->WriteInteger(uoIniSection, uoIniCaptionWidth, width);
  }
  // The default of -1 makes a missing entry look the same as a stored -1; both mean that no width
  // was chosen and the title is to be fitted.
  static int StoredWidth() { return KvApplication()->Params()->ReadInteger(uoIniSection, uoIniCaptionWidth, -1); }
  static inline bool FOwnApp = false;
};

// ---------------------------------------------------------------- editor parameters

TEST(UOEditorParams, EntriesSplitAtSemicolonsAndBlanksOutsideQuotes) {
  const struct {
    const char* Text;
    QStringList Entries;
    bool NotNull;
    const char* Min;
    const char* Max;
  } cases[] = {
      {"notnull=TRUE;min=1;max=99", {"notnull=TRUE", "min=1", "max=99"}, true, "1", "99"},
      {"NotNull=true", {"NotNull=true"}, true, "", ""},
      {"notnull=yes;MIN=-5", {"notnull=yes", "MIN=-5"}, false, "-5", ""},
      // a blank ends an entry: "min = 5" holds no entry named "min"
      {"min = 5", {"min", "=", "5"}, false, "", ""},
      {"min=1 max=9", {"min=1", "max=9"}, false, "1", "9"},
      {"  min=2 ;  max=3  ", {"min=2", "max=3"}, false, "2", "3"},
      {"\"min=1 2\";max=\"\"", {"min=1 2", "max=\"\""}, false, "1 2", "\"\""},
      {"\"max=a\"\"b\"", {"max=a\"b"}, false, "", "a\"b"},
      {"max=3;max=4", {"max=3", "max=4"}, false, "", "3"},
      {"a;;b;", {"a", "", "b", ""}, false, "", ""},
      {"notnull=TRUE\tmin=0", {"notnull=TRUE", "min=0"}, true, "0", ""},
  };
  // Some rows pin finer points: a doubled quote inside a quoted entry stands for one quote, quotes
  // that start in mid-entry are kept as text, the first of two equal names wins, and "a;;b;"
  // yields empty entries, also after the last semicolon.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const TkvUOEditorParams params = TkvUOEditorParams::Read(QString::fromUtf8(c.Text));
    // Fatal, because the next line dereferences the list.
    ASSERT_NE(params.Params, nullptr);
    EXPECT_EQ(*params.Params, c.Entries);
    EXPECT_EQ(params.NotNull, c.NotNull);
    EXPECT_EQ(params.Min, QString::fromUtf8(c.Min));
    EXPECT_EQ(params.Max, QString::fromUtf8(c.Max));
  }
  // No text leaves the list null, which sets it apart from a list that has entries but no bounds.
  EXPECT_EQ(TkvUOEditorParams::Read(QString()).Params, nullptr);
}

// ---------------------------------------------------------------- editors

TEST(UOEditors, EachDataTypeGetsItsEditor) {
  auto table = MemoryTable();
  // Type names match in any letter case. NUMERIC has no editor of its own and falls back to the
  // plain text one, as does a type with no name.
  const struct {
    const char* DataType;
    const char* ClassName;
    int ValueKind;
    bool SmallRange;
  } cases[] = {
      {"TEXT", "TkvUOEdit", 0, false},        {"integer", "TkvUOEditInt", 1, false},
      {"BIGINT", "TkvUOEditInt", 1, false},   {"SmallInt", "TkvUOEditInt", 1, true},
      {"FLOAT8", "TkvUOEditFloat", 2, false}, {"BOOLEAN", "TkvUOCheckBox", 0, false},
      {"CLASS_ID", "TkvUOTableComboBox", 0, false}, {"NUMERIC", "TkvUOEdit", 0, false},
      {"", "TkvUOEdit", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.DataType);
    // The editor comes without a parent, as checked below, so nothing else would delete it; the
    // unique_ptr owns it.
    std::unique_ptr<TFr_kv_CustomEditor> editor(CreateUserOptionEditor(AddOption(table.get(), "k", c.DataType)));
    ASSERT_NE(editor, nullptr);
    EXPECT_STREQ(editor->metaObject()->className(), c.ClassName);
    EXPECT_EQ(editor->parent(), nullptr);
    EXPECT_NE(UOEditOf(editor.get()), nullptr);
    EXPECT_EQ(editor->ValueKind(), c.ValueKind);
    // SmallRange exists only on the integer editor, so the other types skip this check.
    if (auto* i = dynamic_cast<TkvUOEditInt*>(editor.get())) {
      EXPECT_EQ(i->SmallRange(), c.SmallRange);
    }
  }
  EXPECT_EQ(CreateUserOptionEditor(nullptr), nullptr);
}

TEST(UOEditors, ParametersGiveTheRangeAndTheRequiredFlag) {
  // For SMALLINT, given bounds can narrow the range but not widen it: min=0 still stops at 127,
  // and min=-500 still refuses -128. An empty value fails only with notnull=TRUE. Floating values
  // and bounds take a comma or a point, so "0,5" passes where "0.4" is too small.
  const struct {
    const char* DataType;
    const char* ClassKv;
    const char* Value;
    bool Valid;
  } cases[] = {
      // SMALLINT: -127..127 whenever there are parameters at all
      {"SMALLINT", "notnull=TRUE", "-127", true},
      {"SMALLINT", "notnull=TRUE", "127", true},
      {"SMALLINT", "notnull=TRUE", "128", false},
      {"SMALLINT", "notnull=TRUE", "-128", false},
      {"SMALLINT", "notnull=TRUE", "", false},
      {"SMALLINT", "min=0", "-1", false},
      {"SMALLINT", "min=0", "0", true},
      {"SMALLINT", "min=0", "127", true},
      {"SMALLINT", "min=0", "128", false},
      {"SMALLINT", "min=-500;max=500", "-128", false},
      {"SMALLINT", "min=-500;max=500", "", true},
      {"SMALLINT", "", "1000", true},  // no parameters: no range
      {"SMALLINT", "", "-1000", true},
      {"INTEGER", "max=10", "-5", true},
      {"INTEGER", "max=10", "10", true},
      {"INTEGER", "max=10", "11", false},
      {"INTEGER", "min=1;max=99", "0", false},
      {"INTEGER", "min=1;max=99", "99", true},
      {"INTEGER", "min=NULL;max=null", "-100000", true},
      {"BIGINT", "min=1", "0", false},
      {"INTEGER", "min = 5", "1", true},  // blanks split: no "min" entry
      {"FLOAT8", "min=0,5;max=1.5", "0,5", true},
      {"FLOAT8", "min=0,5;max=1.5", "0.4", false},
      {"FLOAT8", "min=0,5;max=1.5", "1,5", true},
      {"FLOAT8", "min=0,5;max=1.5", "1.51", false},
      {"FLOAT8", "max=-1e3", "-1000", true},
      {"TEXT", "notnull=TRUE", "", false},
      {"TEXT", "notnull=TRUE", "x", true},
      {"TEXT", "notnull=FALSE", "", true},
      {"NUMERIC", "max=1", "abc", true},
  };
  auto table = MemoryTable();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.DataType) + " [" + c.ClassKv + "] " + c.Value);
    // The option is stored empty and the value under test goes only into the editor, so the result
    // comes from Validate on the edited text.
    TkvUserOption* option = AddOption(table.get(), "k", c.DataType, c.ClassKv, "");
    std::unique_ptr<TFr_kv_CustomEditor> editor(CreateUserOptionEditor(option));
    // Loading has to come before SetText: it sets the range and fills the editor from the option,
    // which would overwrite the text under test.
    UOEditOf(editor.get())->LoadOption(option);
    // The downcast suits the types in this table, which get line editors; BOOLEAN and CLASS_ID use
    // combo boxes and are left out.
    static_cast<TFr_kv_Edit*>(editor.get())->SetText(QString::fromUtf8(c.Value));
    EXPECT_EQ(editor->Validate(nullptr, false), c.Valid);
  }
}

TEST(UOEditors, BoundsThatAreNoNumbersOfTheKindRaiseOnLoad) {
  auto table = MemoryTable();
  // 3000000000 is a number but does not fit 32 bits, whose largest value is 2147483647. NULL
  // raises for FLOAT8, though for INTEGER the table above has it stand for no bound.
  for (const auto& c : {std::pair{"INTEGER", "min=abc"}, std::pair{"SMALLINT", "max=1.5"},
                        std::pair{"INTEGER", "max=3000000000"}, std::pair{"FLOAT8", "min=NULL"},
                        std::pair{"FLOAT8", "max=x"}}) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second);
    TkvUserOption* option = AddOption(table.get(), "k", c.first, c.second, "1");
    std::unique_ptr<TFr_kv_CustomEditor> editor(CreateUserOptionEditor(option));
    // Only loading raises; the editor itself is created before, outside the expectation, even with
    // such bounds.
    EXPECT_THROW(UOEditOf(editor.get())->LoadOption(option), EConvertError);
  }
}

TEST(UOEditors, BooleanAndTextEditorsLoadAndSave) {
  auto table = MemoryTable();
  // Index 1 is "Да". Of these values only "t" and "TRUE" load as yes; "1" counts as no. Saving
  // writes the full word, so a loaded "t" comes back as "TRUE".
  const struct {
    const char* Value;
    int Index;
    int NewIndex;
    const char* Saved;
  } cases[] = {{"t", 1, 1, "TRUE"}, {"TRUE", 1, 0, "FALSE"}, {"1", 0, 0, "FALSE"}, {"", 0, 1, "TRUE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    TkvUserOption* option = AddOption(table.get(), "b", uoTypeBoolean, "", c.Value);
    TkvUOCheckBox box;
    EXPECT_EQ(box.GetItemTexts(), QStringList({"Нет", "Да"}));
    EXPECT_TRUE(box.IsDropDownList());
    box.LoadOption(option);
    EXPECT_EQ(box.GetItemIndex(), c.Index);
    box.SetItemIndex(c.NewIndex);
    box.SaveOption(option);
    EXPECT_EQ(option->Value(), QString::fromUtf8(c.Saved));
  }
  TkvUserOption* text = AddOption(table.get(), "t", uoTypeText, "notnull=TRUE", "было");
  TkvUOEdit edit;
  edit.LoadOption(text);
  EXPECT_EQ(edit.GetText(), "было");
  EXPECT_TRUE(edit.Required());
  // Semicolons and blanks separate entries in the parameter text only; in a value they are
  // ordinary characters and must survive.
  edit.SetText("стало; с пробелом");
  edit.SaveOption(text);
  EXPECT_EQ(text->Value(), "стало; с пробелом");
}

// ---------------------------------------------------------------- the option dialog body

class UOValueEdit : public AppSuite {};

// Runs the same option through several stored widths. In a container of 400 a width up to 360 is
// taken as it is, while 361 already drops to 300, not to 360. Both 0 and -1 ask for a fitted
// width, which is held to 300 as well.
TEST_F(UOValueEdit, CaptionWidthFollowsTheStoredWidthCappedByTheContainer) {
  // The width lives in the application's parameters and would outlast this test, so it is put back
  // at the end.
  const int saved = StoredWidth();
  auto table = MemoryTable();
  TkvUserOption* option = AddOption(table.get(), "k", uoTypeText, "", "v");
  option->SetDescription(QStringLiteral("Очень длинное наименование параметра, которое не помещается в ширину"));
  TFr_kv_UserOptionValueEdit frame;
  frame.resize(400, 200);
  frame.show();
  // The caps depend on the container's real width, so the frame has to be on screen at its size
  // before any width is checked.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  ASSERT_EQ(frame.ContainerClientWidth(), 400);
  const struct {
    int Stored;
    int Expected;  // -1: fitted, at most 300
  } cases[] = {{500, 300}, {361, 300}, {360, 360}, {200, 200}, {-1, -1}, {0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    SetStoredWidth(c.Stored);
    // Letting go of the option first makes the next call load it anew, with the width just stored.
    frame.SetObject(nullptr);
    frame.SetObject(static_cast<TCollectionItem*>(option));
    ASSERT_NE(frame.Editor(), nullptr);
    const int width = frame.Editor()->GetCaptionWidth();
    if (c.Expected >= 0)
      EXPECT_EQ(width, c.Expected);
    else
      EXPECT_EQ(width, 300);  // the long title is fitted, then capped
    EXPECT_EQ(frame.Header()->sectionSize(0), width);
    // The frame has just resized the header itself. Were that stored like a drag, the cap of 300
    // would replace the user's 500 for good.
    EXPECT_EQ(StoredWidth(), c.Stored);  // a width set by program is not stored
  }
  // a short title fits its text, but never below the header's own caption (mend: the
  // header read "аименовани")
  option->SetDescription(QStringLiteral("Коротко"));
  SetStoredWidth(-1);
  frame.SetObject(nullptr);
  frame.SetObject(static_cast<TCollectionItem*>(option));
  const int fitted = frame.Editor()->GetCaptionWidth();
  EXPECT_LT(fitted, 300);
  // The larger of two needs: the room for the title and the room for the header's own caption. For
  // a title this short the header can be the one that decides.
  EXPECT_EQ(fitted, std::max(frame.Editor()->FitCaptionWidth(-1), frame.Header()->sectionSizeHint(0)));
  frame.Editor()->SetCaptionWidth(fitted);

  // the user's drag is kept; the popup item goes back to fitting
  frame.Header()->resizeSection(0, 180);
  // A resize from outside the frame stands for the user's drag: it is stored at once and the
  // editor follows.
  EXPECT_EQ(StoredWidth(), 180);
  EXPECT_EQ(frame.Editor()->GetCaptionWidth(), 180);
  // Resetting stores -1, so later openings fit the title again, and the open editor returns to the
  // fitted width straight away.
  frame.MIResetCaption()->trigger();
  EXPECT_EQ(StoredWidth(), -1);
  EXPECT_EQ(frame.Editor()->GetCaptionWidth(), fitted);
  SetStoredWidth(saved);
}

TEST_F(UOValueEdit, ReadOnlyReachesTheEditorAndOnlyOptionsAreAccepted) {
  auto table = MemoryTable();
  TkvUserOption* option = AddOption(table.get(), "k", uoTypeInteger, "", "5");
  TFr_kv_UserOptionValueEdit frame;
  EXPECT_FALSE(frame.SaveToObject());  // no editor yet
  // Set while no editor exists yet, so the frame has to remember the state and hand it to the
  // editor it makes in SetObject. The later change has to reach the live editor.
  frame.SetReadOnly(true);
  frame.SetObject(static_cast<TCollectionItem*>(option));
  ASSERT_NE(frame.Editor(), nullptr);
  EXPECT_TRUE(frame.Editor()->GetReadOnly());
  frame.SetReadOnly(false);
  EXPECT_FALSE(frame.Editor()->GetReadOnly());
  static_cast<TkvUOEdit*>(frame.Editor())->SetText("7");
  EXPECT_TRUE(frame.SaveToObject());
  EXPECT_EQ(option->Value(), "7");
}

// Mend: a value out of the option's range is refused with the reason and the range, in
// Russian; before, the dialog only stayed open without a word.
TEST_F(UOValueEdit, AValueOutOfRangeIsRefusedWithTheRange) {
  auto table = MemoryTable();
  TkvUserOption* option = AddOption(table.get(), "MAX_THREADS", uoTypeInteger, "notnull=TRUE;min=1;max=64", "4");
  option->SetDescription(QStringLiteral("Число потоков расчёта"));
  const struct {
    const char* Typed;
    bool Accepted;
  } cases[] = {{"100", false}, {"0", false}, {"64", true}, {"1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    // Each case starts from 4 again, since an accepted one leaves its own value in the option.
    option->SetValue(QStringLiteral("4"));
    QStringList told;
    bool openAfterYes = false;
    // ShowObjectEditForm blocks until the dialog closes, so this is queued first and runs from the
    // dialog's event loop. An ASSERT in here leaves only the lambda, not the test.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<Tkv_ObjectEditForm*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* frame = qobject_cast<TFr_kv_UserOptionValueEdit*>(dialog->Frame());
      ASSERT_NE(frame, nullptr);
      QLineEdit* edit = static_cast<TFr_kv_Edit*>(frame->Editor())->Edit();
      // With the old text selected the typed digits replace it; otherwise "100" would be added to
      // the 4.
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromLatin1(c.Typed));
      // whatever answers the user: a box or the error list
      QTimer::singleShot(0, [&] {
        // Queued before the click on Yes, because a refusal opens a second modal window inside
        // that click, which returns only when this one has been closed.
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* errors = qobject_cast<TKv_ErrorDialog*>(modal)) {
          told << kvtest::VisibleTexts(errors);
          errors->ActCloseExecute();
        }
      });
      QTest::mouseClick(dialog->Buttons->BtnYes, Qt::LeftButton);
      // Read before the dialog is closed by hand, otherwise a refused value could not be told from
      // an accepted one.
      openAfterYes = dialog->isVisible();
      // The result 2 is neither Accepted (1) nor Rejected (0) of QDialog; it only ends the dialog
      // that a refusal left open.
      if (dialog->isVisible()) dialog->done(2);
    });
    const bool saved = ShowObjectEditForm(QStringLiteral("Значение параметра"), &TFr_kv_UserOptionValueEdit::staticMetaObject,
                                          TkvEditObject(static_cast<TCollectionItem*>(option)), false);
    EXPECT_EQ(saved, c.Accepted);
    // A refused value must not reach the option, not even for a moment that the closing then
    // undoes: it still holds 4.
    EXPECT_EQ(option->Value(), c.Accepted ? QString::fromLatin1(c.Typed) : QStringLiteral("4"));
    if (c.Accepted) {
      EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
      continue;
    }
    EXPECT_TRUE(openAfterYes);
    const QString all = told.join(QLatin1Char('\n'));
    // Both ends of the range come from the parameters, min=1 and max=64, and the option is named
    // by its description, not by its key.
    EXPECT_TRUE(all.contains(QStringLiteral("от 1 до 64"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Число потоков расчёта"))) << all.toStdString();
  }
}

// The dialog fits its content at the desktop's sizes: the header's captions whole, the
// option's caption on one line, the editor as wide as the dialog allows.
TEST_F(UOValueEdit, TheDialogFitsItsContentAtDesktopFontSizes) {
  // Without a stored width the caption is fitted, so an earlier drag cannot decide whether the
  // text is clipped.
  SetStoredWidth(-1);
  auto table = MemoryTable();
  TkvUserOption* option = AddOption(table.get(), "MAX_THREADS", uoTypeInteger, "notnull=TRUE;min=1;max=64", "4");
  option->SetDescription(QStringLiteral("Число потоков расчёта"));
  kvtest::AtDesktopFontSizes([&](double points) {
    // Set from inside the dialog. If the dialog never came up, the checks in the lambda would be
    // passed over and only this flag would tell.
    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<Tkv_ObjectEditForm*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      shown = true;
      auto* frame = qobject_cast<TFr_kv_UserOptionValueEdit*>(dialog->Frame());
      ASSERT_NE(frame, nullptr);
      const QImage picture = kvtest::Snapshot(dialog);
      EXPECT_EQ(kvtest::ClippedTexts(dialog), QStringList());
      // one line of the caption: no taller than the edit beside it
      TFr_kv_CustomEditor* editor = frame->Editor();
      ASSERT_NE(editor, nullptr);
      // One and a half lines lie between one line and two: at a line height of 20 the limit is 30,
      // and a wrapped caption would need about 40.
      EXPECT_LE(editor->GetTitleHeight(), QFontMetrics(editor->font()).height() * 3 / 2) << "caption wrapped";
      EXPECT_GE(frame->Header()->height(), QFontMetrics(frame->Header()->font()).height());
      // The reference picture holds for one size only; at the other sizes the rules above have to
      // do.
      if (points == 9) {
        EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("useroption_value_dialog")));
      }
      dialog->done(2);
    });
    ShowObjectEditForm(QStringLiteral("Значение параметра"), &TFr_kv_UserOptionValueEdit::staticMetaObject,
                       TkvEditObject(static_cast<TCollectionItem*>(option)), false);
    EXPECT_TRUE(shown);
  });
}

// ---------------------------------------------------------------- the options list

TEST_F(UOValueEdit, ListHidesUnreadableOptionsFromUsersAndShowsDescriptionsToAdministrators) {
  auto table = MemoryTable();
  AddOption(table.get(), "a.key", uoTypeText, "", "x")->SetDescription("Первый");
  TkvUserOption* hidden = AddOption(table.get(), "h.key", uoTypeText, "", "y");
  hidden->SetRead(false);
  AddOption(table.get(), "b.key", uoTypeBoolean, "", "t")->SetDisplayFunction(&TkvUserOption::BoolDisplayText);
  TFr_kv_UserOptionTableView view;
  // Reads the cells as shown, joined by "|", so an empty cell appears as two bars in a row:
  // "h.key||y" has no description.
  auto rows = [&] {
    QStringList result;
    TGridItems* items = view.TableControl()->Items();
    for (int i = 0; i < items->Count(); ++i) result << items->GetItem(i)->SubItems()->ToStringList().join("|");
    return result;
  };
  view.LoadAll(table.get());
  // Users get one column for the name: the description, or the key where there is none, as for
  // b.key. The display function turns "t" into "Да".
  EXPECT_EQ(rows(), QStringList({"Первый|x", "b.key|Да"}));
  EXPECT_EQ(view.TableControl()->Columns()->Count(), 2);
  EXPECT_EQ(view.SelectedOption(), table->Option(0));
  view.SetAdminMode(true);
  // Changing the mode changes the columns and drops the rows, so the table has to be loaded again
  // to fill the new layout.
  EXPECT_EQ(view.TableControl()->Items()->Count(), 0);
  EXPECT_EQ(view.TableControl()->Columns()->GetItem(1)->Caption(), "Описание");
  view.LoadAll(table.get());
  EXPECT_EQ(rows(), QStringList({"a.key|Первый|x", "h.key||y", "b.key||Да"}));

  // a read-only option can be viewed, not edited
  view.TableControl()->SetSelectedIndex(1);
  view.Update();
  EXPECT_TRUE(view.ActEdit->isEnabled());
  // The state is changed behind the view's back, so Update has to run before the actions show it.
  // Viewing stays possible when editing does not.
  hidden->SetState(TkvDBItem::isReadOnly, true);
  view.Update();
  EXPECT_FALSE(view.ActEdit->isEnabled());
  EXPECT_TRUE(view.ActView->isEnabled());
  table->Close();
  // A closed table gives an empty list, not an error and not the old rows.
  view.LoadAll(table.get());
  EXPECT_EQ(view.TableControl()->Items()->Count(), 0);
}

TEST_F(UOValueEdit, AFailedRefreshEmptiesTheListAndReportsTheMessage) {
  auto table = MemoryTable();
  AddOption(table.get(), "a", uoTypeText, "", "x");
  TFr_kv_UserOptionTableView view;
  view.LoadAll(table.get());
  // A plain runtime_error is thrown, yet the handler below catches Exception, so the view has to
  // pass the failure on as its own kind with the text unchanged.
  view.OnRefresh = [](TFr_kv_UserOptionTableView*) { throw std::runtime_error("сервер недоступен"); };
  try {
    view.ActRefreshExecute(view.ActRefresh);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "сервер недоступен");
  }
  // The old rows must go when the refresh fails, or they would pass for current values.
  EXPECT_EQ(view.TableControl()->Items()->Count(), 0);
}

// ---------------------------------------------------------------- against the server

void WhenDialogShown(std::function<void(Tkv_ObjectEditForm*)> act) {
  // Call it before the code that opens the dialog, which blocks. The action is captured by copy
  // because this function returns before the timer fires; what the action itself refers to must
  // live until then.
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<Tkv_ObjectEditForm*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    act(dialog);
    // Ends a dialog that the action did not close, so that the blocked caller goes on.
    if (dialog->isVisible()) dialog->done(2);
  });
}

class UOScreenServer : public kvtest::DbTest {
protected:
  static void SetUpTestSuite() { FOwnApp = KvApplicationIfExists() == nullptr; }
  static void TearDownTestSuite() {
    if (FOwnApp) FreeKvApplication();
  }
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // The base set-up may have skipped or failed the test; going on would run queries without a
    // usable connection.
    if (IsSkipped() || HasFatalFailure()) return;
    // The process id keeps the rows of test programs running side by side apart, and the random
    // user id starts with no stored values.
    FPrefix = "kvtest_uoscr_" + std::to_string(getpid()) + "_";
    FUser = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Process ids come round again, so rows left by an earlier run that broke off are removed
    // before the inserts.
    Cleanup();
    // The negative sort orders run from -99 to -91 in the order of the rows. The "ro" row can be
    // read but not written and "hidden" the other way round; the tests rely on both.
    Scalar("INSERT INTO sh_systems.tbl_kv_user_option "
           "(id, name, description, data_type, class_kv, default_val, read_user, write_user, sort_order) VALUES "
           "('" + Id("int") + "', '" + Key("int") + "', 'Целое', 'INTEGER', 'min=1;max=99', '5', true, true, -99), "
           "('" + Id("small") + "', '" + Key("small") + "', 'Малое', 'SMALLINT', 'notnull=TRUE', '0', true, true, -98), "
           "('" + Id("big") + "', '" + Key("big") + "', 'Большое', 'BIGINT', '', '1', true, true, -97), "
           "('" + Id("float") + "', '" + Key("float") + "', 'Дробное', 'FLOAT8', 'min=0;max=10', '1,5', true, true, -96), "
           "('" + Id("bool") + "', '" + Key("bool") + "', 'Флаг', 'BOOLEAN', '', 'FALSE', true, true, -95), "
           "('" + Id("text") + "', '" + Key("text") + "', 'Текст', 'TEXT', '', 'а', true, true, -94), "
           "('" + Id("ref") + "', '" + Key("ref") + "', 'Выбор', 'CLASS_ID', '', NULL, true, true, -93), "
           "('" + Id("ro") + "', '" + Key("ro") + "', 'Только чтение', 'TEXT', '', 'fixed', true, false, -92), "
           "('" + Id("hidden") + "', '" + Key("hidden") + "', 'Скрытое', 'TEXT', '', 'h', false, true, -91)");
    Scalar("INSERT INTO sh_systems.tbl_kv_user_option_reference (id, id_option, name, sort_order) VALUES "
           "('" + Id("choice1") + "', '" + Id("ref") + "', 'Первый', 1), "
           "('" + Id("choice2") + "', '" + Id("ref") + "', 'Второй', 2)");
    const std::string i = uoInterfaceID.toStdString();
    Scalar("INSERT INTO sh_sfod.tbl_kv_label (id_label, id_interface, id_parent, name, sort_order) VALUES "
           "('" + Key("lbl") + "', '" + i + "', NULL, 'Расчёты', -100)");
    // Inserted last, as each link names a label and an option. The float option is linked before
    // the integer one, the reverse of their sort order, so the test can tell the two orders apart.
    Scalar("INSERT INTO sh_sfod.tbl_kv_label_user_option (id_label, id_user_option) VALUES "
           "('" + Key("lbl") + "', '" + Id("float") + "'), ('" + Key("lbl") + "', '" + Id("int") + "')");
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-uoscreen-%1").arg(getpid()));
    FConnection->SetSessionUser(FUser);  // the server reads options for the user the login bound
    // Takes the place of the message boxes: the text is kept for the test to read and OK is the
    // answer, so no box waits for a user. The former answerer is kept for the tear-down.
    FOldAnswerer = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&,
                                               QMessageBox::StandardButtons) {
      FMessages << text;
      return int(QMessageBox::Ok);
    });
  }
  void TearDown() override {
    // The set-up may have stopped early, before there was an answerer to put back or a row to
    // delete.
    if (FConn) {
      SetKvMessageAnswerer(FOldAnswerer);
      Cleanup();
    }
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  void Cleanup() {
    Scalar("DELETE FROM sh_sfod.tbl_kv_label WHERE id_label LIKE '" + FPrefix + "%'");
    Scalar("DELETE FROM sh_systems.tbl_kv_user_option WHERE name LIKE '" + FPrefix + "%'");
  }
  std::string Key(const std::string& name) const { return FPrefix + name; }
  // A version 5 UUID is computed from the name, so the same name gives the same id every time and
  // no query is needed to find it. The prefix in the key makes ids differ between runs.
  std::string Id(const std::string& name) const {
    return QUuid::createUuidV5(QUuid(), QString::fromStdString(Key(name))).toString(QUuid::WithoutBraces).toStdString();
  }
  std::string StoredValue(const std::string& name) {
    return Scalar("SELECT coalesce((SELECT val FROM sh_systems.tbl_kv_user_option_value WHERE id_user = '" +
                  FUser.toStdString() + "' AND id_option = '" + Id(name) + "'), '<none>')");
  }
  // Returns the table unopened; SetOptionTable on the screen opens it. The table uses FConnection
  // without owning it, so it has to be gone before TearDown resets the connection, as a local of
  // the test is.
  std::unique_ptr<TkvUserOptionTable> MakeTable() {
    auto table = TkvTable::Create<TkvUserOptionTable>();
    table->SetConnection(FConnection.get());
    table->SetUserId(FUser);
    table->SetOperUserId(FUser);
    table->SetClientIP(QStringLiteral("10.1.2.3"));
    return table;
  }
  // Finds the row by the option's key, as row positions depend on what else is in the catalogue.
  // Returns null when the option is not listed. Look the row up again after a refresh, which
  // builds the list anew.
  TGridItem* RowOf(TFr_kv_UserOptionTableView* view, const std::string& name) {
    TGridItems* items = view->TableControl()->Items();
    for (int i = 0; i < items->Count(); ++i)
      if (view->RowOption(items->GetItem(i))->Key() == QString::fromStdString(Key(name))) return items->GetItem(i);
    return nullptr;
  }

  static inline bool FOwnApp = false;
  std::string FPrefix;
  QString FUser;
  QStringList FMessages;
  TkvMessageAnswerer FOldAnswerer;
  std::unique_ptr<TkvConnection> FConnection;
};

TEST_F(UOScreenServer, TheScreenEditsEveryDataTypeAndTheServerValuesChange) {
  auto table = MakeTable();
  TFr_kv_UserOptions screen;
  // The tree needs its connection before LoadTree reads the groups, and the options come after the
  // tree.
  screen.OptionsTree()->SetConnection(FConnection.get());
  screen.resize(869, 488);
  screen.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
  screen.LoadTree();
  screen.SetOptionTable(table.get());
  ASSERT_TRUE(table->GetActive());
  TFr_kv_UserOptionTableView* view = screen.OptionsView();
  // the "all" entry is current first: every readable option, hidden ones left out
  ASSERT_NE(RowOf(view, "int"), nullptr);
  EXPECT_EQ(RowOf(view, "hidden"), nullptr);

  // ---- one dialog per data type, driven like a user
  using TAct = std::function<void(TFr_kv_CustomEditor*)>;
  auto typeInto = [](const QString& text) {
    return TAct([text](TFr_kv_CustomEditor* e) {
      QLineEdit* edit = static_cast<TFr_kv_Edit*>(e)->Edit();
      // Selecting and deleting clears the old value, then the whole text goes in at once, Cyrillic
      // included.
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      edit->insert(text);
    });
  };
  const struct {
    std::string Name;
    const char* EditorClass;
    TAct Act;
    std::string Stored;
    QString Shown;
  } cases[] = {
      {"int", "TkvUOEditInt", typeInto("42"), "42", "42"},
      {"small", "TkvUOEditInt", typeInto("-100"), "-100", "-100"},
      {"big", "TkvUOEditInt", typeInto("123456789"), "123456789", "123456789"},
      {"float", "TkvUOEditFloat", typeInto("2,75"), "2,75", "2,75"},
      {"bool", "TkvUOCheckBox",
       [](TFr_kv_CustomEditor* e) {
         // The stored default is FALSE, index 0, so one step down chooses index 1, which is saved
         // as TRUE.
         QComboBox* box = static_cast<TkvUOCheckBox*>(e)->ComboBox();
         QTest::keyClick(box, Qt::Key_Down);
       },
       "TRUE", "Да"},
      {"text", "TkvUOEdit", typeInto("it's; ТЕКСТ"), "it's; ТЕКСТ", "it's; ТЕКСТ"},
      {"ref", "TkvUOTableComboBox",
       [](TFr_kv_CustomEditor* e) {
         auto* box = static_cast<TkvUOTableComboBox*>(e);
         EXPECT_TRUE(box->ToolBarPanel()->isHidden());
         EXPECT_EQ(box->ComboBox()->maxVisibleItems(), 25);
         EXPECT_EQ(box->GetSelectedItem(), nullptr);  // no value yet
         QComboBox* combo = box->ComboBox();
         const int index = combo->findText(QStringLiteral("Второй"));
         ASSERT_GE(index, 0);
         combo->setCurrentIndex(index);
         // QComboBox sends activated only for a choice made by the user; setCurrentIndex alone
         // does not, so the signal is sent by hand.
         Q_EMIT combo->activated(index);  // as the user's pick from the list
       },
       "", "Второй"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGridItem* row = RowOf(view, c.Name);
    ASSERT_NE(row, nullptr);
    // The edit action works on the selected row, so the selection decides which option the dialog
    // gets.
    view->TableControl()->SetSelected(row);
    bool shown = false;
    WhenDialogShown([&](Tkv_ObjectEditForm* dialog) {
      shown = true;
      EXPECT_EQ(dialog->windowTitle(), "Значение параметра");
      auto* frame = qobject_cast<TFr_kv_UserOptionValueEdit*>(dialog->Frame());
      ASSERT_NE(frame, nullptr);
      ASSERT_NE(frame->Editor(), nullptr);
      EXPECT_STREQ(frame->Editor()->metaObject()->className(), c.EditorClass);
      c.Act(frame->Editor());
      QTest::mouseClick(dialog->Buttons->BtnYes, Qt::LeftButton);
    });
    view->ActEdit->Execute();
    EXPECT_TRUE(shown);
    // A reference option stores the id of the chosen entry while the list shows its name, so the
    // two are checked against different texts.
    const std::string expected = c.Name == "ref" ? Id("choice2") : c.Stored;
    EXPECT_EQ(StoredValue(c.Name), expected);
    // the list was read again and keeps the edited row selected
    TGridItem* after = RowOf(view, c.Name);
    ASSERT_NE(after, nullptr);
    // The selection has to be carried over to the new row, or the user would lose the place after
    // each edit.
    EXPECT_EQ(view->TableControl()->Selected(), after);
    EXPECT_EQ(after->SubItems()->Get(1), c.Shown);
  }
  // Messages are collected through the whole loop, so an empty list means that not one of the
  // saves was complained about.
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join("\n").toStdString();

  // ---- a read-only option opens read-only by double-click; confirming saves nothing
  TGridItem* ro = RowOf(view, "ro");
  ASSERT_NE(ro, nullptr);
  view->TableControl()->SetSelected(ro);
  EXPECT_FALSE(view->ActEdit->isEnabled());
  bool roShown = false;
  WhenDialogShown([&](Tkv_ObjectEditForm* dialog) {
    roShown = true;
    auto* frame = qobject_cast<TFr_kv_UserOptionValueEdit*>(dialog->Frame());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->Editor()->GetReadOnly());
    QTest::mouseClick(dialog->Buttons->BtnYes, Qt::LeftButton);
  });
  // The handler is called directly, as a double-click would, since the edit action is disabled for
  // this option.
  view->TableControl()->OnItemDblClick(view->TableControl(), ro);
  EXPECT_TRUE(roShown);
  // The text "fixed" is only the option's default; confirming must not write it down as this
  // user's own value.
  EXPECT_EQ(StoredValue("ro"), "<none>");

  // ---- the group shows its options in link order
  auto* tree = screen.OptionsTree();
  auto* label = static_cast<TkvDBLabel*>(tree->FindByID(QString::fromStdString(Key("lbl"))));
  ASSERT_NE(label, nullptr);
  view->ShowForLabel(label, tree->LabelLinks(), table.get());
  ASSERT_EQ(view->TableControl()->Items()->Count(), 2);
  // By sort order the integer option (-99) would come before the float one (-96), so float in
  // first place shows that the links decide.
  EXPECT_EQ(view->RowOption(view->TableControl()->Items()->GetItem(0))->Key(), QString::fromStdString(Key("float")));
  // the tree lists every group on the shared server, also those of tests running beside this one
  kvtest::ImageTolerance tolerance;
  QWidget* labels = screen.LabelTreeView();
  // The picture is of the whole screen widget, so the tree's rectangle is moved into that widget's
  // coordinates before it is left out.
  tolerance.Ignored << QRect(labels->mapTo(&screen, QPoint(0, 0)), labels->size());
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&screen), QStringLiteral("useroptions"), tolerance));
}

TEST_F(UOScreenServer, ARefusedSaveIsReportedAndTheListShowsTheServersValue) {
  auto table = MakeTable();
  TFr_kv_UserOptions screen;
  screen.OptionsTree()->SetConnection(FConnection.get());
  screen.LoadTree();
  screen.SetOptionTable(table.get());
  TFr_kv_UserOptionTableView* view = screen.OptionsView();
  // the catalogue forbids the change after the list was read
  Scalar("UPDATE sh_systems.tbl_kv_user_option SET write_user = false WHERE id = '" + Id("text") + "'");
  // The table in memory still takes the option for writable, so the dialog opens for editing and
  // only the server can refuse the save.
  TGridItem* row = RowOf(view, "text");
  ASSERT_NE(row, nullptr);
  view->TableControl()->SetSelected(row);
  WhenDialogShown([&](Tkv_ObjectEditForm* dialog) {
    auto* frame = qobject_cast<TFr_kv_UserOptionValueEdit*>(dialog->Frame());
    static_cast<TkvUOEdit*>(frame->Editor())->SetText("новое");
    QTest::mouseClick(dialog->Buttons->BtnYes, Qt::LeftButton);
  });
  view->ActEdit->Execute();
  // Fatal, because the next line reads the first message.
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages[0].contains("USER_OPTION_READ_ONLY")) << FMessages[0].toStdString();
  EXPECT_EQ(StoredValue("text"), "<none>");
  TGridItem* after = RowOf(view, "text");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->SubItems()->Get(1), "а");  // the server's value again
  // The new state comes with the re-read after the refusal, so the next attempt is stopped before
  // it gets to the server.
  EXPECT_TRUE(table->FindByKey(QString::fromStdString(Key("text")))->HasState(TkvDBItem::isReadOnly));
}

}  // namespace useroptions_test
