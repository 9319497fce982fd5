/*
 * Lists journaled rides, re-times a ride's recording, compares the result with the logged passes
 * and can write the differences into the window's stopped ride. OpenReviewedRide turns a journal
 * into settings and logged passes, RetimeRide turns a recording and settings into retimed passes,
 * and ComparePasses pairs the two lists. ApplyRetimedPasses repeats that pairing against the live
 * form, because the operator may have edited the log since, and only then changes rows. Rows
 * struck or timed by the operator stay as they are throughout. The text functions at the end turn
 * the results into the Russian wording shown to the user.
 */
#include "app/RideReview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "app/MainForm.h"
#include "app/RideRestore.h"
#include "audio/FakeCaptureDevice.h"
#include "race/RideSamples.h"
#include "results/Standings.h"
#include "store/JournalFormat.h"
#include "store/RidesFolder.h"
#include "store/SettingsSchema.h"
#include "ui/Clock.h"
#include "ui/Error.h"
#include "ui/EventLoop.h"

namespace korvane {

namespace {

// No one is asked anything during a review's work: boxes are kept as text, questions answered No.
class KeptDialogs : public ui::Dialogs {
  public:
    // The title is dropped; only the text reaches the list, in the order the boxes came up.
    void ShowMessage(const std::string&, const std::string& text) override { messages.push_back(text); }
    void ShowError(const std::string&, const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string&, const std::string& text) override {
        messages.push_back(text);
        return false;
    }
    // No name means the save was cancelled, so nothing run under these dialogs gets a file name
    // from them.
    std::optional<std::string> AskSaveFileName(const ui::SaveDialog&) override { return std::nullopt; }

    // Outlives the form or re-timing that fills it, so RetimeRide can take it afterwards.
    std::vector<std::string> messages;
};

// A row of the pass log as the review sees it. The sound's passes are those with an onset and no note of
// a hand stamp.
LoggedPass LoggedRow(const Ride& ride, std::int32_t row) {
    // A row counts as the operator's when it has a note or lacks an onset; one missing onset is
    // enough, even with an empty note.
    const Pass& pass = ride.Row(row);
    // Stamped by hand, typed or put in: the operator's own time, which the sound has no say over.
    return {row, pass.number, pass.time.Text(), pass.struck, !pass.note.empty() || !pass.onset};
}

// Text that does not parse becomes half the lowest 64-bit value: far outside any sensible
// tolerance from a real time, yet still safe to subtract from without overflow. Two unparsable
// texts have a gap of 0 and so match each other.
std::int64_t TimeOf(const std::string& text) {
    const auto time = ParsePassTime(text);
    return time ? static_cast<std::int64_t>(*time) : std::numeric_limits<std::int64_t>::min() / 2;
}

}  // namespace

// Returns the rides by descending stem key. Files that cannot be used are skipped without a
// message, and a folder that cannot be opened gives an empty list.
std::vector<RideListing> ListRidesForReview(const std::filesystem::path& folder) {
    std::vector<std::pair<RideStemKey, RideListing>> found;
    std::error_code ec;
    // The error-code forms keep the iterator from throwing; an error midway ends the walk and
    // keeps what was found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code fileError;
        // symlink_status does not follow links, so a link named like a journal is left out even
        // when it points to a regular file.
        if (!name.ends_with(".journal") ||
            it->symlink_status(fileError).type() != std::filesystem::file_type::regular)
            continue;
        const auto stem = RideStemOfFile(name);
        const auto key = stem ? ParseRideStem(*stem) : std::nullopt;
        if (!key) continue;
        std::string text;
        if (JournalFile::ReadWhole(it->path(), text) != 0) continue;
        const JournalContents contents = ParseJournal(text);
        if (!contents.valid) continue;
        RideListing listing;
        listing.journal = it->path();
        listing.started = contents.started;
        // Without a recorded clock the ride never got going, and its length stays as the listing's
        // default.
        if (contents.clock) listing.length = contents.clock->elapsedText;
        listing.passes = contents.passes;
        found.emplace_back(*key, std::move(listing));
    }
    // Only the keys are compared, so listings need no ordering of their own.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<RideListing> rides;
    for (auto& [key, listing] : found) rides.push_back(std::move(listing));
    return rides;
}

