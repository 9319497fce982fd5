#include "app/RideRestore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "app/MainForm.h"
#include "io/SystemErrorText.h"
#include "race/RaceClock.h"
#include "race/RideSamples.h"
#include "results/LiveLapTable.h"
#include "store/JournalFormat.h"
#include "store/RideToRestore.h"
#include "store/RidesFolder.h"
#include "store/RunningRide.h"
#include "store/SettingsSchema.h"
#include "ui/Error.h"

namespace korvane {

namespace {

// "2026-12-22 14:03:05" as the window writes dates: "22.12.2026 в 14:03:05".
std::string RussianDateTime(const std::string& started) {
    if (started.size() != 19 || started[4] != '-' || started[7] != '-' || started[10] != ' ') return started;
    return started.substr(8, 2) + "." + started.substr(5, 2) + "." + started.substr(0, 4) + " в " +
           started.substr(11);
}

// The controls and timers as Stop leaves them.
void ShowStopped(MainForm& f) {
    f.Ui().startButton.SetEnabled(true);
    f.Ui().resetButton.SetEnabled(true);
    f.Ui().saveTextButton.SetEnabled(true);
    f.Ui().saveWorkbookButton.SetEnabled(true);
    f.Ui().rideLengthEdit.SetEnabled(true);
    f.Ui().stopButton.SetEnabled(false);
    f.Ui().displayTick.SetEnabled(false);
    f.Ui().secondTick.SetEnabled(false);
    f.Ui().detectorTick.SetEnabled(false);
    f.Ui().autostartWatch.SetEnabled(true);
    f.Ui().countingTick.SetEnabled(false);
    f.Ui().autostartBox.SetEnabled(true);
}

std::string ClockText(const JournalContents::Clock& c) {
    return c.elapsedText + c.hundredthsText;
}

enum class Answer { GoOn, Stop, No };

Answer AskAboutRunningRide(MainForm& f, const JournalContents& j, const RunningRide& ride) {
    const RunningRide::CaughtUp now = ride.AtRaceTime(f.Journal().NowRealMs());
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
        f.Dialogs().AskChoice(f.Ui().App.Title(), text, {"Продолжить заезд", "Остановить", "Нет"});
    return answer == 0 ? Answer::GoOn : answer == 1 ? Answer::Stop : Answer::No;
}

// Two windows writing rides into one folder would each take the other's open ride for one cut short
// (only the newest ride is ever offered), and would record the same sound twice. The second window times
// as well as the first, so it goes on, only without a journal: nothing of the first window's is touched.
void WorkWithoutJournal(MainForm& f, const std::filesystem::path& held) {
    f.Journal().SetEnabled(false);
    f.Dialogs().ShowMessage(f.Ui().App.Title(),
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
    // A new ride length resets the race through OnRideLengthChanged; the reset below does it anyway.
    if (j.settings) {
        for (const SettingRow* row : RecordRows(RideRecord::Settings))
            f.ShowSetting(row->rideControl, row->rideSettings.get(*j.settings));
    }
    // A journal of an older version keeps the input, event name and live results the window has.
    if (j.setup) f.ShowRideSetup(*j.setup);
    f.ResetRace();

    // The cells in the order they were written: a later edit wins over the pass it corrects, and a
    // pass over a time typed in before it, just as during the ride.
    Ride& ride = f.CurrentRide();
    // Corrections come back in their place among them: a row struck, returned or put in between.
    using Kind = JournalContents::Cell::Kind;
    for (const JournalContents::Cell& cell : j.cells) {
        switch (cell.kind) {
            case Kind::Write:
                // A pass of the detector gets its onset back, as a sound position; the operator's own
                // time, stamped by hand or written over a pass, has none.
                if (cell.pass) {
                    ride.RestoreStamp(cell.row, cell.text, std::llround(cell.exactSeconds * kRideSampleRate),
                                      cell.manual);
                } else {
                    ride.RestoreTyped(cell.col, cell.row, cell.text);
                }
                break;
            case Kind::Strike:
            case Kind::Return:
                ride.RestoreStrike(cell.row, cell.kind == Kind::Strike);
                break;
            case Kind::Insert:
                ride.RestorePutIn(cell.row, cell.text, cell.number);
                break;
            case Kind::Onset:
                ride.RestoreOnset(cell.row, std::llround(cell.exactSeconds * kRideSampleRate));
                break;
        }
    }
    // Four free rows below the next pass, and every row a number was typed ahead into.
    int rows = j.passRow + 4;
    for (const JournalContents::Cell& cell : j.cells) rows = std::max(rows, cell.row + 1);
    ride.RestorePosition(j.passRow, rows);

    if (clock) {
        const JournalContents::Clock& c = *clock;
        f.Clock().Restore(c.Counters());
        f.Clock().RestoreShown(ParsePassTime(c.elapsedText + c.hundredthsText).value_or(0));
        f.Ui().elapsedLabel.SetCaption(c.elapsedText);
        f.Ui().elapsedHundredthsLabel.SetCaption(c.hundredthsText);
        f.Ui().remainingLabel.SetCaption(c.leftText);
        f.Ui().remainingHundredthsLabel.SetCaption(c.leftHundredthsText);
        SetProgressRange(f.Ui().rideProgress, f.Clock().RideMinutes());
        f.Ui().rideProgress.SetPosition(c.progress);
        f.Heard().RestorePosition(c.rideSample);
        // Start resumes the countdown from here.
        f.Run().Restored();
    }
    // Without a recorded clock the ride never got going: Start begins it afresh.
    ShowStopped(f);
    f.RebuildLapTable();
}

bool OfferRestore(MainForm& f) {
    if (!f.Journal().Enabled() || !f.Journal().ClaimRestoreOffer()) return false;
    RideToRestore found = RideToRestore::In(RidesFolder());
    switch (found.What()) {
        case RideToRestore::Found::Nothing:
            return false;
        case RideToRestore::Found::HeldElsewhere:
            WorkWithoutJournal(f, found.Path());
            return false;
        case RideToRestore::Found::Unreadable:
            f.Dialogs().ShowError(f.Ui().App.Title(), "Не удалось прочитать журнал заезда «" +
                                                          found.Path().string() +
                                                          "»: " + JournalErrorText(found.Error()) + ".");
            return false;
        case RideToRestore::Found::Open:
            break;
    }
    const JournalContents& j = found.Contents();

    const auto running = RunningRide::Of(j, f.Journal().NowRealMs());
    std::optional<JournalContents::Clock> clock = j.clock;
    bool restore = false;
    bool goOn = false;
    if (running) {
        const Answer answer = AskAboutRunningRide(f, j, *running);
        if (answer == Answer::GoOn) {
            // Worked out once the operator has answered: the ride went on while the box was open.
            const RunningRide::CaughtUp now = running->AtRaceTime(f.Journal().NowRealMs());
            clock = now.clock;
            goOn = !now.rideOver;
        } else if (answer == Answer::Stop) {
            clock = running->Stopped().clock;
        }
        restore = answer != Answer::No;
    } else {
        restore = f.Dialogs().AskYesNo(f.Ui().App.Title(), RestoreQuestion(j));
    }

    if (restore) {
        const std::filesystem::path journal = found.Path();
        RestoreRide(f, j, clock);
        f.RestoreStartList(StartListPath(journal.parent_path(), journal.stem().string()));
        f.Journal().Attach(found.TakeFile(), j);
        found.MakeRoom();
        // The race went on while the program was away, and goes on now.
        if (goOn) f.Ui().startButton.Click();
        return true;
    }
    if (const int error = found.Decline(f.Journal().NowText()); error != 0) {
        f.Dialogs().ShowError(f.Ui().App.Title(), "Не удалось отметить журнал заезда «" +
                                                      found.Path().string() +
                                                      "» завершённым: " + SystemErrorText(error) + ".");
    }
    return false;
}

}  // namespace korvane
