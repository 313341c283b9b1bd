#pragma once
// Dictionaries shared by many units: objects by name or by number, texts by number.
// The dictionaries do not own the objects they hold.

#include <QHash>
#include <QString>

#include <cstdint>

template <class T = void>
using TkvDictNamedObject = QHash<QString, T*>;
template <class T = void>
using TkvDictIndexedObject = QHash<intptr_t, T*>;
template <class T = void>
using TkvDictIndexedObject32 = QHash<int32_t, T*>;
template <class T = void>
using TkvDictIndexedObject64 = QHash<int64_t, T*>;
using TkvDictIndexedString32 = QHash<int32_t, QString>;
