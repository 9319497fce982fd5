#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ride/Ride.h"
#include "store/JournalContents.h"
#include "store/JournalFile.h"
#include "store/JournalHost.h"

namespace korvane {

class RideRecorder;

// Why a ride's journal is closed: each is a clean end, after which there is nothing to restore.
enum class RideEnd { Reset, RideLength, WindowClosed, Declined, Superseded };

// The journal of a ride and its recording, kept in the rides folder (RidesFolder()). The window's
// handlers call it at each step of a ride; it writes each step to the journal at once, so that a ride
// cut short by a crash can be restored (OfferRestore). It reads the ride only through its host. Nothing
// here stops the timing: when the disk refuses a write (full, failing), the lines wait in memory, in
// order, and go down with the next write that succeeds, tried at every step and every second; the
// window shows a notice (DiskNotice) meanwhile, never a box that would keep the operator from typing.
class RideJournal final : public PassJournal {
  public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // Only keeps the host; it is used from the first call on.
    explicit RideJournal(JournalHost& host);
    RideJournal(const RideJournal&) = delete;
    RideJournal& operator=(const RideJournal&) = delete;
    ~RideJournal() override;

    // Start and resume, once the Start has succeeded (the countdown is prepared) and `resume` tells
    // whether Paused was 1. A fresh Start opens a new journal and starts counting sound positions.
    void RideStarted(bool resume);
    // The detector stamps a pass, before the time text goes into the grid: the line is on the disk
    // when this returns. One write and one flush.
    void PassStamped(std::int32_t row, const std::string& timeText) override;
    // The operator stamps a pass by hand (the same moment as PassStamped, marked as manual).
    void ManualPassStamped(std::int32_t row, const std::string& timeText) override;
    // The operator struck a row of the pass log, or returned it.
    void RowStruck(std::int32_t row, bool struck) override;
    // The operator put a pass in at the row, moving the rows from it on one down.
    void PassInserted(std::int32_t row, const std::string& timeText, const std::string& number) override;
    // The one-second tick of a running ride: the clock and the real time, so that a restore knows how
    // far the ride had got and when. One write, not flushed: the next pass or Stop flushes it.
    void Heartbeat();
    // A re-timing gave the row's time back to the sound: its onset, in seconds from the ride's start.
    void OnsetSet(std::int32_t row, double exactSeconds) override;
    // The operator changed a cell of the pass log (not the program's own writes).
    void PassLogEdited(std::int32_t col, std::int32_t row, const std::string& text) override;
    // Stop, at the end of OnStopClicked. The clock is recorded once the handler that pressed Stop has
    // finished (the end-of-ride tick still writes its displays after pressing Stop).
    void RideStopped();
    // A clean end of the ride: the journal is marked closed and the recording finished.
    void RideEnded(RideEnd why);
    // The window closes (after the settings were written): a clean end when the ride is stopped; a
    // running ride keeps its journal open, to be offered for restoring at the next start. The
    // recording is finished either way.
    void WindowClosing();
    // A setting changed (the timing settings, the input, the event's name, the live results): written
    // at once when it differs from what the journal last recorded, so that a restore finds the ride's
    // own settings whether the ride runs or stands.
    void SettingsChanged();
    // The sound input of a running ride went silent, or came back: the journal says where the
    // recording holds silence for the time without sound.
    void SoundLost() { SoundChanged(false); }
    void SoundBack() { SoundChanged(true); }
    // Every metered capture buffer, before it goes back to the device.
    void Recorded(std::span<const std::int16_t> samples);
    // Autostart set off the Start that has just run: the recording begins with the sound that did it,
    // and the journal says so, so that a re-timing starts the ride as Autostart did.
    void StartedByAutostart();
    // Silence the recording holds for the time between a Start and the input's first sound.
    void RecordedSilence(std::size_t count);

    // A restored ride goes on in its old journal (OfferRestore), which the caller has opened and locked
    // and read as `contents`; the host holds the restored ride, stopped.
    void Attach(JournalFile file, const JournalContents& contents);

