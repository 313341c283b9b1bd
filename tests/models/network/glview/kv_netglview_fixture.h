#pragma once
// A shown OpenGL scheme panel of the network model over a small segment tree given as rows,
// driven with synthetic mouse, wheel and key events at scheme coordinates.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "models/common/paint/kv_schemefont.h"
#include "models/network/gui/u_gl_net_model.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"
#include "support/kv_test_pointer.h"

namespace kvnetglviewtest {

struct TRow {
  std::string id, parent, number;
  bool opening = false;
  int32_t people = 0;
  bool crowd = false;
};

inline void fill(Raraduru_net_model_calc& c, const std::vector<TRow>& rows) {
  std::vector<std::unique_ptr<_RARADURU_NET_MODEL_PLOT_>> list;
  for (const TRow& r : rows) {
    auto s = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
    s->id = QString::fromStdString(r.id);
    s->id_parent = QString::fromStdString(r.parent);
    s->number = QString::fromStdString(r.number);
    s->type_index = r.opening ? kv_net_opening_type : 0;
    s->people_count = r.people;
    s->crowd = r.crowd;
    list.push_back(std::move(s));
  }
  c.set_segments(std::move(list));
  ASSERT_TRUE(c.build_tree());
}

// A root, an opening into it with one segment, and three start segments.
inline std::vector<TRow> small_tree() {
  return {{"r", "", "1"}, {"o", "r", "2", true}, {"a", "o", "3", false, 12}, {"b", "a", "4"}, {"c", "a", "5"}};
}

inline bool Near(const QRgb p, int r, int g, int b, int tol = 40) {
  return std::abs(qRed(p) - r) <= tol && std::abs(qGreen(p) - g) <= tol && std::abs(qBlue(p) - b) <= tol;
}

// Pixels of a colour within a widget rectangle.
inline int Count(const QImage& img, const QRect& area, int r, int g, int b) {
  int n = 0;
  const QRect a = area.intersected(img.rect());
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x) n += Near(img.pixel(x, y), r, g, b) ? 1 : 0;
  return n;
}

// A shown scheme panel of the given kind over Calc, counting its selection changes and keys.
template <class TView>
class SchemePanelTest : public ::testing::Test {
protected:
  void SetUp() override { TkvSchemeFont::set_shared_face(QStringLiteral("Liberation Sans")); }
  void TearDown() override {
    Top.reset();
    TkvSchemeFont::set_shared_face(QStringLiteral("Tahoma"));
  }
  void Show(QSize size) {
    Top = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(Top.get());
    layout->setContentsMargins(0, 0, 0, 0);
    TkvSchemeViewHooks hooks;
    hooks.on_selection_changed = [this] { ++Changes; };
    hooks.on_key = [this](int, Qt::KeyboardModifiers) { ++Keys; };
    View = new TView(Top.get(), Calc, hooks);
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
  void Button(QEvent::Type type, const QPoint& p, Qt::MouseButton button) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, p, View->mapToGlobal(p), button, held, Qt::NoModifier);
    QApplication::sendEvent(View, &e);
  }

  Raraduru_net_model_calc Calc;
  std::unique_ptr<QWidget> Top;
  TView* View = nullptr;
  int Changes = 0, Keys = 0;
};

class NetGLViewTest : public SchemePanelTest<TGL_net_model> {
protected:
  void Make(const std::vector<TRow>& rows, QSize size = QSize(700, 420)) {
    fill(Calc, rows);
    if (HasFatalFailure()) return;
    Show(size);
  }
  QPoint At(int32_t x, int32_t y) const {
    QPoint p;
    View->picture_to_widget(x, y, p.rx(), p.ry());
    return p;
  }
  const TkvNetRect& Rect(int32_t i) const { return Calc.segment(i)->rect; }
  QPoint Middle(int32_t i) const { return At((Rect(i).left + Rect(i).right) / 2, (Rect(i).top + Rect(i).bottom) / 2); }
  // The widget rectangle of a segment's box grown by `grow` scheme units.
  QRect Box(int32_t i, int32_t grow = 0) const {
    return QRect(At(Rect(i).left - grow, Rect(i).top - grow), At(Rect(i).right + grow, Rect(i).bottom + grow));
  }
  void Move(const QPoint& p, Qt::MouseButtons buttons = Qt::NoButton) { kvtest::SendMove(View, p, buttons); }
  void Wheel(int notches, const QPoint& p) { kvtest::SendWheel(View, notches, p); }
  void Type(const QString& text) { kvtest::SendText(View, text); }
  void Leave() {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(View, &e);
  }

};

}  // namespace kvnetglviewtest
