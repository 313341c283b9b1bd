/*
 * Test fixture and pixel helpers for checking what the scheme panel paints and how it answers
 * input. A test fills `Calc` with plots and links, then calls `Show`, which builds the panel over
 * `Calc->Plots` and sets `View`; the coordinate, paint and event helpers dereference `View`, so
 * they come after it. Scheme points turn into widget pixels through the current offset and zoom,
 * so a point taken before a pan or zoom is stale afterwards.
 */
#pragma once
// A shown OpenGL calculation scheme of the individual-flow model over plots and links the
// test makes, driven with synthetic mouse, wheel and key events at scheme coordinates.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "models/common/paint/kv_schemefont.h"
#include "models/evacuation/eteit/gui/kv_gl_eteitscheme.h"
#include "models/evacuation/eteit/kv_eteit_linkcalc.h"
#include "support/kv_test_pointer.h"

namespace kveteitschemetest {

// The tolerance is inclusive and per channel, alpha ignored: 179 with `tol` 2 accepts 177 to 181.
inline bool Near(QRgb p, int r, int g, int b, int tol = 40) {
  return std::abs(qRed(p) - r) <= tol && std::abs(qGreen(p) - g) <= tol && std::abs(qBlue(p) - b) <= tol;
}

// Pixels of a colour within a widget rectangle.
inline int Count(const QImage& img, const QRect& area, int r, int g, int b, int tol = 40) {
  int n = 0;
  // Clipping keeps `pixel()` inside the image; an area wholly outside gives an empty rectangle and
  // a count of 0.
  const QRect a = area.intersected(img.rect());
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x) n += Near(img.pixel(x, y), r, g, b, tol) ? 1 : 0;
  return n;
}

// The bounding rectangle of the pixels darker than `level` (all channels) within an area.
inline QRect DarkBounds(const QImage& img, const QRect& area, int level = 110) {
  // Starts null, so the first dark pixel becomes the bounds; with none found the width and height
  // stay 0.
  QRect bounds;
  const QRect a = area.intersected(img.rect());
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (qRed(p) < level && qGreen(p) < level && qBlue(p) < level) bounds |= QRect(x, y, 1, 1);
    }
  return bounds;
}

class EteItSchemeView : public ::testing::Test {
protected:
  void SetUp() override { TkvSchemeFont::set_shared_face(QStringLiteral("Liberation Sans")); }
  void TearDown() override {
    // The panel goes before the calculation whose plots it was given.
    Top.reset();
    Calc.reset();
    TkvSchemeFont::set_shared_face(QStringLiteral("Tahoma"));
  }

  T_kv_EteItPlot* Add(const QString& name) {
    // Spaces the plots by their count before the add: the third gets 20 to 23.
    const double y = Calc->Plots->GetCount() * 10.0;
    return Calc->AddRect(name, 0, y, 4, y + 3, 2);
  }
  T_kv_EteItPlotLink* Link(T_kv_EteItPlot* from, T_kv_EteItPlot* to) { return Calc->Link(from, to); }

  template <class TPanel = TGL_ete_it_model>
  void Show(QSize size = QSize(800, 480)) {
    Top = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(Top.get());
    layout->setContentsMargins(0, 0, 0, 0);
    TkvSchemeViewHooks hooks;
    hooks.on_selection_changed = [this] { ++Changes; };
    hooks.on_click = [this] { ++Clicks; };
    hooks.on_dbl_click = [this] { ++DoubleClicks; };
    hooks.on_key = [this](int key, Qt::KeyboardModifiers modifiers) { Keys.emplace_back(key, modifiers); };
    // `Top` owns the panel as its Qt parent, so resetting `Top` or calling `Show` again deletes
    // it.
    View = new TPanel(Top.get(), Calc->Plots, hooks);
    layout->addWidget(View);
    Top->resize(size);
    Top->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Top.get()));
    Paint();
  }
  // Pending paints done; the picture the panel shows.
  QImage Paint() {
    QApplication::processEvents();
    return View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
  // The widget point where a scheme point shows now.
  QPoint At(double x, double y) const {
    // Scheme y runs down but `OffsetY` counts up from the view's bottom: with view height 400,
    // offset 178, sheet 222 and zoom 1, y 100 lands at 400 - (178 + 122) = 100.
    return QPoint(static_cast<int>(std::lround(View->OffsetX() + View->Scale() * x)),
                  static_cast<int>(std::lround(View->view_height() -
                                               (View->OffsetY() + View->Scale() * (View->SchemeHeight() - y)))));
  }
  // The widget rectangle of a plot's box grown by `grow` scheme units.
  QRect Box(const T_kv_EteItPlot* p, int grow = 0) const {
    const TkvEteItBox b = KvEteItSchemeBox(*p);
    // `QRect` includes both corners, hence the one-pixel cut: edges at 10 and 50 give width 40.
    return QRect(At(b.left - grow, b.top - grow), At(b.right + grow, b.bottom + grow) - QPoint(1, 1));
  }
  QPoint Middle(const T_kv_EteItPlot* p) const {
    const TkvEteItBox b = KvEteItSchemeBox(*p);
    return At(b.middle_x(), b.middle_y());
  }
  void Move(const QPoint& p) { kvtest::SendMove(View, p); }
  void Click(const QPoint& p) {
    Move(p);
    QTest::mouseClick(View, Qt::LeftButton, {}, p);
  }
  void Wheel(int notches, const QPoint& p) { kvtest::SendWheel(View, notches, p); }
  void Type(const QString& text) { kvtest::SendText(View, text); }
  void Press(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode, quint32 nativeKey, const QString& text) {
    // Built by hand because QTest's key functions cannot set native codes.
    QKeyEvent e(QEvent::KeyPress, key, modifiers, scanCode, nativeKey, 0, text);
    QApplication::sendEvent(View, &e);
  }

  eteit_linkcalc::TLinkCalcPtr Calc = eteit_linkcalc::MakeLinkCalc();
  std::unique_ptr<QWidget> Top;
  TGL_ete_it_model* View = nullptr;
  // Running totals, never reset by the fixture within a test.
  int Changes = 0, Clicks = 0, DoubleClicks = 0;
  std::vector<std::pair<int, Qt::KeyboardModifiers>> Keys;
};

}  // namespace kveteitschemetest
