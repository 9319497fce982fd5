#pragma once

#include <QByteArray>
#include <QString>

#include "export/ResultsSheet.h"

class QPagedPaintDevice;
class QPrinter;

namespace korvane::qt {

// Draws the results sheet on A4 portrait pages: the title, then each table with its header row at the
// top of every page it runs onto. A table wider than the page is set in a smaller type, down to a
// least size that stays legible, and past that split into slices of columns, each repeating the
// table's key columns (the place, number and name; the number of the lap table). A text too long for
// its column (a long name) is wrapped rather than cut, at spaces or, in a word longer than the line,
// anywhere; its row grows, and rows never break across pages (one taller than a page is cut at its
// end). The title wraps the same way.
// False when the device cannot be painted on.
bool PaintResultsSheet(const ResultsSheet& sheet, QPagedPaintDevice& device);

// The sheet as a PDF document's bytes; false with the reason in Russian.
bool ResultsPdf(const ResultsSheet& sheet, QByteArray& bytes, QString& error);

// Sets the printer up for the sheet (A4 portrait, the sheet's title as the document name) and draws it.
bool PrintResultsSheet(const ResultsSheet& sheet, QPrinter& printer);

}  // namespace korvane::qt
