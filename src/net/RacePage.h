#pragma once

#include <string>
#include <string_view>

#include "net/LiveResults.h"

namespace korvane {

// The live results page as the server sends it: the page's text with the race as it stands written in,
// so a phone without JavaScript shows the standings too; the page's script then keeps it up to date,
// writing the same texts as these functions do.

// A time of the window's form (HH:MM:SS:hh, a gap with its "+") as the page shows a duration:
// "00:00:28:21" reads "0:28.21", "01:02:03:45" reads "1:02:03.45". Any other text is kept as it is.
std::string DurationText(std::string_view windowTime);

// "Заезд идёт", "Заезд остановлен", or "Заезд не начат" while the clock is still at zero.
std::string RaceStateText(const RaceSnapshot::Clock& clock);

// Text with the characters HTML gives a meaning to written as references.
std::string HtmlEscaped(std::string_view text);

// `page` with its marks ({{elapsed}}, {{standings-head}}, {{standings}}...) replaced by the snapshot's texts
// and rows.
std::string RacePageHtml(std::string_view page, const RaceSnapshot& snapshot);

}  // namespace korvane
