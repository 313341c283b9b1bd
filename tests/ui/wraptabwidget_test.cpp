#include "ui/kv_wraptabwidget.h"

#include <QLabel>
#include <QStackedWidget>
#include <QWidget>

#include <gtest/gtest.h>

namespace wraptabwidget_test {

// QTabWidget's own layout places the pages just below its hidden bar on paths that come
// through none of the widget's events (a page shown for the first time inside a scroll
// area): the pages must still start below every line of tabs.
TEST(WrapTabWidget, PagesStayBelowEveryLineWhateverPlacesThem) {
  QWidget window;
  auto* tabs = new TkvWrapTabWidget(&window, QTabWidget::North);
  for (const char* caption : {"Основные параметры", "Дополнительные параметры", "Предельно допустимые значения",
                              "Уведомления и отчёты", "Версии расчёта"})
    tabs->addTab(new QLabel(QStringLiteral("страница")), QString::fromUtf8(caption));
  tabs->setGeometry(0, 0, 420, 300);
  window.resize(420, 300);
  window.show();
  auto* stack = tabs->findChild<QStackedWidget*>(QStringLiteral("qt_tabwidget_stackedwidget"));
  ASSERT_NE(stack, nullptr);
  const int strip = tabs->TabStrip()->height();
  ASSERT_GT(strip, tabs->TabStrip()->fontMetrics().height() * 2);  // more than one line
  EXPECT_GE(stack->y(), strip);
  // the tab widget's layout puts the stack right under a one-line bar
  stack->setGeometry(2, 24, 416, 274);
  EXPECT_GE(stack->y(), strip);
  EXPECT_EQ(stack->geometry().bottom(), 24 + 274 - 1);
}

}  // namespace wraptabwidget_test
