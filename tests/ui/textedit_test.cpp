/*
 * Exercises the one-line edit frames: the keys they take, what limits and validation report, how
 * text is read as a number, when a bound property is written, and how check boxes or a combo box
 * beside the edit behave. FrameHost puts a frame into a shown window, and the tests reach it by
 * key events, by pasting or by setters, because these routes differ: keys are filtered, a paste is
 * not, and a value set by program is not written to the property. A bound property gets the text
 * on a commit, by Enter or by leaving the edit, and only while dynamic editing is on. Value kinds
 * are plain numbers: 0 is text, 1 an integer, 2 a floating point number.
 */
#include <gtest/gtest.h>

#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "core/kv_property.h"
#include "platform/sysutils.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_checkboxededit2.h"
#include "ui/kv_fr_comboboxededit.h"
#include "ui/kv_fr_textedit.h"

namespace textedit_test {

// A property that keeps its value as text and counts the writes it gets.
class TextProperty : public TkvProperty {
public:
  QString Value;
  QStringList Writes;
  bool ReadOnly = false;
  bool NumbersOnly = false;  // rejects a text that is no number
  bool IsReadOnly() const override { return ReadOnly; }
  QString GetValueText() const override { return Value; }
  void SetValueText(const QString& text) override {
    double v = 0;
    // The refusal comes before the log and the store, so a rejected text leaves Writes and Value
    // untouched.
    if (NumbersOnly && !TryTextToFloat(text, v)) throw Exception(QStringLiteral("'%1' не число").arg(text));
    Writes << text;
    Value = text;
    Changed();
  }
};

// A shown window holding the frame under test and a second control to move the focus to.
template <class Frame>
class FrameHost {
public:
  FrameHost() {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    frame = new Frame(window.get());
    // The colon is part of the title only: error entries are expected to name the section without
    // it.
    frame->SetTitle(QStringLiteral("Параметр:"));
    layout->addWidget(frame);
    other = new QPushButton(QStringLiteral("Другой"), window.get());
    layout->addWidget(other);
    // Takes up the spare height of the window, so the layout tests see the row at its own height.
    layout->addStretch();
    window->resize(420, 160);
    window->show();
    // The focus tests need an active window, since a commit on leaving the edit depends on real
    // focus changes.
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
  }
  QLineEdit* Edit() const { return frame->Edit(); }
  // Types at the cursor and does not clear first: 7 typed into an edit that shows 1 gives 17.
  void Type(const QString& keys) { QTest::keyClicks(Edit(), keys); }
  // Replaces the text as a paste would (no key filter, change handling runs).
  void Paste(const QString& text) {
    Edit()->selectAll();
    Edit()->insert(text);
  }
  // Empties the edit with a key press, so it is handled as a deletion by the user and not as a
  // value set by program.
  void Clear() {
    Edit()->selectAll();
    QTest::keyClick(Edit(), Qt::Key_Backspace);
  }