std::vector<LoggedPass> LoggedPasses(const JournalContents& contents) {
    // The pass log exactly as a restore would rebuild it: the same code puts it into a form of its own.
    ui::SimClock clock;
    ui::EventLoop loop(clock);
    KeptDialogs dialogs;
    audio::FakeCaptureDevice device(loop);
    MainForm form(FormEnv{loop, dialogs, device});
    // Switched off before the window is set up and the ride restored, so that this throwaway form
    // keeps no journal of its own while it replays another's.
    form.Journal().SetEnabled(false);
    form.SetStandingsWatched(false);
    form.SetUpWindow();
    RestoreRide(form, contents, contents.clock);
    std::vector<LoggedPass> passes;
    // Rows start at 1 and NextRow is the one still to be stamped. A row inside that range may hold
    // a number but no time, and is no pass to compare.
    for (std::int32_t row = 1; row < form.CurrentRide().NextRow(); ++row) {
        if (!form.CurrentRide().Row(row).HasTime()) continue;
        passes.push_back(LoggedRow(form.CurrentRide(), row));
    }
    return passes;
}

// Throws Error for a file without a valid journal or with a name that yields no stem. The
// recording's path is only derived from the stem; whether the file exists is not checked here.
ReviewedRide OpenReviewedRide(const std::filesystem::path& journal) {
    ReviewedRide ride;
    ride.journal = journal;
    ride.contents = ReadJournal(journal);
    if (!ride.contents.valid) throw Error("В файле «" + journal.string() + "» нет журнала заезда");
    const auto stem = RideStemOfFile(journal.filename().string());
    if (!stem) throw Error("Файл «" + journal.string() + "» не журнал заезда");
    ride.recording = RecordingPath(journal.parent_path(), *stem, 1);
    // A journal without recorded settings leaves the re-timing at its defaults.
    if (const auto& s = ride.contents.settings) {
        for (const SettingRow* row : RecordRows(RideRecord::Settings))
            row->retiming.set(ride.settings, row->rideSettings.get(*s));
    }
    RetimeAsTheRideRan(ride.contents, ride.settings);
    ride.passes = LoggedPasses(ride.contents);
    return ride;
}

// Autostart is only ever switched on here, never off: a journal without it keeps whatever the
// caller had set, while the heard passes are always replaced.
void RetimeAsTheRideRan(const JournalContents& journal, RetimeSettings& settings) {
    settings.heard = journal.heardPasses;
    if (!journal.autostart) return;
    settings.autostart = true;
    settings.autostartLead = *journal.autostart;
}

// The path is rebuilt from the stem and must come out identical, so a renamed recording or one
// with another part number is not tied to the journal.
std::optional<JournalContents> JournalOfRecording(const std::filesystem::path& recording) {
    const auto stem = RideStemOfFile(recording.filename().string());
    if (!stem || RecordingPath(recording.parent_path(), *stem, 1) != recording) return std::nullopt;
    try {
        JournalContents contents = ReadJournal(JournalPath(recording.parent_path(), *stem));
        if (contents.valid) return contents;
    } catch (const Error&) {
        // No journal beside it (or none readable): the recording is re-timed at its own pace.
    }
    return std::nullopt;
}

RetimedRide RetimeRide(const std::filesystem::path& recording, const RetimeSettings& settings,
                       Retiming::StopAsked stop) {
    // Declared before the Retiming, which reports into it and must be gone first.
    KeptDialogs dialogs;
    RetimedRide ride;
    {
        Retiming retiming(recording.string(), dialogs);
        ride.outcome = retiming.Run(settings, {}, std::move(stop));
        ride.passes = retiming.Passes();
        ride.blocked = retiming.BlockedSpans();
        ride.detectorTick = retiming.DetectorTick();
    }
    // Taken after the inner block has destroyed the Retiming, so messages from its teardown are
    // included.
    ride.messages = std::move(dialogs.messages);
    return ride;
}

