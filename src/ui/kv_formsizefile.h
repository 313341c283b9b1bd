#pragma once
// Placement files of single windows: Data/ + the window's object name + "_size", four
// little-endian 32-bit integers: top, left, height, width.

class QWidget;

// Applies a saved placement when the file exists: position always, size unless the
// window is of fixed size. A short or unreadable file changes nothing.
void LoadFormSizeFile(QWidget* form);
// Writes the window's placement (the Data folder is made when missing). Failures are
// ignored: a lost placement is not worth an error box.
void SaveFormSizeFile(QWidget* form);