  // Owns frame and other through the Qt parent relation; both pointers end with it.
  std::unique_ptr<QWidget> window;
  Frame* frame = nullptr;
  QPushButton* other = nullptr;
};

struct Entry {
  QString Section, Text;
  int Level;
  QObject* Control;
};

// Copies the entries in list order into plain values that can be compared. Control stays a
// borrowed pointer to the widget the entry is about.
std::vector<Entry> Entries(const TkvErrorList& list) {
  std::vector<Entry> result;
  for (int i = 0; i < list.Count(); ++i) {
    const TkvError* e = list.GetItem(i);
    result.push_back({e->SectionText(), e->Text(), e->Level(), e->Control()});
  }
  return result;
}

// --- key filter ---

struct KeyCase {
  int Kind;
  bool NumbersOnly;
  const char* Keys;
  const char* Expected;
};

// The filter judges single characters, not the whole number. In kind 2, 12a,x3E4 loses a and x and
// has its comma turned, giving 12.3E4. In kind 1, 1.5x-2 loses the point and the x but keeps the
// minus in the middle: 15-2, which is left for validation to refuse.
TEST(TextEditKeys, NumberKindsFilterAndTurnKeysAsTyped) {
  const KeyCase cases[] = {
      {2, false, "1,5", "1.5"},          {2, false, "1 5", "1.5"},      {2, false, "2.5e-3", "2.5e-3"},
      {2, false, "12a,x3E4", "12.3E4"},  {1, false, "1.5x-2", "15-2"},  {1, false, "-12e", "-12"},
      {0, false, "a,b c.", "a,b c."},    {0, true, "12ab3,", "123"},    {1, true, "-7", "7"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    FrameHost<TFr_kv_Edit> host;
    host.frame->SetValueKind(c.Kind);
    // NumbersOnly narrows whatever kind is set: with kind 1 it also drops the minus that this kind
    // lets through, so -7 becomes 7.
    host.frame->SetNumbersOnly(c.NumbersOnly);
    host.Type(QString::fromLatin1(c.Keys));
    EXPECT_EQ(host.frame->GetText(), QString::fromLatin1(c.Expected));
  }
}

TEST(TextEditKeys, ModifiersAndControlKeysPass) {
  FrameHost<TFr_kv_Edit> host;
  host.frame->SetValueKind(1);
  host.Type(QStringLiteral("123"));
  // Shift held: a letter passes even in an integer edit
  QTest::sendKeyEvent(QTest::Click, host.Edit(), Qt::Key_A, QStringLiteral("A"), Qt::ShiftModifier);
  EXPECT_EQ(host.frame->GetText(), QStringLiteral("123A"));
  // Backspace is not a digit either, but an editing key has to work in a filtered edit.
  QTest::keyClick(host.Edit(), Qt::Key_Backspace);
  EXPECT_EQ(host.frame->GetText(), QStringLiteral("123"));
  // Ctrl+A selects all, so the next digit replaces the text
  QTest::keyClick(host.Edit(), Qt::Key_A, Qt::ControlModifier);
  host.Type(QStringLiteral("4"));
  EXPECT_EQ(host.frame->GetText(), QStringLiteral("4"));
}

TEST(TextEditKeys, TurnedCommaReplacesSelectionAndUndoes) {
  FrameHost<TFr_kv_Edit> host;
  host.frame->SetValueKind(2);
  host.Type(QStringLiteral("12"));
  // Selects the 2 of 12. The point put in for the comma must replace that selection and enter the
  // undo history as ordinary typing does; setting the whole text instead would lose the undo step
  // checked below.
  host.Edit()->setSelection(1, 1);
  host.Type(QStringLiteral(","));
  EXPECT_EQ(host.frame->GetText(), QStringLiteral("1."));
  host.Edit()->undo();
  EXPECT_EQ(host.frame->GetText(), QStringLiteral("12"));
}

// --- limits hint and validation ---

struct ValidationCase {
  const char* Label;
  int Kind;
  bool Required;
  bool NumbersOnly;
  QString Text;
  // The state right after the paste, before Validate is called. Unreadable or missing text shows
  // no hint, yet validation still refuses it.
  bool HintWhileTyping;
  bool Valid;
  QString Message;  // the one entry when invalid
  int Level;
};

// The float range excludes 0 and includes 100, so 0 fails and 100 passes. NaN is false in every
// ordered comparison, so a check written as value < lower or value > upper would let it through;
// the range has to refuse it.
TEST(TextEditValidation, LimitsHintAndEntries) {
  const QString floatRange = QStringLiteral("Значение должно быть больше 0 и до 100");
  const QString intRange = QStringLiteral("Значение должно быть в интервале от 1 до 10");
  const QString required = QStringLiteral("Обязательное поле не содержит значения.");
  const ValidationCase cases[] = {
      {"float at exclusive minimum", 2, false, false, QStringLiteral("0"), true, false, floatRange, elWarning},
      {"float at inclusive maximum", 2, false, false, QStringLiteral("100"), false, true, {}, 0},
      {"comma is a decimal point", 2, false, false, QStringLiteral("100,5"), true, false, floatRange, elWarning},
      {"float below minimum", 2, false, false, QStringLiteral("-1E-3"), true, false, floatRange, elWarning},
      {"letters in a float edit", 2, false, false, QStringLiteral("abc"), false, false,
       QStringLiteral("'abc' не является числом с плавающей точкой."), elFatal},
      {"NaN breaks any bound", 2, false, false, QStringLiteral("nan"), true, false, floatRange, elWarning},
      {"int inside", 1, false, false, QStringLiteral("10"), false, true, {}, 0},
      {"int outside", 1, false, false, QStringLiteral("0"), true, false, intRange, elWarning},
      {"not an integer", 1, false, false, QStringLiteral("2.5"), false, false,
       QStringLiteral("'2.5' не является целым числом."), elFatal},
      {"required empty", 2, true, false, QString(), false, false, required, elError},
      {"optional empty", 2, false, false, QString(), false, true, {}, 0},
      {"digits only before kind", 1, false, true, QStringLiteral("12a"), false, false,
       QStringLiteral("Значение должно содержать только цифры"), elFatal},
      {"text kind ignores limits", 0, false, false, QStringLiteral("0"), false, true, {}, 0},
  };
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(c.Label);
    FrameHost<TFr_kv_Edit> host;
    TFr_kv_Edit* f = host.frame;
    f->SetValueKind(c.Kind);
    f->SetRequired(c.Required);
    f->SetNumbersOnly(c.NumbersOnly);
    // Two different levels show which check made the entry: a broken limit takes the first, a
    // missing value the second. Text that cannot be read is elFatal whatever is set here.
    f->SetErrorLevel(elWarning);
    f->SetErrorLevelNull(elError);
    // Both ranges are set in each case and the kind picks the one that applies: 0 is outside the
    // integer range in kind 1, while kind 0 ignores both.
    f->DoubleLimits().SetRange(0, false, 100, true);
    f->IntLimits().SetRange(1, true, 10, true);
    // 5 is inside both ranges. It makes the next paste a real change even when the text is empty,
    // as replacing nothing by nothing would signal no change.
    host.Paste(QStringLiteral("5"));
    host.Paste(c.Text);
    EXPECT_EQ(f->ErrorHintVisible(), c.HintWhileTyping);
    if (c.HintWhileTyping) {
      EXPECT_EQ(f->ErrorHintTitle(), QStringLiteral("Ограничение значения"));
      EXPECT_EQ(f->ErrorHintText(), c.Message);
    }
    TkvErrorList list;
    EXPECT_EQ(f->Validate(&list, false), c.Valid);
    const auto entries = Entries(list);
    // A failing text gives exactly one entry, so the first failed check ends the validation: 12a
    // under NumbersOnly reports the digits message and not the integer one as well.
    ASSERT_EQ(entries.size(), c.Valid ? 0u : 1u);
    if (!c.Valid) {
      EXPECT_EQ(entries[0].Text, c.Message);
      EXPECT_EQ(entries[0].Level, c.Level);
      EXPECT_EQ(entries[0].Section, QStringLiteral("Параметр"));
      EXPECT_EQ(entries[0].Control, f);
    }
  }
}

// An infinity pasted into a number edit bounded on one side only (or not at all) breaks no
// bound; it is no number to compute with and is refused as such.
TEST(TextEditValidation, AnInfinityIsNoNumber) {
  for (const bool bounded : {false, true})
    for (const char* text : {"inf", "INF", "-inf", "+Inf"}) {
      SCOPED_TRACE(std::string(text) + (bounded ? " above 0" : " unbounded"));
      FrameHost<TFr_kv_Edit> host;
      TFr_kv_Edit* f = host.frame;
      f->SetValueKind(2);
      // With this bound -inf is below the limit, yet the expected message is still that it is no
      // number, so the limit must not answer first.
      if (bounded) f->DoubleLimits().SetLower(0);
      host.Paste(QString::fromLatin1(text));
      TkvErrorList list;
      EXPECT_FALSE(f->Validate(&list, false));
      const auto entries = Entries(list);
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].Text, QStringLiteral("'%1' не является числом с плавающей точкой.").arg(text));
      EXPECT_EQ(entries[0].Level, elFatal);
    }
}

