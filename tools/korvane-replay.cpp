// korvane-replay: re-times a recorded race with the timer's own rules. See ReplayUsage() or
// korvane-replay(1).

#include <iostream>
#include <string>
#include <vector>

#include "replay/Replay.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return korvane::replay::ReplayMain(args, std::cout, std::cerr);
}
