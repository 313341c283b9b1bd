#pragma once
// A scene that outlives an object whose drawing raised (paper output: one bad object
// must not cost the rest of the sheet).

#include <QString>

class TkvGraphicObject;

class IkvSkipFailedObjects {
public:
  // True goes on with the next object, false passes the error on.
  virtual bool SkipFailedObject(TkvGraphicObject* object, const QString& error) = 0;

protected:
  ~IkvSkipFailedObjects() = default;
};
