/*
 * Turns clicks and moves in a scene window into placed or resized graphic objects, and loads
 * picture files into images. The placing commands count their progress in steps or vertices, and
 * between events reach the object through a weak reference or the pick list, so it may disappear
 * without leaving a dangling pointer. Text and picture placing drop that reference before firing
 * OnObjectCreated, because their destructors free whatever is still held. Delete() comes last in
 * each handler that calls it. The file functions at the end run from dialog to PDF page choice to
 * loader, and work without any command.
 */
#include "graphics/objects/gui/kv_drawcommands.h"

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_pictures.h"
#include "graphics/objects/kv_textobjects.h"
#include "ui/kv_filedialog.h"
#include "ui/kv_fr_objecteditpdfview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_pdfviewbase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>

const char* const KvgCmdErrImageNoData = "Изображение не содержит данных/";

namespace {

// A service line of two vertices at the point, under the parent.
TkvLine* NewGuideLine(const TPoint3& point, TkvGraphicObject* parent) {
  // The line has no owner, so the command that asked for it must free it; the text and picture
  // commands do so in their destructors.
  TkvLine* line = KvNewGraphic<TkvLine>(nullptr);
  line->SetOption(goService, true);
  line->SetOption(goSnapToPoints, false);
  // Both vertices start at the same point, so the length is 0 until SetLineEnd moves the second
  // one.
  KvInUpdate(*line, [&] {
    line->GetPoints()->SetCount(2);
    line->GetPoints()->GetItem(0)->SetPoint(point);
    line->GetPoints()->GetItem(1)->SetPoint(point);
  });
  line->SetParent(parent);
  return line;
}

// Vertex 0 stays as the anchor, so angle and length are measured from the first click to the
// cursor.
void SetLineEnd(TkvLine* line, const TPoint3& point) { line->GetPoints()->GetItem(1)->SetPoint(point); }

}  // namespace

// --- T_kv_CommandCreateDot

T_kv_CommandCreateDot::T_kv_CommandCreateDot(TkvSceneWindow* window) : TkvGraphicCommand(window) {
  SetPrompt(QStringLiteral("Выберите позицию вставки объекта"));
}

void T_kv_CommandCreateDot::DoMouseDown(TkvSceneWindow*, TMouseButton, TShiftState shift, const QPoint&,
                                        const TPoint3& scenePoint) {
  if ((shift & ssLeft) == 0) return;
  CheckParentGraphic();
  TkvGraphicObject* object = CreateObject();
  // Without an object the command stays active, and the next click tries again.
  if (!object) return;
  // The position and the parent are set before the event, so the handler receives an object
  // already in place.
  object->GetPoints()->AddPoint(scenePoint);
  object->SetParent(GetParentGraphic());
  if (OnObjectCreated) OnObjectCreated(object);
  Delete();
}

// --- T_kv_CommandCreatePolyLine

T_kv_CommandCreatePolyLine::T_kv_CommandCreatePolyLine(TkvSceneWindow* window) : TkvGraphicCommand(window) {
  EscapeMode = EscapeComplete;
  // The polyline is found again through GetFirstObject, as the first picked object, so the picks
  // must not change while it is being drawn.
  LockPickedChanges = true;
  SetPrompt(QStringLiteral("Выберите начальную точку"));
}

TkvPoint* T_kv_CommandCreatePolyLine::GetMovingPoint() const { return FMovingPoint.Get(); }

T_kv_CommandCreatePolyLine::~T_kv_CommandCreatePolyLine() {
  // The moving vertex goes before the count, so only clicked vertices are measured against
  // MinPoints. With MinPoints 2 and a single click there are two vertices, one remains after this
  // line, and the polyline is dropped.
  delete FMovingPoint.Get();
  TkvGraphicObject* polyline = GetFirstObject();
  if (polyline && MinPoints > 0 && polyline->GetPoints()->GetCount() < MinPoints) {
    // Unpicked first, so that the command does not keep a freed object among its picks.
    Unpick(0);
    TkvGraphicObject::Free(polyline);
  }
}

void T_kv_CommandCreatePolyLine::DoComplete() {
  TkvGraphicObject* polyline = GetFirstObject();
  // Leaves out the vertex under the cursor, which the destructor removes later; both places must
  // count alike. Without a polyline the count is 0.
  const int kept = polyline ? polyline->GetPoints()->GetCount() - (GetMovingPoint() ? 1 : 0) : 0;
  if (MinPoints > 0 && kept < MinPoints) return;
  TkvGraphicCommand::DoComplete();
}

