#include "ui/TextMetrics.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/Image.h"

namespace ui {

namespace {

enum class Kind { Normal, Space, Wide, Newline };

// A grapheme cluster of the text. Its bytes are not copied: they run from the
// end of the cluster before it (0 for the first) to its own end in the UTF-8
// text laid out, so a long text costs a few words per character.
struct Cluster {
    std::size_t end = 0;
    double advance = 0;
    double height = 0;  // line height it needs
    Kind kind = Kind::Normal;
};

// The clusters of a text and the UTF-8 they index.
struct Clusters {
    std::string text;
    std::vector<Cluster> list;
    std::size_t begin(std::size_t i) const { return i == 0 ? 0 : list[i - 1].end; }
    // The bytes of clusters [b, e).
    std::string_view bytes(std::size_t b, std::size_t e) const {
        return e > b ? std::string_view(text).substr(begin(b), list[e - 1].end - begin(b)) : std::string_view();
    }
};

constexpr const char* kEllipsis = "\xE2\x80\xA6";

std::u16string toUtf16(std::string_view s) {
    std::u16string out(s.size() + 1, u'\0');
    int32_t len = 0;
    int32_t subs = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &len, s.data(),
                         static_cast<int32_t>(s.size()), 0xFFFD, &subs, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(len));
    return out;
}

std::string toUtf8(std::u16string_view s) {
    std::string out(s.size() * 3 + 1, '\0');
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len, reinterpret_cast<const UChar*>(s.data()),
                       static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(len));
    return out;
}

// Opening a break iterator loads ICU's rules each time, which cost more than
// laying out a short text: each thread keeps one and hands it a new text per
// layout. Grapheme clusters break the same in every locale, so one (of the
// root locale) serves all. A layout started while the thread's iterator is in
// use (an attachment that measures text as it sizes itself) opens its own.
class GraphemeBreaks {
public:
    explicit GraphemeBreaks(const std::u16string& u) {
        thread_local Kept kept;
        if (!kept.busy) {
            if (!kept.it) kept.it = open();
            if (kept.it) {
                kept_ = &kept;
                kept.busy = true;
                it_ = kept.it;
            }
        }
        if (!it_) it_ = open();
        if (!it_) return;
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(it_, reinterpret_cast<const UChar*>(u.data()), static_cast<int32_t>(u.size()), &status);
        ok_ = U_SUCCESS(status);
    }
    ~GraphemeBreaks() {
        if (!kept_) {
            ubrk_close(it_);
            return;
        }
        // The text dies with the layout: the kept iterator holds none meanwhile.
        UErrorCode status = U_ZERO_ERROR;
        static const UChar kNone[1] = {0};
        ubrk_setText(it_, kNone, 0, &status);
        kept_->busy = false;
    }
    GraphemeBreaks(const GraphemeBreaks&) = delete;
    GraphemeBreaks& operator=(const GraphemeBreaks&) = delete;

    UBreakIterator* get() const { return ok_ ? it_ : nullptr; }

private:
    static UBreakIterator* open() {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_SUCCESS(status)) return it;
        ubrk_close(it);
        return nullptr;
    }

    struct Kept {
        UBreakIterator* it = nullptr;
        bool busy = false;
        ~Kept() { ubrk_close(it); }
    };
    UBreakIterator* it_ = nullptr;
    Kept* kept_ = nullptr;
    bool ok_ = false;
};

// Calls `each` with every grapheme cluster of UTF-16 text, in order.
template <class Each>
void forEachGrapheme(const std::u16string& u, Each each) {
    if (u.empty()) return;
    const std::u16string_view all(u);
    GraphemeBreaks breaks(u);
    UBreakIterator* it = breaks.get();
    if (!it) {
        // Without the iterator each code point stands alone; a surrogate pair
        // is one code point (4 bytes of UTF-8), never two halves of 3.
        for (std::size_t i = 0; i < u.size();) {
            const std::size_t start = i;
            U16_FWD_1(u.data(), i, u.size());
            each(all.substr(start, i - start));
        }
        return;
    }
    int32_t start = ubrk_first(it);
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it))
        each(all.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

// The bytes of a cluster in UTF-8 (an unpaired surrogate becomes U+FFFD, 3 bytes).
std::size_t utf8Length(std::u16string_view g) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < g.size();) {
        UChar32 c = 0;
        U16_NEXT(g.data(), i, g.size(), c);
        n += U_IS_SURROGATE(c) ? 3 : static_cast<std::size_t>(U8_LENGTH(c));
    }
    return n;
}

struct Classified {
    Kind kind;
    double em;  // advance in em; negative for an attachment
};

