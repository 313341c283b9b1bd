#pragma once
// A graphic object bound to a database row. The row owns the graphic; the interface
// never keeps a graphic alive (graphics count no references).

class TkvDBItem;

class IkvDBGraphic {
public:
  virtual ~IkvDBGraphic() = default;
  // The bound row, or null.
  virtual TkvDBItem* GetDBItem() const = 0;
  // Binds a row, or unbinds with null.
  virtual void SetDBItem(TkvDBItem* item) = 0;
  // The row's values changed: the graphic shows them.
  virtual void DBItemChanged() = 0;
};
