/*
 * Keeps the persons of an evacuation plot and the result records of each person, with their
 * naming, placing along the plot, stream and database forms. A person holds its own values and
 * falls back to its plot's through the table it sits in; what a calculation finds for it lives in
 * a separate outcome made on first need. Streams are read by one row reader that a person hands on
 * to its nested records, so the write and read orders have to stay equal. Names and automatic
 * positions depend on a person's index and on the table's count, so the table recomputes them in
 * bulk inside update brackets and puts off placing while it is being updated.
 */
#include "models/evacuation/eteit/kv_eteitpeople.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <typeinfo>

#include "core/kv_streamio.h"
#include "db/kv_dataset.h"
#include "db/kv_dbcollection.h"
#include "db/kv_dbfields.h"
#include "models/evacuation/eteit/kv_eteit_filename.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "platform/sysutils.h"

const char* const KvEteItPersonWithoutPlot = "Для человека не установлен участок.";

namespace kv_eteitpeople_impl {

constexpr uint32_t MemoryTableOptions =
    TkvTable::DefaultOptions | (1u << TkvTable::toVirtual) | (1u << TkvTable::toKeepDeleted);

// Adds a value to a maximum when it is strictly larger (or the maximum is null).
void Raise(kvDouble& maximum, const kvDouble& value) {
  // A null value leaves the maximum as it was, so a maximum stays null until the first real value
  // arrives.
  if (value.IsNull())
    return;
  if (maximum.IsNull() || value.Value() > maximum.Value())
    maximum = value.Value();
}

// Runs `body` inside the table's update bracket, closed also when it raises.
template <class F>
void InUpdate(TkvTable* table, F body) {
  // The bracket is closed by hand on both paths. An exception that left it open would keep the
  // table in its updating state, and Arrange would then only note its work as pending.
  table->BeginUpdate();
  try {
    body();
  } catch (...) {
    table->EndUpdate();
    throw;
  }
  table->EndUpdate();
}

// The bytes after the texts of a person's block and after the base block of a result
// record: what SaveToStream writes below.
constexpr qint64 PersonValueBytes = 10 * 9 + 3 * 5 + 3;
// A nullable double takes 8 bytes plus 1 for its null flag, a nullable int 4 plus 1, a bool 1.
// That makes 90 + 15 + 3 = 108 bytes for a person and 27 + 10 + 1 = 38 for a result. SkipItems
// steps over these blocks whole, so a field added to either SaveToStream has to be added here too.
constexpr qint64 ResultValueBytes = 3 * 9 + 2 * 5 + 1;

[[noreturn]] void RaiseRead() { throw Exception(QStringLiteral("Ошибка чтения данных")); }

// The texts the table's and the row's own stream readers raise with.
const QString BadItemData = QStringLiteral("Ошибочные данные элемента.");
const QString BadTableData = QStringLiteral("Ошибочные данные таблицы.");
const QString BadTableVersion = QStringLiteral("Версия данных таблицы не поддерживается.");

// A table's item stream header announcing more rows than the bytes left can hold.
bool CountBeyondBytes(int32_t count, qint64 left, qint64 minRowBytes) {
  // Dividing the bytes left gives the largest row count they can hold: with 1000 bytes left and
  // rows of at least 50, 20 rows pass and 21 are refused. A minimum of zero or less turns this
  // part off, and only a negative count is refused.
  return count < 0 || (minRowBytes > 0 && count > left / minRowBytes);
}

}  // namespace kv_eteitpeople_impl

// Reads the stream forms of persons and their records. From a memory stream the values
// are taken where they lie and the stream is moved past them once, when the reader ends
// (after a raise too: to where the read stopped); any other stream is read value by value.
class TkvEteItRowReader {
public:
  // For a readable QBuffer the reader keeps raw pointers into the buffer's bytes, so the buffer
  // must not be changed while the reader lives. A position outside the data is clamped to its
  // bounds. FAt, not the stream's own position, then says where reading stands.
  explicit TkvEteItRowReader(QIODevice* stream) : FStream(stream), FIO(stream) {
    auto* memory = qobject_cast<QBuffer*>(stream);
    if (!memory || !memory->isReadable())
      return;
    const QByteArray& data = memory->data();
    FMemory = memory;
    FBase = data.constData();
    FEnd = FBase + data.size();
    FAt = FBase + std::clamp<qint64>(memory->pos(), 0, data.size());
  }
  // Until this runs, the buffer's own position is behind what was read. Anything that reads the
  // same stream directly, or through a second reader, must wait for it.
  ~TkvEteItRowReader() {
    if (FMemory && FMemory->pos() != FAt - FBase)
      FMemory->seek(FAt - FBase);
  }
  // Not copyable: two readers would each move the same stream to their own end.
  TkvEteItRowReader(const TkvEteItRowReader&) = delete;
  TkvEteItRowReader& operator=(const TkvEteItRowReader&) = delete;

  // -1 when a sequential stream cannot tell.
  qint64 Left() const {
    if (FMemory)
      return FEnd - FAt;
    return FStream->isSequential() ? -1 : FStream->bytesAvailable();
  }
  // The next bytes without taking them; false when fewer are left.
  bool Peek(void* into, qint64 count) {
    if (FMemory) {
      if (FEnd - FAt < count)
        return false;
      memcpy(into, FAt, size_t(count));
      return true;
    }
    // A sequential stream answers false without trying, so checks built on peeking are skipped for
    // it.
    return !FStream->isSequential() && FStream->peek(static_cast<char*>(into), count) == count;
  }

