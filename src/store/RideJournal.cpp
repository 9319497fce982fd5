#include "store/RideJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "io/SystemErrorText.h"
#include "race/RideSamples.h"
#include "store/JournalFormat.h"
#include "store/RideRecorder.h"
#include "store/RideRetention.h"
#include "store/RidesFolder.h"

namespace korvane {

namespace {

// Enough for every ride started within one second; more means something else is wrong.
constexpr int kMaxStemSuffix = 1000;

std::string_view EndReasonText(RideEnd why) {
    switch (why) {
        case RideEnd::Reset:
            return "reset";
        case RideEnd::RideLength:
            return "ride-length";
        case RideEnd::WindowClosed:
            return "window-closed";
        case RideEnd::Declined:
            return "declined";
        case RideEnd::Superseded:
            return "superseded";
    }
    return "reset";
}

std::string Quoted(const std::filesystem::path& path) {
    return "«" + path.string() + "»";
}

// Something is at the name already, a dangling link included.
bool NameTaken(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

}  // namespace

RideJournal::RideJournal(JournalHost& host)
    : host_(host), wallClock_([] { return std::chrono::system_clock::now(); }) {}

RideJournal::~RideJournal() {
    // The window is half gone: a Stop not yet written still goes down, but no message can be shown.
    dying_ = true;
    FlushPendingStop();
}

std::int64_t RideJournal::NowRealMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(wallClock_().time_since_epoch()).count();
}

std::string RideJournal::NowText() const {
    const std::time_t t = std::chrono::system_clock::to_time_t(wallClock_());
    std::tm local{};
    localtime_r(&t, &local);
    return JournalTimeText(local);
}

void RideJournal::Problem(const std::string& message) {
    if (dying_) return;
    // Posted, never shown from inside the handler that met the problem: a pass is registered to the
    // end before any box opens.
    JournalHost& host = host_;
    host.Post([&host, message] { host.ShowError(message); });
}

int RideJournal::Append(JournalFile& file, std::string_view lines, JournalFile::Flush flush) {
    if (beforeWrite_) beforeWrite_(lines);
    if (writeFault_) {
        if (const int fault = writeFault_(); fault != 0) return fault;
    }
    return file.Append(lines, flush);
}

void RideJournal::Write(const std::string& lines, JournalFile::Flush flush) {
    RetryAbandoned();
    if (!file_.IsOpen() || lines.empty()) return;
    if (unwritten_.size() + lines.size() > kMaxUnwritten) {
        GiveUpJournal();
        return;
    }
    unwritten_ += lines;
    CatchUp(flush);
}

bool RideJournal::CatchUp(JournalFile::Flush flush) {
    if (unwritten_.empty()) return true;
    // Lines that waited for the disk go down flushed: among them are passes.
    const int error = Append(file_, unwritten_, writeError_ != 0 ? JournalFile::Flush::Now : flush);
    if (error == 0) unwritten_.clear();
    const bool wasRefused = writeError_ != 0;
    writeError_ = error;
    if (error != 0 || wasRefused) NoticeChanged();
    return error == 0;
}

// The disk refused for so long that the lines no longer fit in memory: the journal keeps what reached
// it and the ride goes on without it, as the notice says.
void RideJournal::GiveUpJournal() {
    unwritten_.clear();
    writeError_ = 0;
    journalGivenUp_ = true;
    abandoned_ = std::move(file_);
    NoticeChanged();
}

// Short: the notice stands in a narrow column of the window, beside the sound's.
std::string RideJournal::DiskNotice() const {
    const bool behind = !unwritten_.empty() || !abandonedUnwritten_.empty();
    if (!behind && !recordingLosing_)
        return journalGivenUp_ ? "Журнал остановлен: диск долго не принимал записи." : "";
    const std::string what = behind && recordingLosing_ ? "журнал и запись звука"
                             : behind                   ? "журнал"
                                                        : "запись звука";
    std::string notice = "Диск не принимает " + what;
    if (behind && writeError_ != 0) notice += ": " + SystemErrorText(writeError_);
    notice += ".";
    if (behind) notice += " Проходы ждут в памяти.";
    if (journalGivenUp_) notice += " Журнал остановлен.";
    return notice;
}

void RideJournal::NoticeChanged() {
    std::string notice = DiskNotice();
    if (notice == lastNotice_) return;
    lastNotice_ = std::move(notice);
    if (!dying_) host_.DiskNoticeChanged();
}

void RideJournal::RecorderStateChanged() {
    const bool losing = recorder_ && recorder_->Losing();
    if (losing == recordingLosing_) return;
    recordingLosing_ = losing;
    NoticeChanged();
}

// The end of an earlier ride that the disk refused goes down with the next write that is tried.
void RideJournal::RetryAbandoned() {
    if (abandonedUnwritten_.empty()) return;
    if (Append(abandoned_, abandonedUnwritten_, JournalFile::Flush::Now) != 0) return;
    abandonedUnwritten_.clear();
    abandoned_.Close();
    if (unwritten_.empty()) writeError_ = 0;
    NoticeChanged();
}

void RideJournal::CloseAbandoned() {
    if (!abandoned_.IsOpen()) return;
    if (abandoned_.KeepOnly(abandoned_.Size()) == 0) {
        // The end of a ride the disk refused: its last lines close it, if the disk takes them now.
        if (!abandonedUnwritten_.empty()) {
            Append(abandoned_, abandonedUnwritten_, JournalFile::Flush::Now);
        } else {
            Append(abandoned_, JournalClosedLine("abandoned", NowText()), JournalFile::Flush::Now);
        }
    }
    abandoned_.Close();
    abandonedUnwritten_.clear();
    NoticeChanged();
}

// The settings stay changeable during a run; a change reaches the journal when the form reports it
// (SettingsChanged), and before any line written earlier than that, in the same write.
std::string RideJournal::SettingsLineIfChanged() {
    std::string lines;
    const JournalContents::Settings now = host_.RideSettings();
    if (!settingsWritten_ || now != written_) {
        written_ = now;
        settingsWritten_ = true;
        lines = JournalSettingsLine(now);
    }
    JournalContents::Setup setup = host_.RideSetup();
    if (setup != writtenSetup_) {
        lines += JournalSetupLine(setup);
        writtenSetup_ = std::move(setup);
    }
    return lines;
}

std::string RideJournal::OpenNew() {
    folder_ = RidesFolder();
    if (const int error = MakeRidesFolder(folder_); error != 0) {
        Problem("Не удалось создать папку заездов " + Quoted(folder_) + ": " + SystemErrorText(error) +
                ". Хронометраж продолжается без журнала.");
        return {};
    }
    const std::time_t t = std::chrono::system_clock::to_time_t(wallClock_());
    std::tm local{};
    localtime_r(&t, &local);
    int error = EEXIST;
    std::filesystem::path path;
    for (int suffix = 1; suffix <= kMaxStemSuffix && error == EEXIST; ++suffix) {
        stem_ = RideStem(local, suffix);
        path = JournalPath(folder_, stem_);
        if (NameTaken(RecordingPath(folder_, stem_, 1))) continue;
        error = file_.Create(path);
    }
    if (error != 0) {
        Problem("Не удалось создать журнал заезда " + Quoted(path) + ": " + SystemErrorText(error) +
                ". Хронометраж продолжается без журнала.");
        return {};
    }
    nextPart_ = 1;
    settingsWritten_ = false;
    writtenSetup_.reset();
    CopyStartList();
    std::string lines = JournalHeaderLine(JournalTimeText(local)) + SettingsLineIfChanged();
    // Numbers typed in before the first Start.
    const Ride& ride = host_.Passes();
    for (int row = 1; row < ride.RowCount(); ++row) {
        const Pass& pass = ride.Row(row);
        if (!pass.number.empty()) lines += JournalEditLine(Ride::kNumberColumn, row, pass.number);
        if (pass.HasTime()) lines += JournalEditLine(Ride::kTimeColumn, row, pass.time.Text());
    }
    return lines;
}

// The ride keeps the names it was started with, whatever becomes of the list later. A new file only,
// never through a link; a failure costs the copy, not the ride.
void RideJournal::CopyStartList() {
    const std::string bytes = host_.StartListFile();
    if (bytes.empty()) return;
    const std::filesystem::path path = StartListPath(folder_, stem_);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    int error = fd < 0 ? errno : 0;
    for (std::size_t done = 0; fd >= 0 && error == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return;
    if (fd >= 0) ::unlink(path.c_str());
    Problem("Не удалось сохранить список участников заезда " + Quoted(path) + ": " + SystemErrorText(error) +
            ". Хронометраж продолжается, но этот заезд не сохранит имена.");
}

void RideJournal::StartRecording() {
    // A name already taken, by a dangling link too, is never written through: the next part is used.
    while (NameTaken(RecordingPath(folder_, stem_, nextPart_))) ++nextPart_;
    auto recorder = std::make_unique<RideRecorder>();
    if (recorder->Open(RecordingPath(folder_, stem_, nextPart_))) {
        recorder_ = std::move(recorder);
        ++nextPart_;
    } else if (auto problem = recorder->TakeProblem()) {
        Problem(*problem);
    }
}

void RideJournal::FinishRecording() {
    if (!recorder_) return;
    recorder_->Finish();
    finishing_.push_back(std::move(recorder_));
    RecorderStateChanged();
}

void RideJournal::ReapRecorders() {
    for (auto it = finishing_.begin(); it != finishing_.end();) {
        if (!(*it)->Done()) {
            ++it;
            continue;
        }
        (*it)->Close();
        if (auto problem = (*it)->TakeProblem()) Problem(*problem);
        it = finishing_.erase(it);
    }
}

void RideJournal::FlushPendingStop() {
    if (!stopPending_) return;
    stopPending_ = false;
    Write(SettingsLineIfChanged() + JournalStopLine(host_.Clock(), stopRealMs_));
}

void RideJournal::RideStarted(bool resume) {
    offerClaimed_ = true;
    FlushPendingStop();
    ReapRecorders();
    if (!resume) {
        if (file_.IsOpen()) RideEnded(RideEnd::Superseded);
        CloseAbandoned();
        if (journalGivenUp_) {
            journalGivenUp_ = false;
            NoticeChanged();
        }
        host_.StartRideSamples();
        started_ = NowText();
    }
    if (!enabled_) return;
    std::string lines;
    if (!file_.IsOpen()) lines = OpenNew();
    if (!file_.IsOpen()) return;
    FinishRecording();
    StartRecording();
    const std::string recording = recorder_ ? recorder_->Path().filename().string() : std::string();
    lines += SettingsLineIfChanged();
    lines += JournalStartLine(resume, NowText(), recording, host_.PassRow(), host_.Clock(), NowRealMs());
    Write(lines);
}

void RideJournal::Heartbeat() {
    RecorderStateChanged();
    RetryAbandoned();
    if (!file_.IsOpen() || !host_.ClockRunning()) return;
    Write(SettingsLineIfChanged() + JournalBeatLine(NowRealMs(), host_.Clock()), JournalFile::Flush::Later);
}

void RideJournal::PassStamped(std::int32_t row, const std::string& timeText) {
    FlushPendingStop();
    if (!file_.IsOpen()) return;
    const double exact = RideSampleSeconds(host_.FirstHitSample());
    Write(SettingsLineIfChanged() + JournalPassLine(row, timeText, exact, host_.Clock()));
}

void RideJournal::ManualPassStamped(std::int32_t row, const std::string& timeText) {
    FlushPendingStop();
    if (!file_.IsOpen()) return;
    Write(SettingsLineIfChanged() + JournalManualPassLine(row, timeText, host_.Clock()));
}

void RideJournal::RowStruck(std::int32_t row, bool struck) {
    FlushPendingStop();
    Write(JournalStrikeLine(row, struck));
}

void RideJournal::PassInserted(std::int32_t row, const std::string& timeText, const std::string& number) {
    FlushPendingStop();
    Write(JournalInsertLine(row, timeText, number));
}

void RideJournal::SoundChanged(bool back) {
    FlushPendingStop();
    if (!file_.IsOpen() || !host_.ClockRunning()) return;
    Write(SettingsLineIfChanged() + JournalSoundLine(back, host_.Clock()));
}

void RideJournal::SettingsChanged() {
    FlushPendingStop();
    Write(SettingsLineIfChanged());
}

void RideJournal::OnsetSet(std::int32_t row, double exactSeconds) {
    FlushPendingStop();
    Write(JournalOnsetLine(row, exactSeconds));
}

void RideJournal::PassLogEdited(std::int32_t col, std::int32_t row, const std::string& text) {
    FlushPendingStop();
    Write(JournalEditLine(col, row, text));
}

void RideJournal::RideStopped() {
    FinishRecording();
    if (!file_.IsOpen()) return;
    stopPending_ = true;
    stopRealMs_ = NowRealMs();
    host_.Post([this] { FlushPendingStop(); });
}

void RideJournal::RideEnded(RideEnd why) {
    FlushPendingStop();
    FinishRecording();
    ReapRecorders();
    CloseAbandoned();
    if (!file_.IsOpen()) return;
    Write(JournalClosedLine(EndReasonText(why), NowText()));
    if (!unwritten_.empty()) {
        // The disk still refuses the ride's end: the next Start or clean end tries once more.
        abandoned_ = std::move(file_);
        abandonedUnwritten_ = std::move(unwritten_);
        unwritten_.clear();
        return;
    }
    file_.Close();
    // Old rides make room at a quiet moment, never at a Start; the ride just ended stays.
    PruneRides(folder_, stem_);
}

void RideJournal::WindowClosing() {
    FlushPendingStop();
    if (!host_.ClockRunning()) {
        RideEnded(RideEnd::WindowClosed);
    } else {
        // The program ends in the middle of a ride: the journal stays open for the next start, with
        // what the disk takes of the lines still waiting.
        FinishRecording();
        CatchUp(JournalFile::Flush::Now);
        file_.Close();
        abandoned_.Close();
    }
    // The process ends after the close: the recordings must be complete files first.
    for (auto& r : finishing_) r->Close();
    ReapRecorders();
}

void RideJournal::Recorded(std::span<const std::int16_t> samples) {
    if (!finishing_.empty()) ReapRecorders();
    if (!recorder_) {
        if (enabled_) KeepBeforeStart(samples);
        return;
    }
    recorder_->Push(samples);
    RecorderStateChanged();
    if (recorder_->HasProblem()) {
        if (auto problem = recorder_->TakeProblem()) Problem(*problem);
        FinishRecording();
        RecorderStateChanged();
    }
}

void RideJournal::KeepBeforeStart(std::span<const std::int16_t> samples) {
    if (samples.empty()) return;
    keptSound_.insert(keptSound_.end(), samples.begin(), samples.end());
    keptBuffers_.push_back(samples.size());
    std::size_t drop = 0;
    std::size_t buffers = 0;
    while (buffers + 1 < keptBuffers_.size() &&
           keptSound_.size() - drop - keptBuffers_[buffers] >= kKeptBeforeStart)
        drop += keptBuffers_[buffers++];
    keptSound_.erase(keptSound_.begin(), keptSound_.begin() + static_cast<std::ptrdiff_t>(drop));
    keptBuffers_.erase(keptBuffers_.begin(), keptBuffers_.begin() + static_cast<std::ptrdiff_t>(buffers));
}

void RideJournal::StartedByAutostart() {
    const auto samples = static_cast<std::int64_t>(keptSound_.size());
    // Right after the Start, before any buffer of the ride: the recording holds nothing yet.
    if (recorder_ && recorder_->SamplesWritten() == 0) recorder_->Push(keptSound_);
    keptSound_.clear();
    keptBuffers_.clear();
    if (file_.IsOpen()) Write(JournalAutostartLine(recorder_ ? samples : 0));
}

void RideJournal::RecordedSilence(std::size_t count) {
    if (recorder_) recorder_->PushSilence(count);
}

void RideJournal::Attach(JournalFile file, const JournalContents& contents) {
    FlushPendingStop();
    if (file_.IsOpen()) RideEnded(RideEnd::Superseded);
    const std::filesystem::path path = file.Path();
    if (const int error = file.KeepOnly(contents.completeBytes); error != 0) {
        Problem("Не удалось продолжить журнал заезда " + Quoted(path) + ": " + SystemErrorText(error) +
                ". Следующий старт начнёт новый журнал.");
        return;
    }
    file_ = std::move(file);
    folder_ = path.parent_path();
    stem_ = path.stem().string();
    nextPart_ = 1;
    started_ = contents.started;
    settingsWritten_ = contents.settings.has_value();
    if (contents.settings) written_ = *contents.settings;
    writtenSetup_ = contents.setup;
    std::string lines = JournalRestoredLine(NowText());
    // The ride stands where the restore put it; a Start records its resume.
    if (contents.running) lines += JournalStopLine(host_.Clock(), NowRealMs());
    Write(lines);
}

}  // namespace korvane