// Pairs each retimed pass with at most one logged pass. Say 1000 and 1030 are logged, 1020 and
// 1030 retimed, within 50. The exact round pairs 1030 with 1030, then 1020 takes 1000: one moved.
// In a single round 1020 would take the nearer 1030 and leave 1000 for the other, showing two
// moves.
PassDifferences ComparePasses(const std::vector<LoggedPass>& logged, const std::vector<RetimedPass>& retimed,
                              std::int64_t within) {
    PassDifferences d;
    std::vector<bool> paired(logged.size(), false);
    std::vector<std::optional<std::size_t>> pairOf(retimed.size());
    // Exact matches first, so that a pass that did not move is never taken for a neighbour's move.
    for (int exactPass = 1; exactPass >= 0; --exactPass) {
        for (std::size_t r = 0; r < retimed.size(); ++r) {
            if (pairOf[r]) continue;
            const std::int64_t t = TimeOf(retimed[r].time);
            std::optional<std::size_t> best;
            std::int64_t bestGap = 0;
            for (std::size_t l = 0; l < logged.size(); ++l) {
                if (paired[l] || logged[l].struck || logged[l].byOperator) continue;
                const std::int64_t gap = std::llabs(TimeOf(logged[l].time) - t);
                if (gap > (exactPass ? 0 : within)) continue;
                // Strictly smaller, so of two equally near logged passes the earlier in the list
                // wins.
                if (!best || gap < bestGap) {
                    best = l;
                    bestGap = gap;
                }
            }
            if (!best) continue;
            paired[*best] = true;
            pairOf[r] = best;
        }
    }
    // Items follow the retimed order, with the lost ones appended after them. A pair with equal
    // times keeps the item's default kind.
    for (std::size_t r = 0; r < retimed.size(); ++r) {
        PassDifferences::Item item;
        item.retimed = r;
        item.logged = pairOf[r];
        if (!pairOf[r]) {
            item.kind = PassDifferences::Kind::New;
            ++d.added;
        } else if (logged[*pairOf[r]].time != retimed[r].time) {
            item.kind = PassDifferences::Kind::Moved;
            ++d.moved;
        }
        d.items.push_back(item);
    }
    for (std::size_t l = 0; l < logged.size(); ++l) {
        if (paired[l] || logged[l].struck || logged[l].byOperator) continue;
        d.items.push_back({PassDifferences::Kind::Lost, l, std::nullopt});
        ++d.lost;
    }
    return d;
}

AppliedPasses ApplyRetimedPasses(MainForm& form, const std::filesystem::path& journal,
                                 const std::vector<RetimedPass>& retimed, std::int64_t within) {
    if (!form.Journal().IsOpen() || form.Journal().Path() != journal) {
        AppliedPasses refused;
        refused.refusal = "Применить можно только к текущему заезду этого окна";
        return refused;
    }
    return ApplyRetimedPasses(form, retimed, within);
}

namespace {}  // namespace

