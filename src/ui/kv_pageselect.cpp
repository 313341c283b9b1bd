#include "ui/kv_pageselect.h"

#include <QTabWidget>

void ReselectActivePage(QTabWidget* pages) {
  if (!pages || pages->count() == 0) return;
  const int current = pages->currentIndex();
  if (current >= 0 && pages->isTabVisible(current)) {
    QWidget* page = pages->widget(current);
    // Leaving and re-entering the page in place: no other page runs its handlers in
    // between and the current index does not change.
    page->hide();
    page->show();
    return;
  }
  // A hidden tab cannot be a usable page: take the first visible one.
  int target = 0;
  for (int i = 0; i < pages->count(); ++i)
    if (pages->isTabVisible(i)) {
      target = i;
      break;
    }
  pages->setCurrentIndex(target);
}
