// The floating coordinate editor over a scene window (offscreen): shown at the cursor
// without taking the focus, hidden on leave, the first printable key jumping into the
// first field, Enter and Escape in the fields, the number format, a bigger desktop font.

#include "graphics/engine/gui/kv_floateditor.h"
#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_sceneinput.h"
#include "support/kv_test_errors.h"
#include "support/kv_test_widgets.h"

#include "kv_test_scenes.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QTest>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace kv_floateditor_test {

using kvscenetest::RasterScene;

// Logs the characters that reach it after the editor.
class TCharProbe : public TkvInputHandler {
public:
  TCharProbe(TkvHandlerOwner* owner, QString* chars) : TkvInputHandler(owner), Chars(chars) {}

protected:
  void DoKeyPress() override { Chars->append(QChar(KeyChar)); }

private:
  QString* Chars;
};

// A 400 × 200 scene window in a host window; a stand-in command under the scene's root
// with the two-field editor as its child, bound as the line commands bind it.
class FloatEditorFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Host = std::make_unique<QWidget>();
    Host->setGeometry(100, 100, 400, 200);
    Window = new TkvSceneWindow(Host.get());
    Window->setGeometry(0, 0, 400, 200);
    Scene = std::make_unique<RasterScene>(400, 200);
    Window->SetScene(Scene.get());
    Scene->SetExtents2D(40, 20);
    Command = new TkvInputHandler(Scene->GetInput());  // owned by the root
    Editor = new TkvFloatEdit2(Command);
    Editor->SetRoundDigits(4);
    Editor->SetCaption(QStringLiteral("Начало X"));
    Editor->SetCaption2(QStringLiteral("Y"));
    Editor->OnSetValue = [this](TkvFloatEdit* sender) {
      ++SetCount;
      SetError = kvtest::ErrorOf([&] { SetValues = {sender->GetValue(), Editor->GetValue2()}; });
      KvReturnFocusTo(Window);
    };
    Editor->OnCancelEdit = [this](TkvFloatEdit*) {
      ++CancelCount;
      KvReturnFocusTo(Window);
    };
    QCursor::setPos(0, 0);  // outside: no enter event shows the editor before a test asks
    Host->show();
    Host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Host.get()));
    Window->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Window->hasFocus());
  }
  void TearDown() override {
    Host.reset();
    Scene.reset();  // the root, the command and the editor
  }

  // The mouse over the window at `at`: the screen cursor goes there, then the move comes.
  void MoveTo(const QPoint& at) {
    const QPoint global = Window->mapToGlobal(at);
    QCursor::setPos(global);
    QMouseEvent event(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window, &event);
    QApplication::processEvents();
  }
  // A key typed in the scene window, then what it set off.
  void Type(Qt::Key key) {
    QTest::keyClick(Window, key);
    QApplication::processEvents();
  }
  void Enter() {
    const QPointF at(5, 5);
    QEnterEvent enter(at, at, Window->mapToGlobal(at));
    QApplication::sendEvent(Window, &enter);
  }
  void Leave() {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Window, &leave);
  }
  QWidget* Form() const { return Editor->GetForm(); }

  std::unique_ptr<QWidget> Host;
  TkvSceneWindow* Window = nullptr;
  std::unique_ptr<RasterScene> Scene;
  TkvInputHandler* Command = nullptr;
  TkvFloatEdit2* Editor = nullptr;
  int SetCount = 0;
  int CancelCount = 0;
  QString SetError;
  std::pair<double, double> SetValues{-1, -1};
};

// --- Number format

TEST(FloatEditFormat, RoundsHalvesToEvenThenFifteenSignificantDigits) {
  const struct {
    int Digits;
    double Value;
    const char* Text;
  } cases[] = {
      {4, 1.23456, "1.2346"},
      {4, 2.5, "2.5"},
      {-4, 1.23456, "1.2346"},  // a negative count is its absolute value
      {2, 0.125, "0.12"},       // exact binary halves go to the even neighbour
      {2, 0.375, "0.38"},
      {1, -0.25, "-0.2"},
      {0, 2.5, "2.5"},
      {0, 1.0 / 3, "0.333333333333333"},
      {0, 123456789.123456789, "123456789.123457"},
      {3, 1234567890123.4567, "1234567890123.46"},  // rounded, then cut to 15 digits
      {4, 0.1 + 0.2, "0.3"},
  };
  TkvFloatEdit editor;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    editor.SetRoundDigits(c.Digits);
    QString text;
    editor.FormatValue(text, c.Value);
    EXPECT_EQ(text, QString::fromUtf8(c.Text));
  }
}

