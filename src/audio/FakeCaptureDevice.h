#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "audio/CaptureDevice.h"

namespace korvane::audio {

// A device for tests: it records what the protocol asks of it; the test fills the queued buffer.
class FakeCaptureDevice : public CaptureDevice {
public:
    void Open(const CaptureFormat& format, Completion onFilled) override {
        format_ = format;
        onFilled_ = std::move(onFilled);
        calls.push_back("Open");
    }
    void AddBuffer(std::span<std::int16_t> buffer) override {
        queued_ = buffer;
        calls.push_back("AddBuffer");
    }
    void Start() override { calls.push_back("Start"); }
    void Reset() override {
        queued_ = {};
        calls.push_back("Reset");
    }
    void Close() override { calls.push_back("Close"); }
    std::string SourceName() const override { return "fake"; }

    std::vector<std::string> calls;

private:
    CaptureFormat format_;
    Completion onFilled_;
    std::span<std::int16_t> queued_;
};

}  // namespace korvane::audio
