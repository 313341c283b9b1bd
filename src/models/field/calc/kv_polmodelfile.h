#pragma once
// The local file of a field-model calculation (".krrtef"; the FDS model's ".krrfds"): the
// framework's calculation file with the parameters in its Params node and the drawing as
// entries of its own — the floors, each object table's rows, outlines and user-placed
// labels, the door symbols, the fire plane, the underlays and the free graphics. Files
// of version 1.0 and older kept the outlines as vertex links inside the tables' XML.

#include <QString>

#include "calc/kv_calcfile.h"

class TkvPolMapTable;
class TkvPolModel;
class TkvXMLNode;

class TkvPolModelFile : public TkvCalcFile {
public:
  static const QString LayersEntry;          // "Layers.xml"
  static const QString ClosedEmbrEntry;      // "ClosedEmbr.bin"
  static const QString FirePlaneEntry;       // "FirePlane.bin"
  static const QString GraphicEntry;         // "Graphic.kvg"
  static const QString OldVerticesEntry;     // "Vertices.xml"
  static const QString OldFirePlaneEntry;    // "FirePlaneVertices.xml"
  static const QString TableRootElement;     // "RudodedTable"
  static const QString TableItemsElement;    // "Items"
  static const QString OldOutlinesElement;   // "Vertices2D"
  // name + ".xml", name + ".Vertices2D.bin", name + ".Labels.bin"
  static QString TableEntry(const QString& name);
  static QString OutlinesEntry(const QString& name);
  static QString LabelsEntry(const QString& name);

  // Writes version 1.1.
  explicit TkvPolModelFile(TkvPolModel* model);

  TkvPolModel* Model() const { return FModel; }
  // Versions up to 1.0 are read with the old reader.
  bool IsOldVersion() const { return Version().Compare(1, 0) <= 0; }

  // Nothing for a table without rows; otherwise its XML entry and, when asked, its outline
  // entry and (when a label was placed by the user) its label entry.
  void WriteTable(const QString& name, TkvPolMapTable* table, bool outlines, bool labels);
  // Nothing, not even the binary entries, without the XML entry.
  void ReadTable(const QString& name, TkvPolMapTable* table, bool outlines, bool labels);

protected:
  void WriteParams(TkvXMLNode* params) override;
  void ReadParams(TkvXMLNode* params) override;
  void WriteData() override;
  void ReadData() override;

private:
  // The table's rows from the "Items" child of its entry's root; false without the entry.
  // oldOutlines: the root's "Vertices2D" child as the table's outline links.
  bool ReadTableXML(const QString& name, TkvPolMapTable* table, bool oldOutlines);
  void WriteImages();
  void ReadImages();
  void ReadNewData();
  void ReadOldData();
  void ReadFirePlane();
  void ReadGraphic();
  void AddBytes(const QByteArray& bytes, const QString& name);
  // The entry's bytes; false when it is absent.
  bool ReadBytes(const QString& name, QByteArray& bytes);
  // A binary entry handed to its reader as a stream read no further than the reader's
  // records go; false when it is absent or empty. A long rest after them refuses the
  // file naming the entry, never inflated.
  bool ReadBinary(const QString& name, const std::function<void(QIODevice*)>& read);

  TkvPolModel* FModel;  // not owned
  int FLabelsRead = 0;
};
