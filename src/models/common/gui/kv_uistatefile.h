#pragma once
// UI-state files of the older models' editors: a few int32 values (active pages, panel
// widths) per calculation, little-endian, no header, in the Data folder. Only a GUID id
// names a file; a short or unreadable file is a miss; a file is written through a temporary
// file and a rename, and one that cannot be written is skipped.

#include <QString>
#include <QVector>

#include <cstdint>

// folder + exe_version + tag + id; empty when the id is no GUID text or the folder is empty.
QString kv_ui_state_file_name(const QString& folder, const QString& tag, const QString& id);
// False (values untouched) when the file is missing, shorter than count values or unreadable.
bool kv_ui_state_read(const QString& fileName, int count, QVector<int32_t>& values);
// False when the name is empty or the file could not be written; creates the folder.
bool kv_ui_state_write(const QString& fileName, const QVector<int32_t>& values);