  template <class T>
  T Number() {
    // T has to be an unsigned integer type for the byte order conversion to be meaningful; signed
    // and floating values are made from its bits by the callers below.
    T value;
    if (FMemory)
      memcpy(&value, Take(sizeof value), sizeof value);
    else
      FIO.ReadBuffer(&value, sizeof value);
    return qFromLittleEndian(value);
  }
  int32_t Int32() { return static_cast<int32_t>(Number<uint32_t>()); }
  bool Bool() { return Number<uint8_t>() != 0; }
  double Double() {
    // The eight bytes are put in order as an integer first and only then copied into a double, so
    // no half-converted bit pattern is ever handled as a floating number.
    const uint64_t bits = Number<uint64_t>();
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
  }
  QString Text() {
    if (!FMemory)
      return FIO.ReadText();
    // A text is a mark, a count of UTF-16 units and the units themselves: three characters take 4
    // + 4 + 6 = 14 bytes. The count is widened to 64 bits before doubling, so a huge one cannot
    // wrap round and pass the check.
    if (Int32() != TkvStreamIO::TextMark)
      kv_eteitpeople_impl::RaiseRead();
    const int32_t count = Int32();
    // a count beyond the end is damage, found before anything is taken
    if (count < 0 || qint64(count) * 2 > FEnd - FAt)
      kv_eteitpeople_impl::RaiseRead();
    if (count == 0)
      return QString();
    QString text(count, Qt::Uninitialized);
    memcpy(text.data(), Take(qint64(count) * 2), size_t(count) * 2);
    if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
      qFromLittleEndian<char16_t>(text.utf16(), text.size(), text.data());
    return text;
  }
  // kvDouble, kvInt, or kvInt64 from the 32 bits stored; the null flag follows the value.
  template <class N>
  void Read(N& into) {
    // The value is stored even when the flag says null, so it has to be taken first and in every
    // case; otherwise the flag would be read from the middle of the value.
    const auto value = [this] {
      if constexpr (std::is_same_v<N, kvDouble>)
        return Double();
      else
        return Int32();
    }();
    if (Bool())
      into.SetNull();
    else
      into.SetValue(value);
  }
  // A row's base block (TkvDBItem::SaveToStream).
  void ItemBase(TkvDBItem* row) {
    // The tag is stored as a double and compared without its fraction. A NaN equals nothing, so it
    // is refused like any other wrong tag.
    const double tag = Double();
    if (!(std::trunc(tag) == static_cast<double>(TkvDBItem::StreamTag)))
      throw Exception(kv_eteitpeople_impl::BadItemData);
    row->SetState(TkvDBItem::isReadOnly, Bool());
    row->SetID(Text());
  }
  // Raises when the next table header (TkvTable::SaveToStream) announces more rows than
  // the bytes left can hold; takes nothing.
  void CheckTableCount(qint64 minRowBytes) {
    // The header is three 32-bit numbers, magic, version and count, so the count starts at byte 8
    // and the rows at byte 12. If twelve bytes cannot be peeked, nothing is judged here and the
    // reading of the header itself meets the problem.
    char header[12];
    if (!Peek(header, sizeof header))
      return;
    int32_t count;
    memcpy(&count, header + 8, 4);
    if (kv_eteitpeople_impl::CountBeyondBytes(qFromLittleEndian(count), Left() - 12, minRowBytes))
      kv_eteitpeople_impl::RaiseRead();
  }
  // The table header; the row count.
  int32_t TableHeader() {
    namespace impl = kv_eteitpeople_impl;
    // Each number is checked before the next one is taken, and a negative count is refused here
    // even when CheckTableCount could not look ahead.
    if (Number<uint32_t>() != TkvTable::StreamMagic)
      throw Exception(impl::BadTableData);
    if (Int32() != TkvTable::StreamVersion)
      throw Exception(impl::BadTableVersion);
    const int32_t count = Int32();
    if (count < 0)
      throw Exception(impl::BadTableData);
    return count;
  }

  // Steps over `count` bytes; raises, taking nothing, when fewer are left.
  void Skip(qint64 count) {
    if (FMemory) {
      if (count < 0 || count > FEnd - FAt)
        kv_eteitpeople_impl::RaiseRead();
      FAt += count;
      return;
    }
    // The bytes available are compared before seeking because a file can be positioned beyond its
    // end without an error; the shortage would show only at a later read.
    if (count < 0 || count > FStream->bytesAvailable() || !FStream->seek(FStream->pos() + count))
      kv_eteitpeople_impl::RaiseRead();
  }
  void SkipText() {
    if (Int32() != TkvStreamIO::TextMark)
      kv_eteitpeople_impl::RaiseRead();
    // A negative count becomes a negative step, which Skip refuses, so it needs no check of its
    // own.
    Skip(qint64(Int32()) * 2);
  }
  // A row's base block, each fault a read error.
  void SkipItemBase() {
    const double tag = Double();
    if (!(std::trunc(tag) == static_cast<double>(TkvDBItem::StreamTag)))
      kv_eteitpeople_impl::RaiseRead();
    // The single byte is the read-only flag that ItemBase takes between the tag and the ID.
    Skip(1);
    SkipText();
  }
  // A table header, each fault a read error; the row count.
  int32_t SkipTableHeader() {
    if (Number<uint32_t>() != TkvTable::StreamMagic || Int32() != TkvTable::StreamVersion)
      kv_eteitpeople_impl::RaiseRead();
    const int32_t count = Int32();
    if (count < 0)
      kv_eteitpeople_impl::RaiseRead();
    return count;
  }

private:
  const char* Take(qint64 count) {
    // Too few bytes count as all used up: the destructor then leaves the stream at its end, not at
    // the start of the value that did not fit.
    if (count > FEnd - FAt) {
      FAt = FEnd;
      kv_eteitpeople_impl::RaiseRead();
    }
    const char* at = FAt;
    FAt += count;
    return at;
  }

  QIODevice* FStream;
  TkvStreamIO FIO;
  QBuffer* FMemory = nullptr;
  const char* FBase = nullptr;
  const char* FAt = nullptr;
  const char* FEnd = nullptr;
};

// Checks the announced row count before the table starts reading, so a damaged header is refused
// while the table is still untouched. The header is only peeked at, and LoadFromStream reads it
// again from the same place. Sequential streams go straight to the table.
void kv_eteit::LoadItemStream(TkvTable* table, QIODevice* stream, qint64 minRowBytes) {
  if (!stream->isSequential()) {
    const QByteArray header = stream->peek(12);
    if (header.size() == 12) {
      int32_t count;
      memcpy(&count, header.constData() + 8, 4);
      count = qFromLittleEndian(count);
      const qint64 left = stream->bytesAvailable() - 12;
      if (kv_eteitpeople_impl::CountBeyondBytes(count, left, minRowBytes))
        kv_eteitpeople_impl::RaiseRead();
    }
  }
  table->LoadFromStream(stream);
}

