// The texts the chat screens make for every row or every name, each beside a
// bare program doing the same work on the same library:
//   - a time row's text (NSDateCategory::formattedTime) for dates over the
//     last days, in a 24-hour (zh_CN) and a 12-hour (en_US) locale, against
//     ICU alone: one kept calendar for today's midnight and one kept
//     SimpleDateFormat per pattern;
//   - a kit text (ParleKitBundle::localizedString) against a lookup in the
//     kit's string table parsed once;
//   - the pinyin key of each of 10,000 names
//     (ParleChineseToPinyin::pinyinFromChineseString) against ICU's GB 18030
//     converter opened once and the same syllable table (goal: within 2x).
#include <benchmark/benchmark.h>
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "chat-kit/bundle/ParleKitBundle.h"
#include "chat-screens/categories/NSDateCategory.h"
#include "chat-screens/pinyin/ParleChineseToPinyin.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Paths.h"

namespace {

// The one zone for both sides: the app's default zone (useLocale) and every ICU calendar and
// format in BareTimeRows, so both place midnight at the same instant.
constexpr const char* kZone = "Asia/Shanghai";
// Indexed by the benchmarks' argument: 0 is the 24-hour zh_CN case, 1 the 12-hour en_US case;
// BareTimeRows picks the 12-hour patterns only for the exact string "en_US".
const char* const kLocales[] = {"zh_CN", "en_US"};

// Sets process-wide state; each benchmark calls it before anything reads the bundle, zone or
// locale, since the runs of one program switch locale between arguments.
void useLocale(long index) {
    fnd::Bundle::setMainBundlePath(std::string(DRAVO_SOURCE_DIR) + "/ios/resources");
    fnd::TimeZone::setDefaultTimeZone(kZone);
    fnd::Locale::setCurrentLocale(kLocales[index]);
}

// Row dates as a conversation has them: every 37 minutes over the last four days.
std::vector<fnd::Date> rowDates() {
    std::vector<fnd::Date> dates;
    const fnd::Date now = fnd::Date::now();
    // 160 rows, the oldest 159 × 37 = 5,883 minutes (about 98 hours) back, so the dates fall into
    // today, yesterday and older buckets.
    for (int i = 0; i < 160; ++i) dates.push_back(now.addingTimeInterval(-37.0 * 60 * i));
    return dates;
}

// ---- Time rows

// What formattedTime does, with ICU alone and everything kept: the pattern by
// the hours from today's midnight, then the format.
class BareTimeRows {
public:
    explicit BareTimeRows(const char* locale) : locale_(locale) {
        UErrorCode status = U_ZERO_ERROR;
        // The calendar serves only to find today's midnight in kZone, so the root locale is
        // enough.
        calendar_ = std::make_unique<icu::GregorianCalendar>(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(kZone)), icu::Locale::getRoot(), status);
        const bool twelve = std::string(locale) == "en_US";
        // The kit's patterns for the locale, read once.
        auto kit = fnd::Bundle::bundleWithPath(std::string(DRAVO_SOURCE_DIR) + "/ios/resources/ParlekitResource.bundle");
        auto text = [&](int n) { return kit->localizedStringOrEmpty("NSDateCategory.text" + std::to_string(n)); };
        if (twelve) {
            // The order must match the pick in text(): indexes 0 to 3 are the four hour bands of
            // today, 4 is yesterday, 5 anything older.
            patterns_ = {text(9), text(10), text(11), text(12), text(13), "yyyy-MM-dd HH:mm"};
        } else {
            // Index 0 is today, 1 yesterday, 2 anything older.
            patterns_ = {"HH:mm", text(8), "yyyy-MM-dd HH:mm"};
        }
        twelve_ = twelve;
        for (const auto& p : patterns_) {
            UErrorCode s = U_ZERO_ERROR;
            // Each pattern gets its own formatter, built once and given its own kZone instance
            // (adoptTimeZone takes ownership), so text() only computes midnight and formats.
            auto f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(p), icu::Locale(locale), s);
            f->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(kZone)));
            formats_.push_back(std::move(f));
        }
    }

    std::string text(const fnd::Date& date) {
        UErrorCode status = U_ZERO_ERROR;
        // Midnight is found again on every call from the current time, so that cost is inside the
        // timed loop.
        calendar_->setTime(fnd::Date::now().timeIntervalSince1970() * 1000.0, status);
        calendar_->set(UCAL_HOUR_OF_DAY, 0);
        calendar_->set(UCAL_MINUTE, 0);
        calendar_->set(UCAL_SECOND, 0);
        calendar_->set(UCAL_MILLISECOND, 0);
        const double midnight = calendar_->getTime(status) / 1000.0;
        // std::trunc rounds toward zero: a date 30 minutes before midnight gives -0.5, so 0, and
        // counts as today; 90 minutes before gives -1.5, so -1, and counts as yesterday.
        const long h = static_cast<long>(std::trunc((date.timeIntervalSince1970() - midnight) / 3600));
        std::size_t pick;
        if (twelve_) {
            // For example h = 14 picks 2 and h = -3 picks 4; below -24 falls to the last, dated
            // pattern.
            pick = h >= 0 && h <= 6 ? 0 : h >= 7 && h <= 11 ? 1 : h >= 12 && h <= 17 ? 2 : h >= 18 && h <= 24 ? 3
                 : h >= -24 && h <= -1 ? 4 : 5;
        } else {
            pick = h >= 0 && h <= 24 ? 0 : h >= -24 && h <= -1 ? 1 : 2;
        }
        icu::UnicodeString out;
        // ICU takes milliseconds since the epoch, hence the factor 1000.
        formats_[pick]->format(date.timeIntervalSince1970() * 1000.0, out);
        std::string utf8;
        out.toUTF8String(utf8);
        return utf8;
    }