void T_kv_CommandCreatePolyLine::DoMouseDown(TkvSceneWindow*, TMouseButton, TShiftState shift, const QPoint&,
                                             const TPoint3& scenePoint) {
  if ((shift & ssLeft) == 0) return;
  if (!GetFirstObject()) {
    CheckParentGraphic();
    // owned by the layer, so that a polyline nobody records is not lost
    TkvPolyLine* polyline = KvNewGraphic<TkvPolyLine>(GetParentGraphic());
    PickOnly(polyline);
    polyline->SetParent(GetParentGraphic());
  }
  SetPrompt(QStringLiteral("Выберите позицию следующей точки"));
  TkvPoints* points = GetFirstObject()->GetPoints();
  // The first click adds two vertices, the fixed start and the moving one. On later clicks the
  // previous moving vertex stays where the last move put it, and a new one takes over.
  if (points->GetCount() == 0) points->AddPoint(scenePoint);
  FMovingPoint = points->AddPoint(scenePoint);
  // The count includes the moving vertex, hence the strict comparison. With MaxPoints 3 the third
  // click makes four vertices and completes; three remain once the moving one is removed.
  if (MaxPoints > 0 && points->GetCount() > MaxPoints) Complete(true);
}

void T_kv_CommandCreatePolyLine::DoMouseMove(TkvSceneWindow*, TShiftState, const QPoint&, const TPoint3& scenePoint) {
  if (TkvPoint* moving = GetMovingPoint()) moving->SetPoint(scenePoint);
}

// --- TkvCommandAddText

TkvCommandAddText::TkvCommandAddText(TkvSceneWindow* window) : TkvGraphicCommand(window) {
  SetPrompt(QStringLiteral("Выберите точку вставки текста"));
  UseCursorSnap = true;
}

TkvCommandAddText::~TkvCommandAddText() {
  TkvGraphicObject::Free(FText.Get());
  TkvGraphicObject::Free(std::exchange(FGuideLine, nullptr));
}

// The cast holds because SetText is the one place that stores an object here, and it takes a
// TkvText.
TkvText* TkvCommandAddText::GetText() const { return static_cast<TkvText*>(FText.Get()); }

void TkvCommandAddText::SetText(TkvText* text) { FText = text; }

void TkvCommandAddText::MouseMove() {
  TkvText* text = GetText();
  if (!text) return;
  CheckParentGraphic();
  if (FStep == 0) {
    text->SetVisible(true);
    text->GetPosition()->SetPoint(ScenePoint);
    return;
  }
  // from the insertion point, however far the first move after the click went
  if (!FGuideLine) FGuideLine = NewGuideLine(text->GetPosition()->GetPoint(), GetParentGraphic());
  SetLineEnd(FGuideLine, ScenePoint);
  if (FStep == 1)
    text->GetRotation()->SetZ(FGuideLine->GetAngle());
  else
    text->SetFontHeight(float(FGuideLine->GetLength()));
}

void TkvCommandAddText::MouseDown() {
  TkvText* text = GetText();
  if (!text || Button != mbLeft) return;
  CheckParentGraphic();
  // Steps that are not asked for fall through within the same click. With AskAngle and AskHeight
  // both off one click places the text; with both on it takes three. The click sets no geometry
  // itself, so the values from the last MouseMove stand.
  if (FStep == 0) {
    FStep = 1;
    if (AskAngle) {
      SetPrompt(QStringLiteral("Установите угол поворота текста"));
      return;
    }
  }
  if (FStep == 1) {
    FStep = 2;
    if (AskHeight) {
      SetPrompt(QStringLiteral("Установите высоту текста"));
      return;
    }
  }
  // Released before the event, otherwise the destructor would free the text just handed over.
  FText = nullptr;
  if (OnObjectCreated) OnObjectCreated(text);
  Delete();
}

// --- T_kv_ImageCommand

TkvImage* T_kv_ImageCommand::GetImage() const { return static_cast<TkvImage*>(FImage.Get()); }