// ---------------------------------------------------------------- results

T_kv_PeopleResult::T_kv_PeopleResult(TCollection* collection) : TkvDBItem(collection) {}

// The order and width of the values are shared with ReadFrom and ResultValueBytes; a change here
// has to be made in all three.
void T_kv_PeopleResult::SaveToStream(QIODevice* stream) {
  TkvDBItem::SaveToStream(stream);
  TkvStreamIO io(stream);
  io.WriteKvDouble(res_exit_time);
  io.WriteKvDouble(res_lag_time);
  io.WriteKvDouble(res_transit_time);
  // Both ids pass through a kvInt, so each takes the 4 bytes and the flag that the reader expects.
  kvInt cut;
  cut = i_id_plot;
  io.WriteKvInt(cut);
  cut = i_id_people;
  io.WriteKvInt(cut);
  io.WriteBool(OnCongestedPlot);
}

void T_kv_PeopleResult::LoadFromStream(QIODevice* stream) {
  // The reader lives for this one row and moves a memory stream on as it ends. A person reading
  // its records calls ReadFrom with its own reader, which avoids a stream position that has not
  // caught up yet.
  TkvEteItRowReader reader(stream);
  ReadFrom(reader);
}

void T_kv_PeopleResult::ReadFrom(TkvEteItRowReader& reader) {
  reader.ItemBase(this);
  reader.Read(res_exit_time);
  reader.Read(res_lag_time);
  reader.Read(res_transit_time);
  reader.Read(i_id_plot);
  reader.Read(i_id_people);
  OnCongestedPlot = reader.Bool();
}

void T_kv_PeopleResult::DoAssign(TkvDBItem* source) {
  // A source of another class is left to the base. For a result, just the members listed here are
  // copied and the base is not called.
  auto* other = dynamic_cast<T_kv_PeopleResult*>(source);
  if (!other)
    return TkvDBItem::DoAssign(source);
  Plot = other->Plot;
  Person = other->Person;
  res_exit_time = other->res_exit_time;
  res_lag_time = other->res_lag_time;
  res_transit_time = other->res_transit_time;
  i_id_plot = other->i_id_plot;
  i_id_people = other->i_id_people;
  OnCongestedPlot = other->OnCongestedPlot;
}

T_kv_PeopleResultTable::T_kv_PeopleResultTable(QObject* owner)
    : TkvTable(owner, kv_eteitpeople_impl::MemoryTableOptions, &kvMakeDBItem<T_kv_PeopleResult>) {}

void SortResults(T_kv_PeopleResultList& list) {
  // The sort is stable, so results with equal exit times keep the order they had.
  std::stable_sort(list.begin(), list.end(), [](const T_kv_PeopleResult* a, const T_kv_PeopleResult* b) {
    return kv_eteit::CompareDoubles(a->res_exit_time.Value(), b->res_exit_time.Value()) < 0;
  });
}

void RaiseResultMaxima(kvDouble& maxExit, kvDouble& maxLag, kvDouble& maxTransit, const T_kv_PeopleResult* result) {
  kv_eteitpeople_impl::Raise(maxExit, result->res_exit_time);
  kv_eteitpeople_impl::Raise(maxLag, result->res_lag_time);
  kv_eteitpeople_impl::Raise(maxTransit, result->res_transit_time);
}

// ---------------------------------------------------------------- persons

T_kv_People::T_kv_People(TCollection* collection) : TkvDBItem(collection) {
  SetState(isAutoID, true);
  i_id = -1;
}

T_kv_People::~T_kv_People() = default;

T_kv_PeopleTable* T_kv_People::GetPeopleTable() const {
  // An exact type match allows a plain static cast. A derived table, or none at all, goes through
  // the dynamic cast, which answers null for what is not a people table.
  IkvDBItemTable* table = GetTable();
  // asked per person in every bulk step: no cross cast for the usual table
  if (table && typeid(*table) == typeid(T_kv_PeopleTable))
    return static_cast<T_kv_PeopleTable*>(table);
  return dynamic_cast<T_kv_PeopleTable*>(table);
}

T_kv_EteItPlot* T_kv_People::GetPlot() const {
  // Two cases are kept apart: a person in no table has no plot and gets null, while a table
  // without a plot raises. Callers that fall back to the plot's values can therefore raise too.
  T_kv_PeopleTable* table = GetPeopleTable();
  if (!table)
    return nullptr;
  if (!table->Plot)
    throw Exception(QString::fromUtf8(KvEteItPersonWithoutPlot));
  return table->Plot;
}

const TkvEteItPersonOutcome& T_kv_People::NoOutcome() {
  // One empty record shared by all persons without findings. It is const, and writers go through
  // MakeOutcome to get a record of their own.
  static const TkvEteItPersonOutcome none;
  return none;
}

TkvEteItPersonOutcome& T_kv_People::MakeOutcome() {
  if (!FOutcome)
    FOutcome = std::make_unique<TkvEteItPersonOutcome>();
  return *FOutcome;
}

void T_kv_People::SetRoute(T_kv_EteItPlot* start, T_kv_EteItPlot* end) {
  // Clearing the route of a person that has no outcome leaves it without one; an outcome that
  // exists is overwritten, also with nulls.
  if (!FOutcome && !start && !end)
    return;
  TkvEteItPersonOutcome& outcome = MakeOutcome();
  outcome.StartPlot = start;
  outcome.EndPlot = end;
}

T_kv_PeopleResultTable* T_kv_People::GetResults() {
  // Records are kept either loose or in a table, not in both. The first call makes the table and
  // moves the loose rows into it: release gives up the pointer before the row joins the
  // collection, so it has one owner, and the list of emptied pointers is then cleared. This also
  // makes an outcome for a person that had none.
  TkvEteItPersonOutcome& outcome = MakeOutcome();
  if (!outcome.Results) {
    outcome.Results = TkvTable::Create<T_kv_PeopleResultTable>();
    for (std::unique_ptr<T_kv_PeopleResult>& row : outcome.Loose)
      row.release()->SetCollection(outcome.Results->Items());
    outcome.Loose.clear();
  }
  return outcome.Results.get();
}

