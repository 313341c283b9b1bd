#pragma once
// Painting the scheme's canvas records with QPainter: the whole picture into a QImage, one
// box, one legend entry, and the hover and selection highlights over a shown picture.
// Colours are the toolkit's COLORREF globals.

#include <QColor>
#include <QImage>

#include <cstdint>

#include "models/common/kv_scheme.h"

class QPainter;
class TkvSchemeFont;

QColor kv_scheme_color(uint32_t colorref);

// The whole picture, scheme_width × scheme_height (white only without rooms); fills the
// links' hover boxes and the legend entries' colours, and notes the canvas revision it was
// painted from (picture_revision). Raises std::bad_alloc, the picture
// unchanged, when a picture of that size cannot be made.
void kv_scheme_draw_canvas(TkvSchemeData& scheme, int32_t room_count, QImage& picture, TkvSchemeFont& font);

// The legend entries' colours: the box kinds' fill and back colours with white symbols,
// the link kinds' bars with dark symbols on white.
void kv_scheme_color_descriptions(TkvSchemeData& scheme);

// One box (font white, size 8, on the colour of its kind).
void kv_scheme_draw_object(QPainter& painter, const TkvSchemeData& scheme, int32_t index, TkvSchemeFont& font);

// One legend entry: the symbol box or bar, the symbol, the bold text.
void kv_scheme_draw_description(QPainter& painter, const _TCANVAS_DESCRIPTION_& d, TkvSchemeFont& font);

// Finds what lies under (x, y) on a painter showing the picture at (0, 0); when the hover
// changed repaints the picture and the new hover; draws the selection on every call.
void kv_scheme_highlight(QPainter& painter, const TkvSchemeData& scheme, TkvSchemeHover& hover,
                         const QImage& picture, int32_t x, int32_t y, TkvSchemeFont& font);
