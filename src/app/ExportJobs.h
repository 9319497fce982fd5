#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ui/Dialogs.h"
#include "ui/EventLoop.h"
#include "ui/Form.h"

namespace korvane {

// Runs an export's job away from the loop thread, one job at a time.
class ExportWorker {
  public:
    virtual ~ExportWorker() = default;
    // Starts the job; the one before it has ended (Wait).
    virtual void Run(std::function<void()> job) = 0;
    // Returns once the job started last has ended.
    virtual void Wait() = 0;
};

// Runs the job at once on the calling thread: for a loop in simulated time, where a thread's work
// would take no simulated time anyway and its arrival would depend on the machine.
class InlineExportWorker : public ExportWorker {
  public:
    void Run(std::function<void()> job) override { job(); }
    void Wait() override {}
};

// A thread of its own for each job.
class ThreadExportWorker : public ExportWorker {
  public:
    ~ThreadExportWorker() override { Wait(); }
    void Run(std::function<void()> job) override;
    void Wait() override;

  private:
    std::thread thread_;
};

// The exports of the results (files and the printed sheet). What is exported is copied on the loop
// before the job starts; the job builds from that copy alone, on the worker, so that the ride's ticks
// keep their time however long a long ride's PDF takes. The result comes back through the loop, which
// saves the file and tells the operator. While one export runs, another is refused with a message.
class ExportJobs {
  public:
    // What a job gives: the file's bytes, or why there are none (in Russian); and what the operator
    // learns besides that the file was saved (what it could not hold), or nothing.
    struct Built {
        std::string bytes;
        std::string error;
        std::string note = {};
    };
    using Build = std::function<Built()>;

    ExportJobs(ui::EventLoop& loop, ui::Dialogs& dialogs, const ui::Application& app);
    ExportJobs(const ExportJobs&) = delete;
    ExportJobs& operator=(const ExportJobs&) = delete;
    // Waits for a running job; a file it built and the loop has not yet saved is saved now, untold.
    ~ExportJobs();

    // Until it is set, jobs run inline. Set before the first export.
    void SetWorker(std::unique_ptr<ExportWorker> worker) { worker_ = std::move(worker); }

    bool Busy() const { return running_.has_value(); }
    // When an export runs, says so in the error box and returns true.
    bool RefusedWhileBusy();

    // Builds the bytes on the worker, then saves them at `path` and says that it saved, with the
    // build's note, or shows why not. An exception `build` throws is shown as its message.
    void Save(std::string path, Build build);
    // Runs `work` (the printing of a sheet) on the worker; an error it returns is shown.
    void Run(std::function<std::string()> work);

  private:
    void Start(std::string refusal, std::string path, Build build);
    void Finish();
    void ShowError(const std::string& text) const;

    ui::EventLoop& loop_;
    ui::Dialogs& dialogs_;
    const ui::Application& app_;
    std::unique_ptr<ExportWorker> worker_ = std::make_unique<InlineExportWorker>();
    // While an export runs: what another one is refused with.
    std::optional<std::string> running_;
    // Where the running job saves to (empty for printing); the loop thread's alone.
    std::string path_;
    // Written by the job on the worker just before it posts the message that reads it; the post (or
    // the worker's end, at destruction) orders the write before the read.
    std::optional<Built> done_;
    // The job's message finds this expired once the jobs are gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvane
