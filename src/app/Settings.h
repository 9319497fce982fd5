#pragma once

namespace korvane {

class TForm1;

// Restores the window position, the audio settings, the ride time and the filter switch from
// "options.ini" in the working directory, when that file exists. A file that cannot be read counts as
// one without keys: every control keeps its value.
void ReadSettings(TForm1& form);
// Writes them back into that file, keeping every other line of it. Either the whole new file is in
// place afterwards or the old one is untouched; on failure korvane::Error is thrown with
// "Unable to write to ./options.ini".
void WriteSettings(TForm1& form);

}  // namespace korvane
