#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/JournalContents.h"

namespace korvane {

// A ride's journal is UTF-8 text, one record a line, fields separated by TAB. A TAB, CR, LF or
// backslash inside a text is written as \t, \r, \n or \\. Every line ends with LF, so a line cut by a
// power failure is recognised by its missing LF. Records:
//
//   korvane-journal 1 <first Start, local "YYYY-MM-DD HH:MM:SS">       the header, always first
//   settings ride=<min> buffer=<0..10> sensitivity=<1..10> delay=<1..10> filter=<0|1>
//   setup    input=<name> event=<text> web=<0|1> port=<1..65535>    the sound input (empty for the
//            server's default), the event's name and the live results; at the first Start and after
//            each change
//   start    fresh|resume <local time> <recording file or -> <pass row> <clock> <real time>
//   beat     <real time> <clock>                                   once a second while the ride runs
//   pass     <row> <time text> <seconds from the ride's start to the first loud sample> <clock>
//   manual   <row> <time text> <clock>                         a pass the operator stamped by hand
//   edit     <col> <row> <text>                                          the operator changed a cell
//   strike   <row>                                        a row struck: it stays but counts nowhere
//   return   <row>                                                         a struck row counts again
//   insert   <row> <time text> <number>   a pass put in at the row, the rows from it on moved one down
//   onset    <row> <seconds from the ride's start to the first loud sample>   the row's time is the
//                                   sound's again (a re-timing applied to it), with this onset
//   nosound  <clock>                 the sound input went silent (its server gone); the recording
//   sound    <clock>                 holds silence from there until sound came back
//   autostart <samples>   the Start just before came from Autostart; the recording holds first the
//                         sound that set it off, this many samples
//   stop     <clock> <real time>
//   restored <local time>                                               the ride was brought back
//   closed   <reason> <local time>                                      a clean end: nothing to restore
//
// <clock> is 14 fields: elapsed hours, minutes, seconds, hundredths; remaining hours, minutes,
// seconds, hundredths; the progress bar's position; the texts of the elapsed, hundredths, remaining
// and remaining-hundredths displays; the number of samples metered since the ride's start.
// <real time> is milliseconds since 1970-01-01 00:00 UTC. Journals of earlier versions have no beat
// records and no real time after the clock of start and stop, and no setup; they are read as before.
//
// Reading checks every value against what the program itself can produce (the clock's counters and
// displays, pass times, rows, sound positions, settings, the setup, real times); a line with a value
// outside that is left out like a line that cannot be read.

std::string EscapeJournalText(std::string_view text);
// Undoes EscapeJournalText; an unknown escape stays as it is.
std::string UnescapeJournalText(std::string_view text);

std::string JournalHeaderLine(std::string_view started);
std::string JournalSettingsLine(const JournalContents::Settings& settings);
std::string JournalSetupLine(const JournalContents::Setup& setup);
// Without a real time, the lines are those of earlier versions.
std::string JournalStartLine(bool resume, std::string_view localTime, std::string_view recording,
                             std::int32_t passRow, const JournalContents::Clock& clock,
                             std::optional<std::int64_t> realMs = std::nullopt);
std::string JournalBeatLine(std::int64_t realMs, const JournalContents::Clock& clock);
std::string JournalPassLine(std::int32_t row, std::string_view timeText, double exactSeconds,
                            const JournalContents::Clock& clock);
std::string JournalManualPassLine(std::int32_t row, std::string_view timeText,
                                  const JournalContents::Clock& clock);
std::string JournalStrikeLine(std::int32_t row, bool struck);
std::string JournalInsertLine(std::int32_t row, std::string_view timeText, std::string_view number);
std::string JournalOnsetLine(std::int32_t row, double exactSeconds);
// A running ride's sound input went silent (`back` false) or came back.
std::string JournalSoundLine(bool back, const JournalContents::Clock& clock);
std::string JournalEditLine(std::int32_t col, std::int32_t row, std::string_view text);
std::string JournalStopLine(const JournalContents::Clock& clock,
                            std::optional<std::int64_t> realMs = std::nullopt);
std::string JournalAutostartLine(std::int64_t samplesBefore);
std::string JournalRestoredLine(std::string_view localTime);
std::string JournalClosedLine(std::string_view reason, std::string_view localTime);

// Reads journal text. Every complete line counts; a last line without its LF is left out, as are
// complete lines that cannot be read. Nothing is read from a text whose first line is no header.
JournalContents ParseJournal(std::string_view text);

// Reads a journal file (never through a link); raises korvane::Error (in Russian) when the file cannot
// be read.
JournalContents ReadJournal(const std::filesystem::path& path);

// Why a journal cannot be opened or read, in the window's language.
std::string JournalErrorText(int error);

}  // namespace korvane