T_kv_PeopleResultTable* T_kv_People::FindResults() const {
  if (!FOutcome)
    return nullptr;
  // With loose records waiting, a const call still has to build the table, hence the cast.
  // Pointers to the rows stay good, since the same objects move over. Without loose records the
  // answer may be null.
  if (FOutcome->Loose.empty())
    return FOutcome->Results.get();
  return const_cast<T_kv_People*>(this)->GetResults();
}

int T_kv_People::ResultCount() const {
  // Counts in whichever of the two forms the records are held, without making the table; ResultAt
  // does the same for one record.
  const TkvEteItPersonOutcome& outcome = Outcome();
  return outcome.Results ? outcome.Results->GetCount() : int(outcome.Loose.size());
}

T_kv_PeopleResult* T_kv_People::ResultAt(int index) const {
  const TkvEteItPersonOutcome& outcome = Outcome();
  return outcome.Results ? outcome.Results->GetResult(index) : outcome.Loose.at(size_t(index)).get();
}

void T_kv_People::TakeResults(std::vector<std::unique_ptr<T_kv_PeopleResult>>& rows) {
  // Replaces all earlier records and takes ownership of the rows. As long as no table exists they
  // stay loose. An existing table is refilled in place, so a pointer to the table obtained from
  // GetResults stays good, but pointers to its former rows do not.
  if (!FOutcome || !FOutcome->Results) {
    // no records and none before: nothing to hold them
    if (rows.empty() && (!FOutcome || FOutcome->Loose.empty()))
      return;
    MakeOutcome().Loose = std::move(rows);
    return;
  }
  T_kv_PeopleResultTable* table = FOutcome->Results.get();
  kv_eteitpeople_impl::InUpdate(table, [&] {
    table->Clear();
    for (std::unique_ptr<T_kv_PeopleResult>& row : rows)
      row.release()->SetCollection(table->Items());
    table->ListChanged();
  });
  rows.clear();
}

void T_kv_People::ReadResults(TkvEteItRowReader& reader) {
  // Runs before the header is taken, because the count is used for reserving memory below.
  reader.CheckTableCount(T_kv_PeopleResult::MinStreamBytes);
  std::vector<std::unique_ptr<T_kv_PeopleResult>> rows;
  try {
    const int32_t count = reader.TableHeader();
    // a sequential stream's count is not checked against its bytes
    if (reader.Left() >= 0)
      rows.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
      rows.push_back(std::make_unique<T_kv_PeopleResult>());
      T_kv_PeopleResult* row = rows.back().get();
      // The row gets its construction step before its values, so what the stream holds has the
      // last word. The two flags are cleared afterwards because a row just read is neither new nor
      // changed.
      row->AfterConstruction();
      row->ReadFrom(reader);
      row->SetState(isModified, false);
      row->SetState(isNew, false);
    }
  } catch (...) {
    // as a table read: the rows it had are gone
    rows.clear();
    TakeResults(rows);
    throw;
  }
  TakeResults(rows);
}

void T_kv_People::WriteResults(QIODevice* stream) {
  const TkvEteItPersonOutcome& outcome = Outcome();
  // Both branches have to give the same form: magic, version, count, then the rows. The loose
  // branch writes the header itself, which saves building a table just to store it, and
  // ReadResults need not know which branch wrote the data.
  if (outcome.Results) {
    outcome.Results->SaveToStream(stream);
    return;
  }
  TkvStreamIO io(stream);
  io.WriteInt32(static_cast<int32_t>(TkvTable::StreamMagic));
  io.WriteInt32(TkvTable::StreamVersion);
  io.WriteInt32(static_cast<int32_t>(outcome.Loose.size()));
  for (const std::unique_ptr<T_kv_PeopleResult>& row : outcome.Loose)
    row->SaveToStream(stream);
}

// A person in no table answers its own values.
kvDouble T_kv_People::GetA() const {
  // A value of the person's own wins, and null means the plot's is asked for. The getters that
  // follow work alike, with an empty string in the place of null for the typical projection. Use
  // the field itself where it matters whether the person has its own value, as IsIndividual does.
  if (!a.IsNull())
    return a;
  T_kv_EteItPlot* plot = GetPlot();
  return plot ? plot->GetA() : a;
}

kvDouble T_kv_People::GetC() const {
  if (!c.IsNull())
    return c;
  T_kv_EteItPlot* plot = GetPlot();
  return plot ? plot->GetC() : c;
}

kvDouble T_kv_People::GetPeopleProjection() const {
  if (!people_projection.IsNull())
    return people_projection;
  T_kv_EteItPlot* plot = GetPlot();
  return plot ? plot->GetPeopleProjection() : people_projection;
}

kvInt T_kv_People::GetMobilityGroupID() const {
  if (!id_mobility_group.IsNull())
    return id_mobility_group;
  T_kv_EteItPlot* plot = GetPlot();
  return plot ? plot->GetMobilityGroupID() : id_mobility_group;
}

QString T_kv_People::GetTypicalProjectionID() const {
  if (!id_typical_pp.isEmpty())
    return id_typical_pp;
  T_kv_EteItPlot* plot = GetPlot();
  return plot ? plot->GetTypicalProjectionID() : id_typical_pp;
}

void T_kv_People::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_People*>(source);
  if (!other)
    return TkvDBItem::DoAssign(source);
  // The outcome with its records, and i_id, are not copied. FName and FNameNumber go together, as
  // a name not yet built means nothing without its number. The group may differ from before, so
  // the table's cached answer is dropped.
  id_typical_pp = other->id_typical_pp;
  FName = other->FName;
  FNameNumber = other->FNameNumber;
  CustomName = other->CustomName;
  acad_x = other->acad_x;
  x = other->x;
  x_auto_calc = other->x_auto_calc;
  acad_y = other->acad_y;
  people_projection = other->people_projection;
  a = other->a;
  c = other->c;
  t0 = other->t0;
  id_mobility_group = other->id_mobility_group;
  if (T_kv_PeopleTable* table = GetPeopleTable())
    table->InvalidateGroups();
}

void T_kv_People::InitNew() {
  // a reset makes half a million at once, and few names are ever shown
  if (T_kv_PeopleTable* table = GetPeopleTable()) {
    FName = table->NamePrefix();
    FNameNumber = Index() + 1;
  }
}

