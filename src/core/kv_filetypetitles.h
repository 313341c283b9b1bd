#pragma once
// Titles of the calculation-file type codes, as the file views show them.

#include <QString>

// "Папка" for 0, "Vizedav-ОП (полевая модель)" for 3, ...; "Неизвестный тип" for a code
// without one.
QString GetFileTypeTitle(int code);
// The server's name of the code ("TF_FOLDER", "TF_CALC_FIELD", ...); empty for none.
QString GetFileTypeName(int code);