    bool IsOpen() const { return file_.IsOpen(); }
    // What the operator must know about the disk while the ride's files are not whole, in Russian;
    // empty when the journal holds every line and the recording every sound. The host hears of each
    // change (JournalHost::DiskNoticeChanged).
    std::string DiskNotice() const;
    // Lines of the journal waiting in memory for the disk.
    std::size_t UnwrittenBytes() const { return unwritten_.size() + abandonedUnwritten_.size(); }
    // Local date and time of the ride's first Start as the journal writes it; empty before one.
    const std::string& StartedText() const { return started_; }
    const std::filesystem::path& Path() const { return file_.Path(); }
    const std::string& Stem() const { return stem_; }
    // The recording being written, if any.
    const RideRecorder* Recorder() const { return recorder_.get(); }

    // Local date and time as the journal writes it.
    std::string NowText() const;
    // The real time as the journal writes it: milliseconds since 1970-01-01 00:00 UTC.
    std::int64_t NowRealMs() const;
    // OfferRestore asks at most once for a journal, and not at all once a ride has started in it.
    bool ClaimRestoreOffer() {
        const bool first = !offerClaimed_;
        offerClaimed_ = true;
        return first;
    }
    // Off for a window that replays a recording: nothing is written, nothing is offered for restoring.
    void SetEnabled(bool on) { enabled_ = on; }
    bool Enabled() const { return enabled_; }
    // Tests give the real time: it names the ride's files and dates its records.
    void SetWallClock(WallClock clock) { wallClock_ = std::move(clock); }
    // For tests: runs right before every write to the journal, with the lines about to be written.
    void SetBeforeWrite(std::function<void(std::string_view lines)> hook) { beforeWrite_ = std::move(hook); }
    // For tests: a failure (an errno value) to meet instead of each write to the journal while it
    // returns one, as a full disk would; 0 writes.
    void SetWriteFault(std::function<int()> fault) { writeFault_ = std::move(fault); }

    // Lines kept for a disk that refuses them beyond this are no longer kept: a day's ride writes a few
    // megabytes, so the disk has refused for hours by then.
    static constexpr std::size_t kMaxUnwritten = std::size_t{16} << 20;

  private:
    // Creates the journal of a new ride; the lines that must open it.
    std::string OpenNew();
    void CloseAbandoned();
    void Write(const std::string& lines, JournalFile::Flush flush = JournalFile::Flush::Now);
    // Writes the lines waiting in memory, if any; false while the disk refuses them.
    bool CatchUp(JournalFile::Flush flush);
    int Append(JournalFile& file, std::string_view lines, JournalFile::Flush flush);
    void GiveUpJournal();
    void RetryAbandoned();
    void RecorderStateChanged();
    void NoticeChanged();
    void Problem(const std::string& message);
    void StartRecording();
    void KeepBeforeStart(std::span<const std::int16_t> samples);
    void CopyStartList();
    void FinishRecording();
    void ReapRecorders();
    void FlushPendingStop();
    void SoundChanged(bool back);
    std::string SettingsLineIfChanged();

    JournalHost& host_;
    JournalFile file_;
    // A journal given up after the disk refused it too long, or whose end the disk refused: still
    // locked, to be marked closed (or given its end) at the next write or clean end if the disk allows.
    JournalFile abandoned_;
    // What the disk refused, in order: of the open journal, and of the abandoned one (its end).
    std::string unwritten_;
    std::string abandonedUnwritten_;
    // The disk's last refusal while lines wait, 0 when none wait.
    int writeError_ = 0;
    // The journal was given up after the disk refused it for too long.
    bool journalGivenUp_ = false;
    // The recording lost sound to the disk and has not caught up yet.
    bool recordingLosing_ = false;
    std::string lastNotice_;
    std::filesystem::path folder_;
    std::string stem_;
    JournalContents::Settings written_;
    bool settingsWritten_ = false;
    std::optional<JournalContents::Setup> writtenSetup_;
    bool stopPending_ = false;
    std::int64_t stopRealMs_ = 0;
    bool dying_ = false;
    bool enabled_ = true;
    bool offerClaimed_ = false;
    int nextPart_ = 1;
    std::string started_;
    std::unique_ptr<RideRecorder> recorder_;
    // The last buffers metered while nothing was recorded (whole buffers, about kKeptBeforeStart
    // samples): what set Autostart off.
    static constexpr std::size_t kKeptBeforeStart = 22050 / 50;
    std::vector<std::int16_t> keptSound_;
    std::vector<std::size_t> keptBuffers_;
    std::vector<std::unique_ptr<RideRecorder>> finishing_;
    WallClock wallClock_;
    std::function<void(std::string_view)> beforeWrite_;
    std::function<int()> writeFault_;
};

}  // namespace korvane