const QString& T_kv_People::Name() const {
  // Built once, although the method is const: FName changes from prefix to full name and the
  // number goes to 0. With prefix "Hall" and number 3 the result is "Hall 3". Code reading FName
  // directly may see just the prefix.
  if (FNameNumber > 0) {
    FName = T_kv_PeopleTable::DefaultName(FName, FNameNumber - 1);
    FNameNumber = 0;
  }
  return FName;
}

void T_kv_People::SetNameText(const QString& value) {
  // Sets the text without judging whether it is a custom name and without notice of a change; the
  // number has to go, or Name would take the new text for a prefix.
  FName = value;
  FNameNumber = 0;
}

bool T_kv_People::HasDefaultName(int index) const {
  T_kv_PeopleTable* table = GetPeopleTable();
  // A negative index stands for the person's present place in its table. The expected name depends
  // on that place, so the same text can be the default at one index and not at another.
  const int at = index < 0 ? Index() : index;
  const QString expected = table ? table->DefaultNameFor(at) : T_kv_PeopleTable::DefaultName(QString(), at);
  return Name() == expected;
}

void T_kv_People::SetName(const QString& value) {
  if (value == Name())
    return;
  SetNameText(value);
  // Judged after the text is set. Typing exactly the default name for the present place therefore
  // makes the person an ordinary one again.
  CustomName = !HasDefaultName(-1);
  Changed();
}

bool T_kv_People::IsXAuto() {
  // An undecided flag is settled by comparing positions in the table, for all undecided persons at
  // once. A person in no table has no grid to compare with and counts as placed by hand.
  if (x_auto_calc == xaUndecided) {
    if (T_kv_PeopleTable* table = GetPeopleTable())
      table->UpdateAutoFlags();
    if (x_auto_calc == xaUndecided)
      x_auto_calc = xaManual;
  }
  return x_auto_calc == xaAuto;
}

bool T_kv_People::IsIndividual() {
  // Any value of its own makes a person individual, and SetCount spares such persons first. The
  // position is asked last because that may have to settle flags for the whole table.
  return CustomName || !a.IsNull() || !c.IsNull() || !id_mobility_group.IsNull() || !people_projection.IsNull() ||
         !id_typical_pp.isEmpty() || !IsXAuto();
}

void T_kv_People::SetX(const kvDouble& value) {
  if (value == x)
    return;
  // A position set this way becomes manual, and Arrange then leaves it alone unless it is null or
  // beyond the plot's end. PlaceAt sets a position and keeps the flag.
  x = value;
  x_auto_calc = xaManual;
  Changed();
}

void T_kv_People::PlaceAt(double value) {
  if (!x.IsNull() && x.Value() == value)
    return;
  x = value;
  Changed();
}

void T_kv_People::SetMobilityGroupID(const kvInt& value) {
  if (value == id_mobility_group)
    return;
  id_mobility_group = value;
  // The group is part of what HasOtherGroups remembers, so the memory is dropped before anyone
  // hears of the change.
  if (T_kv_PeopleTable* table = GetPeopleTable())
    table->InvalidateGroups();
  Changed();
}

