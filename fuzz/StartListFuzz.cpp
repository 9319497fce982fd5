// Feeds arbitrary bytes to the start-list reader: it must never crash nor take more than its bounds, a
// list it takes must hold only numbers a pass-log cell can be given and one-line names, and the list's
// own export must read back as the same list.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "results/StartListText.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool OneLine(std::string_view text) {
    return text.find_first_of("\r\n\t") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const korvane::StartListImport read = korvane::ParseStartList(bytes);
    Check(read.list.has_value() == read.error.empty());
    if (!read.list) return 0;
    Check(!read.list->Empty() && read.list->Size() <= korvane::kMaxRiders);
    for (const auto& r : read.list->Riders()) {
        Check(!r.number.empty() && r.number.size() <= korvane::kMaxRiderNumber);
        for (const char c : r.number) Check(static_cast<unsigned char>(c) >= 0x20);
        Check(OneLine(r.name) && OneLine(r.team));
    }
    const korvane::StartListImport again = korvane::ParseStartList(korvane::StartListCsv(*read.list));
    Check(again.list.has_value() && *again.list == *read.list && again.notes.empty());
    return 0;
}
