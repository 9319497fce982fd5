/*
 * Keeps one PulseAudio connection and turns what it reports into lists posted to the loop. Follow
 * starts it; a ready connection subscribes and queries, and each change event queries again. Two
 * answers are gathered into one list, which is posted if it differs from the last. A lost
 * connection posts the reason instead and arms a timer that connects anew. The connection's state
 * is shared under the mainloop's lock, which the server's thread holds during callbacks.
 */
#include "audio/PulseInputDirectory.h"

#include <pulse/pulseaudio.h>

#include <memory>
#include <utility>

namespace korvane::audio {

namespace {

// While the server is away, how often a new connection is tried.
constexpr pa_usec_t kRetryUsec = 1'000'000;

}  // namespace

struct PulseInputDirectory::Impl {
    explicit Impl(ui::EventLoop& l) : loop(l) {}

    // Shared with the messages posted into the loop, which find it cleared once the directory is gone.
    struct Shared {
        Listener listener;
    };

    ui::EventLoop& loop;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    // All below on the server's thread, or under the mainloop's lock.
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* retry = nullptr;
    // A query is under way; another change came meanwhile and needs one more.
    bool querying = false;
    bool again = false;
    // Counts down 2, 1, 0 within one query.
    int answersDue = 0;
    InputSources gathering;
    InputSources last;
    bool posted = false;

    // The first list goes out even when empty. With the server down, each failed retry brings the
    // same reason again, but only the first reaches the loop. The message carries its own copy, as
    // `last` may change before the loop runs it.
    void Post(const InputSources& sources) {
        if (posted && sources == last) return;
        posted = true;
        last = sources;
        loop.Post([weak = std::weak_ptr<Shared>(shared), sources] {
            if (const auto s = weak.lock(); s && s->listener) s->listener(sources);
        });
    }

    void Connect() {
        context = pa_context_new(pa_threaded_mainloop_get_api(mainloop), "Korvane");
        if (!context) return ArmRetry();
        pa_context_set_state_callback(context, &Impl::OnContextState, this);
        pa_context_set_subscribe_callback(context, &Impl::OnEvent, this);
        // A missing server is waited for, not started behind the operator's back.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) Lost();
    }

    // The callbacks go first: disconnecting changes the context's state, which would otherwise
    // call back into Lost in the middle of the drop.
    void DropContext() {
        if (!context) return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // May run twice for one failure: the second time there is no context to drop, the reason is
    // not repeated and the timer is merely restarted.
    void Lost() {
        DropContext();
        // The dropped connection's answers will not come. With `querying` left true, every later
        // Query would only set `again` and return.
        querying = again = false;
        answersDue = 0;
        Post(InputSources{{}, {}, "звуковой сервер не запущен"});
        ArmRetry();
    }

    void ArmRetry() {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
        timeval when{};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, kRetryUsec);
        if (retry) {
            api->time_restart(retry, &when);
        } else {
            retry = api->time_new(
                api, &when,
                [](pa_mainloop_api* a, pa_time_event* e, const struct timeval*, void* userdata) {
                    auto* self = static_cast<Impl*>(userdata);
                    // Asleep until the next loss: nothing wakes while the server is there.
                    a->time_restart(e, nullptr);
                    // Must follow the disarming: a failed Connect restarts this same timer, and
                    // disarming it afterwards would end the retries.
                    if (!self->context) self->Connect();
                },
                this);
        }
    }

    static void OnContextState(pa_context* c, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_READY) {
            // Subscribed before the query, so a change during the query raises an event and leads
            // to another one. The unref gives up only our reference; the request goes on.
            pa_operation_unref(
                pa_context_subscribe(c,
                                     static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE |
                                                                         PA_SUBSCRIPTION_MASK_SERVER),
                                     nullptr, nullptr));
            self->Query();
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            self->Lost();
        }
    }

    static void OnEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* userdata) {
        static_cast<Impl*>(userdata)->Query();
    }

    // The server's default and its inputs, asked for together; a change that comes meanwhile asks again.
    void Query() {
        // Five events during one query cost a single further query, not five.
        if (querying) {
            again = true;
            return;
        }
        querying = true;
        again = false;
        gathering = InputSources{};
        // One for the server info, one for the end of the source list; the sources in between are
        // not counted.
        answersDue = 2;
        pa_operation_unref(pa_context_get_server_info(context, &Impl::OnServerInfo, this));
        pa_operation_unref(pa_context_get_source_info_list(context, &Impl::OnSourceInfo, this));
    }

    void Answered() {
        if (--answersDue > 0) return;
        querying = false;
        // The gathered list may predate the change, so it is dropped unposted and gathered afresh.
        if (again) return Query();
        Post(gathering);
    }

    static void OnServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        if (info && info->default_source_name) self->gathering.defaultName = info->default_source_name;
        // Counted even without info, or the query would never finish.
        self->Answered();
    }

    static void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        // Positive at the end of the list, negative on failure; either way no more sources follow.
        if (eol != 0) return self->Answered();
        // What an output plays is no sensor.
        if (!info || info->monitor_of_sink != PA_INVALID_INDEX || !info->name) return;
        self->gathering.inputs.push_back({info->name, info->description ? info->description : ""});
    }
};

PulseInputDirectory::PulseInputDirectory(ui::EventLoop& loop) : impl_(std::make_unique<Impl>(loop)) {}

PulseInputDirectory::~PulseInputDirectory() {
    Impl& d = *impl_;
    d.shared->listener = nullptr;
    if (!d.mainloop) return;
    pa_threaded_mainloop_lock(d.mainloop);
    if (d.retry) pa_threaded_mainloop_get_api(d.mainloop)->time_free(d.retry);
    d.retry = nullptr;
    d.DropContext();
    // Unlocked before the stop, which waits for the server's thread, and that thread needs the
    // lock to finish.
    pa_threaded_mainloop_unlock(d.mainloop);
    pa_threaded_mainloop_stop(d.mainloop);
    pa_threaded_mainloop_free(d.mainloop);
}

void PulseInputDirectory::Follow(Listener changed) {
    Impl& d = *impl_;
    d.shared->listener = std::move(changed);
    // A later call only replaces the listener; no list is posted for it here.
    if (d.mainloop) return;
    d.mainloop = pa_threaded_mainloop_new();
    if (!d.mainloop) {
        d.Post(InputSources{{}, {}, "не удаётся запустить связь со звуковым сервером"});
        return;
    }
    pa_threaded_mainloop_lock(d.mainloop);
    d.Connect();
    pa_threaded_mainloop_unlock(d.mainloop);
    if (pa_threaded_mainloop_start(d.mainloop) < 0) {
        pa_threaded_mainloop_lock(d.mainloop);
        d.DropContext();
        pa_threaded_mainloop_unlock(d.mainloop);
        pa_threaded_mainloop_free(d.mainloop);
        // Null makes the destructor return before it uses the freed mainloop.
        d.mainloop = nullptr;
        d.Post(InputSources{{}, {}, "не удаётся запустить связь со звуковым сервером"});
    }
}

}  // namespace korvane::audio