void T_kv_ImageCommand::SetImage(TkvImage* image) {
  if (image == GetImage()) return;
  if (image && !image->GetPicture()) throw Exception(QString::fromUtf8(KvgCmdErrImageNoData));
  FImage = image;
  FAspectRatio = 0;
  // Clearing the image leaves the picks alone; a caller that lets go of a picture has to unpick it
  // itself.
  if (!image) return;
  PickOnly(image);
  const TkvPicture* picture = image->GetPicture();
  // Height over width, so 800 × 600 pixels give 0.75. A picture of zero width keeps the ratio 0
  // instead of dividing by zero.
  if (picture->GetImageWidth() != 0) FAspectRatio = double(picture->GetImageHeight()) / picture->GetImageWidth();
}

// --- T_kv_CommandAddImage

T_kv_CommandAddImage::T_kv_CommandAddImage(TkvSceneWindow* window) : T_kv_ImageCommand(window) {
  SetPrompt(QStringLiteral("Выберите точку вставки изображения"));
}

T_kv_CommandAddImage::~T_kv_CommandAddImage() {
  // An image still held here was not placed, since the second click clears the reference.
  if (TkvImage* image = GetImage()) {
    UnpickAll();
    FreeImage(image);
  }
  TkvGraphicObject::Free(std::exchange(FSizeLine, nullptr));
}

void T_kv_CommandAddImage::CreateImage(TkvImage*& image) { image = KvNewGraphic<TkvImage>(nullptr); }

void T_kv_CommandAddImage::FreeImage(TkvImage* image) { TkvGraphicObject::Free(image); }

void T_kv_CommandAddImage::MouseMove() {
  TkvImage* image = GetImage();
  if (!image) return;
  double width = 0;
  if (FStep == 0) {
    image->GetPosition()->SetPoint(ScenePoint);
    CheckScene();
    // Until the first click the preview is as wide as 100 screen pixels at the current zoom.
    // Afterwards the length of the size line is the width: length 8 with ratio 0.75 gives a
    // picture 8 × 6.
    width = GetScene()->PixelsToScene(100);
  } else {
    if (!FSizeLine) return;
    SetLineEnd(FSizeLine, ScenePoint);
    width = FSizeLine->GetLength();
  }
  image->SetWidth(width);
  image->SetHeight(width * GetAspectRatio());
}

void T_kv_CommandAddImage::MouseDown() {
  TkvImage* image = GetImage();
  if (!image || Button != mbLeft) return;
  if (FStep == 0) {
    FStep = 1;
    FSizeLine = NewGuideLine(ScenePoint, GetParentGraphic());
    image->GetPosition()->SetPoint(ScenePoint);
    SetPrompt(QStringLiteral("Установите размер изображения"));
    return;
  }
  // Lets go of the picture so that the destructor does not free it; the local pointer carries it
  // to the event.
  SetImage(nullptr);
  UnpickAll();
  if (OnObjectCreated) OnObjectCreated(image);
  Delete();
}

// --- T_kv_ScaleImage

T_kv_ScaleImage::T_kv_ScaleImage(TkvSceneWindow* window) : T_kv_ImageCommand(window) {
  UseCursorSnap = true;
  SetPrompt(QStringLiteral("Выберите изображение"));
}

T_kv_ScaleImage::~T_kv_ScaleImage() {
  if (TkvImage* image = GetImage()) image->SetSelected(false);
}

void T_kv_ScaleImage::SetImage(TkvImage* image) {
  T_kv_ImageCommand::SetImage(image);
  if (!image) return;
  image->SetSelected(true);
  // Choosing a picture by click, by code or through the parent leads here, and the next click
  // starts the base segment.
  FStep = 1;
  SetPrompt(QStringLiteral("Укажите начало базового отрезка"));
}

void T_kv_ScaleImage::SetParentGraphic(TkvGraphicObject* object) {
  T_kv_ImageCommand::SetParentGraphic(object);
  // A picture already chosen is kept when the parent changes.
  if (GetImage() || !object) return;
  TkvImage* found = nullptr;
  for (int i = 0; i < object->GetChildCount(); ++i) {
    if (auto* image = dynamic_cast<TkvImage*>(object->GetChild(i))) {
      if (found) return;  // two or more: the user picks one
      found = image;
    }
  }
  if (found) SetImage(found);
}