TEST(FloatEditFormat, ValuesWaitForTheWindowThenGoThroughTheEngineFormat) {
  TkvFloatEdit2 editor;
  editor.SetRoundDigits(4);
  editor.SetValue(1.5);
  editor.SetValue2(2.5);
  EXPECT_EQ(editor.GetValue(), 0.0);  // no field yet
  EXPECT_EQ(editor.GetValue2(), 0.0);
  editor.EnsureForm();
  editor.SetValue(-1.23456);
  editor.SetValue2(1e-5);
  EXPECT_EQ(editor.GetEdit()->text(), QStringLiteral("-1.2346"));
  EXPECT_EQ(editor.GetEdit2()->text(), QStringLiteral("0"));
  EXPECT_DOUBLE_EQ(editor.GetValue(), -1.2346);
  editor.GetEdit2()->setText(QStringLiteral("1.5x"));
  EXPECT_NE(kvtest::ErrorOf([&] { editor.GetValue2(); }), QStringLiteral("<no error>"));
}

// --- The window

TEST_F(FloatEditorFixture, FirstMoveBuildsAndShowsTheWindowAtTheCursorWithoutTakingTheFocus) {
  EXPECT_EQ(Form(), nullptr);
  MoveTo(QPoint(50, 60));
  ASSERT_NE(Form(), nullptr);
  EXPECT_TRUE(Editor->GetShown());
  EXPECT_TRUE(Form()->isVisible());
  EXPECT_EQ(Form()->pos(), Window->mapToGlobal(QPoint(50, 60)) + QPoint(15, 15));
  const Qt::WindowFlags flags = Form()->windowFlags();
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(flags & Qt::FramelessWindowHint);
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Form()->testAttribute(Qt::WA_ShowWithoutActivating));
  QApplication::processEvents();
  EXPECT_TRUE(Window->hasFocus());
  EXPECT_EQ(QApplication::activeWindow(), Host.get());

  // follows the cursor; the window is not made again
  QWidget* form = Form();
  MoveTo(QPoint(200, 100));
  EXPECT_EQ(Form(), form);
  EXPECT_EQ(Form()->pos(), Window->mapToGlobal(QPoint(200, 100)) + QPoint(15, 15));
  EXPECT_EQ(Form()->grab().toImage().pixelColor(1, 1), QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(FloatEditorFixture, HiddenWhenTheMouseLeavesAndShownAgainOnEnter) {
  MoveTo(QPoint(50, 60));
  Leave();
  EXPECT_FALSE(Editor->GetShown());
  EXPECT_FALSE(Form()->isVisible());
  QCursor::setPos(Window->mapToGlobal(QPoint(5, 5)));
  Enter();
  EXPECT_TRUE(Editor->GetShown());
  EXPECT_TRUE(Form()->isVisible());
  EXPECT_EQ(Form()->pos(), Window->mapToGlobal(QPoint(5, 5)) + QPoint(15, 15));
  EXPECT_TRUE(Window->hasFocus());
}

TEST_F(FloatEditorFixture, DestroyedWithItsCommand) {
  MoveTo(QPoint(50, 60));
  const QPointer<QWidget> form = Form();
  delete Command;
  EXPECT_TRUE(form.isNull());
}

TEST_F(FloatEditorFixture, ClickIntoAFieldKeepsTheActivationTheShowDidNot) {
  MoveTo(QPoint(50, 60));
  QTest::mouseClick(Editor->GetEdit2(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), Form());
  EXPECT_EQ(QApplication::focusWidget(), Editor->GetEdit2());
  QTest::keyClick(Editor->GetEdit2(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(CancelCount, 1);
  EXPECT_TRUE(Window->hasFocus());
}

// --- Keys

TEST_F(FloatEditorFixture, PrintableKeyStartsAnEditHoldingJustThatCharacter) {
  QString after;
  new TCharProbe(Command, &after);  // a later child of the command
  MoveTo(QPoint(50, 60));
  Editor->GetEdit()->setText(QStringLiteral("123"));
  Editor->GetEdit()->selectAll();
  Type(Qt::Key_7);
  QLineEdit* edit = Editor->GetEdit();
  EXPECT_EQ(edit->text(), QStringLiteral("7"));
  EXPECT_FALSE(edit->hasSelectedText());
  EXPECT_EQ(edit->cursorPosition(), 1);
  EXPECT_EQ(QApplication::focusWidget(), edit);
  EXPECT_EQ(after, QStringLiteral("7"));  // the character is not consumed

  // typing goes on in the field
  QTest::keyClicks(edit, QStringLiteral(".5"));
  EXPECT_EQ(edit->text(), QStringLiteral("7.5"));
}

// Mend: the keyboard reaches the window through the event loop; what is typed into the
// scene window before then is added, not lost.
TEST_F(FloatEditorFixture, KeysTypedBeforeTheWindowIsActiveAreAppended) {
  MoveTo(QPoint(50, 60));
  QTest::keyClick(Window, Qt::Key_1);
  QTest::keyClick(Window, Qt::Key_2);
  QApplication::processEvents();
  QTest::keyClick(Editor->GetEdit(), Qt::Key_3);
  EXPECT_EQ(Editor->GetEdit()->text(), QStringLiteral("123"));
  EXPECT_EQ(QApplication::focusWidget(), Editor->GetEdit());
}

TEST_F(FloatEditorFixture, ControlKeysInTheSceneWindowLeaveTheFocusThere) {
  MoveTo(QPoint(50, 60));
  Editor->GetEdit()->setText(QStringLiteral("12"));
  for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_Return, Qt::Key_Tab}) {
    SCOPED_TRACE(int(key));
    Type(key);
    EXPECT_TRUE(Window->hasFocus());
    EXPECT_EQ(Editor->GetEdit()->text(), QStringLiteral("12"));
  }
}

// Mend: a hidden window cannot take the keyboard; the key stays with the scene window.
TEST_F(FloatEditorFixture, PrintableKeyWhileTheWindowIsHiddenLeavesTheFocus) {
  Type(Qt::Key_7);  // no window yet
  EXPECT_EQ(Form(), nullptr);
  MoveTo(QPoint(50, 60));
  Leave();
  Type(Qt::Key_7);
  EXPECT_TRUE(Window->hasFocus());
  EXPECT_EQ(Editor->GetEdit()->text(), QString());
}

TEST_F(FloatEditorFixture, EnterInEitherFieldHandsTheValuesOverAndReturnsTheFocus) {
  MoveTo(QPoint(50, 60));
  Type(Qt::Key_1);
  QTest::keyClicks(Editor->GetEdit(), QStringLiteral("2.5"));
  Editor->GetEdit2()->setText(QStringLiteral("-3"));
  QTest::keyClick(Editor->GetEdit(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(SetCount, 1);
  EXPECT_EQ(CancelCount, 0);
  EXPECT_EQ(SetValues, std::make_pair(12.5, -3.0));
  EXPECT_TRUE(Window->hasFocus());

  QTest::keyClick(Editor->GetEdit2(), Qt::Key_Enter);
  QApplication::processEvents();  // the keypad's Enter too
  EXPECT_EQ(SetCount, 2);
}

TEST_F(FloatEditorFixture, EnterWithATextThatIsNoNumberLeavesTheFailureToTheOwner) {
  MoveTo(QPoint(50, 60));
  Type(Qt::Key_A);
  QTest::keyClicks(Editor->GetEdit(), QStringLiteral("bc"));
  QTest::keyClick(Editor->GetEdit(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(SetCount, 1);
  EXPECT_NE(SetError, QStringLiteral("<no error>"));
  EXPECT_TRUE(Window->hasFocus());
}

TEST_F(FloatEditorFixture, EscapeInAFieldOnlyCancelsAndReturnsTheFocus) {
  MoveTo(QPoint(50, 60));
  Type(Qt::Key_4);
  QTest::keyClick(Editor->GetEdit(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(CancelCount, 1);
  EXPECT_EQ(SetCount, 0);  // the values are not read
  EXPECT_EQ(SetValues, std::make_pair(-1.0, -1.0));
  EXPECT_TRUE(Window->hasFocus());
  EXPECT_EQ(QApplication::activeWindow(), Host.get());
  EXPECT_EQ(Editor->GetEdit()->text(), QStringLiteral("4"));
}

// Mend: an owner ending its command from Enter does not free the field under its own key event.
TEST_F(FloatEditorFixture, CommandDestroyedFromEnterFreesTheWindowAfterTheEvent) {
  Editor->OnSetValue = [this](TkvFloatEdit*) {
    KvReturnFocusTo(Window);
    delete Command;
  };
  MoveTo(QPoint(50, 60));
  const QPointer<QWidget> form = Form();
  Type(Qt::Key_5);
  QTest::keyClick(Editor->GetEdit(), Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_FALSE(form.isNull());
  EXPECT_FALSE(form->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
}

// --- Captions and the second pair

TEST(FloatEdit2Layout, SecondPairHiddenBeforeTheWindowExistsStaysHiddenWhenBuilt) {
  TkvFloatEdit2 both;
  both.SetCaption(QStringLiteral("Длина"));
  both.SetCaption2(QStringLiteral("Ширина"));
  both.ShowForm();
  TkvFloatEdit2 one;
  one.SetCaption(QStringLiteral("Длина"));
  one.SetCaption2(QStringLiteral("Ширина"));
  one.SetSecondVisible(false);
  one.ShowForm();
  QApplication::processEvents();
  EXPECT_FALSE(one.GetLabel2()->isVisible());
  EXPECT_FALSE(one.GetEdit2()->isVisible());
  EXPECT_TRUE(one.GetEdit()->isVisible());
  EXPECT_LT(one.GetForm()->width(), both.GetForm()->width());

  one.SetSecondVisible(true);
  QApplication::processEvents();
  EXPECT_TRUE(one.GetLabel2()->isVisible());
  EXPECT_TRUE(one.GetEdit2()->isVisible());
  EXPECT_EQ(one.GetForm()->size(), both.GetForm()->size());
  EXPECT_EQ(one.GetLabel2()->text(), QStringLiteral("Ширина"));
}

TEST(FloatEdit2Layout, CaptionsAndFieldsFitAtEveryDesktopFont) {
  kvtest::AtDesktopFontSizes([](double) {
    TkvFloatEdit2 editor;
    editor.SetCaption(QStringLiteral("Начало X"));
    editor.SetCaption2(QStringLiteral("Y"));
    editor.ShowForm();
    editor.SetValue(-12345.6789);
    editor.SetValue2(98765.4321);
    editor.SetCaption(QStringLiteral("Позиция X"));  // a longer caption once shown
    QApplication::processEvents();
    QWidget* form = editor.GetForm();
    EXPECT_TRUE(kvtest::ClippedTexts(form).isEmpty()) << kvtest::ClippedTexts(form).join('\n').toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{editor.GetLabel(), editor.GetEdit(), editor.GetLabel2(),
                                                      editor.GetEdit2()}) {
      SCOPED_TRACE(w->metaObject()->className());
      EXPECT_GE(w->width(), w->sizeHint().width());
      EXPECT_GE(w->height(), w->sizeHint().height());
      EXPECT_TRUE(form->rect().contains(w->geometry()));
    }
    // the field's laid out width is a minimum that grows with the font
    EXPECT_GE(editor.GetEdit()->width(), KvScaled(70, form));
    EXPECT_EQ(editor.GetEdit2()->width(), editor.GetEdit()->width());
    // the padding of 2 below and above the field
    EXPECT_EQ(form->height(), editor.GetEdit()->height() + 2 * KvScaled(2, form));
  });
}

// --- Picture

TEST_F(FloatEditorFixture, ScreenshotOfTheEditorOverTheSceneWindow) {
  MoveTo(QPoint(120, 70));
  Editor->SetValue(-12.5);
  Editor->SetValue2(3.25);
  QApplication::processEvents();
  const QImage scene = kvtest::Snapshot(Window);
  const QImage editor = kvtest::Snapshot(Form());
  // both windows at their screen places, on a canvas that holds them whole
  const QRect sceneRect(Window->mapToGlobal(QPoint(0, 0)), Window->size());
  const QRect editorRect(Form()->pos(), Form()->size());
  const QRect canvas = sceneRect.united(editorRect);
  QImage shot(canvas.size(), QImage::Format_RGB32);
  shot.fill(QColor(0x80, 0x80, 0x80));
  {
    QPainter painter(&shot);
    painter.drawImage(sceneRect.topLeft() - canvas.topLeft(), scene);
    painter.drawImage(editorRect.topLeft() - canvas.topLeft(), editor);
  }
  const QPoint corner = Window->mapToGlobal(QPoint(120, 70)) + QPoint(15, 15) - canvas.topLeft();
  EXPECT_EQ(shot.pixelColor(corner + QPoint(1, 1)), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(Editor->GetEdit()->text(), QStringLiteral("-12.5"));
  EXPECT_EQ(Editor->GetEdit2()->text(), QStringLiteral("3.25"));

  QSaveFile file(QDir(kvtest::ScreenshotDir()).filePath(QStringLiteral("scenewindow_floateditor.png")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(shot.save(&file, "PNG"));
  EXPECT_TRUE(file.commit());
}

}  // namespace kv_floateditor_test
