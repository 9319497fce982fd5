#include "app/RideRestore.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <tuple>
#include <vector>

#include "app/JournalFile.h"
#include "app/JournalFormat.h"
#include "app/MainForm.h"
#include "app/RideRetention.h"
#include "app/RidesFolder.h"
#include "io/SystemErrorText.h"
#include "race/RaceClock.h"
#include "race/ResetRace.h"
#include "race/RideSamples.h"
#include "results/LiveLapTable.h"
#include "ui/Error.h"

namespace korvane {

namespace {

// A ride the program was away from for longer than this is not caught up: a week-long ride and a day
// more. It can still be brought back stopped.
constexpr std::int64_t kMaxCatchUpMs = std::int64_t{8} * 24 * 3600 * 1000;

// "2026-12-22 14:03:05" as the window writes dates: "22.12.2026 в 14:03:05".
std::string RussianDateTime(const std::string& started) {
    if (started.size() != 19 || started[4] != '-' || started[7] != '-' || started[10] != ' ') return started;
    return started.substr(8, 2) + "." + started.substr(5, 2) + "." + started.substr(0, 4) + " в " +
           started.substr(11);
}

// The controls and timers as Stop leaves them.
void ShowStopped(MainForm& f) {
    f.startButton.SetEnabled(true);
    f.resetButton.SetEnabled(true);
    f.saveTextButton.SetEnabled(true);
    f.saveWorkbookButton.SetEnabled(true);
    f.rideLengthEdit.SetEnabled(true);
    f.stopButton.SetEnabled(false);
    f.displayTick.SetEnabled(false);
    f.secondTick.SetEnabled(false);
    f.detectorTick.SetEnabled(false);
    f.autostartWatch.SetEnabled(true);
    f.countingTick.SetEnabled(false);
    f.autostartBox.SetEnabled(true);
}

// Where the clock of a running ride stands a span of real time after a moment the journal knows: the
// ride's own clock run on by the ticks of that span, stopped at the end of the ride if it came.
struct CaughtUp {
    JournalContents::Clock clock;
    bool rideOver = false;
};

CaughtUp ClockAfter(const JournalContents::Clock& from, std::int32_t rideMinutes, std::int64_t spanMs) {
    RaceState rs;
    rs.ElapsedHour = from.elapsedHour;
    rs.ElapsedMin = from.elapsedMin;
    rs.ElapsedSec = from.elapsedSec;
    rs.Hundredths = from.hundredths;
    rs.LeftHour = from.leftHour;
    rs.LeftMin = from.leftMin;
    rs.LeftSec = from.leftSec;
    rs.LeftHundredths = from.leftHundredths;
    rs.RideMinutes = rideMinutes;
    ClockDisplays displays{from.elapsedText, from.hundredthsText, from.leftText, from.leftHundredthsText};
    ui::ProgressBar progress("progress");
    SetProgressRange(progress, rideMinutes);
    progress.SetPosition(from.progress);
    CaughtUp result;
    result.rideOver = RunClockTicks(rs, displays, progress, ClockTicksIn(spanMs));
    JournalContents::Clock& c = result.clock;
    c.elapsedHour = rs.ElapsedHour;
    c.elapsedMin = rs.ElapsedMin;
    c.elapsedSec = rs.ElapsedSec;
    c.hundredths = rs.Hundredths;
    c.leftHour = rs.LeftHour;
    c.leftMin = rs.LeftMin;
    c.leftSec = rs.LeftSec;
    c.leftHundredths = rs.LeftHundredths;
    c.progress = progress.Position();
    c.elapsedText = displays.elapsed;
    c.hundredthsText = displays.hundredths;
    c.leftText = displays.remaining;
    c.leftHundredthsText = displays.remainingHundredths;
    // The sound position keeps pace with the race time, as it does while a ride runs.
    c.rideSample = std::min(AddSamples(from.rideSample, spanMs * kRideSampleRate / 1000), kMaxRideSample);
    return result;
}

bool Earlier(const JournalContents::Clock& a, const JournalContents::Clock& b) {
    return std::tie(a.elapsedHour, a.elapsedMin, a.elapsedSec, a.hundredths) <
           std::tie(b.elapsedHour, b.elapsedMin, b.elapsedSec, b.hundredths);
}

std::string ClockText(const JournalContents::Clock& c) {
    return c.elapsedText + c.hundredthsText;
}

// A running ride whose journal tells when it last ran: how to bring it back.
class RunningRide {
  public:
    // Nothing when the journal cannot tell (a ride that was stopped, a journal of an older version, a
    // real time gone backwards or too far on).
    static std::optional<RunningRide> Of(const JournalContents& j, std::int64_t nowMs) {
        if (!j.running || !j.lastRunning || !j.settings || !j.clock) return std::nullopt;
        if (SpanTo(j, nowMs) < 0 || SpanTo(j, nowMs) > kMaxCatchUpMs) return std::nullopt;
        return RunningRide(j);
    }

