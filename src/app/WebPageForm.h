#pragma once

#include <cstdint>
#include <string>

#include "ui/Signal.h"

namespace korvane {

class LiveResults;

// What the live results' page ("Сеть") reads of the window and asks of it: what the loop publishes for
// the server, and whether, on which port and address the results are served.
class WebPageForm {
  public:
    virtual ~WebPageForm() = default;

    virtual LiveResults& Live() = 0;
    virtual bool WebResults() const = 0;
    virtual std::int32_t WebPort() const = 0;
    virtual const std::string& WebAddress() const = 0;
    virtual void SetWebResults(bool on, std::int32_t port, const std::string& address) = 0;
    // Publishes the clock, and with `results` the standings and the lap table, while someone listens.
    virtual void PublishLiveResults(bool results) = 0;
    // A restored ride brought back its settings (the live results among them).
    virtual ui::Signal<>& SettingsRestored() = 0;
};

}  // namespace korvane