void T_kv_ScaleImage::DoMouseDown(TkvSceneWindow*, TMouseButton button, TShiftState, const QPoint& windowPoint,
                                  const TPoint3& scenePoint) {
  if (button != mbLeft) return;
  if (FStep == 0) {
    CheckScene();
    TkvGraphicObject* hit = GetScene()->PickObject(windowPoint.x(), windowPoint.y(), 1, 1, GetParentGraphic());
    if (auto* image = dynamic_cast<TkvImage*>(hit)) SetImage(image);
    // The click that picks a picture does not also start the segment. A hit on anything else
    // leaves the command in step 0.
    return;
  }
  if (FStep == 1) {
    ShowRubberLine(scenePoint);
    FStep = 2;
    SetPrompt(QStringLiteral("Укажите конечную точку базового отрезка"));
    return;
  }
  const double length = GetRubberLine()->GetLength();
  double value = length;
  // a cancelled dialog leaves the drawn length, which scales by 1
  InputValue(QStringLiteral("Укажите реальную длину отрезка, м"), value);
  TkvImage* image = GetImage();
  // Zero or a negative length changes nothing, but the command still ends.
  if (value > 0 && image) {
    KvInUpdateIf(GetScene(), [&] {
      // A segment drawn 50 long and typed as 200 gives k = 4, so a width of 300 becomes 1200. Both
      // sides take the same factor, which keeps the proportions. For a segment of zero length the
      // typed value itself is the factor, avoiding a division by zero.
      const double k = length == 0 ? value : value / length;
      image->SetWidth(image->GetWidth() * k);
      image->SetHeight(image->GetHeight() * k);
      image->SetSelected(false);
    });
  }
  Delete();
}

void T_kv_ScaleImage::DoMouseMove(TkvSceneWindow*, TShiftState, const QPoint&, const TPoint3& scenePoint) {
  if (FStep == 2 && GetRubberLine()) SetLineEnd(GetRubberLine(), scenePoint);
}

// --- Picture files

namespace {

// Deletes a temporary page file when the load is over, whichever way it ends.
class TTempPageFile {
public:
  explicit TTempPageFile(QString name) : FName(std::move(name)) {}
  ~TTempPageFile() {
    if (!FName.isEmpty()) QFile::remove(FName);
  }
  // Not copyable, because a second copy would delete the file while the first still needs it.
  TTempPageFile(const TTempPageFile&) = delete;
  TTempPageFile& operator=(const TTempPageFile&) = delete;

private:
  QString FName;
};

}  // namespace

bool LoadImageFile(TkvImage* image, bool showError, const QString& fileName, const TkvImageLoader& loader) {
  qint32 rasterFormat = 0;
  QString loadName = fileName;
  TkvPDFPageChoice choice;
  if (DetectPictureFormat(fileName, rasterFormat) == KV_PICTURE_PDF) {
    choice.AcceptSinglePage = true;
    choice.Extract = true;
    // Leaving the page choice without a result is not an error, so no message appears even with
    // showError.
    if (!ChoosePDFPage(fileName, choice)) return false;
    if (!choice.ExtractedFileName.isEmpty()) loadName = choice.ExtractedFileName;
  }
  // Must exist before the load starts, so that the page file is deleted even when the loader
  // throws. For a raster picture the name is empty and nothing is deleted.
  const TTempPageFile temporary(choice.ExtractedFileName);
  if (loader)
    loader(loadName);
  else
    image->LoadFromFile(loadName);
  // Neither way of loading returns a result, so success is read from the image; a custom loader
  // therefore has to fill this same image.
  const bool loaded = image->GetPicture() != nullptr;
  if (!loaded && showError)
    ErrorMessageBox(QStringLiteral("Открытие изображения"),
                    QStringLiteral("Не удалось загрузить изображение из файла '%1'").arg(fileName));
  return loaded;
}

bool OpenImageFileEx(TkvImage* image, bool showError, QString& fileName, const QString& initialFolder,
                     const TkvImageLoader& loader) {
  // Cleared first, so a cancelled dialog leaves the caller an empty name. After a choice the name
  // stays set even if loading fails.
  fileName.clear();
  {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    KvPrepareFileDialog(&dialog, initialFolder);
    // Qt separates masks by spaces while the constant uses semicolons: "*.a;*.b" becomes "*.a
    // *.b".
    dialog.setNameFilter(QStringLiteral("Все графические файлы (%1)")
                             .arg(QString::fromLatin1(KV_PICTURE_FILE_FILTER).replace(QLatin1Char(';'), QLatin1Char(' '))));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) fileName = dialog.selectedFiles().front();
  }
  if (fileName.isEmpty()) return false;
  return LoadImageFile(image, showError, fileName, loader);
}

bool OpenImageFile(TkvImage* image, bool showError, const TkvImageLoader& loader) {
  QString fileName;
  return OpenImageFileEx(image, showError, fileName, QString(), loader);
}
