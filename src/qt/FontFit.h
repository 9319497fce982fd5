#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace korvane::qt {

// The family the window's texts are drawn in: the desktop's when it has Cyrillic letters; else DejaVu
// Sans, a common sans family or any family among `cyrillicFamilies` (those that fontconfig says cover
// Russian), in that order. With no such font at all it stays the desktop's (whose Russian is boxes).
QString ChooseCyrillicFamily(const QString& desktop, bool desktopHasCyrillic,
                             const QStringList& cyrillicFamilies);

// What the window tells the operator when no font there draws Russian letters (fontconfig knows none
// that covers Russian, nor does the desktop's): which package to install, its name in Latin letters,
// which any font draws. Empty when a font does.
QString MissingCyrillicNotice();

// Gives the window its fonts. The family is the one ChooseCyrillicFamily gives. Each font of the form (the
// window font, and each font a control sets for itself) takes the largest pixel size, up to the designed one
// (points at 96 dpi), at which every caption written in it fits the room it has: a button its face within
// the frame's line; a label, check box or radio button the space up to the next control on its right or its
// frame's edge; a grid its designed column for the text named by its property fitText. A check box or radio
// button is widened into that space when its caption needs it. A label with the property anchorRight keeps
// its right edge and takes no part.
void FitFonts(QWidget& window);

}  // namespace korvane::qt
