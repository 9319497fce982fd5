/*
 * Keeps riders sorted by number, without duplicates, and looks them up, edits them and proposes a
 * number for a new one. NumberBefore defines the order, and the binary searches in Find, Set and
 * Remove work only while riders_ obeys it. Edit therefore takes a rider whose number changes out
 * of the list and lets Set put it back. NextNumber reads the same order from its end.
 */
#include "ride/StartList.h"

#include <algorithm>

namespace korvane {

namespace {

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return digits;
}

}  // namespace

bool StartList::NumberBefore(std::string_view a, std::string_view b) {
    const bool digitsA = AllDigits(a);
    const bool digitsB = AllDigits(b);
    if (digitsA != digitsB) return digitsA;
    if (digitsA) {
        // Any length of digits, without overflow: a shorter value is the smaller one.
        const std::string_view va = WithoutLeadingZeros(a);
        const std::string_view vb = WithoutLeadingZeros(b);
        if (va.size() != vb.size()) return va.size() < vb.size();
        // With leading zeros gone and lengths equal, byte order is numeric order: "9" and "10" are
        // settled by length above, "12" and "13" here.
        if (va != vb) return va < vb;
    }
    // "7" and "07" are different numbers in the pass log: both are kept, in a fixed order.
    return a < b;
}

const StartList::Rider* StartList::Find(std::string_view number) const {
    const auto it =
        std::lower_bound(riders_.begin(), riders_.end(), number,
                         [](const Rider& r, std::string_view n) { return NumberBefore(r.number, n); });
    // lower_bound gives the first rider not before the number, which may be a later one or the
    // end, so the text must still match exactly: "7" does not find "07".
    return it != riders_.end() && it->number == number ? &*it : nullptr;
}

std::string StartList::NameOf(std::string_view number) const {
    const Rider* rider = Find(number);
    return rider ? rider->name : std::string();
}

bool StartList::Set(Rider rider) {
    const auto it =
        std::lower_bound(riders_.begin(), riders_.end(), rider.number,
                         [](const Rider& r, std::string_view n) { return NumberBefore(r.number, n); });
    if (it != riders_.end() && it->number == rider.number) {
        *it = std::move(rider);
        return true;
    }
    riders_.insert(it, std::move(rider));
    return false;
}

bool StartList::Remove(std::string_view number) {
    const auto it =
        std::lower_bound(riders_.begin(), riders_.end(), number,
                         [](const Rider& r, std::string_view n) { return NumberBefore(r.number, n); });
    if (it == riders_.end() || it->number != number) return false;
    riders_.erase(it);
    return true;
}

std::optional<std::string> StartList::Edit(std::size_t index, Field field, std::string text,
                                           std::size_t maxNumber) {
    if (index >= riders_.size()) return "нет такой строки";
    // The cast matters where char is signed: bytes of UTF-8 letters would count as negative and be
    // taken for control characters.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) {
            if (field == Field::Number) return "в номере не может быть перевода строки или табуляции";
            c = ' ';
        }
    if (field != Field::Number) {
        (field == Field::Name ? riders_[index].name : riders_[index].team) = std::move(text);
        return std::nullopt;
    }
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Must come before the duplicate search, which would otherwise find the rider's own number as
    // taken.
    if (text == riders_[index].number) return std::nullopt;
    if (text.empty()) return "у участника должен быть номер";
    if (text.size() > maxNumber) return "номер длиннее " + std::to_string(maxNumber) + " байт";
    if (Find(text)) return "номер " + text + " уже есть в списке";
    // Copied out before the erase, because the place in the list depends on the number. Afterwards
    // `index` may belong to another rider.
    Rider rider = riders_[index];
    riders_.erase(riders_.begin() + static_cast<std::ptrdiff_t>(index));
    rider.number = std::move(text);
    Set(std::move(rider));
    return std::nullopt;
}

std::string StartList::NextNumber() const {
    // The list is in order of number: the all-digit numbers come first, the greatest last of them.
    for (auto it = riders_.rbegin(); it != riders_.rend(); ++it) {
        if (!AllDigits(it->number)) continue;
        std::string next(WithoutLeadingZeros(it->number));
        // Adds one to any length of digits.
        for (std::size_t i = next.size(); i-- > 0;) {
            if (next[i] != '9') {
                ++next[i];
                return next;
            }
            // A nine turns to zero and carries to the left: "129" gives "130". If the loop runs
            // out, all digits were nines and a 1 goes in front: "99" gives "100".
            next[i] = '0';
        }
        return "1" + next;
    }
    return "1";
}

}  // namespace korvane
