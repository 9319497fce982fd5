#include "audio/PulseCaptureDevice.h"

#include <pulse/pulseaudio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "audio/SoundFeed.h"
#include "ui/Error.h"

namespace korvane::audio {

namespace {

// The server hands over what it has captured in pieces of about this length.
constexpr pa_usec_t kFragmentUsec = 10'000;
// At the open, a server that neither answers nor refuses within this time is taken for gone.
constexpr pa_usec_t kConnectTimeoutUsec = 3'000'000;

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

}  // namespace

struct PulseCaptureDevice::Impl {
    Impl(ui::EventLoop& l, std::string s) : loop(l), feed(l), chosen(s), requested(std::move(s)) {}

    ui::EventLoop& loop;
    // The server's thread and the loop's thread meet here.
    SoundFeed feed;
    Events onEvent;
    // The input SetSource chose; the one the open device records from (read on the server's thread).
    std::string chosen;
    std::string requested;
    std::string resolved;
    // The input the stream records from, by name: the one asked for, or the server's default at the
    // open. Every reconnection goes back to it, so the capture never moves to another input.
    std::string target;
    // What the server calls the input for people: the chooser lists it so.
    std::string description;
    pa_sample_spec sampleFormat{};

    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* timeout = nullptr;
    bool running = false;
    bool timedOut = false;  // under the mainloop's lock

    // From the end of a successful Open: a server or input that goes away is reported as Lost, not
    // thrown. All under the mainloop's lock (the server's thread holds it in every callback).
    bool watching = false;
    bool lost = false;
    // When the last fragment came; the outage is reckoned from there.
    pa_usec_t lastFragmentUsec = 0;
    pa_usec_t outageFrom = 0;
    std::uint64_t silenceGiven = 0;  // samples of silence delivered for the outage so far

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

    // Waits, holding the mainloop's lock, for the answer to a query of the ready connection.
    void Await(pa_operation* operation) {
        if (!operation) {
            const int e = pa_context_errno(context);
            pa_threaded_mainloop_unlock(mainloop);
            Fail(Reason(e));
        }
        // Let go of even when the wait fails: a dropped connection has cancelled it by then.
        const std::unique_ptr<pa_operation, void (*)(pa_operation*)> held(operation, &pa_operation_unref);
        WaitFor([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
                [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); },
                [&] { return pa_context_errno(context); });
    }

    // With no input asked for, the server's default as it is now: the one the capture keeps.
    void TargetTheDefault() {
        Await(pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* self = static_cast<Impl*>(userdata);
                if (info && info->default_source_name) self->target = info->default_source_name;
                pa_threaded_mainloop_signal(self->mainloop, 0);
            },
            this));
    }

    void LearnDescription() {
        Await(pa_context_get_source_info_by_name(
            context, resolved.c_str(),
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                auto* self = static_cast<Impl*>(userdata);
                if (eol == 0 && info && info->description) self->description = info->description;
                pa_threaded_mainloop_signal(self->mainloop, 0);
            },
            this));
    }

    void DropStream() {
        if (!stream) return;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    void DropContext() {
        DropStream();
        if (!context) return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void Teardown() {
        if (!mainloop) return;
        pa_threaded_mainloop_lock(mainloop);
        watching = false;
        lost = false;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
        if (timeout) {
            api->time_free(timeout);
            timeout = nullptr;
        }
        DropContext();
        pa_threaded_mainloop_unlock(mainloop);
        if (running) pa_threaded_mainloop_stop(mainloop);
        running = false;
        pa_threaded_mainloop_free(mainloop);
        mainloop = nullptr;
    }

    // Server's thread or under the lock: what befell the source, for the loop's thread. Withdrawn by the
    // Reset, and once more once the server's thread is stopped.
    void Report(SourceEvent event) {
        loop.PostFeed(loop.Now(), this, [this, event] {
            // A copy: the handler may close and open the device again.
            const Events told = onEvent;
            if (told) told(event);
        });
    }

    // Under the lock: silence for the outage up to `until`, so the sound after it keeps its place.
    void GiveSilenceUntil(pa_usec_t until) {
        if (until <= outageFrom) return;
        const std::uint64_t due =
            static_cast<std::uint64_t>(pa_usec_to_bytes(until - outageFrom, &sampleFormat)) /
            sizeof(std::int16_t);
        if (due <= silenceGiven) return;
        feed.Take(nullptr, static_cast<std::size_t>(due - silenceGiven));
        silenceGiven = due;
    }

    // Server's thread or under the lock: the server or the input went away, or an attempt to reach it
    // again failed.
    void BeginOutage() {
        if (!lost) {
            lost = true;
            outageFrom = lastFragmentUsec;
            silenceGiven = 0;
        }
        DropStream();
        if (context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) DropContext();
        Report(SourceEvent::Lost);
    }

    // Under the lock: a new connection to the lost source, a half-made one given up first; a ready
    // connection whose stream ended (its input went away) needs the stream alone.
    void Reconnect() {
        if (!watching || !lost) return;
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY && !stream) {
            if (!OpenStream()) Report(SourceEvent::Lost);
            return;
        }
        DropContext();
        if (!Connect()) Report(SourceEvent::Lost);
    }

    // A new connection to the server (a context that failed cannot be used again).
    bool Connect() {
        context = pa_context_new(pa_threaded_mainloop_get_api(mainloop), "Korvane");
        if (!context) return false;
        pa_context_set_state_callback(context, &Impl::OnContextState, this);
        // A missing server is reported, not started behind the operator's back.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            DropContext();
            return false;
        }
        return true;
    }

    // The recording stream on the ready connection.
    bool OpenStream() {
        stream = pa_stream_new(context, "Звуковой вход", &sampleFormat, nullptr);
        if (!stream) return false;
        pa_stream_set_state_callback(stream, &Impl::OnStreamState, this);
        pa_stream_set_read_callback(stream, &Impl::OnRead, this);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &sampleFormat));
        if (pa_stream_connect_record(
                stream, target.empty() ? nullptr : target.c_str(), &attr,
                // The server moves a stream to another input when the default changes or its input goes
                // away; this one stays, and ends when its input goes.
                static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0) {
            DropStream();
            return false;
        }
        return true;
    }

    static void OnContextState(pa_context* c, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        pa_threaded_mainloop_signal(self->mainloop, 0);
        if (!self->watching) return;
        const pa_context_state_t state = pa_context_get_state(c);
        if (!PA_CONTEXT_IS_GOOD(state)) {
            self->BeginOutage();
        } else if (state == PA_CONTEXT_READY && self->lost && !self->stream && !self->OpenStream()) {
            self->BeginOutage();
        }
    }

    static void OnStreamState(pa_stream* s, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        pa_threaded_mainloop_signal(self->mainloop, 0);
        if (self->watching && !PA_STREAM_IS_GOOD(pa_stream_get_state(s))) self->BeginOutage();
    }

    static void OnRead(pa_stream* s, std::size_t, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        const pa_usec_t now = pa_rtclock_now();
        if (self->lost) {
            // Sound is back: silence up to where this fragment's sound begins, then the sound.
            const std::size_t bytes = pa_stream_readable_size(s);
            const pa_usec_t length =
                bytes == static_cast<std::size_t>(-1) ? 0 : pa_bytes_to_usec(bytes, &self->sampleFormat);
            self->GiveSilenceUntil(now > length ? now - length : now);
            self->lost = false;
            self->Report(SourceEvent::Back);
        }
        self->lastFragmentUsec = now;
        ReadFragments([s] { return pa_stream_readable_size(s); },
                      [s](const void** data, std::size_t* bytes) { return pa_stream_peek(s, data, bytes); },
                      [s] { pa_stream_drop(s); }, self->feed);
    }
};

