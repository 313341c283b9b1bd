// Every button the integral and zone editors show without a caption shows a picture of its
// own: none is empty and none keeps the digit a bar's spare button comes with.

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/u_j_functions.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "support/kv_test_widgets.h"

namespace fire_models_bar_icons_test {

QImage picture(const QIcon& icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); }

// The path of object names from the frame down, for the failure's text.
QString path_of(const QWidget* w, const QWidget* frame) {
  QStringList names;
  for (; w && w != frame; w = w->parentWidget())
    if (!w->objectName().isEmpty()) names.prepend(w->objectName());
  return names.join(QLatin1Char('/'));
}

// Every button shown on some page: each page of every page control (the result pages too)
// brought to the front in turn, with the pages that hold that page control.
QSet<QAbstractButton*> shown_buttons(QWidget* frame) {
  QSet<QAbstractButton*> shown;
  const auto collect = [&] {
    QApplication::processEvents();
    for (QAbstractButton* b : frame->findChildren<QAbstractButton*>())
      if (b->isVisible()) shown.insert(b);
  };
  collect();
  for (QTabWidget* pages : frame->findChildren<QTabWidget*>()) {
    for (int i = 0; i < pages->count(); ++i) {
      pages->setTabVisible(i, true);
      for (QWidget* w = pages; w && w != frame; w = w->parentWidget()) {
        QWidget* stack = w->parentWidget();
        auto* outer = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr);
        if (outer && outer->indexOf(w) >= 0) outer->setCurrentWidget(w);
      }
      pages->setCurrentIndex(i);
      collect();
    }
  }
  return shown;
}

// The buttons without a caption that show no picture of their own.
QStringList buttons_without_picture(QWidget* frame) {
  Tj_fr_sb_control_ stock;
  const QList<QImage> digits = {picture(stock.sb_dop1->icon()), picture(stock.sb_dop2->icon())};
  QStringList bare;
  for (QAbstractButton* b : shown_buttons(frame)) {
    if (!b->text().isEmpty()) continue;  // captioned by design
    if (auto* tool = qobject_cast<QToolButton*>(b); tool && tool->arrowType() != Qt::NoArrow) continue;
    if (b->icon().isNull() || digits.contains(picture(b->icon()))) bare << path_of(b, frame);
  }
  bare.sort();
  return bare;
}

template <class TFrame>
void show_new(TFrame& frame) {
  frame.resize(900, 650);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  frame.edit_calc(QString(), QStringLiteral("folder"), {});
}

TEST(FireModelsBarIcons, EveryUncaptionedButtonOfBothEditorsHasItsPicture) {
  set_decimal_separator(QChar('.'));
  {
    SCOPED_TRACE("integral");
    Tfr_int_model_ frame;
    show_new(frame);
    frame.pc_int_model->setCurrentWidget(frame.th_shema);
    kvtest::Snapshot(&frame).save(kvtest::ScreenshotDir() + QStringLiteral("/int_scheme_bars.png"));
    EXPECT_EQ(buttons_without_picture(&frame), QStringList());
  }
  {
    SCOPED_TRACE("zone");
    Tfr_zon_model_ frame;
    show_new(frame);
    frame.pc_zon_model->setCurrentWidget(frame.th_shema);
    kvtest::Snapshot(&frame).save(kvtest::ScreenshotDir() + QStringLiteral("/zon_scheme_bars.png"));
    EXPECT_EQ(buttons_without_picture(&frame), QStringList());
  }
  set_decimal_separator(QChar(0));
}

}  // namespace fire_models_bar_icons_test
