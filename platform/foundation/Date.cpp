/*
 * Implements dates, time zones, locales, calendars and formatting on ICU. A lazily made, never
 * freed Defaults record holds the process time zone and locale under one mutex, and calls given an
 * empty zone or locale read it at call time. Zone ids pass through knownZone and zoneFor, which
 * fall back to the default and then to GMT, so the calendar and formatter helpers are handed a
 * zone. Calendars are built fresh per call and are lenient; formatters are strict and cached per
 * thread; template patterns are cached for the whole process.
 */
#include "foundation/Date.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "foundation/Bundle.h"
#include "foundation/Dispatch.h"

namespace fnd {

namespace {

// Shared by TimeZone and Locale; both strings are read and written only while holding lock.
struct Defaults {
    std::mutex lock;
    std::string timeZone;
    std::string locale;
};

std::string utf8Of(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

Defaults& defaults() {
    // Made on first use from the host zone (UTC when ICU detects none or reports the unknown zone)
    // and the environment's locale; the pointer is never deleted.
    static Defaults* d = [] {
        auto* made = new Defaults;
        std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
        icu::UnicodeString id;
        made->timeZone = host && *host != icu::TimeZone::getUnknown() ? utf8Of(host->getID(id)) : "UTC";
        made->locale = Locale::localeFromEnvironment();
        return made;
    }();
    return *d;
}

// A zone for the id, or nothing when ICU does not know it.
std::unique_ptr<icu::TimeZone> knownZone(const std::string& id) {
    // createTimeZone answers an unrecognised id with the unknown zone rather than null, so the
    // comparison is what rejects it.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
    return zone;
}

// An empty or unrecognised id such as "Nowhere/X" falls back to whatever defaultTimeZone currently
// holds.
std::string zoneIdOrDefault(const std::string& id) {
    if (!id.empty() && knownZone(id)) return id;
    return TimeZone::defaultTimeZone();
}

std::unique_ptr<icu::TimeZone> zoneFor(const std::string& id) {
    auto zone = knownZone(zoneIdOrDefault(id));
    // GMT is the last resort; cloning gives the caller a zone of its own to own and release, since
    // getGMT's zone belongs to ICU.
    if (!zone) zone.reset(icu::TimeZone::getGMT()->clone());
    return zone;
}

std::unique_ptr<icu::Calendar> gregorian(const std::string& zoneId) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the released zone; the root locale keeps week rules from following the
    // current locale.
    auto cal = std::make_unique<icu::GregorianCalendar>(zoneFor(zoneId).release(), icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) return nullptr;
    // Leniency lets dateFromComponents roll out-of-range fields over, such as month 13 or hour -1.
    cal->setLenient(true);
    return cal;
}

// Milliseconds for ICU, or nothing for dates it cannot hold.
std::optional<UDate> icuTime(double seconds) {
    // Rejects NaN, infinities and magnitudes over 1e14 seconds (roughly 3.2 million years);
    // otherwise 1.5 seconds becomes 1500 ms.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14) return std::nullopt;
    return seconds * 1000.0;
}

// Formatters are costly to make and not safe to share between threads: each
// thread keeps the few it has used lately.
icu::SimpleDateFormat* formatterFor(const std::string& pattern, const std::string& locale, const std::string& zone) {
    // The key joins pattern, locale and zone with NUL separators, so pairs such as ("ab","c") and
    // ("a","bc") give different keys.
    thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
    std::string key = pattern + '\0' + locale + '\0' + zone;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern),
                                                        icu::Locale::createFromName(locale.c_str()), status);
    // A bad pattern or locale yields null and is not cached, so it is tried again on each call.
    if (U_FAILURE(status)) return nullptr;
    made->adoptTimeZone(zoneFor(zone).release());
    // Strict, so dateFromString refuses text that only loosely fits the pattern.
    made->setLenient(false);
    // When full, the whole cache is emptied rather than one entry evicted; a returned pointer
    // stays valid only until this thread's next call that adds an entry.
    if (cache.size() >= 32) cache.clear();
    return cache.emplace(std::move(key), std::move(made)).first->second.get();
}

}  // namespace

Date Date::now() {
    return Date{Clock::now()};
}

std::string TimeZone::defaultTimeZone() {
    auto& d = defaults();
    std::lock_guard<std::mutex> guard(d.lock);
    return d.timeZone;
}

void TimeZone::setDefaultTimeZone(const std::string& id) {
    if (!knownZone(id)) return;  // an unknown zone would silently read as GMT
    auto& d = defaults();
    std::lock_guard<std::mutex> guard(d.lock);
    d.timeZone = id;
}

