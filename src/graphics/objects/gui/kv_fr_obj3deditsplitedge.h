#pragma once
// The edge-split panel of the 3D object editor: from which end of the edge to measure
// and how far (a length, or a percentage with a trailing "%"); the host shows the edge's
// current length and builds "РазрезатьРебро" from the values on every change.

#include <QFrame>
#include <QString>

#include <functional>

class TFr_kv_ComboBox;
class TFr_kv_Edit;

class TFr_kv_Obj3dEditSplitEdge : public QFrame {
  Q_OBJECT

public:
  using TChangeEvent = std::function<void(QObject* sender)>;

  explicit TFr_kv_Obj3dEditSplitEdge(QWidget* parent = nullptr);

  TFr_kv_ComboBox* DirectionEdit() const { return FDirectionEdit; }
  TFr_kv_Edit* DistanceEdit() const { return FDistanceEdit; }
  TFr_kv_Edit* EdgeLength() const { return FEdgeLength; }
  bool Updating() const { return FUpdating; }
  TChangeEvent OnChange;

  // "От конца ребра" is chosen.
  bool IsFromEnd() const;
  // 0 from the start, 1 from the end.
  int GetDirectionIndex() const;
  // As typed; the host drops blanks and reads a trailing "%".
  QString GetDistanceText() const;
  // Filling by the host: no change is announced.
  void SetValues(bool fromEnd, const QString& distanceText);
  void SetEdgeLength(double length);

private:
  void NotifyChange();

  TFr_kv_ComboBox* FDirectionEdit;
  TFr_kv_Edit* FDistanceEdit;
  TFr_kv_Edit* FEdgeLength;
  bool FUpdating = false;
};
