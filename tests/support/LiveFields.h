#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "results/Columns.h"

namespace korvane::test {

// Each standings field the live page shows, where it stands: its key in the JSON, the class of the
// page's cell (and which of the cells of that class), and the statistics table's column.
struct LiveField {
    const char* key;
    const char* pageClass;
    std::size_t which;
    const char* column;
};

// The live page's columns as the column list gives them.
inline std::vector<LiveField> LiveFields() {
    std::vector<LiveField> fields;
    for (const StandingsColumn* column : LiveColumns()) {
        std::size_t which = 0;
        for (const LiveField& before : fields)
            if (std::string_view(before.pageClass) == column->pageClass) ++which;
        fields.push_back({column->key, column->pageClass, which, column->title});
    }
    return fields;
}

}  // namespace korvane::test
