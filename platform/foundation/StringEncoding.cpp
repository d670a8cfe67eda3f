#include "foundation/StringEncoding.h"

#include <climits>
#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

namespace fnd::encoding {

namespace {

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// UTF-16 of strictly valid UTF-8: ICU's reader reports ill-formed input
// (including encoded surrogates) instead of replacing it.
std::optional<std::u16string> strictUtf16(std::string_view utf8) {
    if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    std::u16string out(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Opening a converter costs more than most conversions: each thread keeps
// one (a converter is not to be shared between threads).
UConverter* gb18030Converter() {
    thread_local std::unique_ptr<UConverter, ConverterClose> converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, ConverterClose> made(ucnv_open("gb18030", &status));
        if (U_FAILURE(status)) return std::unique_ptr<UConverter, ConverterClose>();
        ucnv_setFromUCallBack(made.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status)) return std::unique_ptr<UConverter, ConverterClose>();
        return made;
    }();
    return converter.get();
}

}  // namespace

std::optional<Data> gb18030(std::string_view utf8) {
    auto units = strictUtf16(utf8);
    if (!units || units->size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
    UConverter* converter = gb18030Converter();
    if (!converter) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // GB 18030 takes at most four bytes per UTF-16 unit.
    std::vector<std::uint8_t> bytes(units->size() * 4);
    const int32_t written =
        ucnv_fromUChars(converter, reinterpret_cast<char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                        reinterpret_cast<const UChar*>(units->data()), static_cast<int32_t>(units->size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(written));
    return Data(std::move(bytes));
}

}  // namespace fnd::encoding