    // The ride at its true race time: the clock has gone on since the journal's last moment.
    CaughtUp AtRaceTime(std::int64_t nowMs) const {
        CaughtUp now = ClockAfter(j_.lastRunning->clock, j_.settings->rideMinutes,
                                  std::clamp<std::int64_t>(SpanTo(j_, nowMs), 0, kMaxCatchUpMs));
        // A clock of the computer put back: never earlier than what the ride had already shown.
        if (Earlier(now.clock, *j_.clock)) now = Stopped();
        return now;
    }
    // The ride stopped at the last moment the journal knows, as the window showed it then.
    CaughtUp Stopped() const { return CaughtUp{*j_.clock, false}; }

  private:
    explicit RunningRide(const JournalContents& j) : j_(j) {}
    static std::int64_t SpanTo(const JournalContents& j, std::int64_t nowMs) {
        return nowMs - j.lastRunning->realMs;
    }

    const JournalContents& j_;
};

enum class Answer { GoOn, Stop, No };

Answer AskAboutRunningRide(MainForm& f, const JournalContents& j, const RunningRide& ride) {
    const CaughtUp now = ride.AtRaceTime(f.Journal.NowRealMs());
    const std::string goOn = now.rideOver
                                 ? "время заезда вышло, пока программа была закрыта: заезд закончен на " +
                                       ClockText(now.clock) + "."
                                 : "часы заезда идут дальше с его настоящего времени (сейчас " +
                                       ClockText(now.clock) + "), как если бы программа не закрывалась.";
    const std::string text =
        RestoreQuestion(j) + "\n\nЗаезд шёл, когда программа закрылась.\n«Продолжить заезд»: " + goOn +
        "\n«Остановить»: заезд стоит на последнем известном моменте, " + ClockText(ride.Stopped().clock) +
        "; «Старт» продолжит с него.\n«Нет»: не восстанавливать.";
    const std::size_t answer =
        f.Dialogs().AskChoice(f.App.Title(), text, {"Продолжить заезд", "Остановить", "Нет"});
    return answer == 0 ? Answer::GoOn : answer == 1 ? Answer::Stop : Answer::No;
}

// The journal of a ride open in another window, if there is one.
std::optional<std::filesystem::path> JournalHeldElsewhere(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".journal" && JournalFile::HeldElsewhere(it->path())) return it->path();
    }
    return std::nullopt;
}

// Two windows writing rides into one folder would each take the other's open ride for one cut short
// (only the newest ride is ever offered), and would record the same sound twice. The second window times
// as well as the first, so it goes on, only without a journal: nothing of the first window's is touched.
void WorkWithoutJournal(MainForm& f, const std::filesystem::path& held) {
    f.Journal.SetEnabled(false);
    f.Dialogs().ShowMessage(f.App.Title(),
                            "Заезд уже открыт в другом окне Korvane (журнал «" + held.string() +
                                "»). Это окно работает без журнала: его заезды не записываются и после сбоя "
                                "не восстанавливаются, а журнал другого окна остаётся нетронутым.");
}

std::string SkippedLinesText(const JournalContents& j) {
    if (j.skippedLines == 0) return {};
    std::string numbers;
    for (const std::int64_t n : j.skippedLineNumbers)
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
    const auto more = j.skippedLines - static_cast<std::int32_t>(j.skippedLineNumbers.size());
    if (more > 0) numbers += " и ещё " + std::to_string(more);
    return " Строки журнала, которые не удалось прочитать или в которых значения вне возможного, "
           "пропущены: " +
           numbers + ".";
}

}  // namespace

std::string RestoreQuestion(const JournalContents& j) {
    return "Программа была закрыта во время заезда, начатого " + RussianDateTime(j.started) +
           " (отсечек: " + std::to_string(j.passes) + ")." + SkippedLinesText(j) +
           " Восстановить этот заезд?";
}

