#pragma once

#include <chrono>

namespace korvane {

class MainForm;

// Opens the form's sound input and starts the one buffer circulating. Throws korvane::Error when the
// source cannot be opened; then nothing is open and CaptureLive stays false. Asked for while a close
// waits for the buffer, the open is held and done as soon as that close is over; asked for while a
// capture is open, it keeps that one.
void OpenCapture(MainForm& form);

// Stops the circulation by a handshake with the level meter, which meters the buffer in the device one
// last time, then closes the device and frees the buffer. Does nothing while no capture is open, or
// when reached from inside its own wait.
void CloseCapture(MainForm& form);

// At the end of the program: stops an open device without the handshake, so that it never writes into
// the buffer after the form that owns it is gone.
void ReleaseCapture(MainForm& form);

// How long the close waits for the buffer before it gives up on a device that stopped returning it.
std::chrono::nanoseconds CloseWaitLimit(int bufferSamples);

// How long without a filled buffer before the operator is told that the sound input is silent.
inline constexpr std::chrono::nanoseconds kCaptureStallAfter = std::chrono::milliseconds(500);

}  // namespace korvane
