#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "store/JournalContents.h"

namespace korvane {

struct Settings;
struct RetimeSettings;

// The list of the settings: for each, its key in options.ini with its default and range, the form's
// control that shows it, whether a ride keeps it in its journal and how it is read back. options.ini
// (app/Settings.cpp), the journal's records (app/JournalFormat.cpp), the form (app/MainFormJournal.cpp),
// the restore of a ride and its re-timing all go through this one list.

// A setting's value on its way between them: none (a window position the file does not give), a
// number, a switch or a text.
using SettingValue = std::variant<std::monostate, std::int32_t, bool, std::string>;

enum class SettingType {
    // A number that may be missing: the window then keeps its own.
    Position,
    Number,
    Switch,
    Text,
};

// When options.ini gets the key.
enum class IniWrite {
    Always,
    // Only a value that is there.
    WhenGiven,
    // Only a value other than the default: until the first choice the file stays as it was.
    WhenChosen,
    // A value other than the default, or a key the file has already: the file of someone who never
    // changed it stays as it was, and a value set back to the default replaces the old one.
    WhenChangedOrKept,
};

// The record of a ride's journal that keeps the setting.
enum class RideRecord { None, Settings, Setup };

struct SettingRange {
    std::int32_t low = 0;
    std::int32_t high = 0;

    bool Holds(std::int64_t value) const { return value >= low && value <= high; }
};

// Reads and sets the setting in one of the structs that carry settings; empty where the struct has no
// such field.
template <class Struct>
struct SettingField {
    SettingValue (*get)(const Struct&) = nullptr;
    void (*set)(Struct&, const SettingValue&) = nullptr;

    explicit operator bool() const { return get != nullptr; }
};

struct SettingRow {
    SettingType type = SettingType::Number;
    // options.ini: the key in kSettingsSection, and what a missing or unreadable key gives.
    std::string_view key = {};
    SettingValue fallback = {};
    IniWrite written = IniWrite::Always;
    // The rows of one group are written together, once any of them would be.
    std::string_view group = {};
    // A number: the range its control holds. A file's number beyond it is moved to the nearest end,
    // or else refused (the default stands).
    SettingRange range = {};
    bool clamped = false;
    // Only the low 16 bits of the file's number count, taken as signed: the up-down's position is a
    // 16-bit number.
    bool sixteenBits = false;
    // A text: how a read one is made one the setting can hold (none: as it is), and what it may be
    // besides the default (none: anything).
    std::string (*clean)(std::string_view) = nullptr;
    bool (*acceptable)(const std::string&) = nullptr;
    // What shows the value of options.ini and takes it back: a control's name, or a value the form
    // holds itself (MainForm::ShowSetting).
    std::string_view control = {};
    // A ride's journal: the record, the place in it, the field's key, the range a number may have
    // there (the ride length can be typed beyond its up-down's range), and what shows a ride's value
    // and takes it for the journal.
    RideRecord record = RideRecord::None;
    int slot = 0;
    std::string_view rideKey = {};
    SettingRange rideRange = {};
    std::string_view rideControl = {};
    // Where each struct keeps it.
    SettingField<Settings> options = {};
    SettingField<JournalContents::Settings> rideSettings = {};
    SettingField<JournalContents::Setup> rideSetup = {};
    SettingField<RetimeSettings> retiming = {};
};

inline constexpr std::string_view kSettingsSection = "Options";

// Every setting, in the order options.ini has its keys.
std::span<const SettingRow> SettingRows();
// The settings a ride's journal record holds, in the record's order.
std::span<const SettingRow* const> RecordRows(RideRecord record);

// Whether a text is one the setting can have: its default, or what it accepts.
bool AcceptableText(const SettingRow& row, const std::string& text);

}  // namespace korvane
