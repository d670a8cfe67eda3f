/*
 * Keeps styled text as a list of runs, each a UTF-8 string with its attributes and an optional
 * attachment, and edits it in UTF-16 units. Substring and replace both walk the runs, decode each
 * one to UTF-16 to find its [b, e) span, and cut only the runs that meet the range. Cut points are
 * moved off a low surrogate so a pair stays whole. Neighbouring runs are never merged, and no
 * method here stores a run with empty text.
 */
#include "ui/AttributedString.h"

#include <algorithm>

#include "foundation/Utf16.h"

namespace ui {

AttributedString::AttributedString(std::string text, TextAttributes attributes) {
    // Empty text makes no run, so the result is empty() instead of holding one blank run.
    if (!text.empty()) runs_.push_back(Run{std::move(text), std::move(attributes), nullptr});
}

AttributedString AttributedString::attributedStringWithAttachment(std::shared_ptr<TextAttachment> attachment) {
    AttributedString s;
    // The run's text is U+FFFC, so each attachment counts as exactly one UTF-16 unit in length().
    s.runs_.push_back(Run{kAttachmentCharacter, {}, std::move(attachment)});
    return s;
}

void AttributedString::append(const AttributedString& other) {
    runs_.insert(runs_.end(), other.runs_.begin(), other.runs_.end());
}

// Only fields set in the argument overwrite. Each run, attachment runs included, keeps its other
// fields.
void AttributedString::addAttributes(const TextAttributes& a) {
    for (auto& r : runs_) {
        if (a.font) r.attributes.font = a.font;
        if (a.foregroundColor) r.attributes.foregroundColor = a.foregroundColor;
        if (a.backgroundColor) r.attributes.backgroundColor = a.backgroundColor;
    }
}

std::string AttributedString::string() const {
    std::string s;
    for (const auto& r : runs_) s += r.text;
    return s;
}

// Joins all runs and then counts UTF-16 units, so the cost grows with the whole text.
std::size_t AttributedString::length() const { return fnd::utf16::length(string()); }

}  // namespace ui

namespace ui {

namespace {
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

AttributedString AttributedString::attributedSubstringFromRange(fnd::Range range) const {
    AttributedString out;
    std::size_t pos = 0;
    const std::size_t total = length();
    std::size_t from = std::min(range.location, total);
    // Taking the smaller of length and what is left keeps from + length from overflowing: location
    // 3, length SIZE_MAX and total 5 give from 3 and to 5.
    std::size_t to = std::min(total, from + std::min(range.length, total - from));
    for (const auto& run : runs_) {
        const std::u16string u = fnd::utf16::fromUtf8(run.text);
        const std::size_t b = pos, e = pos + u.size();
        pos = e;
        if (e <= from || b >= to) continue;
        std::size_t lo = std::max(b, from) - b, hi = std::min(e, to) - b;
        // Stepping lo back from a low surrogate keeps its high surrogate in the piece, and
        // stepping hi past one takes the whole pair, so the piece can be a unit wider than asked
        // at either end.
        if (lo > 0 && isLowSurrogate(u[lo])) --lo;
        if (hi < u.size() && isLowSurrogate(u[hi])) ++hi;
        Run piece = run;
        piece.text = fnd::utf16::toUtf8(std::u16string_view(u).substr(lo, hi - lo));
        if (!piece.text.empty()) out.runs_.push_back(std::move(piece));
    }
    return out;
}

// Rebuilds the run list. Runs before the range are kept, runs that meet it are cut to the parts
// outside it, and the runs of with are spliced in once, where the range starts. Example: one run
// "abcdef" with range {2, 2} and "X" keeps "ab", inserts "X", then keeps "ef".
void AttributedString::replaceCharactersInRange(fnd::Range range, const AttributedString& with) {
    const std::size_t total = length();
    std::size_t from = std::min(range.location, total);
    std::size_t to = from + std::min(range.length, total - from);
    std::vector<Run> out;
    std::size_t pos = 0;
    bool inserted = false;
    auto insert = [&] {
        if (inserted) return;
        inserted = true;
        out.insert(out.end(), with.runs_.begin(), with.runs_.end());
    };
    for (const auto& run : runs_) {
        const std::u16string u = fnd::utf16::fromUtf8(run.text);
        const std::size_t b = pos, e = pos + u.size();
        pos = e;
        if (e <= from) {
            out.push_back(run);
            // An empty range at a run boundary inserts right after the run that ends there, ahead
            // of any later run.
            if (e == from && from == to) insert();
            continue;
        }
        if (b >= to) {
            insert();
            out.push_back(run);
            continue;
        }
        // The run meets the range: keep what lies before and after it.
        std::size_t lo = from > b ? from - b : 0, hi = to < e ? to - b : u.size();
        if (lo > 0 && lo < u.size() && isLowSurrogate(u[lo])) --lo;
        if (hi > 0 && hi < u.size() && isLowSurrogate(u[hi])) ++hi;
        if (lo > 0) {
            Run before = run;
            before.text = fnd::utf16::toUtf8(std::u16string_view(u).substr(0, lo));
            out.push_back(std::move(before));
        }
        if (from < e) insert();
        if (hi < u.size()) {
            Run after = run;
            after.text = fnd::utf16::toUtf8(std::u16string_view(u).substr(hi));
            out.push_back(std::move(after));
        }
    }
    // Covers the cases that no run triggered, such as empty text or a range at the very end.
    insert();
    runs_ = std::move(out);
}

std::vector<std::pair<fnd::Range, std::shared_ptr<TextAttachment>>> AttributedString::attachments() const {
    std::vector<std::pair<fnd::Range, std::shared_ptr<TextAttachment>>> out;
    std::size_t pos = 0;
    for (const auto& run : runs_) {
        const std::size_t n = fnd::utf16::length(run.text);
        if (run.attachment) out.push_back({fnd::Range{pos, n}, run.attachment});
        pos += n;
    }
    return out;
}

}  // namespace ui
