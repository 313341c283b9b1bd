#pragma once
// The local file of an individual-flow calculation (".kreteit"): the framework's
// calculation file with the model's entries — floors, plots, links, individual persons,
// markers, underlay images, the rescue sub-model and one drawing per floor.

#include <QString>

#include "calc/kv_calcfile.h"

class TkvEteItModel;

class TkvEteItModelFile : public TkvCalcFile {
public:
  static const QString LayersEntry;   // "Layers.xml"
  static const QString PlotsEntry;    // "Plots.xml"
  static const QString LinksEntry;    // "Links.xml"
  static const QString PeoplesEntry;  // "Peoples.xml"
  static const QString MarkersEntry;  // "Markers.xml"
  static const QString ImagesEntry;   // "Images.xml"
  // "\Graphic\" + floor id + ".kvg"
  static QString DrawingEntry(const QString& floorID);

  explicit TkvEteItModelFile(TkvEteItModel* model);

  TkvEteItModel* Model() const { return FModel; }

protected:
  void WriteParams(TkvXMLNode* params) override;
  void ReadParams(TkvXMLNode* params) override;
  void WriteData() override;
  void ReadData() override;

private:
  void WritePeoples();
  void ReadPeoples();
  void ReadDrawings();
  // Ids of rows read from the file go into server statements later: each must be a GUID.
  void CheckIDs(TkvTable* table, const QString& entry);

  TkvEteItModel* FModel;  // not owned
};
