#pragma once
// Runs a handler on Enter in an edit (before the edit's own key handling) and when the user
// leaves it (after the edit's own handling), as the field editors apply a typed value.

#include <QObject>

#include <array>
#include <functional>

class TFr_kv_Edit;

// The two hooks, children of the edit: an owner that may be destroyed before the edit
// deletes them first, so the edit losing the focus as it goes reaches nothing half-gone.
std::array<QObject*, 2> KvPolHookEnterAndExit(TFr_kv_Edit* edit, const std::function<void()>& run);
