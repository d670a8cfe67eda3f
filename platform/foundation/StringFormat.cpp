#include "foundation/StringFormat.h"

#include <cmath>
#include <cstdio>

#include "foundation/Value.h"

namespace fnd {

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// A placeholder read from the format: the parts printf is given again, rebuilt
// from what was checked, never copied through.
struct Placeholder {
    std::size_t position = 0;  // 1-based when given as "n$"
    std::string flags;
    std::string width;
    std::string precision;  // with its '.', or empty
    char conversion = 0;
    std::size_t end = 0;  // index after the placeholder
};

// Reads the placeholder that starts at format[at] == '%'; false when it is
// not one this formatter fills.
bool readPlaceholder(std::string_view format, std::size_t at, Placeholder& p) {
    std::size_t i = at + 1;
    std::size_t digitsStart = i;
    while (i < format.size() && isDecimalDigit(format[i])) ++i;
    if (i > digitsStart && i < format.size() && format[i] == '$') {
        std::string_view digits = format.substr(digitsStart, i - digitsStart);
        if (digits.size() > 6 || digits[0] == '0') return false;
        p.position = std::stoul(std::string(digits));
        ++i;
    } else {
        i = digitsStart;
    }
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) {
        p.flags += format[i];
        ++i;
    }
    std::size_t w = i;
    while (i < format.size() && isDecimalDigit(format[i])) ++i;
    p.width = std::string(format.substr(w, i - w));
    if (i < format.size() && format[i] == '.') {
        std::size_t pr = i++;
        while (i < format.size() && isDecimalDigit(format[i])) ++i;
        p.precision = std::string(format.substr(pr, i - pr));
    }
    // Widths and precisions are kept small enough that the text stays small.
    if (p.width.size() > 3 || p.precision.size() > 3) return false;
    // Length modifiers only say how the C caller passed the value; ours is typed.
    while (i < format.size() && std::string_view("hlqztjL").find(format[i]) != std::string_view::npos) ++i;
    if (i >= format.size()) return false;
    char c = format[i];
    if (std::string_view("@sdiuxXofFeEgG").find(c) == std::string_view::npos) return false;
    p.conversion = c;
    p.end = i + 1;
    return true;
}

std::string textOf(const FormatArgument& a) {
    if (auto s = std::get_if<std::string>(&a)) return *s;
    if (auto n = std::get_if<long long>(&a)) return std::to_string(*n);
    return Value(std::get<double>(a)).description();
}

std::string printed(const std::string& format, long long n) {
    char buf[1100];
    std::snprintf(buf, sizeof buf, format.c_str(), n);
    return buf;
}

std::string printed(const std::string& format, unsigned long long n) {
    char buf[1100];
    std::snprintf(buf, sizeof buf, format.c_str(), n);
    return buf;
}

std::string printed(const std::string& format, double x) {
    // %f of 1e300 would run to 300 digits; such numbers print in %e form.
    char buf[1500];
    std::snprintf(buf, sizeof buf, format.c_str(), x);
    return buf;
}

// The placeholder filled with the value, or nothing when the value cannot fill it.
bool fill(const Placeholder& p, const FormatArgument& a, std::string& out) {
    std::string head = "%" + p.flags + p.width + p.precision;
    switch (p.conversion) {
        case '@':
        case 's':
            // The text as it is: widths and precisions count bytes in printf,
            // which would cut or pad UTF-8 text mid-character.
            out += textOf(a);
            return true;
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            long long n = 0;
            if (auto i = std::get_if<long long>(&a)) {
                n = *i;
            } else if (auto x = std::get_if<double>(&a)) {
                double t = std::trunc(*x);
                if (!std::isfinite(t)) return false;
                constexpr double limit = 9.2e18;
                n = static_cast<long long>(std::fmax(-limit, std::fmin(limit, t)));
            } else {
                return false;
            }
            if (p.conversion == 'd' || p.conversion == 'i') {
                out += printed(head + "lld", n);
            } else {
                out += printed(head + "ll" + p.conversion, static_cast<unsigned long long>(n));
            }
            return true;
        }
        default: {  // f F e E g G
            double x = 0;
            if (auto d = std::get_if<double>(&a)) {
                x = *d;
            } else if (auto i = std::get_if<long long>(&a)) {
                x = static_cast<double>(*i);
            } else {
                return false;
            }
            char conversion = p.conversion;
            if ((conversion == 'f' || conversion == 'F') && std::fabs(x) >= 1e300) conversion = 'e';
            out += printed(head + conversion, x);
            return true;
        }
    }
}

}  // namespace

std::string stringWithFormat(std::string_view format, const std::vector<FormatArgument>& arguments) {
    std::string out;
    std::size_t next = 0;  // the next value for a placeholder without a position
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        Placeholder p;
        if (!readPlaceholder(format, i, p)) {
            out += c;
            ++i;
            continue;
        }
        std::size_t index = p.position ? p.position - 1 : next++;
        if (index >= arguments.size() || !fill(p, arguments[index], out)) {
            out.append(format.substr(i, p.end - i));
        }
        i = p.end;
    }
    return out;
}

}  // namespace fnd