Classified classify(std::u16string_view g) {
    UChar32 c = 0;
    std::size_t i = 0;
    U16_NEXT(g.data(), i, g.size(), c);
    if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) return {Kind::Newline, 0};
    if (c == ' ') return {Kind::Space, 0.5};
    if (c == '\t') return {Kind::Space, 2.0};
    if (c == 0xFFFC) return {Kind::Wide, -1};
    if (c > 0x20 && c <= 0x7E) return {Kind::Normal, 0.5};  // most text: no property to look up
    bool emoji = u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) || u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR) ||
                 g.find(u'\uFE0F') != std::u16string::npos;
    if (emoji && c > 0x7F) return {Kind::Wide, 1.25};
    if (c >= 0x20 && c <= 0x7E) return {Kind::Normal, 0.5};
    if (u_iscntrl(c)) return {Kind::Normal, 0};
    int ea = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    if (ea == U_EA_WIDE || ea == U_EA_FULLWIDTH) return {Kind::Wide, 1.0};
    return {Kind::Normal, 0.6};
}

void appendClusters(Clusters& out, const std::string& text, const Font& font, const TextAttachment* attachment,
                    double containerWidth = 0) {
    const std::u16string u = toUtf16(text);
    if (u.empty()) return;
    out.text += toUtf8(u);
    // Room for one cluster per UTF-16 unit at most, grown geometrically across runs.
    const std::size_t wanted = out.list.size() + u.size();
    if (wanted > out.list.capacity()) out.list.reserve(std::max(wanted, 2 * out.list.capacity()));
    std::size_t at = out.list.empty() ? 0 : out.list.back().end;
    forEachGrapheme(u, [&](std::u16string_view g) {
        auto cls = classify(g);
        Cluster cl;
        at += utf8Length(g);
        cl.end = at;
        cl.kind = cls.kind;
        cl.height = TextMetrics::lineHeight(font);
        if (cls.em < 0) {
            // The attachment sizes itself by the line proposed for it.
            Size s = attachment ? attachment->attachmentBoundsForTextContainer(Rect(0, 0, containerWidth, cl.height)).size
                                : Size{};
            s = {std::fabs(s.width), std::fabs(s.height)};
            if ((s.width == 0 || s.height == 0) && attachment && attachment->image) s = attachment->image->size();
            if (s.width == 0 || s.height == 0) s = {font.pointSize, font.pointSize};
            cl.advance = s.width;
            cl.height = std::max(cl.height, s.height);
        } else {
            cl.advance = cls.em * font.pointSize;
        }
        out.list.push_back(cl);
    });
}

struct Line {
    std::size_t begin = 0, end = 0;  // cluster indexes
    bool wrapped = false;            // ended by wrapping, not by a line break or the end
};

double widthOf(const std::vector<Cluster>& cs, std::size_t b, std::size_t e, bool dropTrailingSpaces) {
    if (dropTrailingSpaces)
        while (e > b && cs[e - 1].kind == Kind::Space) --e;
    double w = 0;
    for (std::size_t i = b; i < e; ++i) w += cs[i].advance;
    return w;
}

std::vector<Line> wrap(const std::vector<Cluster>& cs, double width, bool singleLine) {
    std::vector<Line> lines;
    const double limit = (width > 0 && !singleLine) ? width + 1e-9 : std::numeric_limits<double>::infinity();
    Line cur;
    double curW = 0;  // including trailing spaces
    auto flush = [&](std::size_t at, bool wrapped) {
        cur.end = at;
        cur.wrapped = wrapped;
        lines.push_back(cur);
        cur = Line{at, at, false};
        curW = 0;
    };
    std::size_t i = 0;
    while (i < cs.size()) {
        const Cluster& c = cs[i];
        if (c.kind == Kind::Newline) {
            if (singleLine) { ++i; continue; }
            flush(i, false);
            ++i;
            cur.begin = cur.end = i;
            continue;
        }
        if (c.kind == Kind::Space) {  // spaces always stay on the current line (they hang)
            curW += c.advance;
            ++i;
            cur.end = i;
            continue;
        }
        // A word: a run of normal clusters, or one wide cluster.
        std::size_t j = i + 1;
        if (c.kind == Kind::Normal)
            while (j < cs.size() && cs[j].kind == Kind::Normal) ++j;
        double wordW = widthOf(cs, i, j, false);
        if (curW + wordW <= limit) {
            curW += wordW;
            i = j;
            cur.end = i;
            continue;
        }
        // Looked at only for a word that does not fit: the line so far may be long.
        const bool hasContent = widthOf(cs, cur.begin, i, true) > 0 || std::any_of(cs.begin() + static_cast<long>(cur.begin), cs.begin() + static_cast<long>(i), [](const Cluster& x) { return x.kind != Kind::Space; });
        if (hasContent) {
            flush(i, true);
            if (wordW <= limit) {
                curW = wordW;
                i = j;
                cur.end = i;
                continue;
            }
        }
        // Break the word between characters.
        for (; i < j; ++i) {
            const auto lineHasChar = [&] { return cur.end > cur.begin && std::any_of(cs.begin() + static_cast<long>(cur.begin), cs.begin() + static_cast<long>(i), [](const Cluster& x) { return x.kind != Kind::Space; }); };
            if (curW + cs[i].advance > limit && lineHasChar()) flush(i, true);
            curW += cs[i].advance;
            cur.end = i + 1;
        }
    }
    if (cur.end > cur.begin) flush(cur.end, false);
    return lines;
}

