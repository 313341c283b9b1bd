/*
 * Translates calculation type codes into a display title or an internal name through one constant
 * table. Both public functions search it with Find and differ in what they return for an unknown
 * code: a fixed title or an empty string.
 */
#include "core/kv_filetypetitles.h"

namespace {

struct TTypeRow {
  int Code;
  const char* Name;
  const char* Title;
};

// Codes have to be unique, as the search stops at the first match; 12 and 13 have no row. The
// position of a row carries no meaning, so gaps do no harm.
const TTypeRow kTypes[] = {
    {0, "TF_FOLDER", "Папка"},
    {1, "TF_CALC_NET_IM", "Vizedav-ОП (интегральная модель)"},
    {2, "TF_CALC_OFP_ZONE", "Vizedav-ОП (зонная модель)"},
    {3, "TF_CALC_FIELD", "Vizedav-ОП (полевая модель)"},
    {4, "TF_CRIT_TIME_6M", "Vizedav-ОП (для помещения высотой до 6м)"},
    {5, "TF_CALC_NET", "Vizedav-ЭВ"},
    {6, "TF_CALC_NET_MS", "Vizedav-ЭВ+"},
    {7, "TF_CALC_RISK_INDUSTRIAL", "Vizedav-РП"},
    {8, "TF_CALC_ETE_IT", "Vizedav-ЭВ (индивидуально-поточная модель)"},
    {9, "TF_CALC_ES_FSR", "Vizedav-ЭК (требования)"},
    {10, "TF_CALC_ES_FSD", "Vizedav-ЭК (декларация)"},
    {11, "TF_CALC_ES_FSAP", "Vizedav-ЭК (мероприятия)"},
    {14, "TF_CALC_ES_CALC", "Vizedav-ЭК (расчеты)"},
    {15, "TF_CALC_FDS", "Vizedav-ОП (полевая модель FDS)"},
    {16, "TF_CALC_OBJECT", "Vizedav-Здание"},
};

// The pointer leads into the static table and so stays valid; null means the code has no row.
const TTypeRow* Find(int code) {
  for (const TTypeRow& row : kTypes)
    if (row.Code == code) return &row;
  return nullptr;
}

}  // namespace

QString GetFileTypeTitle(int code) {
  const TTypeRow* row = Find(code);
  return row ? QString::fromUtf8(row->Title) : QStringLiteral("Неизвестный тип");
}

QString GetFileTypeName(int code) {
  const TTypeRow* row = Find(code);
  return row ? QString::fromLatin1(row->Name) : QString();
}
