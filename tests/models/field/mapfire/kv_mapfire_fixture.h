#pragma once
// A field-model drawing of two floors (levels 0 and 3) in the map-view frame under Xvfb
// (xcb): (-15, -15) .. (15, 15) over the scene window, clicks and keys at drawing
// coordinates, message boxes and questions recorded, object dialogs answered.

#include "../mapcommands/kv_mapcommands_fixture.h"
#include "support/kv_test_polbuilding.h"
#include "ui/kv_f_objectedit.h"

#include <QImage>

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kvmapfiretest {

// Base: ::testing::Test, or a fixture of the stand-in that loads the model itself.
template <class Base>
class MapFireOn : public kvmapcmdtest::TMapModelOn<Base> {
  using Fixture = kvmapcmdtest::TMapModelOn<Base>;

protected:
  using Fixture::Fixture;

  QSize ViewSize() const override { return QSize(300, 330); }

  // A drawing of its own: two floors, levels 0 and 3, the lower one current.
  std::unique_ptr<TkvPolModel> MakeModel() override {
    auto model = std::make_unique<TkvPolModel>();
    this->Ground = static_cast<TkvPolLayer*>(model->GetMap()->GetFloors()->AddItem());
    this->Upper = static_cast<TkvPolLayer*>(model->GetMap()->GetFloors()->AddItem());
    this->Upper->SetLevel(3);
    model->GetMap()->GetFloors()->SetCurrent(this->Ground);
    return model;
  }

  // Only a drawing command: the scene's own commands do not count.
  bool CommandRuns() const { return this->View->GetGraphicCommand() != nullptr; }

  // The message of what the command's left click raised; empty when it raised nothing.
  // Called directly: an exception must not cross Qt's event delivery.
  static QString ClickError(TkvSceneEvents* command, double x, double y) {
    command->Button = mbLeft;
    command->ScenePoint = TPoint3(x, y, 0);
    try {
      command->MouseDown();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }

  // The next object dialog is confirmed (or cancelled); its caption is kept.
  void AnswerDialog(bool confirm) {
    this->template OnNextModal<Tkv_ObjectEditForm>([this, confirm](Tkv_ObjectEditForm* form) {
      DialogCaptions << form->windowTitle();
      if (confirm) form->ExOkClick();
      if (form->isVisible()) form->done(2);
    });
  }

  // Opaque red pixels (the fire-point symbol's colour) inside the rectangle.
  static int RedPixels(const QImage& image, const QRect& area) {
    int n = 0;
    const QRect box = area.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (qRed(p) > 200 && qGreen(p) < 40 && qBlue(p) < 40) ++n;
      }
    return n;
  }

  static std::vector<TPoint3> Outline(TkvGraphicObject* graphic) {
    return graphic && graphic->GetPoints() ? graphic->GetPoints()->GetValues() : std::vector<TPoint3>();
  }

  QStringList DialogCaptions;
};

// A click lands within two pixels of the point asked (the pixels are taller in y here): 0.15
// in x and y; heights come from the floors and are exact.
constexpr double kvClickTolerance = 0.15;

using MapFire = MapFireOn<::testing::Test>;

inline void ExpectPoint(const TPoint3& p, double x, double y, double z, double tolerance = kvClickTolerance) {
  kvmapcmdtest::ExpectNear(p, x, y, z, tolerance);
}

}  // namespace kvmapfiretest
