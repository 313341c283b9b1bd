/*
 * Loads XML descriptions into a dynamic-control container, fills the controls it builds, writes
 * their values as list text and reads that text back into another container. A `<form>` root
 * becomes a nested container, so most tests load through the outer one and reach the controls one
 * level down with ChildAs. Further cases pin down error texts, the factory's registration rules,
 * how edits and list boxes interpret their attributes, and which objects survive when window and
 * container die in different orders. The fixture supplies a window for tests that need layout or
 * input; several value tests run with no parent widget at all.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

#include "core/kv_exception.h"
#include "core/kv_xmlnode.h"
#include "platform/sysutils.h"
#include "ui/data/kv_dynvalue.h"
#include "ui/kv_dyncontrol.h"
#include "ui/kv_dynstdcontrols.h"

namespace dyncontrol_test {

// Folds "did it throw" and "with which text" into one string, so a single EXPECT_EQ checks both.
// When nothing is thrown the placeholder fails the comparison legibly. Other exception types pass
// through and are reported by gtest itself.
static QString Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("<no exception>");
}

// The dynamic_cast yields null for a child of another class, so callers check the type by testing
// the pointer.
template <class T>
static T* ChildAs(const TkvDynamicControl& c, int index) {
  return dynamic_cast<T*>(c.GetChildObject(index));
}

// The widgets stacked in the window control, in layout order.
static std::vector<QWidget*> Stacked(QWidget* window) {
  std::vector<QWidget*> result;
  QLayout* layout = window->layout();
  // A window that has no layout yet gives an empty result. Layout items that are not widgets, such
  // as spacers, return null from widget() and are skipped.
  for (int i = 0; layout && i < layout->count(); ++i)
    if (QWidget* w = layout->itemAt(i)->widget()) result.push_back(w);
  return result;
}

class DynControlTest : public ::testing::Test {
protected:
  // The container already exists here, since its member initializer runs at construction, but it
  // has no parent yet. Each test decides whether and when to call SetParent.
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(400, 600);
  }
  // Call this after loading. Positions, visibility and simulated clicks are meaningful only once
  // the window is on screen and its layout has run.
  void Show() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Destroyed before the window, like a question view frees its container first.
  std::unique_ptr<QWidget> window;
  // Members are destroyed in reverse order of declaration, so this must stay below `window` to go
  // first.
  std::unique_ptr<TkvDynamicControl> form = std::make_unique<TkvDynamicControl>();
};

// A question as the server sends it: comments, entities and CDATA in it. Filled in as a
// user would, written as list text, then read back into a fresh form.
TEST_F(DynControlTest, QuestionFilledWrittenAndReadBack) {
  // The two numeric entities are the Cyrillic letters А and Б. One check entry and one radio entry
  // have no value attribute, so the caption fallback can be tested, and `RadioGroup` is in mixed
  // case to show that element names ignore case.
  const QString description = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- вопрос 12 -->\n"
      "<form>\n"
      "  <label>A &amp; B &#1040;&#x411;</label>\n"
      "  <!-- число этажей -->\n"
      "  <edit type=\"int\" min=\"1\" max=\"99\"><![CDATA[Этажей <всего>]]></edit>\n"
      "  <checklist><item value=\"v1\">Первый</item><item>Второй</item><item value=\"v3\">Третий</item></checklist>\n"
      "  <RadioGroup><item>Да</item><item value=\"no\">Нет</item></RadioGroup>\n"
      "</form>\n");
  form->SetParent(window.get());
  form->LoadFromText(description);
  Show();

  // The `<form>` root is the outer container's single child. A nested container is not an edit,
  // hence one child but zero edits.
  ASSERT_EQ(form->ChildCount(), 1);
  EXPECT_EQ(form->EditCount(), 0);
  auto* inner = ChildAs<TkvDynamicControl>(*form, 0);
  ASSERT_TRUE(inner);
  ASSERT_EQ(inner->ChildCount(), 4);
  // The label is a child without a value, so four children give three edits. Child indexes and
  // edit indexes therefore differ: the line edit is child 1 but edit 0.
  ASSERT_EQ(inner->EditCount(), 3);
  auto* label = ChildAs<TkvDynLabel>(*inner, 0);
  auto* edit = ChildAs<TkvDynEdit>(*inner, 1);
  auto* checks = ChildAs<TkvDynCheckListBox>(*inner, 2);
  auto* radio = ChildAs<TkvDynRadioListBox>(*inner, 3);
  ASSERT_TRUE(label && edit && checks && radio);
  EXPECT_EQ(label->text(), QStringLiteral("A & B АБ"));
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 128, 0));
  EXPECT_TRUE(label->font().bold());
  EXPECT_EQ(edit->GetTitle(), QStringLiteral("Этажей <всего>"));
  EXPECT_EQ(checks->count(), 3);
  EXPECT_EQ(radio->CheckMode(), kvmRadioButton);

  // every control directly in the window, stacked in description order, top to bottom
  EXPECT_EQ(Stacked(window.get()), (std::vector<QWidget*>{label, edit, checks, radio}));
  EXPECT_LT(label->y(), edit->y());
  EXPECT_LT(edit->y(), checks->y());
  EXPECT_LT(checks->y(), radio->y());
  EXPECT_TRUE(radio->isVisible());

  // Input goes to the inner widgets that really receive it: the line editor inside the edit, and
  // the list viewports, in whose coordinates CheckRect is used. The third check entry stays
  // unmarked, to show that unmarked entries are not written.
  QTest::keyClicks(edit->Edit(), QStringLiteral("12"));
  QTest::mouseClick(checks->viewport(), Qt::LeftButton, {}, checks->CheckRect(0).center());
  QTest::mouseClick(checks->viewport(), Qt::LeftButton, {}, checks->CheckRect(1).center());
  QTest::mouseClick(radio->viewport(), Qt::LeftButton, {}, radio->CheckRect(1).center());
  // Names are not part of the list text. This one is set to show that WriteValues passes it on to
  // the matching sub-item.
  edit->SetName(QStringLiteral("floors"));

  TkvDynValue answer;
  form->WriteValues(&answer, false);
  // checked entries write their value text, else their caption
  EXPECT_EQ(answer.GetText(), QStringLiteral("{\"12\",{\"v1\",\"Второй\"},\"no\"}"));
  // One sub-item per edit of the inner container: "12", the list of two marked entries, and the
  // radio value. The outer container holds only that one child and adds no list level of its own.
  ASSERT_EQ(answer.SubCount(), 3);
  EXPECT_EQ(answer.SubItems()->GetItem(0)->Name(), QStringLiteral("floors"));

  // the stored answer into a fresh form: the outer container reads nothing itself
  TkvDynamicControl fresh;
  // Declared after `fresh`, so it is destroyed first and takes the widgets with it while the
  // container is still alive.
  QWidget freshWindow;
  fresh.SetParent(&freshWindow);
  fresh.LoadFromText(description);
  TkvDynValue stored;
  stored.SetText(answer.GetText());
  fresh.ReadValues(&stored);
  auto* freshInner = ChildAs<TkvDynamicControl>(fresh, 0);
  ASSERT_TRUE(freshInner);
  EXPECT_EQ(ChildAs<TkvDynEdit>(*freshInner, 1)->GetText(), QString());
  // The stored sub-items match the inner container's edits by position, so the reading has to
  // start at that level.
  freshInner->ReadValues(&stored);
  TkvDynValue again;
  fresh.WriteValues(&again, false);
  EXPECT_EQ(again.GetText(), answer.GetText());
  auto* freshRadio = ChildAs<TkvDynRadioListBox>(*freshInner, 3);
  // The stored "no" matches the value text of the second entry, whose caption is Нет, so the mark
  // is found by value and not by position.
  EXPECT_FALSE(freshRadio->IsChecked(0));
  EXPECT_TRUE(freshRadio->IsChecked(1));
}

TEST_F(DynControlTest, LoadFromTextReplacesAndEmptyTextClears) {
  form->SetParent(window.get());
  form->LoadFromText(QStringLiteral("<form><label>a</label><edit/></form>"));
  ASSERT_EQ(ChildAs<TkvDynamicControl>(*form, 0)->ChildCount(), 2);
  // With no `<form>` around it the edit becomes a direct child of the outer container. Its caption
  // comes from the element text.
  form->LoadFromText(QStringLiteral("<EDIT TYPE=\"INT\">x</EDIT>"));  // names ignore case
  ASSERT_EQ(form->ChildCount(), 1);
  auto* edit = ChildAs<TkvDynEdit>(*form, 0);
  ASSERT_TRUE(edit);
  // Attribute names and the attribute value ignore case too: TYPE="INT" selects the same kind as
  // type="int".
  EXPECT_EQ(edit->ValueKind(), 1);
  // An exact match shows that the label and edit of the first description have left the layout as
  // well as the child list.
  EXPECT_EQ(Stacked(window.get()), (std::vector<QWidget*>{edit}));
  form->LoadFromText(QString());
  EXPECT_EQ(form->ChildCount(), 0);
  EXPECT_EQ(form->EditCount(), 0);
  EXPECT_TRUE(Stacked(window.get()).empty());
}

TEST_F(DynControlTest, DescriptionErrors) {
  // An unknown class is reported with its type, and stray text inside a form is treated as a child
  // of type #text. A bound must parse in the edit's own kind, so "9.5" fails for int although it
  // is a number. `&nbsp;` fails because XML predefines only five entities and that is not one of
  // them.
  const struct {
    const char* text;
    const char* message;  // exact, or the start of the message when `prefix`
    bool prefix;
  } cases[] = {
      {"<edit class=\"нет такого\"/>", "Неизвестный тип динамического элемента управления (Type:edit Class:нет такого)",
       false},
      {"<button/>", "Неизвестный тип динамического элемента управления (Type:button Class:)", false},
      {"<form>text<label/></form>", "Неизвестный тип динамического элемента управления (Type:#text Class:)", false},
      {"<edit type=\"int\" max=\"9.5\"/>", "'9.5' не является целым числом.", false},
      {"<edit type=\"float\" more=\"1x\"/>", "'1x' не является числом с плавающей точкой.", false},
      {"<form><label>a</form>", "Ошибка в описании элементов управления: ", true},
      {"<form/><form/>", "Ошибка в описании элементов управления: ", true},
      {"<label>&nbsp;</label>", "Ошибка в описании элементов управления: ", true},
      {"<!DOCTYPE form [<!ENTITY e \"x\">]><label>&e;</label>",
       "Ошибка в описании элементов управления: описание не может содержать DTD", true},
  };
  for (const auto& c : cases) {
    // Starts each case with one child in place; otherwise a count of zero after the failure would
    // not show that the old child was removed.
    form->LoadFromText(QStringLiteral("<label>old</label>"));
    const QString message = Message([&] { form->LoadFromText(QString::fromUtf8(c.text)); });
    // Parser errors carry further detail after the fixed opening, so those rows compare only the
    // beginning.
    if (c.prefix)
      EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message))) << c.text << " -> " << message.toStdString();
    else
      EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.text;
    EXPECT_EQ(form->ChildCount(), 0) << c.text;  // old children removed, the failing one freed
  }
  // the reader's line goes into the message
  EXPECT_TRUE(Message([&] { form->LoadFromText(QStringLiteral("<form>\n\n<label>\n</form>")); })
                  .contains(QStringLiteral("строка 4")));
}

TEST_F(DynControlTest, FailingChildIsFreedEarlierOnesStay) {
  // The caller owns the parsed tree. Passing its form node to LoadDescription directly makes the
  // labels and the edit children of `form` itself, with no nested container between.
  std::unique_ptr<TkvXMLNode> doc(
      ParseDynamicDescription(QStringLiteral("<form><label>a</label><edit type='int' min='x'/><label>b</label></form>")));
  form->SetParent(window.get());
  EXPECT_EQ(Message([&] { form->LoadDescription(doc->GetChild(0)); }), QStringLiteral("'x' не является целым числом."));
  // Loading stops at the bad `min`, so label "b" is never created and label "a" remains. This
  // differs from a failed LoadFromText, which leaves no children.
  ASSERT_EQ(form->ChildCount(), 1);
  EXPECT_EQ(form->GetChild(0)->GetTitle(), QStringLiteral("a"));
  // Searches the window's whole widget tree, so a half-built edit left parented there would be
  // found even if the container no longer lists it.
  EXPECT_EQ(window->findChildren<TkvDynEdit*>().size(), 0);
}

TEST_F(DynControlTest, IndexOutsideTheChildrenRaises) {
  form->LoadFromText(QStringLiteral("<form><label>a</label><edit/></form>"));
  auto* inner = ChildAs<TkvDynamicControl>(*form, 0);
  // Two children make 0 and 1 valid, so both values lie just outside the range. The form has a
  // single edit, so in the next line index 1 is already out of range for GetEdit although it is a
  // valid child index.
  for (int index : {-1, 2}) EXPECT_THROW(inner->GetChild(index), KvExceptionInvalidIndex) << index;
  for (int index : {-1, 1}) EXPECT_THROW(inner->GetEdit(index), KvExceptionInvalidIndex) << index;
  EXPECT_NO_THROW(inner->GetEdit(0));
}

// A lone list-valued edit written as a plain item comes back whole, not its first entry.
TEST(DynControlValues, SingleListEditRoundTrip) {
  // Covers both ways of storing one edit. Reading has to use the same `asArray` as writing,
  // because the text alone does not tell a list value from a list of values.
  for (const bool asArray : {false, true}) {
    TkvDynamicControl form;
    form.LoadFromText(QStringLiteral("<checklist><item>a</item><item>b</item><item>c</item></checklist>"));
    auto* checks = ChildAs<TkvDynCheckListBox>(form, 0);
    checks->SetChecked(0, true);
    checks->SetChecked(2, true);
    TkvDynValue answer;
    form.WriteValues(&answer, asArray);
    TkvDynamicControl fresh;
    fresh.LoadFromText(QStringLiteral("<checklist><item>a</item><item>b</item><item>c</item></checklist>"));
    TkvDynValue stored;
    stored.SetText(answer.GetText());
    fresh.ReadValues(&stored, asArray);
    TkvDynValue again;
    fresh.WriteValues(&again, asArray);
    // Entries 0 and 2 are marked. Without `asArray` the item is the edit's own list, {"a","c"};
    // with it that list becomes the first sub-item of an outer one, {{"a","c"}}.
    EXPECT_EQ(again.GetText(), asArray ? QStringLiteral("{{\"a\",\"c\"}}") : QStringLiteral("{\"a\",\"c\"}"));
  }
}

TEST(DynControlIntf, ObjectWithoutInterfaceIsNamed) {
  QObject plain;
  // The message names the object's class, so a wrong type registered or passed in can be
  // recognised from the text alone.
  EXPECT_EQ(Message([&] { GetDynamicControlIntf(&plain); }),
            QStringLiteral("Класс QObject не поддерживает интерфейс динамического элемента управления."));
  TkvDynamicControl container;
  // Passing the container to the constructor is enough to add the new one as its child; no
  // separate call is made.
  TkvDynamicControl* nested = new TkvDynamicControl(&container);  // owned by the container
  EXPECT_EQ(nested->ParentContainer(), &container);
  EXPECT_EQ(container.ChildCount(), 1);
}

// Writing and reading values by shape of the description.
TEST(DynControlValues, WriteValuesShapes) {
  // A lone edit writes straight into the item and gives it its name; two or more values turn the
  // item into a nameless list. The same rule applies at each level: in the row with nested forms,
  // the first holds one edit and collapses to "1", while the second holds two and becomes
  // {"2",""}.
  const struct {
    const char* description;
    bool asArray;
    const char* text;
    const char* name;  // of the written item
  } cases[] = {
      {"<edit default='5'/>", false, "'5'", "e0"},
      {"<edit default='5'/>", true, "{\"5\"}", ""},
      {"<form><label>x</label><edit default='3'/></form>", false, "'3'", "e0"},  // a label writes nothing
      {"<form><edit default='1'/><edit default='2'/></form>", false, "{\"1\",\"2\"}", ""},
      {"<form><form><edit default='1'/></form><form><edit default='2'/><edit/></form></form>", false,
       "{\"1\",{\"2\",\"\"}}", ""},
      {"<form><label>only</label></form>", false, "''", ""},
      {"<checklist><item>a</item></checklist>", false, "{}", "e0"},
      {"<radiogroup><item>a</item></radiogroup>", false, "''", "e0"},
  };
  for (const auto& c : cases) {
    TkvDynamicControl form;
    form.LoadFromText(QString::fromUtf8(c.description));
    // name every value edit by its position in its container
    std::vector<TkvDynamicControl*> pending{&form};
    // Walks the nested containers with an explicit stack. The visiting order does not matter,
    // because names are numbered afresh in each container.
    while (!pending.empty()) {
      TkvDynamicControl* container = pending.back();
      pending.pop_back();
      for (int i = 0; i < container->EditCount(); ++i) container->GetEdit(i)->SetName(QStringLiteral("e%1").arg(i));
      for (int i = 0; i < container->ChildCount(); ++i)
        if (auto* nested = ChildAs<TkvDynamicControl>(*container, i)) pending.push_back(nested);
    }
    TkvDynValue item;
    // The old name must not survive: rows that expect an empty name fail if WriteValues only sets
    // a name and never clears it.
    item.SetName(QStringLiteral("stale"));
    form.WriteValues(&item, c.asArray);
    EXPECT_EQ(item.GetText(), QString::fromUtf8(c.text)) << c.description;
    EXPECT_EQ(item.Name(), QString::fromUtf8(c.name)) << c.description;
    // In array form the edit's name belongs to the sub-item, not to the item itself. For default
    // '5' the item is {"5"} without a name and its only sub-item is called e0.
    if (c.asArray && item.SubCount() == 1) {
      EXPECT_EQ(item.SubItems()->GetItem(0)->Name(), QStringLiteral("e0"));
    }
  }
}

TEST(DynControlValues, ReadValuesByPosition) {
  // Sub-items are matched to edits by index, and lengths may differ either way. In the last row
  // the comma is inside quotes, so 'p,q' stays one value and is not split between the two edits.
  const struct {
    const char* stored;
    const char* first;
    const char* second;
  } cases[] = {
      {"{\"a\",\"b\",\"c\"}", "a", "b"},  // extra sub-items are ignored
      {"{\"a\"}", "a", "keep"},           // missing ones leave the edit alone
      {"'p,q'", "p,q", "keep"},           // a plain value goes to the first edit
  };
  for (const auto& c : cases) {
    TkvDynamicControl form;
    // The default text serves as a marker: an edit that still shows "keep" was not touched by the
    // read.
    form.LoadFromText(QStringLiteral("<form><edit default='keep'/><edit default='keep'/></form>"));
    auto* inner = ChildAs<TkvDynamicControl>(form, 0);
    TkvDynValue stored;
    stored.SetText(QString::fromUtf8(c.stored));
    inner->ReadValues(&stored);
    EXPECT_EQ(ChildAs<TkvDynEdit>(*inner, 0)->GetText(), QString::fromUtf8(c.first)) << c.stored;
    EXPECT_EQ(ChildAs<TkvDynEdit>(*inner, 1)->GetText(), QString::fromUtf8(c.second)) << c.stored;
  }
}

TEST(DynControlRegistry, RegisterFindCreate) {
  TkvDynamicControlFactory* factory = DynamicControlFactory();
  // Both calls must return the same object, since registrations made in one place have to be found
  // by containers elsewhere.
  ASSERT_EQ(factory, DynamicControlFactory());
  // Registrations live for the process: a repeated run registers kinds of its own.
  static int run = 0;
  // Registering the same type and class twice raises an error, so repeating the test in one
  // process with fixed names would fail.
  const QString suffix = QString::number(++run);
  const QString kind = QStringLiteral("dyntest-kind") + suffix;
  const QString none = QStringLiteral("dyntest-none") + suffix;
  // Stores the class string it receives as the label's name, so the test can see later what the
  // factory passed to the creator.
  auto makeLabel = [](const QString&, const QString& cls) -> QObject* {
    auto* label = new TkvDynLabel;
    label->SetName(cls);
    return label;
  };
  // A creator that gives no object, to tell "registered but nothing created" from "not
  // registered".
  auto makeNothing = [](const QString&, const QString&) -> QObject* { return nullptr; };
  EXPECT_TRUE(factory->Register(kind, QString(), makeLabel));
  EXPECT_TRUE(factory->Register(kind, QStringLiteral("Вариант"), makeLabel));
  EXPECT_TRUE(factory->Register(none, QString(), makeNothing));
  // Matching ignores case, Cyrillic included, yet the message quotes type and class as the caller
  // spelled them: upper-case kind, lower-case class.
  EXPECT_EQ(Message([&] { factory->Register(kind.toUpper(), QStringLiteral("вариант"), makeLabel); }),
            QStringLiteral("Динамический элемент с типом: 'DYNTEST-KIND%1' и классом 'вариант' уже зарегистрирован.").arg(suffix));
  EXPECT_EQ(Message([&] { factory->Register(QString(), QStringLiteral("x"), makeLabel); }),
            QStringLiteral("Не указан тип динамического элемента управления."));
  EXPECT_EQ(Message([&] { factory->Register(QStringLiteral("dyntest-x"), QString(), nullptr); }),
            QStringLiteral("Не указана функция создания динамического элемента управления."));
  EXPECT_EQ(factory->Find(QStringLiteral("DynTest-Kind") + suffix, QStringLiteral("ВАРИАНТ"))->ClassName(),
            QStringLiteral("Вариант"));
  // An unknown class does not fall back to the registration with an empty class, although one
  // exists for this type.
  EXPECT_EQ(factory->Find(kind, QStringLiteral("другой")), nullptr);

  TkvDynamicControl form;
  // QString::arg replaces both occurrences of %1, so the opening and closing tags get the same
  // name.
  form.LoadFromText(QStringLiteral("<form><%1 class='вариант'>t</%1><label>u</label></form>").arg(kind));
  auto* inner = ChildAs<TkvDynamicControl>(form, 0);
  ASSERT_EQ(inner->ChildCount(), 2);
  // The creator receives the class as written in the description, in lower case, not in the
  // registered spelling Вариант.
  EXPECT_EQ(inner->GetChild(0)->GetName(), QStringLiteral("вариант"));
  EXPECT_EQ(inner->GetChild(0)->GetTitle(), QStringLiteral("t"));

  // The last argument decides how a missing result is handled: false returns null, true raises the
  // same error as for an unknown type.
  EXPECT_EQ(factory->CreateControl(none, QString(), false), nullptr);
  EXPECT_EQ(Message([&] { factory->CreateControl(none, QString(), true); }),
            QStringLiteral("Неизвестный тип динамического элемента управления (Type:%1 Class:)").arg(none));
}

TEST(DynStdControls, EditRangesAndDefaults) {
  // `min` and `max` belong to the allowed range, `more` and `less` do not. So less='10' accepts 9
  // but rejects 10, while max='10' accepts 10. Float bounds may be written with a comma or a
  // point.
  struct Case {
    const char* description;
    std::vector<const char*> accepted;
    std::vector<const char*> rejected;
  };
  const Case cases[] = {
      {"<edit type='int' min='0' less='10'/>", {"0", "9"}, {"-1", "10"}},
      {"<edit type='int' more='0' max='10'/>", {"1", "10"}, {"0", "11"}},
      {"<edit type='float' min='1,5'/>", {"1.5", "2"}, {"1.49"}},
      {"<edit type='float' min='1.5'/>", {"1.5", "2"}, {"1.49"}},
      {"<edit max='1' min='5'/>", {"abc", "100"}, {}},  // text kind: bounds ignored
  };
  for (const Case& c : cases) {
    TkvDynamicControl form;
    form.LoadFromText(QString::fromUtf8(c.description));
    auto* edit = ChildAs<TkvDynEdit>(form, 0);
    ASSERT_TRUE(edit) << c.description;
    for (const char* text : c.accepted) {
      // SetText takes a value outside the range without complaint; only Validate judges it. The
      // null list means that just the yes or no result is wanted here.
      edit->SetText(QString::fromUtf8(text));
      EXPECT_TRUE(edit->Validate(nullptr, false)) << c.description << " " << text;
    }
    for (const char* text : c.rejected) {
      edit->SetText(QString::fromUtf8(text));
      EXPECT_FALSE(edit->Validate(nullptr, false)) << c.description << " " << text;
    }
  }

  TkvDynamicControl form;
  // The first edit has a default without a caption, the second a caption and width of its own, the
  // third no default. Its unreadable width 'zz' does not make loading fail, unlike a bad bound,
  // and notnull='Да' counts as true.
  form.LoadFromText(QStringLiteral(
      "<form><edit default='20' notnull='Да'>a</edit><edit default='7' deftext='обычно' defwidth='140'/>"
      "<edit defwidth='zz'/></form>"));
  auto* inner = ChildAs<TkvDynamicControl>(form, 0);
  auto* withDefault = ChildAs<TkvDynEdit>(*inner, 0);
  auto* captioned = ChildAs<TkvDynEdit>(*inner, 1);
  auto* plain = ChildAs<TkvDynEdit>(*inner, 2);
  EXPECT_EQ(withDefault->CheckBox()->text(), QStringLiteral("20"));
  // The form is never shown, so isVisible() would be false for each check box. isHidden() tells
  // whether this one was hidden on purpose.
  EXPECT_FALSE(withDefault->CheckBox()->isHidden());
  EXPECT_EQ(withDefault->GetText(), QStringLiteral("20"));
  EXPECT_TRUE(withDefault->Required());
  EXPECT_EQ(captioned->CheckBox()->text(), QStringLiteral("обычно"));
  EXPECT_EQ(captioned->CheckBox()->width(), 140);
  EXPECT_TRUE(plain->CheckBox()->isHidden());
  EXPECT_FALSE(plain->Required());
  // Both edits get the same text so that the reset shows the difference: the first returns from
  // "33" to its default "20", the one without a default becomes empty.
  withDefault->SetText(QStringLiteral("33"));
  plain->SetText(QStringLiteral("33"));
  withDefault->ResetValue();
  plain->ResetValue();
  EXPECT_EQ(withDefault->GetText(), QStringLiteral("20"));
  EXPECT_EQ(plain->GetText(), QString());
}

TEST(DynStdControls, ListsSaveAndLoad) {
  TkvDynamicControl form;
  form.LoadFromText(QStringLiteral(
      "<form><checklist><item>Один</item><ignored>z</ignored><item value='2'>Два</item><item>Три</item></checklist>"
      "<radiogroup><item value='a'>Альфа</item><item value='b'>Бета</item></radiogroup></form>"));
  auto* inner = ChildAs<TkvDynamicControl>(form, 0);
  auto* checks = ChildAs<TkvDynCheckListBox>(*inner, 0);
  auto* radio = ChildAs<TkvDynRadioListBox>(*inner, 1);
  // Four elements stand in the list but only the `item` ones become entries; `ignored` is passed
  // over without an error.
  ASSERT_EQ(checks->count(), 3);

  const struct {
    const char* load;  // into the check list
    const char* saved;
  } cases[] = {
      {"'три'", "{\"Три\"}"},               // caption, ignoring case
      {"{\"2\",\"один\"}", "{\"Один\",\"2\"}"},  // value text, then caption; saved in entry order
      {"'Два'", "{\"2\"}"},                 // a caption of an entry that has a value text
      {"'нет такого'", "{}"},               // no match changes nothing
  };
  for (const auto& c : cases) {
    // Clears the marks of the previous row. Without this the row with no match would save old
    // marks instead of {}.
    checks->ResetValue();
    TkvDynValue value;
    value.SetText(QString::fromUtf8(c.load));
    checks->LoadValue(&value);
    TkvDynValue saved;
    // Saving writes the description's own spelling, the value text if the entry has one and the
    // caption otherwise. That is why 'три' comes back as "Три" and 'Два' as "2".
    checks->SaveValue(&saved);
    EXPECT_EQ(saved.GetText(), QString::fromUtf8(c.saved)) << c.load;
  }

  TkvDynValue value;
  value.SetText(QStringLiteral("'A'"));
  radio->LoadValue(&value);
  value.Clear();
  value.SetText(QStringLiteral("'b'"));
  // The second load must move the mark and not add one, since a radio list keeps at most one entry
  // checked.
  radio->LoadValue(&value);
  EXPECT_FALSE(radio->IsChecked(0));
  EXPECT_TRUE(radio->IsChecked(1));
  TkvDynValue saved;
  radio->SaveValue(&saved);
  EXPECT_EQ(saved.GetText(), QStringLiteral("'b'"));
  radio->ResetValue();
  // `saved` still holds 'b' here. With nothing checked it must be overwritten by an empty plain
  // value, not left alone and not turned into an empty list as a check list would do.
  radio->SaveValue(&saved);
  EXPECT_FALSE(saved.IsArray());
  EXPECT_EQ(saved.GetText(), QStringLiteral("''"));
}

// The window control may go before the container (a closing view frees its scroll box).
TEST(DynControlOwnership, WindowFreedFirstAndReparenting) {
  auto form = std::make_unique<TkvDynamicControl>();
  auto first = std::make_unique<QWidget>();
  QWidget second;
  form->SetParent(first.get());
  form->LoadFromText(QStringLiteral("<form><label>a</label><form><edit/></form><label>c</label></form>"));
  auto* inner = ChildAs<TkvDynamicControl>(*form, 0);
  // The nested form contributes its edit but no widget of its own, so label, edit and label share
  // one flat stack. The pointers are kept to compare identity and order after each move.
  const std::vector<QWidget*> widgets = Stacked(first.get());
  ASSERT_EQ(widgets.size(), 3u);
  form->SetParent(&second);
  EXPECT_TRUE(Stacked(first.get()).empty());
  EXPECT_EQ(Stacked(&second), widgets);  // same order after the move
  first.reset();
  form->SetParent(first.get());  // null: the widgets leave the window
  EXPECT_TRUE(Stacked(&second).empty());
  auto third = std::make_unique<QWidget>();
  // While detached the widgets were kept alive by the containers, so the same objects can be
  // placed in a new window.
  form->SetParent(third.get());
  EXPECT_EQ(Stacked(third.get()), widgets);
  third.reset();  // the widgets die with their window; the containers forget them
  EXPECT_EQ(form->GetParentControl(), nullptr);
  ASSERT_EQ(inner->ChildCount(), 1);  // only the nested container, which has no widget
  EXPECT_EQ(ChildAs<TkvDynamicControl>(*inner, 0)->ChildCount(), 0);
  EXPECT_EQ(ChildAs<TkvDynamicControl>(*inner, 0)->EditCount(), 0);
  // The widgets were already deleted with `third`. A container that still listed them would free
  // them a second time here.
  form.reset();
}

}  // namespace dyncontrol_test
