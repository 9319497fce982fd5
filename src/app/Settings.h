#pragma once

namespace korvane {

class MainForm;

// Restores the window position, the audio settings, the ride time and the filter switch from
// "options.ini" in the working directory, when that file exists. A file that cannot be read counts as
// one without keys: every control keeps its value. First removes the temporary files that killed
// copies of the program left in the working directory (see RemoveStaleTemporaries).
void ReadSettings(MainForm& form);
// Writes them back into that file, keeping every other line of it, as WriteFileAtomically writes (in
// place where the folder takes no new file). On failure korvane::Error is thrown with
// "Unable to write to ./options.ini", or with a message in Russian when the name is a symbolic link,
// which is never written through.
void WriteSettings(MainForm& form);

}  // namespace korvane
