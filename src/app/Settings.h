#pragma once

namespace korvane {

class TForm1;

// Restores the window position, the audio settings, the ride time and the filter switch from
// "options.ini" in the working directory, when that file exists.
void ReadSettings(TForm1& form);
// Writes them back; run at every close of the window.
void WriteSettings(TForm1& form);

}  // namespace korvane