long TimeZone::secondsFromGMT(const Date& at, const std::string& id) {
    auto zone = zoneFor(id);
    auto time = icuTime(at.secondsSince1970);
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // A date ICU cannot hold is measured at time 0 instead, giving the zone's offset at the 1970
    // epoch.
    zone->getOffset(time.value_or(0), false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    // Both parts are milliseconds: Asia/Shanghai gives 28800000 + 0, so 28800.
    return (raw + dst) / 1000;
}

std::string Locale::localeFromEnvironment() {
    // Where the messages' locale comes from, in the C library's order.
    std::string id;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            id = value;
            break;
        }
    }
    // The language is the part before any codeset or modifier: "zh_CN.UTF-8" gives "zh_CN" and
    // "C.UTF-8" gives "C".
    const std::string language = id.substr(0, id.find_first_of(".@"));
    if (!language.empty() && language != "C" && language != "POSIX")
        return icu::Locale::createCanonical(id.c_str()).getName();
    // The POSIX locale is no language: the app reads as it was made, in the
    // language its texts come from, as the bundle's lookup already does.
    const std::string region = Bundle::mainBundle().developmentRegion();
    // With no development region either, ICU's own default locale is used.
    if (region.empty()) return icu::Locale::getDefault().getName();
    return icu::Locale::createCanonical(region.c_str()).getName();
}

std::string Locale::currentLocale() {
    auto& d = defaults();
    std::lock_guard<std::mutex> guard(d.lock);
    return d.locale;
}

void Locale::setCurrentLocale(const std::string& id) {
    // Ignoring an empty id means this setter never stores an empty locale.
    if (id.empty()) return;
    auto& d = defaults();
    std::lock_guard<std::mutex> guard(d.lock);
    d.locale = id;
}

DateComponents Calendar::components(const Date& d, const std::string& timeZone) {
    DateComponents c;
    auto cal = gregorian(timeZone);
    auto time = icuTime(d.secondsSince1970);
    // A failed calendar or a date ICU cannot hold gives all-zero components.
    if (!cal || !time) return c;
    // Whole seconds go to ICU; the fraction becomes the nanosecond part.
    double whole = std::floor(d.secondsSince1970);
    UErrorCode status = U_ZERO_ERROR;
    // Flooring rather than truncating keeps negative dates right: -0.25 gives whole -1 and a
    // nanosecond part of 750000000.
    cal->setTime(whole * 1000.0, status);
    c.year = cal->get(UCAL_YEAR, status);
    // ICU months count from 0; components count from 1.
    c.month = cal->get(UCAL_MONTH, status) + 1;
    c.day = cal->get(UCAL_DATE, status);
    c.hour = cal->get(UCAL_HOUR_OF_DAY, status);
    c.minute = cal->get(UCAL_MINUTE, status);
    c.second = cal->get(UCAL_SECOND, status);
    c.weekday = cal->get(UCAL_DAY_OF_WEEK, status);
    c.weekOfYear = cal->get(UCAL_WEEK_OF_YEAR, status);
    c.weekdayOrdinal = cal->get(UCAL_DAY_OF_WEEK_IN_MONTH, status);
    // status carries across the gets, so any one failure discards every field.
    if (U_FAILURE(status)) return DateComponents{};
    // The cap stops rounding from reaching a whole second: a fraction of 0.9999999996 would round
    // to 1000000000.
    c.nanosecond = static_cast<int>(std::min(999'999'999.0, std::round((d.secondsSince1970 - whole) * 1e9)));
    return c;
}

Date Calendar::dateFromComponents(const DateComponents& c, const std::string& timeZone) {
    auto cal = gregorian(timeZone);
    if (!cal) return Date{};
    // Without clear the milliseconds of the moment the calendar was made would stay in the result.
    cal->clear();
    // A zero year, month or day means missing and becomes 1; month 13 of 2023 is passed as 12 and
    // rolls into January 2024.
    cal->set(c.year == 0 ? 1 : c.year, (c.month == 0 ? 1 : c.month) - 1, c.day == 0 ? 1 : c.day, c.hour, c.minute,
             c.second);
    UErrorCode status = U_ZERO_ERROR;
    UDate ms = cal->getTime(status);
    if (U_FAILURE(status)) return Date{};
    // The nanosecond part is added back on top of ICU's whole-millisecond time.
    return Date{ms / 1000.0 + c.nanosecond / 1e9};
}

long Calendar::daysBetween(const Date& from, const Date& to, const std::string& timeZone) {
    auto cal = gregorian(timeZone);
    auto a = icuTime(from.secondsSince1970), b = icuTime(to.secondsSince1970);
    if (!cal || !a || !b) return 0;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(std::floor(from.secondsSince1970) * 1000.0, status);
    // Julian day numbers in the zone count calendar days, so 23:59 and 00:01 the next day differ
    // by 1.
    long dayA = cal->get(UCAL_JULIAN_DAY, status);
    cal->setTime(std::floor(to.secondsSince1970) * 1000.0, status);
    long dayB = cal->get(UCAL_JULIAN_DAY, status);
    // Any failure in the four ICU calls gives 0, the same as two dates on one day.
    return U_FAILURE(status) ? 0 : dayB - dayA;
}

