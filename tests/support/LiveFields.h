#pragma once

#include <array>
#include <cstddef>

namespace korvane::test {

// Each standings field the live page shows, where it stands: its key in the JSON, the class of the
// page's cell (and which of the cells of that class), and the statistics table's column.
struct LiveField {
    const char* key;
    const char* pageClass;
    std::size_t which;
    const char* column;
};

inline constexpr std::array<LiveField, 9> kLiveFields{{
    {"place", "place", 0, "Место"},
    {"number", "number", 0, "Участник №"},
    {"name", "name", 0, "Имя"},
    {"laps", "laps", 0, "Кругов"},
    {"last", "last", 0, "Последний круг"},
    {"best", "bestlap", 0, "Лучший круг"},
    {"gap", "gap", 0, "Отставание"},
    {"bestExact", "exact", 0, "Лучший круг, точно"},
    {"averageExact", "exact", 1, "Средний круг, точно"},
}};

}  // namespace korvane::test
