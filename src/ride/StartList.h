#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The riders expected at the start: a number, a name and an optional class or team each, kept in
// order of number. Numbers are the texts typed into the pass log and match them byte for byte.
class StartList {
  public:
    struct Rider {
        std::string number;
        std::string name;
        std::string team;
        bool operator==(const Rider&) const = default;
    };

    // Digits compare as numbers ("2" before "10"), anything else byte by byte after them.
    static bool NumberBefore(std::string_view a, std::string_view b);

    const std::vector<Rider>& Riders() const { return riders_; }
    std::size_t Size() const { return riders_.size(); }
    bool Empty() const { return riders_.empty(); }
    // The rider of that number, or nullptr.
    const Rider* Find(std::string_view number) const;
    // "" when the number is not on the list.
    std::string NameOf(std::string_view number) const;

    // Puts the rider in its place; one already there under that number is replaced. Returns whether it
    // replaced one.
    bool Set(Rider rider);
    bool Remove(std::string_view number);

    enum class Field { Number, Name, Team };
    // The operator's edit of a field of the rider at `index` (in order of number): the rider moves to
    // the place of a new number. A number that is empty, already another rider's, longer than
    // `maxNumber` bytes or holds a control character is refused with the reason in Russian, and
    // nothing changes; names and classes are kept on one line.
    std::optional<std::string> Edit(std::size_t index, Field field, std::string text, std::size_t maxNumber);
    // A number for a new rider: one more than the greatest all-digit number on the list.
    std::string NextNumber() const;
    void Clear() { riders_.clear(); }

    bool operator==(const StartList&) const = default;

  private:
    std::vector<Rider> riders_;
};

}  // namespace korvane
