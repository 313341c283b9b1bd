// The editor of a finished calculation as a 1600 × 1000 screen hosts it beside the working
// directory's tree at 96 dpi and at 144 (where the program's pixels make a screen of
// 1067 × 667): on every page and sub-page the editor fits that room and no caption, tab or
// column title is cut. Pictures go to the screenshots folder as
// field_editor_dpi<dpi>_<page>.png.

#include <QLabel>
#include <QScopeGuard>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include "kv_poleditor_fixture.h"
#include "models/field/ui/kv_fr_polmapview2d.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_wraptabwidget.h"

namespace polmodeledit_dpi_test {

using kvpoleditortest::kDemoStore;
using PolEditorDpi = kvpoleditortest::PolEditor;

// Every shown tab of a shown tab bar under `root` whose caption is not whole: elided to a
// narrower tab than it needs, or standing partly past the bar's end.
QStringList CutTabs(QWidget* root) {
  QStringList cut;
  for (QTabBar* bar : root->findChildren<QTabBar*>()) {
    if (!bar->isVisibleTo(root) || !bar->isVisible()) continue;
    const bool across = bar->shape() == QTabBar::RoundedNorth || bar->shape() == QTabBar::RoundedSouth ||
                        bar->shape() == QTabBar::TriangularNorth || bar->shape() == QTabBar::TriangularSouth;
    for (int i = 0; i < bar->count(); ++i) {
      if (!bar->isTabVisible(i)) continue;
      const QRect tab = bar->tabRect(i);
      // the caption and the style's room round it, as the bar asks for a tab
      const int needs = bar->fontMetrics().horizontalAdvance(bar->tabText(i)) +
                        bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar) +
                        (bar->tabIcon(i).isNull() ? 0 : bar->iconSize().width());
      const QString name = bar->parentWidget()->objectName() + QStringLiteral(": ") + bar->tabText(i);
      if (!bar->rect().intersects(tab)) continue;  // scrolled out of sight, whole behind the arrows
      if (!bar->rect().contains(tab))
        cut << name + QStringLiteral(" partly past the bar");
      else if ((across ? tab.width() : tab.height()) < needs)
        cut << name + QStringLiteral(" elided");
    }
  }
  // side tabs in columns: each wholly on its strip
  for (TkvWrapTabWidget* tabs : root->findChildren<TkvWrapTabWidget*>()) {
    if (!tabs->isVisible()) continue;
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->isTabVisible(i) && !tabs->TabStrip()->rect().contains(tabs->StripTabRect(i)))
        cut << tabs->objectName() + QStringLiteral(": ") + tabs->tabText(i) + QStringLiteral(" past the strip");
  }
  return cut;
}

struct TScreenCase {
  int Dpi;
  QSize Editor;  // the editor's room in the main window, in the program's pixels
};

TEST_F(PolEditorDpi, EveryCaptionWholeAtBothScales) {
  const QString id = Demo(kDemoStore);
  TFr_kv_PolModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor);
  editor->setMinimumSize(0, 0);
  const auto release = qScopeGuard([editor] { editor->setParent(nullptr); });
  const TScreenCase screens[] = {{96, QSize(1150, 900)}, {144, QSize(757, 560)}};
  for (const TScreenCase& screen : screens) {
    SCOPED_TRACE(screen.Dpi);
    host.resize(screen.Editor);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QStringList problems;
    for (int i = 0; i < editor->Tabs->count(); ++i) {
      if (!editor->Tabs->isTabVisible(i)) continue;
      QWidget* page = editor->Tabs->widget(i);
      ClickTab(editor, page);
      // nothing on the page forces a wider room than the screen leaves beside the tree
      host.resize(screen.Editor);
      QApplication::processEvents();
      EXPECT_LE(editor->minimumSizeHint().width(), screen.Editor.width()) << editor->Tabs->tabText(i).toStdString();
      EXPECT_EQ(host.width(), screen.Editor.width()) << editor->Tabs->tabText(i).toStdString();
      // each sub-page of the page's own tab controls
      QList<QTabWidget*> inner = page->findChildren<QTabWidget*>();
      for (QTabWidget* tabs : inner) tabs->setCurrentIndex(0);
      QList<std::pair<QTabWidget*, int>> visits{{nullptr, 0}};
      for (QTabWidget* tabs : inner)
        for (int j = 0; j < tabs->count(); ++j)
          if (tabs->isTabVisible(j)) visits.append({tabs, j});
      for (const auto& [tabs, j] : visits) {
        if (tabs) {
          if (!tabs->isVisible()) continue;
          tabs->setCurrentIndex(j);
        }
        const QImage picture = kvtest::Snapshot(&host);
        if (page == editor->TabMap && !tabs) {
          // the plan page against its picture at this scale: one row of tools, every caption whole
          kvtest::ImageTolerance tolerance;
          tolerance.Ignored << QRect(editor->StatusDate->mapTo(&host, QPoint(0, 0)), editor->StatusDate->size());
          tolerance.Channel = 24;
          tolerance.Fraction = 0.002;
          tolerance.MaxCluster = 12;
          EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("field_editor_dpi%1_drawing").arg(screen.Dpi),
                                                   tolerance));
        }
        const QString where = editor->Tabs->tabText(i) + (tabs ? QStringLiteral(" / ") + tabs->tabText(j) : QString());
        for (const QString& p : kvtest::ClippedTexts(page) + CutTabs(&host)) {
          // a tool button wholly past its bar's end is offered by the bar's "»" menu
          if (p.contains(QStringLiteral("(cut by its parent)")) && p.contains(QStringLiteral("has 0x0"))) continue;
          const QString line = where + QStringLiteral(": ") + p;
          if (!problems.contains(line)) problems << line;
        }
        picture.save(kvtest::ScreenshotDir() + QStringLiteral("/field_editor_dpi%1_%2_%3.png")
                                                   .arg(screen.Dpi)
                                                   .arg(i)
                                                   .arg(tabs ? QString::number(inner.indexOf(tabs)) + QLatin1Char('_') +
                                                                   QString::number(j)
                                                             : QStringLiteral("page")));
      }
    }
    EXPECT_EQ(problems, QStringList()) << problems.join('\n').toStdString();
  }
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace polmodeledit_dpi_test