double heightOf(const std::vector<Cluster>& cs, const Line& l, double fallback) {
    double h = 0;
    for (std::size_t i = l.begin; i < l.end; ++i) h = std::max(h, cs[i].height);
    if (h == 0 && l.end < cs.size()) h = cs[l.end].height;  // an empty line takes its line break's font
    return h > 0 ? h : fallback;
}

TextLayout layoutClusters(const Clusters& clusters, const Font& font, const TextLayoutLimits& limits) {
    const std::vector<Cluster>& cs = clusters.list;
    TextLayout out;
    if (cs.empty()) return out;
    std::vector<Line> lines = wrap(cs, limits.width, limits.singleLine);
    const double fallback = TextMetrics::lineHeight(font);

    std::size_t allowed = lines.size();
    if (limits.maxLines > 0) allowed = std::min(allowed, static_cast<std::size_t>(limits.maxLines));
    if (limits.maxHeight > 0) {
        double h = 0;
        std::size_t fit = 0;
        for (std::size_t k = 0; k < allowed; ++k) {
            h += heightOf(cs, lines[k], fallback);
            if (h > limits.maxHeight + 1e-9) break;
            ++fit;
        }
        allowed = std::max<std::size_t>(1, fit);
    }
    out.truncated = allowed < lines.size();
    lines.resize(allowed);

    for (std::size_t k = 0; k < lines.size(); ++k) {
        Line& l = lines[k];
        std::string text;
        double w = 0;
        if (out.truncated && limits.truncateTail && k + 1 == lines.size()) {
            // Refill the last line with the rest of its paragraph, then the ellipsis.
            std::size_t e = l.begin;
            while (e < cs.size() && cs[e].kind != Kind::Newline) ++e;
            const double ell = 1.0 * font.pointSize;
            const double limit = limits.width > 0 ? limits.width + 1e-9 : std::numeric_limits<double>::infinity();
            std::size_t end = l.begin;
            double acc = 0;
            while (end < e && acc + cs[end].advance + ell <= limit) acc += cs[end++].advance;
            while (end > l.begin && cs[end - 1].kind == Kind::Space) --end;
            text += clusters.bytes(l.begin, end);
            text += kEllipsis;
            w = widthOf(cs, l.begin, end, false) + ell;
            l.end = end;
        } else {
            std::size_t e = l.end;
            if (l.wrapped)
                while (e > l.begin && cs[e - 1].kind == Kind::Space) --e;
            text += clusters.bytes(l.begin, e);
            w = widthOf(cs, l.begin, e, false);
        }
        out.lines.push_back(std::move(text));
        out.lineWidths.push_back(w);
        out.size.width = std::max(out.size.width, w);
        out.size.height += heightOf(cs, l, fallback);
    }
    if (limits.width > 0 && !limits.singleLine) out.size.width = std::min(out.size.width, limits.width);
    return out;
}

}  // namespace

double TextMetrics::lineHeight(const Font& font) { return font.pointSize * 1.2; }

double TextMetrics::advance(std::string_view cluster, const Font& font) {
    Clusters cs;
    appendClusters(cs, std::string(cluster), font, nullptr);
    double w = 0;
    for (const auto& c : cs.list) w += c.advance;
    return w;
}

TextLayout TextMetrics::layout(const std::string& text, const Font& font, const TextLayoutLimits& limits) {
    Clusters cs;
    appendClusters(cs, text, font, nullptr);
    return layoutClusters(cs, font, limits);
}

TextLayout TextMetrics::layout(const AttributedString& text, const Font& defaultFont, const TextLayoutLimits& limits) {
    Clusters cs;
    for (const auto& run : text.runs())
        appendClusters(cs, run.text, run.attributes.font.value_or(defaultFont), run.attachment.get(),
                       limits.width > 0 ? limits.width : 0);
    return layoutClusters(cs, defaultFont, limits);
}

Size TextMetrics::sizeWithFont(const std::string& text, const Font& font) {
    return layout(text, font, TextLayoutLimits{}).size;
}

namespace {
TextLayoutLimits limitsFor(Size constraint, long options) {
    TextLayoutLimits l;
    l.singleLine = (options & StringDrawing::UsesLineFragmentOrigin) == 0;
    l.width = constraint.width;
    l.maxHeight = constraint.height;
    l.truncateTail = (options & StringDrawing::TruncatesLastVisibleLine) != 0;
    return l;
}
}  // namespace

Rect TextMetrics::boundingRect(const std::string& text, Size constraint, long options, const Font& font) {
    return Rect(Point{}, layout(text, font, limitsFor(constraint, options)).size);
}

Rect TextMetrics::boundingRect(const AttributedString& text, Size constraint, long options, const Font& defaultFont) {
    return Rect(Point{}, layout(text, defaultFont, limitsFor(constraint, options)).size);
}

}  // namespace ui
