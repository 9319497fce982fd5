/*
 * Takes an export from request to outcome: Start marks it running and hands the build to the
 * worker, which stores the result and posts to the loop, where Finish saves the bytes or shows the
 * error. The running mark is cleared only in Finish, so even a job run inline keeps others refused
 * until the loop serves that message. Printing goes the same way with an empty path.
 */
#include "app/ExportJobs.h"

#include <exception>
#include <utility>

#include "export/SaveFile.h"

namespace korvane {

void ThreadExportWorker::Run(std::function<void()> job) {
    // Assigning to a thread that is still joinable would terminate the process, so the last one is
    // joined even if its job ended long ago.
    Wait();
    thread_ = std::thread(std::move(job));
}

void ThreadExportWorker::Wait() {
    if (thread_.joinable()) thread_.join();
}

ExportJobs::ExportJobs(ui::EventLoop& loop, ui::Dialogs& dialogs, const ui::Application& app)
    : loop_(loop), dialogs_(dialogs), app_(app) {}

ExportJobs::~ExportJobs() {
    // The wait comes first because the job writes done_ through this object; only once it has
    // ended can the result be read here.
    worker_->Wait();
    alive_.reset();
    // The window closed before the loop took the result: the file the operator asked for is still
    // written; there is no window left to tell.
    if (!done_ || path_.empty() || !done_->error.empty()) return;
    try {
        SaveExportFile(path_, done_->bytes);
    } catch (const std::exception&) {
    }
}

bool ExportJobs::RefusedWhileBusy() {
    if (!running_) return false;
    ShowError(*running_);
    return true;
}

void ExportJobs::Save(std::string path, Build build) {
    // Put together before the path is moved from below.
    std::string refusal = "Сейчас сохраняется файл «" + path + "». Повторите, когда он будет сохранён.";
    Start(std::move(refusal), std::move(path), std::move(build));
}

void ExportJobs::Run(std::function<std::string()> work) {
    Start("Сейчас печатается лист результатов. Повторите, когда печать закончится.", "",
          [work = std::move(work)] {
              // The returned text becomes the error; when it is empty, Finish ends without a
              // message.
              return Built{"", work()};
          });
}

void ExportJobs::Start(std::string refusal, std::string path, Build build) {
    if (RefusedWhileBusy()) return;
    running_ = std::move(refusal);
    path_ = std::move(path);
    done_.reset();
    worker_->Run([this, build = std::move(build), alive = std::weak_ptr<bool>(alive_)] {
        Built built;
        try {
            built = build();
        } catch (const std::exception& e) {
            built.error = e.what();
        }
        done_ = std::move(built);
        loop_.Post([this, alive] {
            if (alive.lock()) Finish();
        });
    });
}

void ExportJobs::Finish() {
    running_.reset();
    if (!done_) return;
    const Built built = std::move(*done_);
    done_.reset();
    if (!built.error.empty()) {
        ShowError(built.error);
        return;
    }
    if (path_.empty()) return;
    try {
        SaveExportFile(path_, built.bytes);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    const std::string saved = "Успешно сохранено!";
    dialogs_.ShowMessage(app_.Title(), built.note.empty() ? saved : saved + "\n\n" + built.note);
}

void ExportJobs::ShowError(const std::string& text) const {
    dialogs_.ShowError(app_.Title(), ui::ErrorBoxText(text));
}

}  // namespace korvane
