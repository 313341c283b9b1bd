#pragma once
// The image settings of a drawing export: paper format, orientation and resolution, or
// a custom size in pixels; they give the picture's size.

#include <QObject>
#include <QString>

class QImage;
class TkvScene;

// A row of the paper-format table; the table ends with Index -1.
struct TkvSchemePaperFormat {
  qint32 Index = 0;
  const char* Caption = "";
  qint32 Width = 0;   // millimetres
  qint32 Height = 0;  // millimetres
};
// Index 0 "Произвольный" (the custom pixel size), then A0 .. A5.
const TkvSchemePaperFormat* KvSchemePaperFormats();

class TkvSchemePrinter : public QObject {
public:
  static constexpr qint32 DefaultFormat = 5;  // A4

  explicit TkvSchemePrinter(QObject* owner = nullptr);

  qint32 GetPaperFormat() const { return FPaperFormat; }
  // On a change: the table's row, or an empty one for an index not in the table.
  void SetPaperFormat(qint32 index);
  const TkvSchemePaperFormat& GetCurrentFormat() const { return FCurrent; }
  QString GetFormatCaption() const { return QString::fromUtf8(FCurrent.Caption); }
  qint32 GetDotsPerMM() const { return FDotsPerMM; }
  // Kept within 1..10.
  void SetDotsPerMM(qint32 dots);
  bool GetLandscape() const { return FLandscape; }
  void SetLandscape(bool on) { FLandscape = on; }
  qint32 GetCustomWidth() const { return FCustomWidth; }
  qint32 GetCustomHeight() const { return FCustomHeight; }

  // Pixels: the custom size for format 0, else the paper side (the other one in
  // landscape) times the dots per millimetre.
  qint32 GetImageWidth() const;
  qint32 GetImageHeight() const;
  // A value other than the current one becomes the custom side and the format the
  // custom one; the other custom side stays.
  void SetImageWidth(qint32 width);
  void SetImageHeight(qint32 height);

  // The scene's model drawn into a picture of the image size; a side below 1 raises and
  // the picture keeps what it had.
  void RenderScene(TkvScene* scene, QImage& bitmap) const;

private:
  qint32 FCustomWidth = 0;
  qint32 FCustomHeight = 0;
  qint32 FDotsPerMM = 4;
  qint32 FPaperFormat = -1;
  TkvSchemePaperFormat FCurrent;
  bool FLandscape = false;
};

// Renders the scene's model into a new picture of width × height (0 × 0: the viewport's
// size); a side below 1 or a picture that cannot be made raises, the picture unchanged.
void KvDrawSceneTo(TkvScene* scene, QImage& bitmap, qint32 width, qint32 height);
