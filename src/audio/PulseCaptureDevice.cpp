#include "audio/PulseCaptureDevice.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "audio/CompletionGate.h"
#include "ui/Error.h"

namespace korvane::audio {

namespace {

// The server hands over what it has captured in pieces of about this length.
constexpr pa_usec_t kFragmentUsec = 10'000;
// A server that neither answers nor refuses within this time is taken for gone.
constexpr pa_usec_t kConnectTimeoutUsec = 3'000'000;
// What arrives while the form holds the buffer is kept up to this long; a longer hold drops the oldest.
constexpr int kKeepSeconds = 30;

std::string Reason(int error) {
    switch (error) {
        case PA_ERR_CONNECTIONREFUSED:
        case PA_ERR_INVALIDSERVER:
            return "звуковой сервер не запущен";
        case PA_ERR_NOENTITY:
            return "такого входа нет";
        case PA_ERR_TIMEOUT:
            return "звуковой сервер не отвечает";
        case PA_ERR_ACCESS:
        case PA_ERR_AUTHKEY:
            return "нет доступа к звуковому серверу";
        case PA_ERR_NOTSUPPORTED:
        case PA_ERR_INVALID:
            return "формат записи не поддерживается";
        case PA_ERR_CONNECTIONTERMINATED:
        case PA_ERR_KILLED:
            return "звуковой сервер прервал связь";
        case PA_ERR_BUSY:
            return "вход занят";
        default:
            return std::string("ошибка звукового сервера (") + pa_strerror(error) + ")";
    }
}

// A first-in first-out store of samples of fixed capacity; when full, the oldest samples make room.
class SampleRing {
  public:
    void Reserve(std::size_t capacity) {
        data_.assign(capacity, 0);
        head_ = size_ = 0;
    }
    void Clear() { head_ = size_ = 0; }
    std::size_t Size() const { return size_; }
    // `samples` null: `count` samples of silence.
    void Push(const std::int16_t* samples, std::size_t count) {
        if (data_.empty()) return;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int16_t s = samples ? samples[i] : 0;
            if (size_ == data_.size()) {
                head_ = (head_ + 1) % data_.size();
                --size_;
            }
            data_[(head_ + size_) % data_.size()] = s;
            ++size_;
        }
    }
    std::size_t Pop(std::span<std::int16_t> out) {
        const std::size_t n = std::min(out.size(), size_);
        for (std::size_t i = 0; i < n; ++i) out[i] = data_[(head_ + i) % data_.size()];
        if (n > 0) head_ = (head_ + n) % data_.size();
        size_ -= n;
        return n;
    }

  private:
    std::vector<std::int16_t> data_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace

struct PulseCaptureDevice::Impl {
    Impl(ui::EventLoop& l, std::string s) : gate(l), requested(std::move(s)) {}

    CompletionGate gate;
    std::string requested;
    std::string resolved;

    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* timeout = nullptr;
    bool running = false;
    bool timedOut = false;  // under the mainloop's lock

    // The server's thread and the loop's thread meet here.
    std::mutex mutex;
    SampleRing kept;
    std::span<std::int16_t> queued;
    std::size_t filled = 0;
    bool started = false;

    std::string DisplayName() const {
        if (!resolved.empty()) return resolved;
        return requested.empty() ? "по умолчанию" : requested;
    }

    [[noreturn]] void Fail(const std::string& reason) {
        const std::string name = DisplayName();
        Teardown();
        throw Error("Нет звукового входа «" + name + "»: " + reason);
    }

    // Waits, holding the mainloop's lock, until `ready` holds; fails when `broken` does or time runs out.
    template <class Ready, class Broken, class Errno>
    void WaitFor(Ready ready, Broken broken, Errno error) {
        while (!ready()) {
            if (broken()) {
                const int e = error();
                pa_threaded_mainloop_unlock(mainloop);
                Fail(Reason(e));
            }
            if (timedOut) {
                pa_threaded_mainloop_unlock(mainloop);
                Fail(Reason(PA_ERR_TIMEOUT));
            }
            pa_threaded_mainloop_wait(mainloop);
        }
    }