// Refuses while the detector tick is enabled, which is how a running ride shows. Otherwise the
// order matters: times are moved and rows struck while row numbers still hold, and new passes are
// put in afterwards.
AppliedPasses ApplyRetimedPasses(MainForm& form, const std::vector<RetimedPass>& retimed,
                                 std::int64_t within) {
    AppliedPasses applied;
    if (form.Ui().detectorTick.Enabled()) {
        applied.refusal = "Заезд идёт: пересчёт можно применить, когда он остановлен";
        return applied;
    }
    const Ride& log = form.CurrentRide();
    // The sound's passes; struck rows take part in the pairing, so that a crossing struck by the
    // operator does not come back as a new pass, but stay as they are.
    std::vector<LoggedPass> heard;
    for (std::int32_t row = 1; row < log.NextRow(); ++row) {
        LoggedPass pass = LoggedRow(log, row);
        if (pass.time.empty() || pass.byOperator) continue;
        // Cleared in the copy only, since ComparePasses would otherwise ignore the row; the log
        // still knows it is struck.
        pass.struck = false;
        heard.push_back(std::move(pass));
    }
    const PassDifferences differences = ComparePasses(heard, retimed, within);
    std::vector<std::int32_t> lost;
    std::vector<std::size_t> added;
    for (const PassDifferences::Item& item : differences.items) {
        const LoggedPass* row = item.logged ? &heard[*item.logged] : nullptr;
        // The live log decides. A struck row uses up the retimed pass it was paired with, and is
        // neither moved nor reported lost.
        if (row && log.Row(row->row).struck) continue;
        switch (item.kind) {
            case PassDifferences::Kind::Same:
                break;
            case PassDifferences::Kind::Moved: {
                const RetimedPass& pass = retimed[*item.retimed];
                // Through the operator's own edit, so the journal has it; the onset is the new one.
                form.PassLogEdited(1, row->row, pass.time);
                // Must follow the edit: a row without an onset counts as the operator's in
                // LoggedRow, and the next application would leave it out.
                form.PassOnsetSet(row->row, pass.exactSeconds);
                applied.moved.push_back({row->row, row->number, pass.time, false});
                break;
            }
            case PassDifferences::Kind::New:
                added.push_back(*item.retimed);
                break;
            case PassDifferences::Kind::Lost:
                lost.push_back(row->row);
                applied.struck.push_back(*row);
                // A lost row that carries a number is also listed separately, so the operator can
                // see which rider's number has no crossing now.
                if (!row->number.empty()) applied.unmatched.push_back(*row);
                break;
        }
    }
    if (!lost.empty()) form.StrikePasses(lost, true);
    // Last, since each moves the rows below it down.
    for (const std::size_t p : added) {
        const RetimedPass& pass = retimed[p];
        // Asked for each pass just before it goes in, because the previous insertion may have
        // shifted the rows. It is also asked before AddPass, while the answer still describes the
        // log without this pass.
        const std::int32_t row = form.CurrentRide().PutInRowFor(pass.time);
        // A pass the form turns down gets no onset and is not reported as added.
        if (!form.AddPass(pass.time, "")) continue;
        form.PassOnsetSet(row, pass.exactSeconds);
        applied.added.push_back({row, "", pass.time, false});
    }
    form.RebuildLapTable();
    return applied;
}

std::string AppliedText(const AppliedPasses& applied) {
    if (!applied.refusal.empty()) return applied.refusal + ".";
    std::string text;
    if (applied.moved.empty() && applied.added.empty() && applied.struck.empty()) {
        text = "Пересчёт ничего не изменил.";
    } else {
        text = "Применено: сдвинуто " + std::to_string(applied.moved.size()) + ", добавлено " +
               std::to_string(applied.added.size()) + ", вычеркнуто " +
               std::to_string(applied.struck.size()) +
               ". Отсечки вручную, добавленные, номера и вычеркнутые строки не тронуты.";
        for (const LoggedPass& row : applied.moved)
            text += "\nстрока " + std::to_string(row.row) + ": сдвинута на " + row.time;
        for (const LoggedPass& row : applied.added)
            text += "\nстрока " + std::to_string(row.row) + ": добавлена " + row.time;
        for (const LoggedPass& row : applied.struck)
            text += "\nстрока " + std::to_string(row.row) + ": вычеркнута " + row.time;
    }
    if (const std::string unmatched = UnmatchedText(applied.unmatched); !unmatched.empty())
        text += "\n" + unmatched;
    return text;
}

std::string UnmatchedText(const std::vector<LoggedPass>& unmatched) {
    if (unmatched.empty()) return {};
    std::string text = "Номера без отсечки в пределах задержки:";
    for (const LoggedPass& row : unmatched)
        text += "\nстрока " + std::to_string(row.row) + ": № " + row.number + ", " + row.time;
    return text;
}

// Russian picks the noun form by the last digits: 21 takes the singular and 22 the form for two to
// four, but 11 to 14 take the plural, so 112 does too although it ends in 2.
std::string DifferencesText(const PassDifferences& d) {
    if (d.Count() == 0) return "Отличий нет";
    const int n = d.Count();
    const int tens = n % 100;
    const int ones = n % 10;
    const char* word = (tens >= 11 && tens <= 14) || ones == 0 || ones >= 5 ? "отличий"
                       : ones == 1                                          ? "отличие"
                                                                            : "отличия";
    return std::to_string(n) + " " + word + ": новых " + std::to_string(d.added) + ", пропавших " +
           std::to_string(d.lost) + ", сдвинутых " + std::to_string(d.moved);
}

}  // namespace korvane