TEST(TextEditValidation, OwnMessageAndNextKeyHidesHint) {
  FrameHost<TFr_kv_Edit> host;
  TFr_kv_Edit* f = host.frame;
  f->SetValueKind(2);
  f->DoubleLimits().SetLower(10);
  // Replaces the sentence that would otherwise be built from the bounds.
  f->DoubleLimits().MessageText = QStringLiteral("Не меньше десяти");
  // A number on its way to a valid one can start below the minimum: 5 shows the hint, although 50
  // will be fine.
  host.Type(QStringLiteral("5"));
  EXPECT_TRUE(f->ErrorHintVisible());
  EXPECT_EQ(f->ErrorHintText(), QStringLiteral("Не меньше десяти"));
  host.Type(QStringLiteral("0"));  // 50 fits: the key hid the hint and nothing shows it again
  EXPECT_FALSE(f->ErrorHintVisible());
  TkvErrorList list;
  EXPECT_TRUE(f->Validate(&list, false));
}

TEST(TextEditValidation, ReadOnlyRequiredSkippedOnlyWhenAsked) {
  FrameHost<TFr_kv_Edit> host;
  host.frame->SetRequired(true);
  host.frame->SetReadOnly(true);
  TkvErrorList list;
  EXPECT_TRUE(host.frame->Validate(&list, true));
  EXPECT_EQ(list.Count(), 0);
  // The same text fails once read-only edits are not skipped. The list was left empty by the first
  // call, so the count of 1 comes from this call alone.
  EXPECT_FALSE(host.frame->Validate(&list, false));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(host.frame->Validate(nullptr, false));  // no list: only the answer
}

// --- values set by program and read back ---