private:
    std::string locale_;
    bool twelve_ = false;
    std::unique_ptr<icu::Calendar> calendar_;
    std::vector<std::string> patterns_;
    std::vector<std::unique_ptr<icu::SimpleDateFormat>> formats_;
};

void BareTimeRowText(benchmark::State& state) {
    useLocale(state.range(0));
    BareTimeRows bare(kLocales[state.range(0)]);
    const auto dates = rowDates();
    std::size_t i = 0;
    // Made after the setup so building the formats and dates is not timed; the key has no
    // baseline, so no ratio counter is set.
    benchratio::Sample sample(state, std::string("bare-time/") + kLocales[state.range(0)]);
    // The index wraps over the 160 dates.
    for (auto _ : state) benchmark::DoNotOptimize(bare.text(dates[i++ % dates.size()]));
    state.SetLabel(kLocales[state.range(0)]);
}
BENCHMARK(BareTimeRowText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void FormattedTime(benchmark::State& state) {
    useLocale(state.range(0));
    const auto dates = rowDates();
    // The same texts as the bare program's, or the comparison means nothing.
    BareTimeRows bare(kLocales[state.range(0)]);
    for (const auto& d : dates) {
        // Every date is checked before timing; on the first mismatch the run ends before a Sample
        // exists, so "time/…" is never recorded and the summary prints "not measured".
        if (dravo::NSDateCategory::formattedTime(d) != bare.text(d)) {
            state.SkipWithError("formattedTime and the bare program disagree");
            return;
        }
    }
    std::size_t i = 0;
    // The ratio appears only if some bare-time run for this locale is already recorded; otherwise
    // median gives 0 and no counter is set.
    benchratio::Sample sample(state, std::string("time/") + kLocales[state.range(0)],
                              std::string("bare-time/") + kLocales[state.range(0)]);
    for (auto _ : state) benchmark::DoNotOptimize(dravo::NSDateCategory::formattedTime(dates[i++ % dates.size()]));
    state.SetLabel(kLocales[state.range(0)]);
}
BENCHMARK(FormattedTime)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- Kit texts

const char* const kKitKeys[] = {"NSDateCategory.text8", "NSDateCategory.text1", "media.timeShort",
                                "NSDateCategory.text14"};

void BareKitText(benchmark::State& state) {
    useLocale(0);
    auto kit = fnd::Bundle::bundleWithPath(std::string(DRAVO_SOURCE_DIR) + "/ios/resources/ParlekitResource.bundle");
    // useLocale(0) is zh_CN, so the bare side reads the zh-Hans table directly.
    auto data = fnd::files::read(kit->bundlePath() + "/zh-Hans.lproj/Localizable.strings");
    // A missing file gives an empty table: every lookup then misses and yields an empty string,
    // and the loop still runs.
    const fnd::Dictionary table = fnd::parseStringsFile(data ? data->toString() : std::string());
    std::size_t i = 0;
    benchratio::Sample sample(state, "bare-kit");
    for (auto _ : state) {
        // The 4 is the number of entries in kKitKeys; both kit loops take the keys in the same
        // order.
        auto it = table.find(kKitKeys[i++ % 4]);
        benchmark::DoNotOptimize(it == table.end() ? std::string() : it->second.stringValue());
    }
}
BENCHMARK(BareKitText)->Unit(benchmark::kMicrosecond);

void KitText(benchmark::State& state) {
    useLocale(0);
    // One known zh text proves the kit resolves its bundle and locale; otherwise the run ends
    // untimed.
    if (dravo::ParleKitBundle::localizedString("NSDateCategory.text8") != "昨天 HH:mm") {
        state.SkipWithError("the kit's text is not there");
        return;
    }
    std::size_t i = 0;
    benchratio::Sample sample(state, "kit", "bare-kit");
    for (auto _ : state) benchmark::DoNotOptimize(dravo::ParleKitBundle::localizedString(kKitKeys[i++ % 4]));
}
BENCHMARK(KitText)->Unit(benchmark::kMicrosecond);

// ---- Pinyin keys

// 10,000 contact names: two or three hanzi of common surnames and given
// names, with a few Latin and mixed names among them.
const std::vector<std::string>& names() {
    // Built once, on the first call, and kept for the life of the program.
    static const std::vector<std::string> all = [] {
        const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                        "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
        const char* const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳",
                                     "杰", "娟", "涛", "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华"};
        std::vector<std::string> out;
        std::uint32_t seed = 12345;
        // A linear congruential step with a fixed seed, so the names are the same on every run; it
        // yields 15 bits, 0 to 32767.
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
        for (int i = 0; i < 10'000; ++i) {
            // 400 of the 10,000 are not plain hanzi: multiples of 50 give "Lawyer N", the other
            // multiples of 25 give "Anna李" plus i % 7, e.g. i = 25 gives "Anna李4".
            if (i % 25 == 0) {
                out.push_back(i % 50 == 0 ? "Lawyer " + std::to_string(i) : "Anna李" + std::to_string(i % 7));
                continue;
            }
            std::string name = surnames[next() % 20];
            name += given[next() % 24];
            // Roughly two in three names get a second given character; when not, the extra draw is
            // not taken, which shifts the later draws.
            if (next() % 3) name += given[next() % 24];
            out.push_back(name);
        }
        return out;
    }();
    return all;
}

