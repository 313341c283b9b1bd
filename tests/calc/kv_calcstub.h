#pragma once
// A calculation kind without a server for the collection, cache and clipboard tests: its
// status answer, cache data and file object are set by the test, and it counts the hooks
// the base calls.

#include <QIODevice>
#include <QString>

#include <atomic>
#include <functional>
#include <stdexcept>

#include "calc/kv_calcfile.h"
#include "calc/kv_calculation.h"
#include "core/kv_streamio.h"
#include "platform/sysutils.h"

namespace kvtest {

class TkvCalcStub : public TkvCalculation {
public:
  explicit TkvCalcStub(QObject* owner = nullptr, bool* freed = nullptr) : TkvCalculation(owner), FFreed(freed) {}
  ~TkvCalcStub() override {
    if (FFreed)
      *FFreed = true;
  }

  static constexpr int FileTypeCode = 42;

  // The model's data (kept in the cache stream).
  QString Param;

  // QueryStatus: runs OnQueryStatus on the status thread; unset answers "no status".
  std::function<bool(int& status)> OnQueryStatus;
  std::atomic<int> QueryStatusCount{0};
  // LoadCacheData runs it first (on the load's thread).
  std::function<void()> OnLoadCache;

  // Hook calls.
  int ClearDataCount = 0;
  int EndLoadCount = 0;
  bool LastEndLoad = false;
  int BeginReadCount = 0;
  int EndReadCount = 0;
  int BeginWriteCount = 0;
  int EndWriteCount = 0;
  bool ThrowInEndRead = false;
  // CreateCalcFile answers a file object only when set.
  std::function<TkvCalcFile*(TkvCalculation*)> MakeFile;

  void GetFileType(TkvCalcTypeInfo& info) override {
    info.Code = FileTypeCode;
    info.Key = QStringLiteral("TF_TEST");
    info.Name = QStringLiteral("Тест");
    info.Extension = QStringLiteral(".test");
  }
  bool QueryStatus(TkvQuery*, int& status) override {
    ++QueryStatusCount;
    return OnQueryStatus ? OnQueryStatus(status) : false;
  }
  void SaveCacheData(QIODevice* stream) override { TkvStreamIO(stream).WriteText(Param); }
  bool LoadCacheData(QIODevice* stream) override {
    if (OnLoadCache)
      OnLoadCache();
    Param = TkvStreamIO(stream).ReadText();
    return true;
  }
  void ClearData() override {
    ++ClearDataCount;
    Param.clear();
  }
  void EndLoad(bool success) override {
    ++EndLoadCount;
    LastEndLoad = success;
  }
  void BeginReadFile(TkvCalcFile*) override { ++BeginReadCount; }
  void EndReadFile(TkvCalcFile*, bool) override {
    ++EndReadCount;
    if (ThrowInEndRead)
      throw Exception(QStringLiteral("end read"));
  }
  void BeginWriteFile(TkvCalcFile*) override { ++BeginWriteCount; }
  void EndWriteFile(TkvCalcFile*) override { ++EndWriteCount; }
  void CreateCalcFile(TkvCalcFile*& file) override { file = MakeFile ? MakeFile(this) : nullptr; }

private:
  bool* FFreed;
};

// Frees a calculation the way its owners must.
struct TkvCalcStubFree {
  void operator()(TkvCalculation* calculation) const { TkvCalculation::Free(calculation); }
};

}  // namespace kvtest
