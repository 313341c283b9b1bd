/*
 * Collects clicked points in the command's preview graphic and draws them with a segment to the
 * cursor. Reaching PointLimit completes and ends the command; the distance command sets the limit
 * to 2 and shows the result in its DoComplete.
 */
#include "graphics/objects/gui/kv_measurecommands.h"

#include "core/kv_convert.h"
#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "ui/kv_f_inputquery.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>

// --- TkvCommandMeasurement

TkvCommandMeasurement::TkvCommandMeasurement(TkvSceneWindow* window) : TkvGraphicCommand(window) {
  SetPrompt(QStringLiteral("Выберите первую точку."));
  UseCursorSnap = true;
  // Creates the preview at once, with its pen; SetParentGraphic attaches it when the parent is
  // known.
  GetCommandGraphic()->GetPen()->SetColor(0xFF0000);
}

void TkvCommandMeasurement::MouseDown() {
  if (Button != mbLeft) return;
  AddPoints(1);
  const int count = GetPointCount();
  if (count == 1) SetPrompt(QStringLiteral("Выберите следующую точку."));
  // With a limit of 2, the first click only changes the prompt and the second completes. A limit
  // of 0 never completes by clicking.
  if (PointLimit > 0 && count >= PointLimit) Complete(true);
}

void TkvCommandMeasurement::DrawPreview(TkvScene* scene) {
  // Without points GetLast would have nothing to return.
  if (GetPointCount() == 0) return;
  TkvPoints* points = GetPoints();
  scene->SetLineStipple(0xFFFF, 1);
  scene->ApplyPen(GetCommandGraphic()->GetPen());
  scene->DrawPoints(points, false);
  scene->DrawLine(points->GetLast()->GetPoint(), ScenePoint);
}

// --- TkvCommandDistance

TkvCommandDistance::TkvCommandDistance(TkvSceneWindow* window) : TkvCommandMeasurement(window) { PointLimit = 2; }

void TkvCommandDistance::DoComplete() {
  // Completion may also arrive with fewer points than the limit, and then no dialog opens.
  if (GetPointCount() < 2) return;
  TkvPoints* points = GetPoints();
  const double distance = Distance(points->GetItem(0)->GetPoint(), points->GetItem(1)->GetPoint());
  Tf_input_query form(QApplication::activeWindow());
  form.resize(form.width() + 100, form.height());
  form.SettingsKey = QStringLiteral("CommandDistanceResult");
  form.BtnYes->setText(QStringLiteral("Cкопировать в буфер обмена"));  // a Latin C, as the program always had it
  form.SetText(FloatToShortText(distance));
  form.BtnYes->setFocus();
  if (form.Execute(QStringLiteral("Расстояние между точками"), QStringLiteral("Расстояние")))
    QApplication::clipboard()->setText(form.GetText());
}
