// Server date-time texts from arbitrary UTF-8: whatever parses writes back to a text
// that parses to the same value.

#include <QString>

#include <cstdint>
#include <cstdlib>

#include "db/kv_dbfield.h"
#include "db/kv_dbfieldtext.h"
#include "platform/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

  try {
    const TkvTimeStamp stamp = ParseTimeStamp(text);
    const QString written = TimeStampToText(stamp);
    if (!(ParseTimeStamp(written) == stamp)) abort();
    if (!IsEmptyTimeStamp(stamp) && CompareTimeStamps(stamp, stamp)) abort();
  } catch (const Exception&) {
  }

  TDateTime value = 0;
  if (TryParseDBDateTime(text, value)) {
    TDateTime again = 0;
    if (!TryParseDBDateTime(DateTimeToSQLText(value), again) || again != value) abort();
    // 30.12.1899 00:00 is the value 0, which the system keeps as "no date"
    if (DateTimeToText(value).size() != (value == 0 ? 0 : 19)) abort();
    TkvDBField f;
    f.SetServerText(kvftTimeStamp, text, false);
    if (f.AsDateTime() != value) abort();
  }
  value = 0;
  if (TryParseDBDate(text, value)) {
    TDateTime again = 0;
    if (!TryParseDBDateTime(DateTimeToSQLText(value), again) || again != value) abort();
  }
  return 0;
}
