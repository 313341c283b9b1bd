#pragma once
// A drawing of its own shown in a recording scene that also logs texts, and the drawing
// settings as message 100 brings them.

#include "graphics/engine/kv_map.h"
#include "kv_polmap_testutil.h"
#include "kv_test_scenes.h"
#include "models/field/drawing/kv_polgraphic2d.h"

namespace kvpoltest {

// Logs "Text <x> <y> <height> <colour> <text>" for every text drawn.
class PlanScene : public kvscenetest::RecordingScene {
public:
  void BeginText(const TPoint3* position, const TPoint3*) override { FAt = position ? *position : TPoint3(); }
  void EndText() override {}
  void DrawText(const TPoint3*, const TPoint3*, int length, const QChar* characters) override {
    TkvFont* font = GetFont();
    Log << QStringLiteral("Text %1 %2 %3 %4 %5")
               .arg(FAt.X, 0, 'f', 3)
               .arg(FAt.Y, 0, 'f', 3)
               .arg(double(font->GetHeight()), 0, 'f', 3)
               .arg(quint32(font->GetColor()), 6, 16, QLatin1Char('0'))
               .arg(QString(characters, length));
  }
  QStringList Texts() const { return Log.filter(QStringLiteral("Text ")); }

private:
  TPoint3 FAt;
};

// Settings of the kind the drawing sends.
class TGraphicSettings : public TkvMapSettings, public IkvPolGraphicSettings {
public:
  TGraphicSettings() : TkvMapSettings(nullptr) {}
  TkvPolGraphicSettings GetGraphicSettings() const override { return Values; }
  TkvPolGraphicSettings Values;
};

class PolPlan : public PolDrawing {
protected:
  // 800 x 400 pixels over 40 x 20 units: 20 pixels per unit.
  void SetUp() override {
    SetScreenPixelsPerInchY(96);
    Scene.SetDC(&Surface);
    Scene.SetViewportSize(800, 400);
    Scene.SetExtents2D(40, 20);
  }
  void Apply(TkvGraphicObject* target = nullptr) {
    TkvGraphicMessage message;
    message.Msg = KVG_MSG_SETTINGS_CHANGED;
    message.Data = static_cast<TkvMapSettings*>(&Settings);
    (target ? target : Map.get())->BroadcastMessage(message);
  }
  static TkvPolGraphic2D* GraphicOf(TkvPolDBGItem* row) { return dynamic_cast<TkvPolGraphic2D*>(row->GetGraphic()); }
  // The graphic alone, without its layer's floor filter.
  void DrawAlone(TkvGraphicObject* graphic, bool picking = false) {
    Scene.ClearLog();
    Scene.SetMonochrome(picking);
    graphic->Draw(&Scene);
    Scene.SetMonochrome(false);
  }
  static std::vector<TPoint3> Square(double x, double y, double side) {
    return {{x, y, 0}, {x + side, y, 0}, {x + side, y + side, 0}, {x, y + side, 0}};
  }

  kvscenetest::TestSurface Surface;
  PlanScene Scene;
  TGraphicSettings Settings;
};

}  // namespace kvpoltest
