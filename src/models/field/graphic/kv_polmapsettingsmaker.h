#pragma once
// Puts the drawing settings into every field-model drawing made afterwards: the drawing's
// library sits below the settings' and cannot make them itself.

// Once at start-up, before the first field-model drawing; calling again changes nothing.
void InstallKvPolMapSettings();