DateComponents Calendar::components(unsigned units, const Date& from, const Date& to, const std::string& timeZone) {
    DateComponents c;
    auto cal = gregorian(timeZone);
    auto a = icuTime(from.secondsSince1970), b = icuTime(to.secondsSince1970);
    if (!cal || !a || !b) return c;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(*a, status);
    // fieldDifference moves the calendar on by the whole count it returns, so
    // each smaller unit counts what the larger ones left.
    const std::pair<CalendarUnit, UCalendarDateFields> order[] = {
        {CalendarUnitYear, UCAL_YEAR},     {CalendarUnitMonth, UCAL_MONTH},   {CalendarUnitWeekOfYear, UCAL_WEEK_OF_YEAR},
        {CalendarUnitDay, UCAL_DATE},      {CalendarUnitHour, UCAL_HOUR_OF_DAY}, {CalendarUnitMinute, UCAL_MINUTE},
        {CalendarUnitSecond, UCAL_SECOND},
    };
    for (const auto& [unit, field] : order) {
        if (!(units & unit)) continue;
        // Only asked units move the calendar on, so an unasked unit's span falls to the next
        // smaller asked one: asking only for days across two years counts about 730.
        int32_t n = cal->fieldDifference(*b, field, status);
        // A failure discards counts already made.
        if (U_FAILURE(status)) return DateComponents{};
        switch (unit) {
            case CalendarUnitYear: c.year = n; break;
            case CalendarUnitMonth: c.month = n; break;
            case CalendarUnitWeekOfYear: c.weekOfYear = n; break;
            case CalendarUnitDay: c.day = n; break;
            case CalendarUnitHour: c.hour = n; break;
            case CalendarUnitMinute: c.minute = n; break;
            case CalendarUnitSecond: c.second = n; break;
        }
    }
    return c;
}

std::string DateFormatter::stringFromDate(const Date& d) const {
    auto time = icuTime(d.secondsSince1970);
    // An empty pattern or a date ICU cannot hold gives an empty string.
    if (pattern_.empty() || !time) return {};
    // Locale and zone are resolved at each call, so later changes to the defaults reach an
    // existing formatter.
    auto* format = formatterFor(pattern_, locale_.empty() ? Locale::currentLocale() : locale_, zoneIdOrDefault(timeZone_));
    if (!format) return {};
    icu::UnicodeString out;
    format->format(*time, out);
    return utf8Of(out);
}

std::optional<Date> DateFormatter::dateFromString(const std::string& s) const {
    if (pattern_.empty() || s.empty()) return std::nullopt;
    auto* format = formatterFor(pattern_, locale_.empty() ? Locale::currentLocale() : locale_, zoneIdOrDefault(timeZone_));
    if (!format) return std::nullopt;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(s);
    icu::ParsePosition pos(0);
    UDate ms = format->parse(text, pos);
    // Partial matches are refused: "2024-01-02x" against "yyyy-MM-dd" stops before the x, so
    // getIndex falls short of the length.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != text.length()) return std::nullopt;
    return Date{ms / 1000.0};
}

std::string DateFormatter::dateFormatFromTemplate(const std::string& tmpl, const std::string& locale) {
    // A pattern generator loads the locale's whole date data, and a template's
    // best pattern never changes for a locale: each pair is worked out once,
    // whichever thread asks.
    static std::mutex lock;
    static std::map<std::pair<std::string, std::string>, std::string> patterns;
    // An empty locale is replaced by the current one before keying, so entries follow changes to
    // the current locale.
    std::pair<std::string, std::string> key{locale.empty() ? Locale::currentLocale() : locale, tmpl};
    {
        std::lock_guard<std::mutex> guard(lock);
        if (auto it = patterns.find(key); it != patterns.end()) return it->second;
    }
    // The lock is released while the generator runs, so threads asking for different pairs do not
    // wait on each other.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale loc = icu::Locale::createFromName(key.first.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(loc, status));
    // Failures return empty and are not cached.
    if (U_FAILURE(status) || !generator) return {};
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(tmpl), status);
    if (U_FAILURE(status)) return {};
    std::string made = utf8Of(pattern);
    std::lock_guard<std::mutex> guard(lock);
    // If another thread stored the pair meanwhile, emplace keeps that entry; both strings are
    // equal, so returning made gives the same answer.
    patterns.emplace(std::move(key), made);
    return made;
}

}  // namespace fnd
