#pragma once
// The texts the older models' editor frames (integral and zone) show around their room and
// opening commands: the refusals without a chosen item, the delete questions, and the room
// key a new room adds to a report's chosen rooms.

#include <QString>

#include <cstdint>

enum class TkvItemAction { Update, Copy, View, Delete, SetFire };

// "В действие отказано!  Выберите помещение, которое хотите изменить." …, "… в котором
// хотите начать пажар." for SetFire.
QString kv_room_refusal(TkvItemAction action);
// "В действие отказано!  Выберите проём, который хотите изменить." … (no SetFire: empty).
QString kv_opening_refusal(TkvItemAction action);
// With linked openings the warning that they go too, with their count.
QString kv_room_delete_question(const QString& name, int32_t linked_openings);
QString kv_opening_delete_question(const QString& name);
// "(number)," appended unless every room is chosen (the empty key text stands for all).
void kv_append_room_key(QString& keys, bool all, int32_t number);
