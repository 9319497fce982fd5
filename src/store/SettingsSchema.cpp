/*
 * Holds the one table that ties each setting to its key in the settings file, its default and
 * range, its control, its place in a ride's journal and the struct members that keep it. Field
 * makes a reader and a writer out of a member pointer, with ToValue and FromValue converting
 * between the member's type and SettingValue, so code that walks the rows can move values without
 * naming fields. SettingRows gives the table in its own order, RecordRows the rows of one journal
 * record in slot order. Both are built on first use and not changed afterwards, so pointers to
 * rows stay good while the program runs.
 */
#include "store/SettingsSchema.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "audio/InputChoice.h"
#include "store/RetimeSettings.h"
#include "store/Settings.h"

namespace korvane {

namespace {

// Whether the text is an address the live results can be served on.
bool IsAddress(const std::string& text) {
    // Sixteen bytes hold an IPv6 address, the longer of the two kinds. The bytes are not used:
    // only whether the text parses matters, so a host name such as "localhost" is refused.
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, text.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

// The overloads choose the kind of value by the member's own type, which is why a row's type has
// to agree with the members its fields name.
SettingValue ToValue(std::int32_t v) {
    return v;
}
SettingValue ToValue(bool v) {
    return v;
}
SettingValue ToValue(const std::string& v) {
    return v;
}
// A position not given becomes the empty value, which IniWrite::WhenGiven keeps out of the file.
SettingValue ToValue(const std::optional<std::int32_t>& v) {
    return v ? SettingValue(*v) : SettingValue();
}

// Has no body on purpose: a member of a type without a specialisation below stops the build
// instead of being converted somehow.
template <class T>
T FromValue(const SettingValue& v);

// std::get throws std::bad_variant_access when the value is of another kind, so a number must
// reach a number's member.
template <>
std::int32_t FromValue(const SettingValue& v) {
    return std::get<std::int32_t>(v);
}
template <>
bool FromValue(const SettingValue& v) {
    return std::get<bool>(v);
}
// The re-timing keeps the ride length as the text typed into its box.
template <>
std::string FromValue(const SettingValue& v) {
    // A row's number goes in as its decimal text, 60 as "60"; a value that is text already passes
    // unchanged.
    if (const auto* number = std::get_if<std::int32_t>(&v)) return std::to_string(*number);
    return std::get<std::string>(v);
}
template <>
std::optional<std::int32_t> FromValue(const SettingValue& v) {
    // Anything but a number clears the member, so a missing or unreadable key leaves the position
    // not given.
    if (const auto* number = std::get_if<std::int32_t>(&v)) return *number;
    return std::nullopt;
}

template <class>
struct MemberOf;
// Takes a member pointer's type apart: &Settings::delay gives Settings as Struct and std::int32_t
// as Type. Field needs both to declare its two functions.
template <class S, class T>
struct MemberOf<T S::*> {
    using Struct = S;
    using Type = T;
};

// The setting as the struct's member `Member` keeps it.
template <auto Member>
SettingField<typename MemberOf<decltype(Member)>::Struct> Field() {
    using M = MemberOf<decltype(Member)>;
    // Member is a template argument, so neither lambda captures anything; the reader comes first,
    // the writer second.
    return {[](const typename M::Struct& s) { return ToValue(s.*Member); },
            [](typename M::Struct& s, const SettingValue& v) {
                // The specialisations of FromValue are for unqualified types, hence the qualifiers
                // are dropped.
                s.*Member = FromValue<std::remove_cv_t<typename M::Type>>(v);
            }};
}

// Both ends belong to a range. With clamped set, a 12 in the file is read as 10, and under
// kSliderFromOne a 0 is read as 1.
constexpr SettingRange kSlider{0, 10};
constexpr SettingRange kSliderFromOne{1, 10};
constexpr SettingRange kSwitch{0, 1};

// Rows of one group must stand next to each other, since SettingsText finds a group by comparing
// neighbours. If one key of "web" is to be written, all of them are: a port of 8081 also puts
// WebResults and WebAddress into the file, even at their defaults. The order of the rows is free
// of the journal's, which slot gives. Within a row the initialisers must follow the order of
// SettingRow's declarations.
const std::vector<SettingRow>& Rows() {
    // A clamped row pulls a number beyond its range to the nearest end, others fall back to the
    // default: a RideTime of 2000 is read as 1440, a WebPort of 70000 as 8080. sixteenBits applies
    // before the range: a RideTime of 65596 keeps its low 16 bits and is read as 60. The rideRange
    // is separate from range, so a ride's own length may exceed 1440.
    static const std::vector<SettingRow> rows = {
        {.type = SettingType::Position,
         .key = "X",
         .written = IniWrite::WhenGiven,
         .control = "Window.Left",
         .options = Field<&Settings::left>()},
        {.type = SettingType::Position,
         .key = "Y",
         .written = IniWrite::WhenGiven,
         .control = "Window.Top",
         .options = Field<&Settings::top>()},
        {.key = "BufferSize",
         .fallback = 0,
         .range = kSlider,
         .clamped = true,
         .control = "bufferSlider",
         .record = RideRecord::Settings,
         .slot = 1,
         .rideKey = "buffer=",
         .rideRange = kSlider,
         .rideControl = "bufferSlider",
         .options = Field<&Settings::bufferSize>(),
         .rideSettings = Field<&JournalContents::Settings::buffer>(),
         .retiming = Field<&RetimeSettings::buffer>()},
        // The key's spelling is that of the files already out there.
        {.key = "Sensivity",
         .fallback = 8,
         .range = kSliderFromOne,
         .clamped = true,
         .control = "sensitivitySlider",
         .record = RideRecord::Settings,
         .slot = 2,
         .rideKey = "sensitivity=",
         .rideRange = kSliderFromOne,
         .rideControl = "sensitivitySlider",
         .options = Field<&Settings::sensitivity>(),
         .rideSettings = Field<&JournalContents::Settings::sensitivity>(),
         .retiming = Field<&RetimeSettings::sensitivity>()},
        // In tenths of a second.
        {.key = "Delay",
         .fallback = 10,
         .range = kSliderFromOne,
         .clamped = true,
         .control = "deadTimeSlider",
         .record = RideRecord::Settings,
         .slot = 3,
         .rideKey = "delay=",
         .rideRange = kSliderFromOne,
         .rideControl = "deadTimeSlider",
         .options = Field<&Settings::delay>(),
         .rideSettings = Field<&JournalContents::Settings::delay>(),
         .retiming = Field<&RetimeSettings::delay>()},
        // A ride keeps the length its race ran with, which the box takes beyond the up-down's range.
        {.key = "RideTime",
         .fallback = 60,
         .range = {0, 1440},
         .clamped = true,
         .sixteenBits = true,
         .control = "rideLengthSpinner",
         .record = RideRecord::Settings,
         .slot = 0,
         .rideKey = "ride=",
         .rideRange = {0, std::numeric_limits<std::int32_t>::max()},
         .rideControl = "clock.RideMinutes",
         .options = Field<&Settings::rideMinutes>(),
         .rideSettings = Field<&JournalContents::Settings::rideMinutes>(),
         .retiming = Field<&RetimeSettings::rideMinutes>()},
        {.type = SettingType::Switch,
         .key = "FilterConst",
         .fallback = false,
         .control = "lengthFilterBox",
         .record = RideRecord::Settings,
         .slot = 4,
         .rideKey = "filter=",
         .rideRange = kSwitch,
         .rideControl = "lengthFilterBox",
         .options = Field<&Settings::lengthFilter>(),
         .rideSettings = Field<&JournalContents::Settings::filter>(),
         .retiming = Field<&RetimeSettings::filter>()},
        // The sound server's name of the input; empty for its default. Only a name the server could
        // have given is a choice.
        {.type = SettingType::Text,
         .key = "Input",
         .fallback = std::string(),
         .written = IniWrite::WhenChosen,
         .acceptable = audio::ValidInputName,
         .control = "inputChoice",
         .record = RideRecord::Setup,
         .slot = 0,
         .rideKey = "input=",
         .rideControl = "inputChoice",
         .options = Field<&Settings::input>(),
         .rideSetup = Field<&JournalContents::Setup::input>()},
        {.type = SettingType::Text,
         .key = "EventName",
         .fallback = std::string(),
         .written = IniWrite::WhenChangedOrKept,
         .clean = CleanEventName,
         .control = "eventName",
         .record = RideRecord::Setup,
         .slot = 1,
         .rideKey = "event=",
         .rideControl = "eventName",
         .options = Field<&Settings::eventName>(),
         .rideSetup = Field<&JournalContents::Setup::eventName>()},
        {.type = SettingType::Switch,
         .key = "WebResults",
         .fallback = false,
         .written = IniWrite::WhenChangedOrKept,
         .group = "web",
         .control = "webResults",
         .record = RideRecord::Setup,
         .slot = 2,
         .rideKey = "web=",
         .rideRange = kSwitch,
         .rideControl = "webResults",
         .options = Field<&Settings::webResults>(),
         .rideSetup = Field<&JournalContents::Setup::webResults>()},
        // A port no server can listen on is no choice.
        {.key = "WebPort",
         .fallback = 8080,
         .written = IniWrite::WhenChangedOrKept,
         .group = "web",
         .range = {1, 65535},
         .control = "webPort",
         .record = RideRecord::Setup,
         .slot = 3,
         .rideKey = "port=",
         .rideRange = {1, 65535},
         .rideControl = "webPort",
         .options = Field<&Settings::webPort>(),
         .rideSetup = Field<&JournalContents::Setup::webPort>()},
        // Empty for all of the machine's addresses, as the choice's first entry; anything but an
        // address serves on all of them.
        {.type = SettingType::Text,
         .key = "WebAddress",
         .fallback = std::string(),
         .written = IniWrite::WhenChangedOrKept,
         .acceptable = IsAddress,
         .control = "webAddress",
         .options = Field<&Settings::webAddress>()},
    };
    return rows;
}

// The pointers lead into the static table of Rows, which is never resized once built; a copy of
// the rows here would leave them dangling.
std::vector<const SettingRow*> RowsOf(RideRecord record) {
    std::vector<const SettingRow*> rows;
    for (const SettingRow& row : Rows())
        if (row.record == record) rows.push_back(&row);
    // The table's order will not do: RideTime is the fourth number in it but has slot 0, so it
    // comes first among the ride's settings. The sort is not stable, so slots within a record have
    // to differ. The rows without a record set no slot, and their order should not be relied on.
    std::sort(rows.begin(), rows.end(), [](const auto* a, const auto* b) { return a->slot < b->slot; });
    return rows;
}

}  // namespace

std::span<const SettingRow> SettingRows() {
    return Rows();
}

std::span<const SettingRow* const> RecordRows(RideRecord record) {
    // Entries stand in the order of the enumerators' values, because the record itself is the
    // index below. A new kind of record needs its entry here, or the index runs past the end.
    static const std::array<std::vector<const SettingRow*>, 3> records = {
        RowsOf(RideRecord::None), RowsOf(RideRecord::Settings), RowsOf(RideRecord::Setup)};
    return records[static_cast<std::size_t>(record)];
}

// The default is let through before the check, so an empty WebAddress is accepted although
// IsAddress refuses it. A row without a check takes any text. Only for text rows: the default of
// another kind would make std::get throw.
bool AcceptableText(const SettingRow& row, const std::string& text) {
    return text == std::get<std::string>(row.fallback) || !row.acceptable || row.acceptable(text);
}

}  // namespace korvane
