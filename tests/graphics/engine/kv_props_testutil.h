#pragma once
// A graphic object with the appearance and properties of a simple line, for the tests
// of the property model and the standard properties.

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_propinfo.h"
#include "graphics/engine/kv_stdprops.h"

#include <QString>

namespace kvproptest {

// Colour, weight, print style, a name and a width; begin and end vertices. Counts the
// writes that change something and the property sets it filled.
class TShape : public TkvGraphicObject {
public:
  explicit TShape(quint32 color = 0, float weight = 0, TkvGraphicObject* owner = nullptr)
      : TkvGraphicObject(owner), FColor(color), FWeight(weight) {
    if (owner) owner->InsertChild(this);
    GetPoints()->AddXYZ(1, 2, 3);
    GetPoints()->AddXYZ(4, 5, 6);
  }

  quint32 GetColor() const override { return FColor; }
  void SetColor(quint32 color) override { Write(FColor, color); }
  float GetLineWeight() const override { return FWeight; }
  void SetLineWeight(float weight) override { Write(FWeight, weight); }
  qint32 GetPrintStyle() const override { return FPrintStyle; }
  void SetPrintStyle(qint32 style) override { Write(FPrintStyle, style); }

  void CreateProperties(TkvPropertySet* set) override {
    ++PropertiesMade;
    new TkvStringProperty(
        set, [this](const QString& s) { Write(Label, s); }, [this] { return Label; }, &KVG_PROP_NAME, this);
    new TkvPropertyColor(set, this);
    new TkvPropertyLineWeight(set, this);
    if (WithWidth)
      new TkvFloatProperty(
          set, [this](float w) { Write(Width, w); }, [this] { return Width; }, &KVG_PROP_LWIDTH, this);
    new TkvPropertyPrintStyle(set, this);
    new TkvPropertyVertexComponent(set, &KVG_PROP_BEGINX, 0, GetPoint(0));
    new TkvPropertyVertexComponent(set, &KVG_PROP_ENDZ, 2, GetPoint(1));
  }

  QString Label;
  float Width = 1;
  bool WithWidth = true;
  int Writes = 0;
  int PropertiesMade = 0;

private:
  template <class T>
  void Write(T& field, const T& value) {
    if (field == value) return;
    field = value;
    ++Writes;
  }

  quint32 FColor;
  float FWeight;
  qint32 FPrintStyle = 0;
};

inline TShape* NewShape(quint32 color = 0, float weight = 0, TkvGraphicObject* owner = nullptr) {
  return KvNewGraphic<TShape>(color, weight, owner);
}

}  // namespace kvproptest
