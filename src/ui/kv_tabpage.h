#pragma once
// A page of a tab control as the editors build them: named, with a column layout that has
// no margins, so that what the page holds fills it.

#include <QString>

class QTabWidget;
class QWidget;

QWidget* KvAddTabPage(QTabWidget* tabs, const char* name, const QString& caption);
