#pragma once
// What the PDF export settings editor needs of the PDF file scene: its paper format and
// margins. The document-output layer's scene derives from this; the paper formats are
// the PDF writer's list.

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>

struct TkvPaperFormat {
  QByteArray Name;  // empty for a custom format
  float Width = 0;  // mm
  float Height = 0;
};

// "A0" 841x1189 ... "A5" 148x210 mm; the records keep their addresses.
const QList<TkvPaperFormat>& KvPDFPaperFormats();
// The record of that name; none for an unknown name.
const TkvPaperFormat* KvFindPaperFormat(const QByteArray& name);

// Margins in mm; a setter announces a change (OnChange) only when the value differs.
class TkvPdfMargins {
public:
  double Left() const { return FLeft; }
  double Right() const { return FRight; }
  double Top() const { return FTop; }
  double Bottom() const { return FBottom; }
  void SetLeft(double v) { Set(FLeft, v); }
  void SetRight(double v) { Set(FRight, v); }
  void SetTop(double v) { Set(FTop, v); }
  void SetBottom(double v) { Set(FBottom, v); }
  int Mode = 0;
  std::function<void()> OnChange;

private:
  void Set(double& field, double v) {
    if (field == v) return;
    field = v;
    if (OnChange) OnChange();
  }
  double FLeft = 0, FRight = 0, FTop = 0, FBottom = 0;
};

class TkvPDFSceneSettings : public QObject {
  Q_OBJECT
public:
  // "A0" and 5 mm margins.
  explicit TkvPDFSceneSettings(QObject* parent = nullptr);

  TkvPaperFormat PaperFormat;
  TkvPdfMargins Margins;
};