void RestoreRide(MainForm& f, const JournalContents& j, const std::optional<JournalContents::Clock>& clock) {
    RaceState& rs = f.RS;
    if (j.settings) {
        // A new ride length resets the race through OnRideLengthChanged; the reset below does it anyway.
        f.rideLengthEdit.SetText(std::to_string(j.settings->rideMinutes));
        f.bufferSlider.SetPosition(j.settings->buffer);
        f.sensitivitySlider.SetPosition(j.settings->sensitivity);
        f.deadTimeSlider.SetPosition(j.settings->delay);
        f.lengthFilterBox.SetChecked(j.settings->filter);
        rs.RideMinutes = j.settings->rideMinutes;
    }
    ResetRace(f);

    // The cells in the order they were written: a later edit wins over the pass it corrects, and a
    // pass over a time typed in before it, just as during the ride.
    ui::StringGrid& log = f.passLog;
    for (const JournalContents::Cell& cell : j.cells) log.SetCell(cell.col, cell.row, cell.text);
    rs.PassRow = j.passRow;
    log.SetRowCount(j.passRow + 4);

    if (clock) {
        const JournalContents::Clock& c = *clock;
        rs.ElapsedHour = c.elapsedHour;
        rs.ElapsedMin = c.elapsedMin;
        rs.ElapsedSec = c.elapsedSec;
        rs.Hundredths = c.hundredths;
        rs.LeftHour = c.leftHour;
        rs.LeftMin = c.leftMin;
        rs.LeftSec = c.leftSec;
        rs.LeftHundredths = c.leftHundredths;
        f.elapsedLabel.SetCaption(c.elapsedText);
        f.elapsedHundredthsLabel.SetCaption(c.hundredthsText);
        f.remainingLabel.SetCaption(c.leftText);
        f.remainingHundredthsLabel.SetCaption(c.leftHundredthsText);
        SetProgressRange(f.rideProgress, rs.RideMinutes);
        f.rideProgress.SetPosition(c.progress);
        rs.RideSample = c.rideSample;
        rs.FirstHitSample = c.rideSample;
        // Start resumes the countdown from here.
        rs.Paused = 1;
    }
    // Without a recorded clock the ride never got going: Start begins it afresh.
    ShowStopped(f);
    RebuildLapTable(f);
}

bool OfferRestore(MainForm& f) {
    if (!f.Journal.Enabled() || !f.Journal.ClaimRestoreOffer()) return false;
    const std::filesystem::path folder = RidesFolder();
    if (const auto held = JournalHeldElsewhere(folder)) {
        WorkWithoutJournal(f, *held);
        return false;
    }
    const auto newest = NewestJournal(folder);
    if (!newest) return false;
    // Held from here on: while the question is open, no other window can take the journal.
    JournalFile file;
    int error = file.Open(*newest);
    if (error == EWOULDBLOCK) {
        WorkWithoutJournal(f, *newest);
        return false;
    }
    std::string text;
    if (error == 0) error = file.ReadAll(text);
    if (error != 0) {
        f.Dialogs().ShowError(f.App.Title(), "Не удалось прочитать журнал заезда «" + newest->string() +
                                                 "»: " + JournalErrorText(error) + ".");
        return false;
    }
    const JournalContents j = ParseJournal(text);
    // Every pruning spares the newest ride: it is the one open or the one that ended last.
    const std::string newestStem = newest->stem().string();
    if (!j.valid || j.closed) {
        file.Close();
        PruneRides(folder, newestStem);
        return false;
    }

    const auto running = RunningRide::Of(j, f.Journal.NowRealMs());
    std::optional<JournalContents::Clock> clock = j.clock;
    bool restore = false;
    bool goOn = false;
    if (running) {
        const Answer answer = AskAboutRunningRide(f, j, *running);
        if (answer == Answer::GoOn) {
            // Worked out once the operator has answered: the ride went on while the box was open.
            const CaughtUp now = running->AtRaceTime(f.Journal.NowRealMs());
            clock = now.clock;
            goOn = !now.rideOver;
        } else if (answer == Answer::Stop) {
            clock = running->Stopped().clock;
        }
        restore = answer != Answer::No;
    } else {
        restore = f.Dialogs().AskYesNo(f.App.Title(), RestoreQuestion(j));
    }

    if (restore) {
        RestoreRide(f, j, clock);
        f.Journal.Attach(std::move(file), j);
        PruneRides(folder, newestStem);
        // The race went on while the program was away, and goes on now.
        if (goOn) f.startButton.Click();
        return true;
    }
    error = file.KeepOnly(j.completeBytes);
    if (error == 0) error = file.Append(JournalClosedLine("declined", f.Journal.NowText()));
    if (error != 0) {
        f.Dialogs().ShowError(f.App.Title(), "Не удалось отметить журнал заезда «" + newest->string() +
                                                 "» завершённым: " + SystemErrorText(error) + ".");
    }
    file.Close();
    PruneRides(folder, newestStem);
    return false;
}

}  // namespace korvane
