#pragma once
// An optional-content layer of a page canvas: its name, the key under which the page's
// /Properties resource refers to it, and its /OCG group object made at save time. Its
// children are written between "/OC key BDC" and "EMC".

#include <QByteArray>
#include <QString>

#include "docs/pdf/kv_pdftree.h"

class TPDFObject;

class TPDFLayer : public TPDFChildContainer {
public:
  TPDFLayer(const QString& name, const QByteArray& key) : FName(name), FKey(key) {}

  // Shown to the user by viewers, written as a text string (any language).
  const QString& Name() const { return FName; }
  void SetName(const QString& name) { FName = name; }
  // "/oc" followed by a number.
  const QByteArray& Key() const { return FKey; }
  void SetKey(const QByteArray& key) { FKey = key; }
  // Owned by the document's objects.
  TPDFObject* GroupObject() const { return FGroupObject; }
  void SetGroupObject(TPDFObject* object) { FGroupObject = object; }

  void WriteBegin(QIODevice* stream) override;
  void WriteEnd(QIODevice* stream) override;
  // Raises "Нельзя изменить владельца слоя": a layer stays where it was made.
  void SetParent(TPDFGraphic* container) override;

private:
  QString FName;
  QByteArray FKey;
  TPDFObject* FGroupObject = nullptr;
};