void T_kv_People::ResetPerson(int index) {
  BeginUpdate();
  try {
    const int at = index < 0 ? Index() : index;
    T_kv_PeopleTable* table = GetPeopleTable();
    SetName(table ? table->DefaultNameFor(at) : T_kv_PeopleTable::DefaultName(QString(), at));
    // SetName compares with the name for the person's own index, which need not be the index
    // passed in, so the flag is cleared explicitly. The position is left null: a later Arrange has
    // to fill it, as ResetAll sees to.
    CustomName = false;
    a.SetNull();
    c.SetNull();
    x.SetNull();
    people_projection.SetNull();
    x_auto_calc = xaAuto;
    SetMobilityGroupID(kvInt());
    id_typical_pp.clear();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void T_kv_People::ReadServerRow(TkvDataSet* dataSet) {
  CustomName = false;
  id_typical_pp = dataSet->GetString(QStringLiteral("id_typical_pp"));
  acad_x = dataSet->GetDouble(QStringLiteral("acad_x"));
  x = dataSet->GetDouble(QStringLiteral("x"));
  acad_y = dataSet->GetDouble(QStringLiteral("acad_y"));
  people_projection = dataSet->GetDouble(QStringLiteral("people_projection"));
  a = dataSet->GetDouble(QStringLiteral("a"));
  c = dataSet->GetDouble(QStringLiteral("c"));
  t0 = dataSet->GetDouble(QStringLiteral("t0"));
  id_mobility_group = dataSet->GetInt(QStringLiteral("id_mobility_group"));
  // The row does not say how x came about. The decision waits for IsXAuto, since it depends on the
  // person's index and the number of persons in the table.
  x_auto_calc = xaUndecided;
}

void T_kv_People::ReadFields(TkvDataSet* dataSet) {
  id_typical_pp = dataSet->GetString(QStringLiteral("id_typical_pp"));
  SetID(dataSet->GetString(QStringLiteral("id")));
  SetNameText(dataSet->GetString(QStringLiteral("name")));
  x = dataSet->GetDouble(QStringLiteral("x"));
  people_projection = dataSet->GetDouble(QStringLiteral("people_projection"));
  a = dataSet->GetDouble(QStringLiteral("a"));
  c = dataSet->GetDouble(QStringLiteral("c"));
  t0 = dataSet->GetDouble(QStringLiteral("t0"));
  id_mobility_group = dataSet->GetInt(QStringLiteral("id_mobility_group"));
  i_id = dataSet->GetInt(QStringLiteral("i_id"));
  const QString autoField = QStringLiteral("x_auto_calc");
  // A missing or null field leaves the flag undecided, to be worked out from the position later.
  if (dataSet->FieldExists(autoField) && !dataSet->IsNull(autoField))
    x_auto_calc = dataSet->GetBool(autoField) ? xaAuto : xaManual;
  else
    x_auto_calc = xaUndecided;
  // Needs the name and i_id read above. The stored i_id serves as the index, so the name is
  // compared with the default for that number and not with the place the row happens to have now.
  CustomName = !HasDefaultName(i_id.Value());
}

void T_kv_People::WriteFields(TkvDBFields* fields) {
  T_kv_EteItPlot* plot = GetPlot();
  // GetPlot raises by itself for a table without a plot; this covers a person that is in no table.
  if (!plot)
    throw Exception(QString::fromUtf8(KvEteItPersonWithoutPlot));
  T_kv_EteItPlotTable* plots = plot->GetEteItPlotTable();
  const bool toFile = plots && plots->FileForm;
  // The calculation's id and the operator fields go just with a new row that is not written in the
  // file form, while t0 at the end goes only into that form.
  if (HasState(isNew) && !toFile) {
    IkvEteItCalculation* calc = plot->GetCalculation();
    fields->SetUUID(QStringLiteral("id_calc"), calc->AsCalculation()->ID());
    SetOperatorFields(fields);
  }
  fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetUUID(QStringLiteral("id_plot"), plot->GetID());
  fields->SetDouble(QStringLiteral("x"), x);
  fields->SetText(QStringLiteral("name"), Name());
  fields->SetDouble(QStringLiteral("a"), a);
  fields->SetDouble(QStringLiteral("c"), c);
  fields->SetUUID(QStringLiteral("id_typical_pp"), id_typical_pp);
  fields->SetInteger(QStringLiteral("id_mobility_group"), id_mobility_group);
  fields->SetDouble(QStringLiteral("people_projection"), people_projection);
  fields->SetInteger(QStringLiteral("i_id"), i_id);
  fields->SetInteger(QStringLiteral("i_id_plot"), plot->IndexNo);
  fields->SetBoolean(QStringLiteral("x_auto_calc"), IsXAuto());
  if (toFile)
    fields->SetDouble(QStringLiteral("t0"), t0);
}

void T_kv_People::SaveToStream(QIODevice* stream) {
  TkvDBItem::SaveToStream(stream);
  TkvStreamIO io(stream);
  io.WriteText(Name());
  io.WriteText(id_typical_pp);
  // A person without findings writes the empty outcome's values, so the block has the same length
  // for everyone. The order of the ten doubles, three ints and three flags is the one
  // LoadFromStream and PersonValueBytes count on.
  const TkvEteItPersonOutcome& outcome = Outcome();
  for (const kvDouble* value : std::initializer_list<const kvDouble*>{
           &acad_x, &acad_y, &x, &a, &c, &people_projection, &t0, &outcome.MaxExitTime, &outcome.MaxLagTime,
           &outcome.MaxTransitTime})
    io.WriteKvDouble(*value);
  io.WriteKvInt(id_mobility_group);
  io.WriteKvInt(outcome.i_id_plot_begin);
  io.WriteKvInt(outcome.i_id_plot_end);
  io.WriteBool(outcome.CrossesCongestion);
  io.WriteBool(CustomName);
  // Asking settles an undecided flag first, so the stream needs only a yes or no and a loaded
  // person is never undecided.
  io.WriteBool(IsXAuto());
  WriteResults(stream);
}

void T_kv_People::LoadFromStream(QIODevice* stream) {
  TkvEteItRowReader reader(stream);
  reader.ItemBase(this);
  CustomName = false;
  SetNameText(reader.Text());
  id_typical_pp = reader.Text();
  // the findings are read aside and kept only when there are any
  TkvEteItPersonOutcome read;
  for (kvDouble* value : {&acad_x, &acad_y, &x, &a, &c, &people_projection, &t0, &read.MaxExitTime,
                          &read.MaxLagTime, &read.MaxTransitTime})
    reader.Read(*value);
  reader.Read(id_mobility_group);
  reader.Read(read.i_id_plot_begin);
  reader.Read(read.i_id_plot_end);
  read.CrossesCongestion = reader.Bool();
  // An outcome that already exists is always overwritten, even by nulls; otherwise findings from
  // before the load would survive it.
  if (FOutcome || !read.MaxExitTime.IsNull() || !read.MaxLagTime.IsNull() || !read.MaxTransitTime.IsNull() ||
      !read.i_id_plot_begin.IsNull() || !read.i_id_plot_end.IsNull() || read.CrossesCongestion) {
    TkvEteItPersonOutcome& outcome = MakeOutcome();
    outcome.MaxExitTime = read.MaxExitTime;
    outcome.MaxLagTime = read.MaxLagTime;
    outcome.MaxTransitTime = read.MaxTransitTime;
    outcome.i_id_plot_begin = read.i_id_plot_begin;
    outcome.i_id_plot_end = read.i_id_plot_end;
    outcome.CrossesCongestion = read.CrossesCongestion;
  }
  CustomName = reader.Bool();
  x_auto_calc = reader.Bool() ? xaAuto : xaManual;
  // The same reader goes on into the records, because a memory stream's own position is not moved
  // until the reader ends.
  ReadResults(reader);
}

bool T_kv_People::HasCrowdPlot(const T_kv_EteItPlot* plot) const {
  if (!plot)
    return false;
  const std::vector<TkvEteItCrowdPlot>& plots = Outcome().CrowdPlots;
  return std::any_of(plots.begin(), plots.end(), [plot](const TkvEteItCrowdPlot& each) { return each.Plot == plot; });
}

void T_kv_People::AddCrowdPlot(T_kv_EteItPlot* plot, double time) {
  if (!plot)
    return;
  TkvEteItPersonOutcome& outcome = MakeOutcome();
  outcome.InCrowd = true;
  std::vector<TkvEteItCrowdPlot>& plots = outcome.CrowdPlots;
  // Keeps the list ordered by time, an equal time going after those already there. An insertion at
  // or before the earliest entry shifts that entry by one, so its index is moved on before times
  // are compared. With times 5, 8 and then 3, the 3 goes in at index 0, Earliest steps from 0 to
  // 1, and since 3 < 5 it returns to 0.
  const auto at =
      std::find_if(plots.begin(), plots.end(), [time](const TkvEteItCrowdPlot& each) { return each.t_died > time; });
  const int index = int(at - plots.begin());
  plots.insert(at, TkvEteItCrowdPlot{plot, time});
  if (outcome.Earliest >= index)
    ++outcome.Earliest;
  if (outcome.Earliest < 0 || time < plots[size_t(outcome.Earliest)].t_died)
    outcome.Earliest = index;
}

const TkvEteItCrowdPlot* T_kv_People::EarliestCrowdPlot() const {
  const TkvEteItPersonOutcome& outcome = Outcome();
  return outcome.Earliest < 0 ? nullptr : &outcome.CrowdPlots[size_t(outcome.Earliest)];
}

// ---------------------------------------------------------------- people table

T_kv_PeopleTable::T_kv_PeopleTable(QObject* owner)
    : TkvTable(owner, kv_eteitpeople_impl::MemoryTableOptions, &kvMakeDBItem<T_kv_People>) {}

IkvEteItCalculation* T_kv_PeopleTable::GetCalculation() const {
  return Plot ? Plot->GetCalculation() : nullptr;
}

QString T_kv_PeopleTable::DefaultName(const QString& prefix, int index) {
  // made for every generated person: one allocation, no number text of its own
  char digits[16];
  const int length = int(std::to_chars(digits, digits + sizeof digits, index + 1).ptr - digits);
  const qsizetype start = prefix.isEmpty() ? 0 : prefix.size() + 1;
  QString name(start + length, Qt::Uninitialized);
  QChar* out = name.data();
  if (start) {
    std::copy_n(prefix.constData(), prefix.size(), out);
    out[prefix.size()] = u' ';
  }
  for (int i = 0; i < length; ++i)
    out[start + i] = QLatin1Char(digits[i]);
  return name;
}

QString T_kv_PeopleTable::NamePrefix() const {
  // A snapshot goes before the live plot here, in PlotLength and in Arrange, so with one set these
  // take the name, length and thickness from it and do not ask the plot.
  if (Snapshot)
    return Snapshot->Name;
  return Plot ? Plot->GetName() : QString();
}

double T_kv_PeopleTable::PlotLength() const {
  if (Snapshot)
    return Snapshot->Length;
  // A missing plot or a null length counts as zero, which puts every automatic position at 0.
  return Plot && !Plot->GetLength().IsNull() ? Plot->GetLength().Value() : 0.0;
}

TkvEteItPlotSnapshot T_kv_PeopleTable::TakeSnapshot() const {
  if (!Plot)
    throw Exception(QString::fromUtf8(KvEteItPersonWithoutPlot));
  return TkvEteItPlotSnapshot{Plot->GetName(), PlotLength(), Plot->GetC().Value()};
}

double T_kv_PeopleTable::AutoPosition(int index, int count) const {
  // Spreads n persons evenly with a gap at both ends: on a length of 10, three stand at 2.5, 5 and
  // 7.5. The divisor is at least 1, even for an empty table. A count below 1 means the table's own
  // count.
  const int n = count < 1 ? GetCount() : count;
  const double value = (index + 1) * PlotLength() / (n + 1);
  // 2.5 * 1000 must stay 2500 although 2.5 / 3 * 3 may land just below it
  const double scaled = value * 1000.0;
  const double nearest = std::round(scaled);
  // Cut to thousandths, not rounded: 10 / 3 gives 3.333 and 20 / 3 gives 6.666. Values within a
  // millionth of a whole thousandth are taken as that thousandth.
  const double cut = std::fabs(scaled - nearest) < 1e-6 ? nearest : std::trunc(scaled);
  return cut / 1000.0;
}

void T_kv_PeopleTable::UpdateAutoFlags() {
  const double length = PlotLength();
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    T_kv_People* person = GetPeople(i);
    if (person->x_auto_calc != T_kv_People::xaUndecided)
      continue;
    // The grid value is not cut here as AutoPosition cuts it, and the tolerance of 0.001 covers
    // the difference: 6.6667 against a stored 6.666 still counts as automatic. Flags already
    // decided are left alone.
    const double grid = (i + 1) * length / (n + 1);
    person->x_auto_calc =
        std::fabs(grid - person->x.Value()) <= 0.001 ? T_kv_People::xaAuto : T_kv_People::xaManual;
  }
}

void T_kv_PeopleTable::Arrange() {
  if (GetCount() == 0)
    return;
  // Positions depend on the final count, so a call during an update only leaves a note, and
  // UpdateStateChanged does the work once the update has ended.
  if (IsUpdating()) {
    ArrangePending = true;
    return;
  }
  // Cleared before the bracket opens; otherwise closing it would find the note still set and start
  // another arrangement.
  ArrangePending = false;
  kv_eteitpeople_impl::InUpdate(this, [this] {
    const double length = PlotLength();
    T_kv_People* last = nullptr;
    bool endFree = true;
    // a person without a thickness of its own has the plot's, asked once
    std::optional<double> plotC;
    if (Snapshot)
      plotC = Snapshot->Thickness;
    const auto thickness = [&plotC](T_kv_People* person) {
      if (!person->c.IsNull())
        return person->c.Value();
      if (!plotC)
        plotC = person->GetC().Value();
      return *plotC;
    };
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
      T_kv_People* person = GetPeople(i);
      bool automatic = person->x.IsNull() || person->IsXAuto();
      // A manual position beyond the end, such as 12 on a plot now 10 long, is given up and the
      // person joins the automatic ones.
      if (!automatic && person->x.Value() > length) {
        person->x_auto_calc = T_kv_People::xaAuto;
        automatic = true;
      }
      if (automatic) {
        last = person;
        person->PlaceAt(AutoPosition(i, n));
      }
      // The end is taken once a person's half thickness reaches it. With length 10 and thickness
      // 0.2 that is from 9.9 on. The check follows the placing, so it sees the new position.
      if (endFree && person->x.Value() >= length - thickness(person) / 2)
        endFree = false;
    }
    if (last && endFree) {
      // If nobody reaches the end, the last automatic person is moved up to it: of 2.5, 5 and 7.5
      // the last becomes 9.9. Manual persons are never moved for this, and without an automatic
      // one the end stays free.
      last->PlaceAt(length - thickness(last) / 2);
      last->Changed();
    }
  });
}

