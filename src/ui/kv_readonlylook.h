#pragma once
// A line edit that takes no input shows it: the window's colour instead of the colour of
// an input field (Qt draws a read-only edit like an editable one).

class QLineEdit;
class QWidget;

// The edit's background follows its read-only state.
void KvShowReadOnlyLook(QLineEdit* edit);
// The same for every line edit below the container, but those of combo boxes.
void KvShowReadOnlyEdits(QWidget* container);
