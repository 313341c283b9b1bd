#pragma once
// The remembered column choice of the string-grid export: one small file per table,
// Data/<table key>_export_col, little-endian int32 N and then N int32 grid column indexes.

#include <QByteArray>
#include <QString>

#include <vector>

// The file key of a table: the title lower-cased, Russian letters and the space turned
// into Latin ones by keyboard position, every other character but those Latin ones
// dropped ("Список ошибок" gives cpicok_ohibok).
QString export_table_key(const QString& title);

// The program's Data folder (with a trailing "/").
QString export_choice_folder();
// folder + key + "_export_col"; the Data folder unless given.
QString export_choice_file_name(const QString& table_key, const QString& folder = QString());

// The saved indexes that name a column of a grid with `column_count` columns, in file
// order. A count not above 0 means no choice; a count past the file's end gives the
// indexes actually there; negative indexes and those not below column_count are dropped.
std::vector<int> parse_export_choice(const QByteArray& data, int column_count);
// The file's bytes for the given indexes.
QByteArray export_choice_bytes(const std::vector<int>& columns);

// parse_export_choice of the file; empty when it is missing or unreadable.
std::vector<int> read_export_choice(const QString& file_name, int column_count);
// Writes the file anew through a temporary file in the same folder (made when missing).
// Raises Exception with a Russian message naming the file when it cannot be written.
void write_export_choice(const QString& file_name, const std::vector<int>& columns);
