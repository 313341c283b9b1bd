#pragma once
// Making a page control show a usable page again, e.g. after pages were hidden or the
// current page's content was rebuilt.

class QTabWidget;

// When the current page exists and its tab is visible, the page is hidden and shown
// again, so that its show handlers (and those of its controls) run once more; the
// current index does not change. Otherwise the first page with a visible tab becomes
// current (page 0 when no tab is visible). Nothing for a null control or one without
// pages.
void ReselectActivePage(QTabWidget* pages);