TEST(TextEditValues, SetDoubleValueTakesKindLimitsRequiredWithoutHint) {
  FrameHost<TFr_kv_Edit> host;
  TFr_kv_Edit* f = host.frame;
  kvDouble v(150.5);
  v.GetLimits(true)->SetRange(0, true, 100, true);
  // One call takes over everything the value carries: the kind becomes 2, and the limits, the
  // required flag and the text are replaced.
  f->SetDoubleValue(v);
  EXPECT_EQ(f->ValueKind(), 2);
  EXPECT_TRUE(f->Required());
  EXPECT_EQ(f->GetText(), QStringLiteral("150.5"));
  EXPECT_FALSE(f->ErrorHintVisible());  // out of range, but set by program
  EXPECT_EQ(f->DoubleLimitsText(), QStringLiteral("Значение должно быть в интервале от 0 до 100"));

  // a value without limits clears the previous ones
  f->SetDoubleValue(kvDouble());
  // The value before was required and bounded. If its rules stayed, this optional null would be
  // refused as a missing value.
  EXPECT_FALSE(f->Required());
  EXPECT_TRUE(f->GetText().isEmpty());
  EXPECT_FALSE(f->DoubleLimits().HasLower());
  EXPECT_FALSE(f->DoubleLimits().HasUpper());

  kvInt i(7);
  // A bound set without an inclusive flag is exclusive, hence "less than 5" in the message; with
  // no lower bound the text names only the upper one.
  i.GetLimits(false)->SetUpper(5);
  f->SetIntValue(i);
  EXPECT_EQ(f->ValueKind(), 1);
  EXPECT_FALSE(f->Required());
  EXPECT_EQ(f->GetText(), QStringLiteral("7"));
  EXPECT_EQ(f->IntLimitsText(), QStringLiteral("Значение должно быть меньше 5"));
  EXPECT_FALSE(f->ErrorHintVisible());
}