void T_kv_PeopleTable::ResetAll(int count) {
  // A negative count resets everyone, otherwise only the first count persons. ResetPerson empties
  // the positions, so the arrangement has to follow, after the bracket.
  kv_eteitpeople_impl::InUpdate(this, [this, count] {
    for (int i = 0; i < GetCount() && (count < 0 || i < count); ++i)
      GetPeople(i)->ResetPerson(i);
  });
  Arrange();
}

void T_kv_PeopleTable::SetCount(int count) {
  if (GetCount() == count)
    return;
  InvalidateGroups();
  if (count > GetCount()) {
    // one list for a plot's persons instead of one per doubling
    Items()->Reserve(count);
    TkvTable::SetCount(count);
    return;
  }
  kv_eteitpeople_impl::InUpdate(this, [this, count] {
    // Goes from the end so that a deletion does not shift the indexes still to be visited. Five
    // persons cut to three, with the last one individual, lose indexes 3 and 2 and keep 0, 1 and
    // 4. Undecided positions are settled for all persons before the first deletion, while the
    // count still fits the grid.
    for (int i = GetCount() - 1; i >= 0 && GetCount() > count; --i) {
      T_kv_People* person = GetPeople(i);
      if (!person->IsIndividual())
        DeleteItem(person, false);
    }
  });
  // Too few ordinary persons were found, so the rest of the cut falls on individual ones.
  if (GetCount() != count)
    TkvTable::SetCount(count);
}

