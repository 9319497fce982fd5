/*
 * Keeps one buffer circulating between a capture device and a handler: each completion hands the
 * samples to the handler, then queues the same buffer again. Losing the source closes the stream.
 */
#include "audio/MeterStream.h"

#include <utility>

namespace korvane::audio {

MeterStream::MeterStream(CaptureDevice& device, std::function<void(std::span<const std::int16_t>)> heard)
    : device_(device), heard_(std::move(heard)), buffer_(kBufferSamples) {}

MeterStream::~MeterStream() {
    Close();
}

void MeterStream::Open() {
    if (open_) return;
    device_.Open(
        CaptureFormat{},
        [this](std::span<std::int16_t> buffer) {
            heard_(buffer);
            // Closed from inside the handler: the device holds no buffer any more.
            if (open_) device_.AddBuffer(buffer);
        },
        [this](CaptureDevice::SourceEvent event) {
            if (event == CaptureDevice::SourceEvent::Lost) Close();
        });
    // Set only once the device's Open has returned, so a throw leaves the stream closed.
    open_ = true;
    device_.AddBuffer(buffer_);
    device_.Start();
}

void MeterStream::Close() {
    if (!open_) return;
    open_ = false;
    device_.Reset();
    device_.Close();
}

}  // namespace korvane::audio
