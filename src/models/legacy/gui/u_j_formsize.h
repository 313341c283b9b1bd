#pragma once
// Window placement files of the toolkit: Data/ + the form's name + "_size", four
// little-endian 32-bit integers: top, left, height, width.

class QWidget;

// Applies a saved placement when the file exists: position always, size unless the
// form is a fixed-size dialog. A short or unreadable file changes nothing.
void load_form_size(QWidget* form);
// Writes the form's placement (the Data folder is created when missing). Never raises:
// it runs from close events, where an exception would end the program.
void save_form_size(QWidget* form);