void T_kv_PeopleTable::RenamePrefix(const QString& oldPrefix, const QString& newPrefix) {
  if (GetCount() == 0 || oldPrefix == newPrefix)
    return;
  kv_eteitpeople_impl::InUpdate(this, [&] {
    for (int i = 0; i < GetCount(); ++i) {
      T_kv_People* person = GetPeople(i);
      // Only a name that is exactly the old default for its place is renamed, so typed names stay.
      // The old prefix has to be passed in because the table itself knows just the present one.
      if (person->Name() == DefaultName(oldPrefix, i)) {
        person->SetNameText(DefaultName(newPrefix, i));
        person->Changed();
      }
    }
  });
}

double T_kv_PeopleTable::GetTotalProjection() const {
  double total = 0.0;
  for (int i = 0; i < GetCount(); ++i)
    total += GetPeople(i)->GetPeopleProjection().Value();
  return total;
}

bool T_kv_PeopleTable::HasIndividual() const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetPeople(i)->IsIndividual())
      return true;
  return false;
}

bool T_kv_PeopleTable::HasOtherGroups(int waiting) {
  // 255 means not yet worked out; 0 and 1 are remembered answers. Waiting persons count with the
  // plot's own group, and those in the table with theirs or the plot's. The search ends at the
  // first group other than 1.
  if (FMixedGroups == 255) {
    FMixedGroups = 0;
    if (waiting > 0 && Plot && Plot->GetMobilityGroupID().Value() != 1)
      FMixedGroups = 1;
    for (int i = 0; i < GetCount(); ++i)
      if (GetPeople(i)->GetMobilityGroupID().Value() != 1) {
        FMixedGroups = 1;
        break;
      }
  }
  return FMixedGroups == 1;
}

void T_kv_PeopleTable::LoadItems(QIODevice* stream) {
  kv_eteit::LoadItemStream(this, stream, T_kv_People::MinStreamBytes);
  // The group answer from before the load says nothing about the new persons.
  InvalidateGroups();
}

void T_kv_PeopleTable::SkipItems(QIODevice* stream) {
  namespace impl = kv_eteitpeople_impl;
  if (stream->isSequential()) {
    // nothing to seek over: read into a table of its own
    auto scratch = TkvTable::Create<T_kv_PeopleTable>();
    scratch->Plot = Plot;
    scratch->LoadItems(stream);
    return;
  }
  TkvEteItRowReader reader(stream);
  // Follows the written layout exactly: base block, two texts and the fixed values, then a nested
  // table header with its result rows. Nothing is created, and the reader leaves a memory stream
  // just behind the last row.
  const int32_t persons = reader.SkipTableHeader();
  for (int32_t i = 0; i < persons; ++i) {
    reader.SkipItemBase();
    reader.SkipText();  // name
    reader.SkipText();  // id_typical_pp
    reader.Skip(impl::PersonValueBytes);
    const int32_t results = reader.SkipTableHeader();
    for (int32_t k = 0; k < results; ++k) {
      reader.SkipItemBase();
      reader.Skip(impl::ResultValueBytes);
    }
  }
}

void T_kv_PeopleTable::DoAdded(TkvDBItem* item) {
  InvalidateGroups();
  if (!AutoRespace)
    return;
  kv_eteitpeople_impl::InUpdate(this, [this] {
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
      T_kv_People* person = GetPeople(i);
      // The count already includes the new person, so n - 1 gives the grid the others stood on. On
      // a length of 10, going from two to three moves 3.333 to 2.5 and 6.666 to 5, and the new one
      // without a position gets 7.5. A person not on the old grid stays where it is.
      if (person->x.IsNull() || kv_eteit::SameDouble(person->x.Value(), AutoPosition(i, n - 1))) {
        person->x = AutoPosition(i, n);
        person->Changed();
      }
    }
  });
  TkvTable::DoAdded(item);
}

void T_kv_PeopleTable::AfterDelete() {
  TkvTable::AfterDelete();
  Arrange();
}

void T_kv_PeopleTable::DeleteFromDB(TkvQuery* /*query*/, TkvDBItem* item) {
  InvalidateGroups();
  if (!AutoRespace)
    return;
  kv_eteitpeople_impl::InUpdate(this, [this, item] {
    // Renumbers as if the item were already gone: deleting "Hall 2" of three turns "Hall 3" into
    // "Hall 2". Persons with a custom name keep it but still use up a number, so default names go
    // on matching their places.
    int number = 0;
    for (int i = 0; i < GetCount(); ++i) {
      T_kv_People* person = GetPeople(i);
      if (person == item)
        continue;
      if (!person->CustomName) {
        person->SetNameText(DefaultNameFor(number));
        person->Changed();
      }
      ++number;
    }
  });
}

void T_kv_PeopleTable::UpdateStateChanged(bool entering) {
  TkvTable::UpdateStateChanged(entering);
  // Carries out an arrangement asked for during the update, one time however often it was asked
  // for.
  if (!entering && ArrangePending)
    Arrange();
}
