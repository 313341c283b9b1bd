#pragma once
// The outside solver's device file "<id>_devc.csv" read into hazard values per measurement
// section and whole second, with the second each section first reaches a critical value.
//   TkvFDSResultParser p(path);
//   p.CritT = ...;  p.FindOrAddPlot(sectionId)->CriticalDM = ...;
//   if (p.Parse()) for (auto& plot : p.Plots) ...plot->Seconds...

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/kv_nullable.h"

// Factor codes of a device column, in the order of TkvFdsOFP's values.
enum : int { kvFdsT = 0, kvFdsO2 = 1, kvFdsCO2 = 2, kvFdsCO = 3, kvFdsHCL = 4, kvFdsDM = 5, kvFdsFactorCount = 6 };

// Seconds a file may span; a longer one (or a negative time) is a file without data, so a
// damaged time cannot ask for billions of seconds.
constexpr int64_t kvFdsMaxSpanSeconds = 86400;

// One line split as delimited text: "," between values, '"' quotes (doubled inside), and
// outside quotes every character up to the blank separates values too and is skipped.
// The views stay valid while the splitter and its line live.
class TkvFdsLineSplitter {
public:
  explicit TkvFdsLineSplitter(QStringView line) : FLine(line) {}
  // The next value; false at the end of the line.
  bool Next(QStringView& value);

private:
  QStringView FLine;
  qsizetype FPos = 0;
  bool FStarted = false;
  bool FTrailingEmpty = false;
  std::vector<QString> FUnquoted;  // quoted values with their quotes taken out
};

// Every value of the line.
std::vector<QString> KvFdsSplitLine(QStringView line);

// A device value or time as a number: TextToFloat's result (and its EConvertError), with
// the plain decimal form read without building a text.
double KvFdsTextToFloat(QStringView text);

// The file's lines: a byte-order mark decides the encoding (UTF-8, UTF-16 LE or BE),
// otherwise CP1251. CR, LF and CR LF end a line; a last line break adds no empty line.
// Lines are found and decoded when asked, so a reader that stops early never goes
// through the rest of a large file, which is held once, as bytes.
class TkvFdsLines {
public:
  // Raises with the platform's text when the file cannot be read.
  void LoadFromFile(const QString& fileName);
  void SetData(const QByteArray& data);
  // Whether the file has a line of that index (finding the lines up to it).
  bool Has(int index);
  // The lines found so far.
  int Found() const { return static_cast<int>(FSpans.size()); }
  // A line Has found.
  QString Line(int index) const;

private:
  enum class TEncoding { Ansi, UTF8, UTF16 };
  QByteArray FData;
  QString FText;  // UTF-16 files only, decoded whole
  TEncoding FEncoding = TEncoding::Ansi;
  std::vector<std::pair<qsizetype, qsizetype>> FSpans;  // offset, length (bytes or units)
  qsizetype FNext = 0;  // where the next line starts
  qsizetype FEnd = 0;
};

struct TkvFdsPlot;

struct TkvFdsColumn {
  int Index = 0;  // in the line
  int Device = 0;
  int Factor = 0;
  QString PlotId;
  TkvFdsPlot* Plot = nullptr;  // set by BuildPlots
};

struct TkvFdsRow {
  double Time = 0;
  std::vector<double> Values;  // one per recognised column; temperatures in kelvin
};

struct TkvFdsSecond {
  int Second = 0;
  int Before = -1;  // row index, -1 for none
  int After = -1;
  std::vector<double> Values;  // empty when a neighbour is missing

  bool HasValues() const { return !Values.empty(); }
  // The nearest rows less than 1 s away on either side, then Interpolate.
  void FindNeighbours(const std::vector<TkvFdsRow>& rows);
  void Interpolate(const std::vector<TkvFdsRow>& rows);
};

// One second of a section: the worst value of each factor over its devices.
struct TkvFdsOFP {
  int Second = -1;
  double Values[kvFdsFactorCount] = {};
  uint8_t Present = 0;  // bit per factor

  kvDouble Value(int factor) const;
  bool IsNull(int factor) const { return !(Present & (1u << factor)); }
  bool HasAnyValue() const { return Present != 0; }
  // Keeps the larger value (the smaller for O2); a null stored value is always replaced.
  void SetExtreme(int factor, double value);
};

struct TkvFdsCriticalOFP {
  kvDouble Time;
  kvDouble Value;
  QString PlotId;
  int Factor = 0;
};

struct TkvFdsPlot {
  QString Id;
  std::vector<TkvFdsOFP> Seconds;
  bool Reached = false;
  kvDouble MinCriticalTime;
  kvDouble CriticalDM;
  TkvFdsCriticalOFP Critical[kvFdsFactorCount];
};

// The factor's name on the server: "OFP_T", "OFP_O2", ...
QString KvFdsFactorKey(int factor);

class TkvFDSResultParser {
public:
  explicit TkvFDSResultParser(const QString& fileName);
  ~TkvFDSResultParser();
  TkvFDSResultParser(const TkvFDSResultParser&) = delete;
  TkvFDSResultParser& operator=(const TkvFDSResultParser&) = delete;

  // The section with that id (any case), else a new one at the end.
  TkvFdsPlot* FindOrAddPlot(const QString& id);
  // True when data rows were read and there is a section. Header errors and texts that
  // are no numbers raise.
  bool Parse();
  // The same on lines already in memory (the fuzz target and tests).
  bool ParseData(const QByteArray& data);
  // The lines the last parse went through.
  int LinesRead() const { return FLines.Found(); }
  void Clear();

  bool ParseHeader(const QString& line);
  bool ParseRows();
  bool BuildPlots();
  void FindCritical();
  void CheckColumn(const TkvFdsColumn& column, int columnIndex);

  QString FileName;
  std::vector<TkvFdsColumn> Columns;
  std::vector<TkvFdsRow> Rows;
  std::vector<TkvFdsSecond> Seconds;  // only the seconds with values
  std::vector<std::unique_ptr<TkvFdsPlot>> Plots;
  std::vector<TkvFdsCriticalOFP*> CriticalList;
  int ColumnCount = 0;
  int64_t MinSecond = -1;
  int64_t MaxSecond = -1;
  bool AllReached = false;
  kvDouble MaxCriticalTime;
  kvDouble CritT;  // kelvin
  kvDouble CritO2;
  kvDouble CritCO2;
  kvDouble CritCO;
  kvDouble CritHCL;

private:
  bool Run();
  TkvFdsLines FLines;
};
