// The integral editor's scheme page with its real OpenGL view, under Xvfb: a double click
// on a room at its picture point opens it read-only in view mode, and the press that
// follows the double click leaves the selection alone; the next one clears it.

#include <QTabWidget>
#include <QTest>

#include "kv_glview_fixture.h"
#include "models/common/gui/kv_test_schemeview.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "ui/kv_msgbox.h"

namespace {

TEST(SchemeFrameGL, DoubleClickOnARoomOpensItReadOnlyAndTheNextPressIsIgnored) {
  TkvSchemeFont::set_shared_face(QStringLiteral("Liberation Sans"));
  RegisterIntModelSchemeView();
  QStringList errors;
  const TkvMessageAnswerer old = SetKvMessageAnswerer(
      [&](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
        errors << text;
        return int(QMessageBox::Ok);
      });
  {
    Tfr_int_model_ frame;
    kvglviewtest::fill_scheme(*frame.calc);
    frame.calc->scheme_built = false;
    frame.resize(1000, 800);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.fill_controls();
    frame.pc_int_model->setCurrentWidget(frame.th_shema);
    auto* view = dynamic_cast<TkvGLSchemeView*>(frame.gl_shema);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    QApplication::processEvents();
    const _TCANVAS_OBJECT_& room = frame.calc->scheme.canvas_object[1];
    QPoint at;
    view->picture_to_widget(room.center_x, room.center_y, at.rx(), at.ry());
    // the view picks what the mouse hovers
    const auto move = [view](const QPoint& p) {
      QMouseEvent e(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(view, &e);
    };
    int32_t opened = -1;
    move(at);
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    ASSERT_EQ(frame.calc->scheme.pick[4], 0) << at.x() << "," << at.y() << " " << view->size().width();
    ASSERT_EQ(frame.calc->scheme.pick[5], 1);
    const auto shown = kvtest::RunNotingDialogs([&] { QTest::mouseDClick(view, Qt::LeftButton, {}, at); },
        [&](QDialog*) { opened = frame.calc->placement_index; });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, QStringLiteral("f_int_model_placement"));
    EXPECT_EQ(shown[0].mode, TkvItemDialog::view_mode);
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(frame.calc->scheme.pick[4], 0);
    ASSERT_EQ(frame.calc->scheme.pick[5], 1);
    // a press on nothing: the first after the double click is swallowed
    QPoint empty;
    for (int y = 2; y < view->height() && empty.isNull(); y += 9)
      for (int x = 2; x < view->width() && empty.isNull(); x += 9) {
        int32_t kind = 0, index = 0;
        view->element_at(x, y, kind, index);
        if (kind < 0 && x > at.x() + 200) empty = QPoint(x, y);
      }
    ASSERT_FALSE(empty.isNull());
    move(empty);
    QTest::mouseClick(view, Qt::LeftButton, {}, empty);
    EXPECT_EQ(frame.calc->scheme.pick[5], 1);
    QTest::mouseClick(view, Qt::LeftButton, {}, empty);
    EXPECT_EQ(frame.calc->scheme.pick[5], -1);
    // view mode: Ctrl+E edits nothing
    frame.calc->scheme.pick[4] = 0;
    frame.calc->scheme.pick[5] = 1;
    EXPECT_TRUE(kvtest::RunNotingDialogs([&] { QTest::keyClick(view, Qt::Key_E, Qt::ControlModifier); }).empty());
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  SetKvMessageAnswerer(old);
  kv_set_scheme_view_factory(1, {});
  TkvSchemeFont::set_shared_face(QStringLiteral("Tahoma"));
}

}  // namespace
