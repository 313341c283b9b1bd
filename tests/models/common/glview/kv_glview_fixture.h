/*
 * Builds one fixed five-room scheme in an integral calculation and shows it in a real OpenGL
 * window, so that tests can send events and read back pixels, hover and selection. The test
 * parameter picks the view: 2 gives the zone view over Draw, any other value the integral view
 * over Calc.scheme. SetUp fixes the font and the seed before the scheme is built, copies it into
 * Draw and then calls Make. The helpers that send events or grab pictures go through View, so they
 * need Make to have run.
 */
#pragma once
// A shown OpenGL scheme view of either model over one small scheme (two levels, Cyrillic
// and "²" in the room names, a street link of three openings), driven with synthetic mouse
// and key events at picture coordinates.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "models/common/gui/kv_glschemeview.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/integral/gui/u_gl_int_model.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/zone/gui/u_gl_zon_model.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "support/kv_test_pointer.h"

namespace kvglviewtest {

inline const char* const kRoomNames[] = {"Зал 50м²", "Коридор", "Лестница", "Холл", "Офис №2"};

// The integral calculation's scheme; the zone view gets a copy of its records.
inline void fill_scheme(Raraduru_int_model_calc& c, const char* const* names = kRoomNames) {
  // Rooms 0 to 2 lie at 0.0 and rooms 3 and 4 at 3.3, which gives the two levels.
  const double floors[] = {0.0, 0.0, 0.0, 3.3, 3.3};
  for (int i = 0; i < 5; ++i) {
    const int32_t r = c.add_placements(1);
    c.placements[r].name = QString::fromUtf8(names[i]);
    c.placements[r].floor_level = floors[i];
  }
  c.params.fire_placement_number = c.placements[0].number;
  // a and b are indices into placements, turned into room numbers below; b = -1 means no second
  // room. The last three rows repeat {4, -1}, so they form one link with three openings.
  const struct {
    int32_t a, b;
    bool window;
  } openings[] = {{0, 1, false}, {1, 2, true}, {0, -1, false}, {3, 4, false},
                  {2, 3, false}, {4, -1, true}, {4, -1, true}, {4, -1, true}};
  for (const auto& o : openings) {
    const int32_t e = c.add_embrasures(1);
    c.embrasures[e].placement1_number = c.placements[o.a].number;
    c.embrasures[e].placement2_number = o.b >= 0 ? c.placements[o.b].number : -1;
    c.embrasures[e].opening_temperature = o.window ? 350.0 : legacy_null_double;
  }
  // Runs only once all rooms and openings are in: links first, then the scheme, then its legend.
  c.update_links();
  c.scheme_build();
  c.scheme_legend();
}

class GLViewTest : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    TkvSchemeFont::set_shared_face(QStringLiteral("Liberation Sans"));
    kv_scheme_srand(62);
    fill_scheme(Calc);
    // Assigns only the TkvSchemeData part of Draw, as a copy: later changes to Calc.scheme do not
    // reach the zone view.
    static_cast<TkvSchemeData&>(Draw) = Calc.scheme;
    Make();
  }
  void TearDown() override {
    // Deleting the window deletes View with it, while the scheme data and the counters its hooks
    // use still live.
    Top.reset();
    TkvSchemeFont::set_shared_face(QStringLiteral("Tahoma"));
  }
  bool Zone() const { return GetParam() == 2; }
  TkvSchemeData& Scheme() { return Zone() ? static_cast<TkvSchemeData&>(Draw) : Calc.scheme; }
  int32_t HoverKind() const { return Zone() ? Draw.hover_kind : Calc.scheme.pick[2]; }
  int32_t HoverIndex() const { return Zone() ? Draw.hover_index : Calc.scheme.pick[3]; }
  int32_t SelectedKind() const { return Zone() ? Draw.selected_kind : Calc.scheme.pick[4]; }
  int32_t SelectedIndex() const { return Zone() ? Draw.selected_index : Calc.scheme.pick[5]; }
  // Writes the stored selection directly: no hook runs, so Changes stays as it was, and no repaint
  // is requested.
  void Select(int32_t kind, int32_t index) {
    (Zone() ? Draw.selected_kind : Calc.scheme.pick[4]) = kind;
    (Zone() ? Draw.selected_index : Calc.scheme.pick[5]) = index;
  }

  void Make() {
    Top = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(Top.get());
    layout->setContentsMargins(0, 0, 0, 0);
    TkvSchemeViewHooks hooks;
    hooks.on_selection_changed = [this] { ++Changes; };
    hooks.on_click = [this] { ++Clicks; };
    // View is read when the hook runs, not when it is built, so it may be assigned further down.
    hooks.on_dbl_click = [this] {
      ++DoubleClicks;
      View->skip_next_mouse_down();
    };
    hooks.on_key = [this](int key, Qt::KeyboardModifiers) { LastKey = key; };
    if (Zone()) View = new TGL_zon_model(Top.get(), Draw, hooks);
    else View = new TGL_int_model(Top.get(), Calc.scheme, hooks);
    layout->addWidget(View);
    Top->resize(900, 700);
    Top->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Top.get()));
    Paint();
  }
  // Pending paints done; the picture the view shows.
  QImage Paint() {
    QApplication::processEvents();
    return View->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
  QPoint At(int32_t x, int32_t y) const {
    QPoint p;
    View->picture_to_widget(x, y, p.rx(), p.ry());
    return p;
  }
  QPoint Centre(int32_t object) { return At(Scheme().canvas_object[object].center_x, Scheme().canvas_object[object].center_y); }
  void Move(const QPoint& p) { kvtest::SendMove(View, p); }
  void Wheel(int notches, const QPoint& p) { kvtest::SendWheel(View, notches, p); }
  void Type(const QString& text) { kvtest::SendText(View, text); }
  // A picture point on white drawing that hits nothing.
  QPoint Empty() {
    // Scans a grid of 7-unit steps below the legend table and skips points within 8 units of an
    // object's rectangle. The result is in picture coordinates and needs At before it goes to Move
    // or Wheel.
    const TkvSchemeData& s = Scheme();
    for (int32_t y = s.legends.table_bottom + 30; y < s.scheme_height; y += 7)
      for (int32_t x = 5; x < s.scheme_width; x += 7) {
        int32_t kind = 0, index = 0;
        kv_scheme_hit_test(s, x, y, kind, index);
        bool near = kind >= 0;
        for (const _TCANVAS_OBJECT_& o : s.canvas_object)
          near = near || (x > o.rect_left - 8 && x < o.rect_right + 8 && y > o.rect_top - 8 && y < o.rect_bottom + 8);
        if (!near) return QPoint(x, y);
      }
    // The failure does not stop the test, which goes on with the point (0, 0).
    ADD_FAILURE() << "no empty point";
    return {};
  }

  Raraduru_int_model_calc Calc;
  _RARADURU_ZON_DRAW_PLACEMANTS_ Draw;
  std::unique_ptr<QWidget> Top;
  TkvGLSchemeView* View = nullptr;
  int Changes = 0, Clicks = 0, DoubleClicks = 0, LastKey = 0;
};

inline std::string ModelName(const ::testing::TestParamInfo<int>& info) {
  return info.param == 2 ? "Zone" : "Integral";
}

}  // namespace kvglviewtest
