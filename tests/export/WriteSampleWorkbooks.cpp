// Saves sample lap tables through the form's "Сохр. Excel" button into the folder given as the only
// argument (emptied first): for each case NAME.xls and NAME.json, the cells the sheet must hold. An
// independent reader (check_xls.py) then compares the two.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "support/FormFixture.h"
#include "support/TempDataHome.h"

namespace korvane {
namespace {

struct Sample {
    const char* name;
    std::function<void(LapTable&)> fill;
};

std::string Time(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", n / 360000 % 100, n / 6000 % 60, n / 100 % 60,
                  n % 100);
    return text;
}

std::string Repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

// A lap table in the builder's shape: the number column, lap headers, a time in every lap.
void FillLapTable(korvane::LapTable& g, int riders, int laps) {
    g.SetColCount(laps + 1);
    g.SetRowCount(riders + 1);
    for (int k = 1; k <= laps; ++k) g.SetCell(k, 0, "Круг " + std::to_string(k));
    for (int r = 1; r <= riders; ++r) {
        g.SetCell(0, r, std::to_string(100 + r));
        for (int k = 1; k <= laps; ++k) g.SetCell(k, r, Time(r * 997 + k * 6101));
    }
}

const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = {
        // The table as after a reset: one column, the header and one empty row.
        {"empty", [](korvane::LapTable&) {}},
        {"table_3x4",
         [](LapTable& g) {
             FillLapTable(g, 2, 3);
             g.SetCell(2, 2, "");  // a lap not yet driven
             // Stored beyond the counts, so not part of the table.
             g.SetCell(4, 0, "Круг 4");
             g.SetCell(0, 3, "99");
         }},
        {"columns_26", [](LapTable& g) { FillLapTable(g, 3, 25); }},
        {"columns_30", [](LapTable& g) { FillLapTable(g, 4, 29); }},
        {"columns_256", [](LapTable& g) { FillLapTable(g, 2, 255); }},
        {"rows_1000", [](LapTable& g) { FillLapTable(g, 999, 3); }},
        {"rows_65536", [](LapTable& g) { FillLapTable(g, 65535, 7); }},
        {"long_cells",
         [](LapTable& g) {
             FillLapTable(g, 3, 2);
             g.SetCell(1, 1, Repeat("0123456789", 26));       // 260 Latin characters
             g.SetCell(2, 1, Repeat("Длинная строка ", 20));  // 300 Cyrillic ones
             // Longer than a record: continued over several CONTINUE records.
             g.SetCell(1, 2, Repeat("Участник №7 ", 1500));
             g.SetCell(2, 2, Repeat("x", 20000));
             g.SetCell(1, 3, Repeat("y", 32767));  // the longest text a cell holds
             g.SetCell(2, 3, "😀 emoji " + Repeat("ё😀", 3000));
         }},
        // Rider numbers of every shape beside their times: the whole decimal numbers arrive as numbers,
        // everything else that only looks like one stays text.
        {"numbers",
         [](LapTable& g) {
             const std::vector<std::string> numbers = {"0",
                                                       "7",
                                                       "105",
                                                       "999999999999999",
                                                       "1000000000000000",
                                                       "4294967296",
                                                       "007",
                                                       "00",
                                                       "-1",
                                                       "+5",
                                                       "1e3",
                                                       "12 ",
                                                       " 12",
                                                       "1.5",
                                                       "1,5",
                                                       "0x1F",
                                                       "12a",
                                                       "١٢",
                                                       "１２",
                                                       "½"};
             FillLapTable(g, static_cast<int>(numbers.size()), 2);
             for (std::size_t i = 0; i < numbers.size(); ++i)
                 g.SetCell(0, static_cast<int>(i) + 1, numbers[i]);
             g.SetCell(2, 3, "17");  // typed into a lap cell: a number there too
         }},
        // Cells only in the middle: no cell in the first row and column or in the last ones.
        {"sparse",
         [](LapTable& g) {
             FillLapTable(g, 5, 4);
             for (int r = 0; r <= 5; ++r) {
                 for (int c = 0; c <= 4; ++c) {
                     if (r == 0 || c == 0 || r == 5 || c == 4 || (r + c) % 3 == 0) g.SetCell(c, r, "");
                 }
             }
         }},
        // Texts whose lengths leave room only for a string's header at the end of the shared string
        // table's first record (3 bytes before an 8-bit character) and of its first CONTINUE record
        // (4 bytes before a 16-bit one): the header must go on into the next record with its character.
        {"string_header_at_record_end",
         [](LapTable& g) {
             g.SetColCount(2);
             g.SetRowCount(2);
             g.SetCell(0, 0, Repeat("a", 8224 - 8 - 3 - 3));
             g.SetCell(1, 0, "b");
             g.SetCell(0, 1, Repeat("c", 8224 - 4 - 3 - 4));
             g.SetCell(1, 1, "Ж");
         }},
        // Many different texts of changing length, 8-bit and 16-bit mixed, so that record boundaries of
        // the shared string table fall inside strings of both kinds.
        {"sst_continue",
         [](LapTable& g) {
             FillLapTable(g, 300, 5);
             for (int r = 1; r <= 300; ++r) {
                 for (int c = 1; c <= 5; ++c) {
                     const int n = r * 5 + c;
                     const std::string piece = n % 3 == 0 ? "Круг" : "lap";
                     g.SetCell(c, r, std::to_string(n) + Repeat(piece, n % 41));
                 }
             }
         }},
    };
    return samples;
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

bool WriteExpected(const std::string& path, const korvane::LapTable& g) {
    std::ofstream out(path, std::ios::binary);
    out << "{\"sheet\": \"Results\", \"rows\": " << g.RowCount() << ", \"cols\": " << g.ColCount()
        << ", \"cells\": [";
    for (int r = 0; r < g.RowCount(); ++r) {
        out << (r ? ",\n[" : "\n[");
        for (int c = 0; c < g.ColCount(); ++c) out << (c ? ", " : "") << JsonString(g.Cell(c, r));
        out << "]";
    }
    out << "]}\n";
    return static_cast<bool>(out);
}

int Run(const std::string& folder) {
    // A fresh folder, so that no workbook of an earlier run is checked.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    int failures = 0;
    for (const Sample& sample : Samples()) {
        test::FormFixture fx;
        MainForm& f = *fx.form;
        sample.fill(f.Laps());
        const std::string base = folder + "/" + sample.name;
        fx.dialogs.saveAnswers.push_back(base);
        fx.loop.Dispatch([&] { f.Ui().saveWorkbookButton.Click(); });
        // The file is written when the export's result comes back through the loop.
        fx.loop.ProcessMessages();
        const bool saved = fx.dialogs.boxes.size() == 1 && fx.dialogs.boxes[0].text == "Успешно сохранено!";
        if (!saved) {
            std::cerr << sample.name << ": not saved";
            for (const auto& box : fx.dialogs.boxes) std::cerr << " [" << box.kind << ": " << box.text << "]";
            std::cerr << "\n";
            ++failures;
            continue;
        }
        if (!WriteExpected(base + ".json", f.Laps())) {
            std::cerr << sample.name << ": cannot write the expected cells\n";
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FOLDER\n";
        return 2;
    }
    // The forms journal into a data folder of their own: a ride another Korvane holds open in the
    // user's folder must not change what they say.
    const korvane::test::TempDataHome home;
    return korvane::Run(argv[1]);
}
