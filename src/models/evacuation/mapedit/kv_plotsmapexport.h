#pragma once
// The plan export of the plot-map editor: a JPEG picture of the scene at the picture
// settings' size, or a one-page PDF of the active floor with the optional-content layers
// "Images" (the underlays) and "EvacTime" (everything else of the floor).

#include <QString>

// The save dialog's choice: ".pdf" in any letter case writes a PDF, anything else a JPEG.
bool KvPlotsMapIsPDFName(const QString& fileName);