// The getters disagree on some texts: NULL is a null integer but an error for GetValue, while 1,5
// is 1.5 as a double and an error as an integer. An empty text is null for both.
TEST(TextEditValues, ReadingTheText) {
  struct Case {
    QString Text;
    bool DoubleThrows;
    double Double;  // GetValue when it does not throw
    bool DoubleNull;
    bool IntThrows;
    int Int;
    bool IntNull;
  };
  const Case cases[] = {
      {QString(), false, 0, true, false, 0, true},
      {QStringLiteral("1,5"), false, 1.5, false, true, 0, false},
      {QStringLiteral("-42"), false, -42, false, false, -42, false},
      {QStringLiteral("NULL"), true, 0, false, false, 0, true},
      {QStringLiteral("12a"), true, 0, false, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    FrameHost<TFr_kv_Edit> host;
    TFr_kv_Edit* f = host.frame;
    f->SetText(c.Text);
    if (c.DoubleThrows) {
      // The strict getter raises and its counterpart turns the same failure into null, so a null
      // from GetDouble can mean either an empty or an unreadable text.
      EXPECT_THROW(f->GetValue(), EConvertError);
      EXPECT_TRUE(f->GetDouble().IsNull());
    } else {
      EXPECT_EQ(f->GetValue().IsNull(), c.DoubleNull);
      // Value() is 0 for a null here, so IsNull() has to be asked to tell a null from a real zero.
      EXPECT_EQ(f->GetValue().Value(), c.Double);
      EXPECT_EQ(f->GetDouble(), f->GetValue());
    }
    if (c.IntThrows) {
      EXPECT_THROW(f->GetInt(), Exception);
      // GetIntSafe is to GetInt what GetDouble is to GetValue: null in place of the exception.
      EXPECT_TRUE(f->GetIntSafe().IsNull());
    } else {
      EXPECT_EQ(f->GetInt().IsNull(), c.IntNull);
      EXPECT_EQ(f->GetInt().Value(), c.Int);
      EXPECT_EQ(f->GetIntSafe().IsNull(), c.IntNull);
    }
  }
}

TEST(TextEditValues, GetDoubleShowsHintOnlyWhenVisibleAndEditable) {
  FrameHost<TFr_kv_Edit> host;
  TFr_kv_Edit* f = host.frame;
  f->SetValueKind(2);
  f->DoubleLimits().SetUpper(1);
  f->SetText(QStringLiteral("5"));
  f->SetReadOnly(true);
  EXPECT_EQ(f->GetDouble(), kvDouble(5));
  EXPECT_FALSE(f->ErrorHintVisible());
  f->SetReadOnly(false);
  // Reading has a visible side effect: in a shown, editable frame the getter itself puts up the
  // limits hint. The value, 5 against a limit of 1, is returned all the same.
  EXPECT_EQ(f->GetDouble(), kvDouble(5));
  EXPECT_TRUE(f->ErrorHintVisible());

  // The edit already holds 5, so this call must leave it alone.
  f->SetTextIfEmpty(QStringLiteral("7"));
  EXPECT_EQ(f->GetText(), QStringLiteral("5"));
  f->hide();
  // Hiding the frame makes this getter return null while the text is kept; once shown again, it
  // gives 5.
  EXPECT_TRUE(f->GetDoubleIfShown().IsNull());
  f->show();
  EXPECT_EQ(f->GetDoubleIfShown(), kvDouble(5));
}

// --- binding ---

class TextEditBinding : public ::testing::Test {
protected:
  void SetUp() override {
    prop.Value = QStringLiteral("1");
    host.frame->SetValueKind(2);
    host.frame->SetDynamicEdit(true);
    // Binding loads the property's text, so each test starts with 1 in the edit.
    host.frame->BindProperty(&prop);
  }
  void TearDown() override { host.frame->BindProperty(nullptr); }
  // Declared before host and therefore destroyed after it, so the frame cannot outlive the
  // property it was bound to.
  TextProperty prop;
  FrameHost<TFr_kv_Edit> host;
};

TEST_F(TextEditBinding, ProgramValuesNeverReachTheProperty) {
  EXPECT_EQ(host.frame->GetText(), QStringLiteral("1"));
  // Each setter changes the text of the line edit, as typing does. Treating those changes as user
  // input would send them back to the property.
  host.frame->SetText(QStringLiteral("2"));
  host.frame->SetDoubleValue(kvDouble(3));
  host.frame->SetIntValue(kvInt(4));
  host.frame->SetValueKind(2);
  host.frame->SetTextIfEmpty(QStringLiteral("5"));
  EXPECT_TRUE(prop.Writes.isEmpty());
  // a change of the property reloads the edit, without a write back
  prop.Value = QStringLiteral("9");
  // Assigning Value tells nobody, so the notice is given by hand. The reload it causes must not
  // count as an edit, or the property would be written from its own change.
  prop.Changed();
  EXPECT_EQ(host.frame->GetText(), QStringLiteral("9"));
  EXPECT_TRUE(prop.Writes.isEmpty());
}

TEST_F(TextEditBinding, EnterCommitsOnceAndKeepsTheKey) {
  // Listens to the inner line edit: a count of 0 shows that the frame consumed Enter for the
  // commit, so a handler of returnPressed would not run for it.
  QSignalSpy returns(host.Edit(), &QLineEdit::returnPressed);
  host.Clear();
  host.Type(QStringLiteral("2,5"));
  EXPECT_TRUE(prop.Writes.isEmpty());  // typing alone writes nothing
  QTest::keyClick(host.Edit(), Qt::Key_Return);
  EXPECT_EQ(prop.Writes, QStringList{QStringLiteral("2.5")});
  EXPECT_EQ(returns.count(), 0);
  EXPECT_EQ(host.frame->GetText(), QStringLiteral("2.5"));
}

TEST_F(TextEditBinding, LeavingTheEditCommits) {
  // A line edit selects its text when focus comes by Tab, and then 7 would replace the 1. With
  // this reason the cursor stays after it, so the text becomes 17.
  host.Edit()->setFocus(Qt::OtherFocusReason);
  host.Type(QStringLiteral("7"));
  EXPECT_TRUE(prop.Writes.isEmpty());
  host.other->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(prop.Writes, QStringList{QStringLiteral("17")});
}

TEST_F(TextEditBinding, WithoutDynamicEditNothingIsWritten) {
  host.frame->SetDynamicEdit(false);
  QSignalSpy returns(host.Edit(), &QLineEdit::returnPressed);
  host.Edit()->setFocus(Qt::OtherFocusReason);
  host.Type(QStringLiteral("7"));
  // Both ways of committing are tried, Enter here and leaving the edit next, and neither may
  // write.
  QTest::keyClick(host.Edit(), Qt::Key_Return);
  host.other->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(prop.Writes.isEmpty());
  EXPECT_EQ(returns.count(), 1);  // the key went on to the edit
}

TEST_F(TextEditBinding, RejectedTextRaisesToTheCommitter) {
  prop.NumbersOnly = true;
  host.Paste(QStringLiteral("abc"));
  // The property's exception passes through CommitValue to the caller. Saving() must be false
  // again afterwards, or the frame would go on as if a commit were still running.
  EXPECT_THROW(host.frame->CommitValue(true), Exception);
  EXPECT_FALSE(host.frame->Saving());
  EXPECT_TRUE(prop.Writes.isEmpty());
  EXPECT_EQ(host.frame->GetText(), QStringLiteral("abc"));  // the user's text is kept
  // The refused text is still in the edit, so the property accepts texts again before teardown
  // unbinds it.
  prop.NumbersOnly = false;
}

TEST_F(TextEditBinding, ReadOnlyPropertyKeepsTheEditReadOnly) {
  TextProperty locked;
  locked.ReadOnly = true;
  host.frame->BindProperty(&locked);
  EXPECT_TRUE(host.frame->GetReadOnly());
  // The property has the last word: as long as it is read-only, the frame cannot be made editable.
  host.frame->SetReadOnly(false);
  EXPECT_TRUE(host.frame->GetReadOnly());
  // Binding another property replaces locked, which is local and ends with this test while the
  // frame lives on.
  host.frame->BindProperty(&prop);
  host.frame->SetReadOnly(false);
  EXPECT_FALSE(host.frame->GetReadOnly());
}

// --- layout ---

TEST(TextEditLayout, RowHeightAndStretchingEdit) {
  FrameHost<TFr_kv_Edit> host;
  TFr_kv_Edit* f = host.frame;
  // Short enough for one line, so that the height below depends on the edit and not on a wrapped
  // title.
  f->SetTitle(QStringLiteral("Т:"));
  // the edit (21) plus the padding (2 + 2) and the bottom line (2)
  EXPECT_EQ(f->height(), 27);
  EXPECT_EQ(f->Edit()->x(), f->GetTitleWidth() + 2);
  EXPECT_EQ(f->Edit()->x() + f->Edit()->width(), f->width() - 2);
  // The title keeps its width and the edit takes the extra 100 pixels, so its gap of 2 to the
  // right edge does not change.
  f->resize(f->width() + 100, f->height());
  EXPECT_EQ(f->Edit()->x() + f->Edit()->width(), f->width() - 2);

  // a title that wraps to several lines makes the row taller
  f->SetTitle(QStringLiteral("Очень длинное наименование параметра, которое не помещается в одну строку:"));
  EXPECT_GT(f->height(), 27);
  // The layout asks heightForWidth for the size to give. If it differed from the height really
  // needed, the wrapped title would be cut or leave a gap.
  EXPECT_EQ(f->heightForWidth(f->width()), f->height());
}

TEST(TextEditLayout, ControlsBesideTheEditShareTheRow) {
  FrameHost<TFr_kv_CheckBoxedEdit2> host2;
  auto* f2 = host2.frame;
  QWidget* row2[] = {f2->Edit(), f2->CheckBox(), f2->CheckBox2()};
  // right() is the last pixel inside a widget, so right() + 1 is the first free one: neighbours
  // may touch but not overlap.
  for (int i = 1; i < 3; ++i) EXPECT_LE(row2[i - 1]->geometry().right() + 1, row2[i]->x());
  EXPECT_LE(f2->CheckBox2()->geometry().right(), f2->width() - 1);
  // the boxes are centred on the edit
  EXPECT_EQ(f2->CheckBox()->y(), f2->Edit()->y() + f2->Edit()->height() / 2 - f2->CheckBox()->height() / 2);
  EXPECT_EQ(f2->CheckBox2()->y(), f2->CheckBox()->y());

  FrameHost<TFr_kv_ComboBoxedEdit> hostC;
  auto* fc = hostC.frame;
  EXPECT_EQ(fc->ComboBox()->width(), 103);
  EXPECT_LE(fc->Edit()->geometry().right() + 1, fc->ComboBox()->x());
  // x + width - 1 = width of the frame - 3, which leaves a margin of 2 pixels at the right.
  EXPECT_EQ(fc->ComboBox()->geometry().right(), fc->width() - 3);
  EXPECT_EQ(fc->ComboBox()->y(), fc->Edit()->y());
}

// --- check-boxed edit ---

TEST(CheckBoxedEdit, DefaultValueFollowsTheTypedNumber) {
  FrameHost<TFr_kv_CheckBoxedEdit> host;
  auto* f = host.frame;
  f->SetValueKind(1);
  f->SetDefaultValue(QStringLiteral("5"));
  EXPECT_EQ(f->CheckBox()->text(), QStringLiteral("По умолчанию (5)"));
  EXPECT_EQ(f->DefaultMode(), TFr_kv_CheckBoxedEdit::dmDefaultValue);
  EXPECT_FALSE(f->IsChecked());
  EXPECT_TRUE(f->GetText().isEmpty());  // not applied

  // As integers 05 and 5 are equal, so the box gets checked. Setting it from the comparison must
  // not run the click's action, which would rewrite the text as 5.
  host.Type(QStringLiteral("05"));
  EXPECT_TRUE(f->IsChecked());
  EXPECT_EQ(f->GetText(), QStringLiteral("05"));  // the box was set, the text kept
  host.Clear();
  host.Type(QStringLiteral("6"));
  EXPECT_FALSE(f->IsChecked());
  // checking it puts the default back
  QTest::mouseClick(f->CheckBox(), Qt::LeftButton);
  EXPECT_TRUE(f->IsChecked());
  EXPECT_EQ(f->GetText(), QStringLiteral("5"));
  // unchecking while the edit holds the default: the box follows the edit
  QTest::mouseClick(f->CheckBox(), Qt::LeftButton);
  // The box only reports whether edit and default are equal. The click clears it, but the text is
  // still 5, so it is checked again.
  EXPECT_TRUE(f->IsChecked());
  EXPECT_TRUE(f->UpdateCheckState());
}

// The box keeps the form's width unless its caption needs more: a default value in the
// caption must not be cut.
TEST(CheckBoxedEdit, TheBoxGrowsToItsCaption) {
  FrameHost<TFr_kv_CheckBoxedEdit> host;
  auto* f = host.frame;
  // Taken before a default is set, as the caption built from the default is what widens the box.
  const int formWidth = f->CheckBox()->width();
  f->SetDefaultValue(QStringLiteral("NULL"));
  host.window->resize(520, 160);
  // Layout changes are delivered as posted events, so they have to run before the geometry is
  // read.
  QApplication::processEvents();
  EXPECT_GE(f->CheckBox()->width(), f->CheckBox()->sizeHint().width());
  EXPECT_GT(f->CheckBox()->width(), formWidth);
  EXPECT_LE(f->Edit()->geometry().right() + 1, f->CheckBox()->x());
  EXPECT_LE(f->CheckBox()->geometry().right(), f->width() - 1);
}

// The kind decides the comparison: 1,50 and 1.5 are equal as numbers in kind 2 but differ as texts
// in kind 0. A text that fails to convert must not count as 0, or abc would match the default 0;
// an empty text does not match 7 either.
TEST(CheckBoxedEdit, TextThatIsNoNumberNeverMatchesTheDefault) {
  FrameHost<TFr_kv_CheckBoxedEdit> host;
  auto* f = host.frame;
  const struct {
    int Kind;
    QString Default, Text;
    bool Equal;
  } cases[] = {
      {1, QStringLiteral("0"), QStringLiteral("abc"), false}, {2, QStringLiteral("0"), QStringLiteral("x"), false},
      {2, QStringLiteral("1,50"), QStringLiteral("1.5"), true}, {0, QStringLiteral("1,50"), QStringLiteral("1.5"), false},
      {0, QStringLiteral("да"), QStringLiteral("да"), true},    {1, QStringLiteral("7"), QString(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    f->SetValueKind(c.Kind);
    f->SetDefault(QString(), c.Default, false);
    host.Paste(c.Text);
    EXPECT_EQ(f->IsChecked(), c.Equal);
    // The matching case also keeps its text: 1.5 is not rewritten as the default 1,50.
    EXPECT_EQ(f->GetText(), c.Text);
  }
}

TEST(CheckBoxedEdit, DefaultValueModeRules) {
  const struct {
    // As the cases show, 0 leaves the text alone, 1 replaces it, 2 fills only an empty edit, and 3
    // replaces an empty text or one that still equals the previous default.
    int Rule;
    QString Before;  // the text before, with the previous default "1"
    bool Applied;
  } cases[] = {
      {1, QStringLiteral("9"), true}, {2, QString(), true}, {2, QStringLiteral("9"), false},
      {3, QString(), true},           {3, QStringLiteral("1"), true}, {3, QStringLiteral("9"), false},
      {0, QString(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rule);
    FrameHost<TFr_kv_CheckBoxedEdit> host;
    auto* f = host.frame;
    // The previous default comes first, since rule 3 compares the text with it: 1 is replaced by
    // 2, but 9 was entered apart from the default and stays.
    f->SetDefaultValue(QStringLiteral("1"));
    f->SetText(c.Before);
    f->SetDefaultValueMode(QStringLiteral("2"), c.Rule);
    EXPECT_EQ(f->GetText(), c.Applied ? QStringLiteral("2") : c.Before);
    EXPECT_EQ(f->IsChecked(), c.Applied);
    // The new default is stored even when the rule does not put it into the edit.
    EXPECT_EQ(f->DefaultText(), QStringLiteral("2"));
  }
}

TEST(CheckBoxedEdit, DisableModeStandsForNull) {
  FrameHost<TFr_kv_CheckBoxedEdit> host;
  auto* f = host.frame;
  TextProperty prop;
  f->BindProperty(&prop);
  f->SetDefaultMode(TFr_kv_CheckBoxedEdit::dmDisable);
  f->SetDefaultText(QStringLiteral("20"));
  f->SetValueKind(2);

  // Null is shown as the default text with the box checked and the edit disabled, so the user sees
  // the number that will be used.
  f->SetValueText(kvDouble());
  EXPECT_EQ(f->GetText(), QStringLiteral("20"));
  EXPECT_TRUE(f->IsChecked());
  EXPECT_FALSE(f->Edit()->isEnabled());
  // The edit reads 20, but the checked box makes the value null. Code that took the text alone
  // would turn a null into a real 20.
  EXPECT_TRUE(f->GetValue().IsNull());
  EXPECT_TRUE(f->GetValueUnlessChecked().IsNull());

  // a value unchecks the box; the default the box's handling shows must not replace it
  f->SetValueText(kvDouble(7.5));
  EXPECT_EQ(f->GetText(), QStringLiteral("7.5"));
  EXPECT_FALSE(f->IsChecked());
  EXPECT_TRUE(f->Edit()->isEnabled());
  EXPECT_EQ(f->GetValue(), kvDouble(7.5));
  EXPECT_TRUE(prop.Writes.isEmpty());
  // prop was declared after host and is destroyed first, so it must be unbound while both exist.
  f->BindProperty(nullptr);
}

// In this mode a checked box means an empty edit, and each side follows the other: checking clears
// the text, typing clears the check, and deleting the text brings the check back.
TEST(CheckBoxedEdit, EmptyModeKeepsBoxAndEditTogether) {
  FrameHost<TFr_kv_CheckBoxedEdit> host;
  auto* f = host.frame;
  f->SetDefaultMode(TFr_kv_CheckBoxedEdit::dmEmpty);
  host.Type(QStringLiteral("12"));
  EXPECT_FALSE(f->IsChecked());
  QTest::mouseClick(f->CheckBox(), Qt::LeftButton);
  EXPECT_TRUE(f->IsChecked());
  EXPECT_TRUE(f->GetText().isEmpty());
  // an empty edit cannot be "not empty"
  QTest::mouseClick(f->CheckBox(), Qt::LeftButton);
  EXPECT_TRUE(f->IsChecked());
  host.Type(QStringLiteral("3"));
  EXPECT_FALSE(f->IsChecked());
  host.Clear();
  EXPECT_TRUE(f->IsChecked());
}

TEST(CheckBoxedEdit, ReadOnlyDisablesTheBoxes) {
  FrameHost<TFr_kv_CheckBoxedEdit2> host;
  auto* f = host.frame;
  // Qt check boxes and combo boxes have no read-only state of their own, so the frame disables
  // them. Otherwise a click could still change a read-only value.
  f->SetReadOnly(true);
  EXPECT_TRUE(f->Edit()->isReadOnly());
  EXPECT_FALSE(f->CheckBox()->isEnabled());
  EXPECT_FALSE(f->CheckBox2()->isEnabled());
  f->SetReadOnly(false);
  EXPECT_TRUE(f->CheckBox()->isEnabled());
  EXPECT_TRUE(f->CheckBox2()->isEnabled());

  FrameHost<TFr_kv_ComboBoxedEdit> hostC;
  hostC.frame->SetReadOnly(true);
  EXPECT_FALSE(hostC.frame->ComboBox()->isEnabled());
  hostC.frame->SetReadOnly(false);
  EXPECT_TRUE(hostC.frame->ComboBox()->isEnabled());
  hostC.frame->ComboBox()->addItems({QStringLiteral("м"), QStringLiteral("см")});
  hostC.frame->ComboBox()->setCurrentIndex(1);
  EXPECT_EQ(hostC.frame->GetComboItemIndex(), 1);
}

// --- pair rules ---

TEST(CheckBoxedEdit2, PairRules) {
  struct Click {
    int Box;  // 1 or 2
    bool Checked1, Checked2;  // after the click
  };
  const struct {
    const char* Label;
    bool Exclusive, OneRequired;
    // Run in order on the same frame, so each click starts from the state the last one left. Under
    // the exclusive rule alone, a second click on box 2 clears both; with one required as well, a
    // second click on a checked box leaves it checked.
    std::vector<Click> Clicks;
  } cases[] = {
      {"exclusive and one required", true, true, {{1, true, false}, {1, true, false}, {2, false, true}, {2, false, true}, {1, true, false}}},
      {"exclusive only", true, false, {{1, true, false}, {2, false, true}, {2, false, false}}},
      {"no rules", false, false, {{1, true, false}, {2, true, true}, {1, false, true}}},
      {"one required alone does nothing", false, true, {{1, true, false}, {1, false, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    FrameHost<TFr_kv_CheckBoxedEdit2> host;
    auto* f = host.frame;
    f->SetExclusive(c.Exclusive);
    f->SetOneRequired(c.OneRequired);
    // Only the two rules together keep exactly one box checked. This branch tests that through the
    // setters, and it ends with box 1 checked, the state the first click of that case expects.
    if (c.OneRequired && c.Exclusive) {
      EXPECT_TRUE(f->IsChecked());  // switched on with neither checked: the first gets checked
      f->SetChecked(false);         // left checked by the rule
      EXPECT_TRUE(f->IsChecked());
      f->SetChecked2(true);  // moves the check
      EXPECT_FALSE(f->IsChecked());
      f->SetChecked(true);
      EXPECT_FALSE(f->IsChecked2());
      f->SetChecked(false);
      EXPECT_TRUE(f->IsChecked());
    } else {
      f->SetChecked(false);
    }
    for (const Click& k : c.Clicks) {
      QTest::mouseClick(k.Box == 1 ? f->CheckBox() : f->CheckBox2(), Qt::LeftButton);
      EXPECT_EQ(f->IsChecked(), k.Checked1);
      EXPECT_EQ(f->IsChecked2(), k.Checked2);
    }
  }
}

TEST(CheckBoxedEdit2, SwitchingRulesOnSettlesTheBoxes) {
  FrameHost<TFr_kv_CheckBoxedEdit2> host;
  auto* f = host.frame;
  f->SetChecked(true);
  f->SetChecked2(true);
  // Both boxes are checked when the rule comes on, so one has to give way: the first is kept.
  f->SetExclusive(true);
  EXPECT_TRUE(f->IsChecked());
  EXPECT_FALSE(f->IsChecked2());
  f->SetExclusive(false);  // switching off changes nothing
  EXPECT_TRUE(f->IsChecked());
  f->SetChecked(false);
  // Neither box is checked at this point, and switching the rule on checks the first even though
  // the exclusive rule is off. On its own it does not hold afterwards: in PairRules a click can
  // still clear the box.
  f->SetOneRequired(true);
  EXPECT_TRUE(f->IsChecked());
}

}  // namespace textedit_test
