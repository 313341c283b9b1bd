// Reads arbitrary bytes as a calculation file: first only its type, then into a small
// model with a parameter and an entry of its own. Whatever loads is written again, and
// reading that must give the same data.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "calc/kv_calceditlog.h"
#include "calc/kv_calcfile.h"
#include "calc/kv_calculation.h"
#include "core/kv_xmlnode.h"
#include "platform/sysutils.h"

#include "kv_fuzz_share.h"

namespace fuzz_calc_file {

// Puts the input on disk, loads it as a calculation file and, if that reaches csReady, saves it
// and loads the saved file into a second object to compare. Calc holds the data and makes a Form
// for the file work. Form carries the text through the parameters node and the bytes through a
// named stream.
class Calc;

class Form : public TkvCalcFile {
public:
  using TkvCalcFile::TkvCalcFile;

protected:
  void WriteParams(TkvXMLNode* params) override;
  void ReadParams(TkvXMLNode* params) override;
  void WriteData() override;
  void ReadData() override;
};

class Calc : public TkvCalculation {
public:
  QString Param;
  QByteArray Data;
  void GetFileType(TkvCalcTypeInfo& info) override {
    info.Code = 42;
    info.Key = QStringLiteral("TF_FUZZ");
  }
  void ClearData() override {
    Param.clear();
    Data.clear();
  }
  void CreateCalcFile(TkvCalcFile*& file) override { file = new Form(this); }
};

// The unchecked cast relies on a Form being made only in CreateCalcFile, with a Calc as its
// calculation.
Calc& Of(TkvCalcFile* file) { return *static_cast<Calc*>(file->Calculation()); }

void Form::WriteParams(TkvXMLNode* params) { params->AddTextChild(QStringLiteral("Param"), Of(this).Param); }
void Form::ReadParams(TkvXMLNode* params) { Of(this).Param = params->GetChildText(QStringLiteral("Param")); }
void Form::WriteData() {
  QBuffer buffer(&Of(this).Data);
  buffer.open(QIODevice::ReadOnly);
  AddStream(&buffer, QStringLiteral("Данные"));
}
void Form::ReadData() {
  QBuffer buffer(&Of(this).Data);
  // Opening for reading and writing does not empty Data; here each load goes into a new Calc,
  // whose array starts empty.
  buffer.open(QIODevice::ReadWrite);
  ReadStream(QStringLiteral("Данные"), &buffer);
}

void Free(Calc* calc) { TkvCalculation::Free(calc); }

QTemporaryDir& Dir() {
  // One directory serves all runs in the process and is removed with its contents when the static
  // is destroyed at exit.
  static QTemporaryDir dir(kvfuzz::FastTempPath() + QStringLiteral("/fuzz_calc_file-XXXXXX"));
  return dir;
}

}  // namespace fuzz_calc_file

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_calc_file;
  const QString path = Dir().filePath(QStringLiteral("input.kvfuzz"));
  {
    // The inner scope closes the file, flushing its bytes before they are read by path.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
      abort();
  }
  try {
    // The type is discarded and a refusal ignored, so the full load below runs either way.
    TkvCalcFile::GetFileTypeOfFile(path);
  } catch (const Exception&) {
  }
  auto* calc = new Calc;
  bool loaded = false;
  try {
    calc->LoadFromFile(path);
    loaded = calc->State() == csReady;
  } catch (const Exception&) {
    if (calc->State() == csReady)
      abort();  // a failed read must never look loaded
  }
  if (loaded) {
    const QString again = Dir().filePath(QStringLiteral("again.kvfuzz"));
    calc->SaveToFile(again, true);
    auto* copy = new Calc;
    copy->LoadFromFile(again);
    if (copy->State() != csReady || copy->Param != calc->Param || copy->Data != calc->Data ||
        copy->EditLog()->Count() != calc->EditLog()->Count())
      abort();
    Free(copy);
  }
  Free(calc);
  return 0;
}
