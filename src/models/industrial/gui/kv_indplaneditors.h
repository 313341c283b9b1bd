#pragma once
// The site plan's own editor frames by type code, and what they share: the plan object
// an editor frame was given by the map view (a TkvGraphicEditTarget).

#include <QString>

class T_kv_ClassFactory;
class TkvEditObject;
class TkvGraphicObject;
class QWidget;

// 1000 building, 1001 residential area, 1006 risk point, 1100 legend.
void KvRegisterIndustrialPlanEditors(T_kv_ClassFactory& factory);

// Every editor row below the container that is not embedded in a check box gets the widest
// title's width (its longest line), so that no title wraps; at most maxWidth when that is
// positive (longer titles wrap).
void KvIndFitTitles(QWidget* container, int maxWidth = 0);

// The graphic behind the edited object; none for anything else.
TkvGraphicObject* KvIndEditedGraphic(const TkvEditObject& object);
// The class name the wrong-class messages name: the graphic's, else the object's.
QString KvIndEditedClassName(const TkvEditObject& object);

// The edited graphic as T, else an exception of the format with the class name for %s.
template <class T>
T* KvIndEditedAs(const TkvEditObject& object, const QString& wrongClassFormat);

// ---- implementation

void KvIndRaiseWrongClass(const TkvEditObject& object, const QString& wrongClassFormat);

template <class T>
T* KvIndEditedAs(const TkvEditObject& object, const QString& wrongClassFormat) {
  if (T* result = dynamic_cast<T*>(KvIndEditedGraphic(object))) return result;
  KvIndRaiseWrongClass(object, wrongClassFormat);
  return nullptr;
}