PulseCaptureDevice::PulseCaptureDevice(ui::EventLoop& loop, std::string source)
    : impl_(std::make_unique<Impl>(loop, std::move(source))) {}

PulseCaptureDevice::~PulseCaptureDevice() {
    Close();
}

void PulseCaptureDevice::Open(const CaptureFormat& format, Completion onFilled, Events onEvent) {
    Close();
    Impl& d = *impl_;
    d.onEvent = std::move(onEvent);
    d.requested = d.chosen;
    d.target = d.chosen;
    d.resolved.clear();
    d.description.clear();
    if (format.bitsPerSample != 16 || format.channels < 1 ||
        static_cast<unsigned>(format.channels) > PA_CHANNELS_MAX || format.sampleRate <= 0 ||
        static_cast<unsigned>(format.sampleRate) > PA_RATE_MAX) {
        d.Fail("формат записи не поддерживается");
    }
    d.sampleFormat = pa_sample_spec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(format.sampleRate),
                                    static_cast<std::uint8_t>(format.channels)};
    d.feed.Open(format, std::move(onFilled));

    d.mainloop = pa_threaded_mainloop_new();
    if (!d.mainloop) d.Fail("не удаётся запустить связь со звуковым сервером");
    d.context = pa_context_new(pa_threaded_mainloop_get_api(d.mainloop), "Korvane");
    if (!d.context) d.Fail("не удаётся запустить связь со звуковым сервером");
    pa_context_set_state_callback(d.context, &Impl::OnContextState, &d);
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

    if (d.target.empty()) d.TargetTheDefault();
    if (!d.OpenStream()) {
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
    if (!d.resolved.empty()) {
        d.target = d.resolved;
        d.LearnDescription();
    }
    pa_threaded_mainloop_get_api(d.mainloop)->time_free(d.timeout);
    d.timeout = nullptr;
    // From now on a server that goes away is reported, and reconnected to when asked.
    d.lastFragmentUsec = pa_rtclock_now();
    d.watching = true;
    pa_threaded_mainloop_unlock(d.mainloop);
}

void PulseCaptureDevice::AddBuffer(std::span<std::int16_t> buffer) {
    impl_->feed.AddBuffer(buffer);
}

void PulseCaptureDevice::Start() {
    impl_->feed.Start();
}

void PulseCaptureDevice::Reset() {
    impl_->feed.Reset();
    impl_->loop.Withdraw(impl_.get());
}

void PulseCaptureDevice::Close() {
    Reset();
    impl_->Teardown();
    // What the server's thread reported after the Reset and before it stopped.
    impl_->loop.Withdraw(impl_.get());
}

void PulseCaptureDevice::Reconnect() {
    Impl& d = *impl_;
    if (!d.mainloop) return;
    pa_threaded_mainloop_lock(d.mainloop);
    d.Reconnect();
    pa_threaded_mainloop_unlock(d.mainloop);
}

void PulseCaptureDevice::FillSilence(bool wholeBuffer) {
    Impl& d = *impl_;
    if (!d.mainloop) return;
    pa_threaded_mainloop_lock(d.mainloop);
    if (d.watching && d.lost) {
        d.GiveSilenceUntil(pa_rtclock_now());
        if (wholeBuffer) d.feed.FillUpWithSilence();
    }
    pa_threaded_mainloop_unlock(d.mainloop);
}

void PulseCaptureDevice::SetSource(const std::string& name) {
    impl_->chosen = name;
}

std::string PulseCaptureDevice::SourceName() const {
    return impl_->DisplayName();
}

std::string PulseCaptureDevice::SourceDescription() const {
    return impl_->description.empty() ? impl_->DisplayName() : impl_->description;
}

}  // namespace korvane::audio
