#pragma once
// The object that writes and reads one local calculation file for a calculation. Only
// what the calculation's own file operations need is here: the container format and the
// model hooks belong to the calculation-file unit, which completes this class.
//
// One object per load or save, made by TkvCalculation::NewCalcFile (the model's
// CreateCalcFile) and freed right after. Its reading and writing call back into the
// calculation: StartReadFile/FinishReadFile around a read, StartWriteFile/FinishWriteFile
// around a write.

#include <QString>

class TkvCalculation;

class TkvCalcFile {
public:
  // Without a calculation the object only probes a file's type.
  explicit TkvCalcFile(TkvCalculation* calculation) : FCalculation(calculation) {}
  virtual ~TkvCalcFile() = default;

  TkvCalcFile(const TkvCalcFile&) = delete;
  TkvCalcFile& operator=(const TkvCalcFile&) = delete;

  TkvCalculation* Calculation() const { return FCalculation; }
  bool NoCalculation() const { return FCalculation == nullptr; }
  // The file only seeds a new calculation: set before LoadFromFile.
  bool NewFromFile() const { return FNewFromFile; }
  void SetNewFromFile(bool flag) { FNewFromFile = flag; }

  virtual void SaveToFile(const QString& path) = 0;
  virtual void LoadFromFile(const QString& path) = 0;

private:
  TkvCalculation* FCalculation;
  bool FNewFromFile = false;
};
