#pragma once
// A calculation's result video: its ".pmv" file read into tables, and the seeks of the
// player. How the file is had (download, build from the server) is in
// kv_polvideoserver.cpp.

#include <memory>

#include <QString>

#include "models/field/video/kv_polvideoframe.h"
#include "models/field/video/kv_polvideotable.h"

class TkvConnection;
class TkvPolVideoStream;

class TkvPolVideoFile {
public:
  // hazards in the order of the range tables 2 to 8
  enum THazard { hzTemperature = 0, hzO2, hzCO2, hzCO, hzHCl, hzDM, hzVelocity, hzCount };

  TkvPolVideoFile();
  ~TkvPolVideoFile();
  TkvPolVideoFile(const TkvPolVideoFile&) = delete;
  TkvPolVideoFile& operator=(const TkvPolVideoFile&) = delete;

  // OpenFile, else BuildFromServer and OpenFile again (kv_polvideoserver.cpp)
  bool Open();
  void Close();
  // Reads the file into the tables. False when it is missing or unusable (bad header,
  // tables that do not match their descriptors or lie past the end): a rebuild mends it.
  // Read errors raise PolVideoException.
  bool OpenFile();
  // (kv_polvideoserver.cpp)
  bool BuildFromServer();

  // Makes the frame table hold the block that contains second.
  bool LoadBlockFor(int second);
  // Fills states with every cell's state at second, continuing from fromSecond (-1: none)
  // when states holds that second's state.
  bool GetCellState(TkvPolCellDataTable* states, int second, int fromSecond);

  bool IsOpened() const { return FOpened; }
  TkvConnection* GetConnection() const { return FConnection; }
  void SetConnection(TkvConnection* connection) { FConnection = connection; }
  const QString& GetCalcId() const { return FCalcId; }
  void SetCalcId(const QString& id) { FCalcId = id; }
  const QString& GetFileName() const { return FFileName; }
  void SetFileName(const QString& name) { FFileName = name; }
  int GetFirstSecond() const { return FFirstSecond; }
  int GetLastSecond() const { return FLastSecond; }

  TkvPolCellTable& GetCellTable() { return FCells; }
  TkvPolRangeTable& GetRangeTable(THazard hazard) { return FRanges[hazard]; }
  TkvPolCoordTable& GetCoordTable() { return FCoords; }
  TkvPolFrameBlockTable& GetFrameBlockTable() { return FBlocks; }
  TkvPolFireCellTable& GetFireCellTable() { return FFireCells; }
  TkvPolVidFireFrontTable& GetFireFrontTable() { return FFireFront; }
  TkvPolVideoFrameTable& GetFrameTable() { return FFrames; }
  // tables 1 to 12 by id; null outside
  TkvPolVideoTable* TableById(int tableId);

  // 255 items, item i = (i - 127) / 127
  static void FillCoordTable(TkvPolCoordTable& table);

private:
  void ClearTables();

  bool FOpened = false;
  TkvConnection* FConnection = nullptr;
  QString FCalcId;
  QString FFileName;
  int FFirstSecond = 0;
  int FLastSecond = 0;
  TkvPolCellTable FCells;
  TkvPolRangeTable FRanges[hzCount];
  TkvPolCoordTable FCoords;
  TkvPolFrameBlockTable FBlocks;
  TkvPolFireCellTable FFireCells;
  TkvPolVidFireFrontTable FFireFront;
  TkvPolVideoFrameTable FFrames;
  std::unique_ptr<TkvPolVideoStream> FReader;
};
