#pragma once
// Bringing the control an error concerns into view and focus: every tab page that
// holds it becomes current, then the control (or the first focusable control inside
// it) takes the focus.

class QWidget;

// The first control in the tab order inside `control` that is a tab stop, enabled,
// has a parent and is shown with its window; none for no control or when there is none.
QWidget* FindFirstFocusable(QWidget* control);

// Selects every enclosing tab page (QTabWidget, QStackedWidget), then focuses the
// control or, when it cannot take the focus, the first focusable control inside it.
// A control whose window was never shown only gets its pages selected. Never throws.
void FocusControl(QWidget* control);

// Makes TkvError::GoToControl focus through FocusControl. Call once at program start.
void InstallKvFocusControl();