    void Teardown() {
        if (!mainloop) return;
        pa_threaded_mainloop_lock(mainloop);
        if (timeout) {
            pa_threaded_mainloop_get_api(mainloop)->time_free(timeout);
            timeout = nullptr;
        }
        if (stream) {
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        pa_threaded_mainloop_unlock(mainloop);
        if (running) pa_threaded_mainloop_stop(mainloop);
        running = false;
        pa_threaded_mainloop_free(mainloop);
        mainloop = nullptr;
    }

    // Under `mutex`: what is kept goes into the queued buffer; a full buffer goes to the form.
    void FillQueued() {
        if (queued.empty()) return;
        filled += kept.Pop(queued.subspan(filled));
        if (filled == queued.size()) {
            gate.Post(queued);
            queued = {};
            filled = 0;
        }
    }

    // The server's thread: `count` captured samples (null: a gap the server reports, taken as silence).
    void Take(const std::int16_t* samples, std::size_t count) {
        std::lock_guard lock(mutex);
        if (!started) return;
        kept.Push(samples, count);
        FillQueued();
    }

    static void OnRead(pa_stream* s, std::size_t, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
            self->Take(static_cast<const std::int16_t*>(data), bytes / sizeof(std::int16_t));
            pa_stream_drop(s);
        }
    }
};

PulseCaptureDevice::PulseCaptureDevice(ui::EventLoop& loop, std::string source)
    : impl_(std::make_unique<Impl>(loop, std::move(source))) {}

PulseCaptureDevice::~PulseCaptureDevice() {
    Close();
}

void PulseCaptureDevice::Open(const CaptureFormat& format, Completion onFilled) {
    Close();
    Impl& d = *impl_;
    d.resolved.clear();
    if (format.bitsPerSample != 16 || format.channels < 1 ||
        static_cast<unsigned>(format.channels) > PA_CHANNELS_MAX || format.sampleRate <= 0 ||
        static_cast<unsigned>(format.sampleRate) > PA_RATE_MAX) {
        d.Fail("формат записи не поддерживается");
    }
    const pa_sample_spec sampleSpec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(format.sampleRate),
                                    static_cast<std::uint8_t>(format.channels)};
    {
        std::lock_guard lock(d.mutex);
        d.kept.Reserve(static_cast<std::size_t>(format.sampleRate) * format.channels * kKeepSeconds);
        d.queued = {};
        d.filled = 0;
        d.started = false;
    }
    d.gate.Arm(std::move(onFilled));

    d.mainloop = pa_threaded_mainloop_new();
    if (!d.mainloop) d.Fail("не удаётся запустить связь со звуковым сервером");
    d.context = pa_context_new(pa_threaded_mainloop_get_api(d.mainloop), "Korvane");
    if (!d.context) d.Fail("не удаётся запустить связь со звуковым сервером");
    pa_context_set_state_callback(
        d.context,
        [](pa_context*, void* m) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(m), 0); },
        d.mainloop);
    // A missing server is reported, not started behind the operator's back.
    if (pa_context_connect(d.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        d.Fail(Reason(pa_context_errno(d.context)));
    if (pa_threaded_mainloop_start(d.mainloop) < 0) d.Fail("не удаётся запустить связь со звуковым сервером");
    d.running = true;

    pa_threaded_mainloop_lock(d.mainloop);
    d.timedOut = false;
    d.timeout = pa_context_rttime_new(
        d.context, pa_rtclock_now() + kConnectTimeoutUsec,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
            auto* self = static_cast<Impl*>(userdata);
            self->timedOut = true;
            pa_threaded_mainloop_signal(self->mainloop, 0);
        },
        &d);
    d.WaitFor([&] { return pa_context_get_state(d.context) == PA_CONTEXT_READY; },
              [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(d.context)); },
              [&] { return pa_context_errno(d.context); });

    d.stream = pa_stream_new(d.context, "Звуковой вход", &sampleSpec, nullptr);
    if (!d.stream) {
        const int e = pa_context_errno(d.context);
        pa_threaded_mainloop_unlock(d.mainloop);
        d.Fail(Reason(e));
    }
    pa_stream_set_state_callback(
        d.stream,
        [](pa_stream*, void* m) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(m), 0); },
        d.mainloop);
    pa_stream_set_read_callback(d.stream, &Impl::OnRead, &d);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &sampleSpec));
    if (pa_stream_connect_record(d.stream, d.requested.empty() ? nullptr : d.requested.c_str(), &attr,
                                 PA_STREAM_ADJUST_LATENCY) < 0) {
        const int e = pa_context_errno(d.context);
        pa_threaded_mainloop_unlock(d.mainloop);
        d.Fail(Reason(e));
    }
    d.WaitFor([&] { return pa_stream_get_state(d.stream) == PA_STREAM_READY; },
              [&] {
                  return !PA_STREAM_IS_GOOD(pa_stream_get_state(d.stream)) ||
                         !PA_CONTEXT_IS_GOOD(pa_context_get_state(d.context));
              },
              [&] { return pa_context_errno(d.context); });
    if (const char* name = pa_stream_get_device_name(d.stream)) d.resolved = name;
    pa_threaded_mainloop_get_api(d.mainloop)->time_free(d.timeout);
    d.timeout = nullptr;
    pa_threaded_mainloop_unlock(d.mainloop);
}

void PulseCaptureDevice::AddBuffer(std::span<std::int16_t> buffer) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    d.queued = buffer;
    d.filled = 0;
    d.FillQueued();
}

void PulseCaptureDevice::Start() {
    std::lock_guard lock(impl_->mutex);
    impl_->started = true;
}

void PulseCaptureDevice::Reset() {
    Impl& d = *impl_;
    {
        std::lock_guard lock(d.mutex);
        d.started = false;
        d.queued = {};
        d.filled = 0;
        d.kept.Clear();
    }
    d.gate.Withdraw();
}

void PulseCaptureDevice::Close() {
    Reset();
    impl_->Teardown();
}

std::string PulseCaptureDevice::SourceName() const {
    return impl_->DisplayName();
}

}  // namespace korvane::audio
