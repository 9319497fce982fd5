#pragma once

class QWidget;

namespace korvane::qt {

// Gives the window its fonts. The family is the desktop's when that has Cyrillic letters, else
// DejaVu Sans. Each font of the form (the window font, and each font a control sets for itself) takes
// the largest pixel size, up to the designed one (points at 96 dpi), at which every caption written in
// it fits the room it has: a button its face; a label, check box or radio button the space up to the
// next control on its right or its frame's edge; a grid its designed column for the text named by its
// property fitText. A check box or radio button is widened into that space when its caption needs it.
// A label with the property anchorRight keeps its right edge and takes no part.
void FitFonts(QWidget& window);

}  // namespace korvane::qt
