#pragma once
// Builds a TkvDynValue tree from list text: the outer braces stand for the root list
// (or make the root item an array), inner braces add array items.

#include "core/kv_array.h"
#include "ui/data/kv_prologparser.h"

class TkvDynArray;
class TkvDynValue;

class TkvDynValParser : public TkvPrologParser {
public:
  explicit TkvDynValParser(TkvDynArray* rootList);
  explicit TkvDynValParser(TkvDynValue* rootItem);

protected:
  void OnToken(int kind, const QString& token) override;

private:
  void Push(TkvDynArray* list);

  TkvDynArray* FRootList = nullptr;  // not owned
  TkvDynValue* FRootItem = nullptr;  // not owned
  TkvArray<TkvDynArray*> FStack;     // open lists, innermost last; not owned
};
