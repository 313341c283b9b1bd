#pragma once
// A collection of rows that belongs to a table; rows find their table through it.

class IkvDBItemTable;

class IkvDBItemCollection {
public:
  virtual ~IkvDBItemCollection() = default;
  virtual IkvDBItemTable* ItemTable() const = 0;
};
