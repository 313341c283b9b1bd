#pragma once
// Every window stays on the screen it shows on: a window larger than the screen's work
// area (a size laid out for a larger screen, a placement kept from one, a large desktop
// font) is made to fit when it shows, and one that grows past the work area later (a
// page with a larger minimum opened in it) is brought back.

class QWidget;

// Fits the window into its screen's work area: no larger than it (its minimum too) and
// wholly inside it. Maximized and full-screen windows are the desktop's to place.
void KvFitWindowToScreen(QWidget* window);
// Fits every window of the application as it shows and as it grows; once.
void InstallKvScreenFit();