// The bare program: ICU's converter opened once, then the same byte walk
// over the same syllable table.
std::string barePinyin(UConverter* converter, const std::string& text) {
    // As many UTF-16 units as UTF-8 bytes is enough, since a byte never yields more than one unit.
    std::u16string units(text.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return {};
    char bytes[256];
    // Clears what the previous call left in the converter before this name.
    ucnv_resetFromUnicode(converter);
    // More than 256 bytes, or a character the converter cannot map (the caller sets the stop
    // callback), fails the call, and the name's key is empty.
    const int32_t written = ucnv_fromUChars(converter, bytes, sizeof bytes, reinterpret_cast<const UChar*>(units.data()),
                                            length, &status);
    if (U_FAILURE(status)) return {};
    std::string out;
    for (int32_t i = 0; i < written;) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < 0x80) {
            // ASCII bytes above 0x5F lose 32, so 'a' (0x61) becomes 'A' (0x41).
            out += static_cast<char>(lead > 0x5F ? lead - 32 : lead);
            ++i;
            continue;
        }
        // A lone 0x80, or a lead byte with nothing after it, is skipped by one byte.
        if (lead == 0x80 || i + 1 >= written) {
            ++i;
            continue;
        }
        const auto second = static_cast<std::uint8_t>(bytes[i + 1]);
        // A second byte from '0' to '9' marks a four-byte GB 18030 sequence, skipped whole with no
        // syllable.
        if (second >= 0x30 && second <= 0x39) {
            i += 4;
            continue;
        }
        // Bytes 0xB0 0xA1 give 16 × 100 + 1 = 1601; two-byte codes with either byte below 0xA1 add
        // nothing.
        if (lead >= 0xA1 && second >= 0xA1)
            out += dravo::ParleChineseToPinyin::syllableOfGbCode((lead - 0xA0) * 100 + (second - 0xA0));
        i += 2;
    }
    return out;
}

void BarePinyinKeys(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("gb18030", &status);
    // The status is checked only after both calls, so a failure of either one ends the run.
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        state.SkipWithError("no GB 18030 converter");
        return;
    }
    {
        // The inner scope ends the Sample, which records the time, before the converter is closed,
        // so closing is not timed.
        benchratio::Sample sample(state, "bare-pinyin");
        // One iteration is all 10,000 names, so the recorded time is per whole list.
        for (auto _ : state)
            for (const auto& name : names()) benchmark::DoNotOptimize(barePinyin(converter, name));
    }
    ucnv_close(converter);
}
BENCHMARK(BarePinyinKeys)->Unit(benchmark::kMillisecond);

void PinyinKeys(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("gb18030", &status);
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (const auto& name : names()) {
        // The first name whose keys differ ends the run untimed and is named in the error.
        if (dravo::ParleChineseToPinyin::pinyinFromChineseString(name) != barePinyin(converter, name)) {
            state.SkipWithError(("the keys differ for " + name).c_str());
            ucnv_close(converter);
            return;
        }
    }
    // Closed before the Sample, since only the check needed it.
    ucnv_close(converter);
    benchratio::Sample sample(state, "pinyin", "bare-pinyin");
    for (auto _ : state)
        for (const auto& name : names())
            benchmark::DoNotOptimize(dravo::ParleChineseToPinyin::pinyinFromChineseString(name));
}
BENCHMARK(PinyinKeys)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Unknown command-line arguments end the program with status 1 before any summary.
    if (!benchratio::runBenchmarks(argc, argv)) return 1;
    // Time rows and kit texts have no ratio to meet; their ratios show what is left.
    benchratio::report("time row text, zh_CN (24-hour)", "time/zh_CN", "bare-time/zh_CN", 0);
    benchratio::report("time row text, en_US (12-hour)", "time/en_US", "bare-time/en_US", 0);
    benchratio::report("kit text", "kit", "bare-kit", 0);
    // Only the pinyin line decides the exit status: the three lines above return true whenever
    // both sides ran, and their results are dropped.
    return benchratio::report("pinyin keys of 10,000 names", "pinyin", "bare-pinyin", 2, "ms") ? 0 : 1;
}
