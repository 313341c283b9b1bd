/*
 * Holds a calculation's origin and its editing periods, and turns them into two outer forms: a
 * tagged binary stream and SQL text for the server. The stream carries the periods only; the
 * origin fields are public, and the calculation file stores them in its XML instead. Loading
 * therefore replaces the periods and leaves the origin as it was. SendToServer runs whatever
 * MakeServerSQL builds, with an empty text meaning there is nothing to send.
 */
#include "calc/kv_calceditlog.h"

#include "calc/kv_calculation.h"
#include "core/kv_application.h"
#include "core/kv_streamio.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"

namespace kv_calceditlog_impl {
constexpr uint32_t LogTag = 0x4C454646;  // "FFEL"
constexpr int32_t LogVersion = 1;
constexpr int32_t EntryEnd = -1;
// bytes of an entry besides its two texts: two text heads, file type, two dates, marker
constexpr qint64 EntryFixedBytes = 2 * 8 + 4 + 8 + 8 + 4;
const QString SqlSource = QStringLiteral("SELECT sh_computing.fn_sys_user_calc_files_i($VALUES$);");
const QString SqlHistory = QStringLiteral("SELECT sh_computing.fn_sys_user_calc_files_hist_i($VALUES$);");
}  // namespace kv_calceditlog_impl

TkvFileEditLog::TkvFileEditLog() = default;

TkvFileEditLog::~TkvFileEditLog() { Clear(); }

void TkvFileEditLog::Clear() {
  SourceWorkstation.clear();
  SourceCalcId.clear();
  SourceUser.clear();
  // Negative stands for "not known"; the calculation file's reader puts the calculation's own type
  // code in place of a negative value.
  SourceFileType = -1;
  ClearEntries();
}

void TkvFileEditLog::ClearEntries() { FEntries.clear(); }

bool TkvFileEditLog::IsEmpty() const {
  return SourceWorkstation.isEmpty() && SourceCalcId.isEmpty() && SourceUser.isEmpty() && FEntries.empty();
}

void TkvFileEditLog::AddEntry(TkvFileEditLogItem* entry) {
  if (entry)
    FEntries.emplace_back(entry);
}

void TkvFileEditLog::AddEntry(std::unique_ptr<TkvFileEditLogItem> entry) {
  if (entry)
    FEntries.push_back(std::move(entry));
}

void TkvFileEditLog::SaveToStream(QIODevice* stream) const {
  using namespace kv_calceditlog_impl;
  TkvStreamIO io(stream);
  io.WriteSignature(LogTag, LogVersion);
  // LoadFromStream reads this number and drops it, but it must stay: the count is expected right
  // after it.
  io.WriteInt32(0);
  io.WriteInt32(static_cast<int32_t>(FEntries.size()));
  for (const auto& entry : FEntries) {
    io.WriteText(entry->Workstation);
    io.WriteText(entry->User);
    io.WriteInt32(entry->FileType);
    io.WriteDouble(entry->Start);
    io.WriteDouble(entry->End);
    // Entries carry no length of their own, so this marker is how the reader notices that it has
    // lost step with the fields.
    io.WriteInt32(EntryEnd);
  }
}

void TkvFileEditLog::LoadFromStream(QIODevice* stream) {
  using namespace kv_calceditlog_impl;
  // Done before the signature check, so a foreign tag or version leaves an empty list, not the
  // previous entries.
  ClearEntries();
  TkvStreamIO io(stream);
  if (!io.CheckSignature(LogTag, LogVersion))
    return;
  try {
    io.ReadInt32();
    const int32_t count = io.ReadInt32();
    // a damaged count must not make us loop (or allocate) far beyond the data
    if (count < 0 || (!stream->isSequential() && qint64(count) * EntryFixedBytes > stream->bytesAvailable()))
      throw Exception(QStringLiteral("Ошибка чтения данных"));
    for (int32_t i = 0; i < count; ++i) {
      // Stored before it is filled; if a read below raises, the handlers clear the list and the
      // half-read entry goes with it.
      FEntries.push_back(std::make_unique<TkvFileEditLogItem>());
      TkvFileEditLogItem& entry = *FEntries.back();
      entry.Workstation = io.ReadText();
      entry.User = io.ReadText();
      entry.FileType = io.ReadInt32();
      entry.Start = io.ReadDouble();
      entry.End = io.ReadDouble();
      if (io.ReadInt32() != EntryEnd)
        throw Exception(QStringLiteral("Ошибка чтения данных"));
    }
  } catch (const Exception& e) {
    ClearEntries();
    throw Exception(e.Message());
  } catch (const std::exception& e) {
    ClearEntries();
    throw Exception(QString::fromLocal8Bit(e.what()));
  }
}

QString TkvFileEditLog::MakeServerSQL(TkvCalculation* calculation) const {
  using namespace kv_calceditlog_impl;
  // From here on the calculation is not null, which SendToServer relies on too.
  if (!calculation || calculation->ID().isEmpty() || IsEmpty())
    return QString();
  TkvCalcTypeInfo info;
  calculation->GetFileType(info);
  TkvApplication* app = KvApplicationIfExists();
  const QString userId = KvCurrentUserId();
  const QString workstation = app ? app->WorkstationId() : QString();

  QStringList lines;
  TkvDBFields fields;
  fields.SetUUID(QStringLiteral("id_calc"), calculation->ID());
  fields.SetUUID(QStringLiteral("id_calc_source"), SourceCalcId);
  fields.SetUUID(QStringLiteral("id_user"), userId);
  fields.SetUUID(QStringLiteral("id_user_source"), SourceUser);
  fields.SetSmallInt(QStringLiteral("type_file"), kvInt(info.Code));
  fields.SetSmallInt(QStringLiteral("type_file_source"), kvInt(SourceFileType));
  fields.SetText(QStringLiteral("id_computer"), workstation);
  fields.SetText(QStringLiteral("id_computer_source"), SourceWorkstation);
  // The template is copied because replace edits the string in place.
  lines << QString(SqlSource).replace(sqlvValues, fields.GetValuesText());
  // One more statement per period: a log with two entries gives three lines, the origin first.
  for (const auto& entry : FEntries) {
    // Without this the origin's columns, such as "id_calc_source", would stay among the history
    // values.
    fields.Clear();
    fields.SetUUID(QStringLiteral("id_calc"), calculation->ID());
    // The user, file type and workstation recorded with the period, not the current ones used
    // above.
    fields.SetUUID(QStringLiteral("id_user"), entry->User);
    fields.SetSmallInt(QStringLiteral("type_file"), kvInt(entry->FileType));
    fields.SetTimeStamp(QStringLiteral("time_start"), entry->Start);
    fields.SetTimeStamp(QStringLiteral("time_end"), entry->End);
    fields.SetText(QStringLiteral("id_computer"), entry->Workstation);
    lines << QString(SqlHistory).replace(sqlvValues, fields.GetValuesText());
  }
  return lines.join(QLatin1Char('\n'));
}

void TkvFileEditLog::SendToServer(TkvCalculation* calculation) const {
  const QString sql = MakeServerSQL(calculation);
  // Also covers a null calculation, so the connection below is asked of a real one.
  if (sql.isEmpty())
    return;
  TkvQuery query(nullptr, calculation->Connection());
  query.SQL() << sql;
  query.Open();
}
