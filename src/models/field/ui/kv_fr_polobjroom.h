#pragma once
// The room picker of the object editors: the rooms the editor's outline copy lies in or
// crosses, the object's own room chosen first.

#include "ui/kv_fr_combobox.h"

#include <cstdint>
#include <functional>

class TkvPolDBGItem;
class TkvPolGraphicCopy;
class TkvPolRoomTable;

class TFr_kv_PolObjectRoomEdit : public TFr_kv_ComboBox {
  Q_OBJECT

 public:
  explicit TFr_kv_PolObjectRoomEdit(QWidget* parent = nullptr);

  TkvPolGraphicCopy* Preview = nullptr;
  // Chosen by the first fill only.
  TkvPolDBGItem* LinkedRoom = nullptr;
  // Must be set before Bind.
  TkvPolRoomTable* Rooms = nullptr;
  // Relation bits (KvPolRelationBit) a listed room has to the preview.
  uint8_t SearchRelations = 0;
  std::function<void(QObject* sender)> OnChange;

  // Read-only with a linked room lists that room alone.
  void Bind(TkvPolGraphicCopy* preview, TkvPolDBGItem* linkedRoom);
  // Raises "Редактор не связан с таблицей помещений." without a room table.
  void FillRooms();
  // Null when nothing is chosen.
  TkvPolDBGItem* GetSelectedRoom() const;
  void SetReadOnly(bool value) override;
  void UpdateEnabled();

 protected:
  void ComboBoxChange() override;

 private:
  void AddRoom(TkvPolDBGItem* room);
  int IndexOfRoom(const TkvPolDBGItem* room) const;

  // The choice last filled or reported.
  TkvPolDBGItem* FShown = nullptr;
};

// The room a combo line carries; the line's object as stored by the object editors.
QVariant KvPolRoomVariant(TkvPolDBGItem* room);
TkvPolDBGItem* KvPolRoomOfVariant(const QVariant& value);
