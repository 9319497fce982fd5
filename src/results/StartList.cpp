/*
 * Keeps riders_ sorted by NumberBefore, with one rider for each exact number text. Find, Set and
 * Remove each binary-search for the first rider not ordered before the number, then compare the
 * texts to tell a hit from the place where it would stand. They rely on that one order, so a
 * change to NumberBefore must keep it strict and total.
 */
#include "results/StartList.h"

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
    // Compared as values: "10" comes after "9" because it is longer, and "007" is cut to "7"
    // first. "07" and "7" tie here and fall through to the text comparison, which puts "07" first.
    if (digitsA) {
        // Any length of digits, without overflow: a shorter value is the smaller one.
        const std::string_view va = WithoutLeadingZeros(a);
        const std::string_view vb = WithoutLeadingZeros(b);
        if (va.size() != vb.size()) return va.size() < vb.size();
        if (va != vb) return va < vb;
    }
    // "7" and "07" are different numbers in the pass log: both are kept, in a fixed order.
    return a < b;
}

const StartList::Rider* StartList::Find(std::string_view number) const {
    const auto it =
        std::lower_bound(riders_.begin(), riders_.end(), number,
                         [](const Rider& r, std::string_view n) { return NumberBefore(r.number, n); });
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
    // Inserting at the place the search found keeps the order, so no sort is needed.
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

}  // namespace korvane
