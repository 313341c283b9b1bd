#pragma once
// The individual-flow scheme as a picture: the layout of kv_eteitschemelayout.h (no OpenGL
// needed) drawn on a scheme canvas in scheme units — white sheet, title, one box a plot
// with its name, the links as arrows, the legend. The metafile the scheme page saves and
// the image it is compared with are drawn alike.

#include <QByteArray>
#include <QImage>
#include <QString>

#include "models/evacuation/eteit/kv_eteitschemelayout.h"

class TkvSchemeCanvas;
class TkvSchemeFont;
class T_kv_EteItLinkTable;
class T_kv_EteItPlotTable;

// Lays the plots out with the font's "8" and writes the links' points; the plots' scheme
// rectangles are then those of this layout (a scheme panel lays out anew before it draws).
TkvEteItSchemeExtents KvEteItSchemePictureLayout(T_kv_EteItPlotTable& plots, T_kv_EteItLinkTable* links,
                                                 TkvSchemeFont& font);
// Draws a laid-out scheme; nothing when it is not drawable.
void DrawScheme(TkvSchemeCanvas& canvas, T_kv_EteItPlotTable& plots, T_kv_EteItLinkTable* links,
                const TkvEteItSchemeExtents& extents);

// The whole metafile; empty when there is nothing to draw or a record failed.
QByteArray KvEteItSchemeEmf(T_kv_EteItPlotTable& plots, T_kv_EteItLinkTable* links, TkvSchemeFont& font);
// The same picture on a white image; null when there is nothing to draw.
QImage KvEteItSchemeImage(T_kv_EteItPlotTable& plots, T_kv_EteItLinkTable* links, TkvSchemeFont& font);
