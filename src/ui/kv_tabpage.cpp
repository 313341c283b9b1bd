/*
 * Makes a named page as a child of the tab control, appends it as the last tab and returns it.
 */
#include "ui/kv_tabpage.h"

#include <QTabWidget>
#include <QVBoxLayout>

QWidget* KvAddTabPage(QTabWidget* tabs, const char* name, const QString& caption) {
  auto* page = new QWidget(tabs);
  page->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tabs->addTab(page, caption);
  return page;
}
