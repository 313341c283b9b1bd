#pragma once
// Copy-and-multiply of an individual-flow plot, shared by the plots and scheme pages: the
// range dialog gives the numbers of the copies, one copy a number. Every copy is a new row
// with fresh ids for itself and its persons, so a save inserts them and never touches the
// source's rows.

#include <QString>

#include <cstdint>

class QWidget;
class T_kv_EteItPlot;
class T_kv_EteItPlotTable;

// Copies of source numbered first..last into its table. Refused (false, nothing added,
// the reason in error) when a number is already a plot's name; the message names them.
bool KvEteItCopyPlot(T_kv_EteItPlot* source, int64_t first, int64_t last, QString* error = nullptr);

// The command: asks the range (both fields showing the plot count) and copies; a refusal
// is shown as an error. False when nothing was copied.
bool KvEteItCopyPlotAsk(QWidget* owner, T_kv_EteItPlot* source);
