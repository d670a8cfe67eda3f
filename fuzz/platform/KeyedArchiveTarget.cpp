// The tagged form of user defaults and keyed archives, and the unarchiver: a
// value or object read from a file, written again, reads back the same.
#include <memory>

#include "FuzzTarget.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/TaggedValue.h"

namespace dravo::fuzz {

namespace {

// The record the storage tests archive, with a field of any kind.
struct Card : fnd::Coding {
    fnd::Value name, count, extra;
    std::shared_ptr<Card> inner;

    std::string archiveClassName() const override { return "Card"; }
    void encodeWithCoder(fnd::KeyedArchiver& c) const override {
        c.encodeObject(name, "name");
        c.encodeObject(count, "count");
        c.encodeObject(extra, "extra");
        if (inner) c.encodeObject(*inner, "inner");
    }
    void initWithCoder(const fnd::KeyedUnarchiver& c) override {
        name = c.decodeObjectForKey("name");
        count = c.decodeObjectForKey("count");
        extra = c.decodeObjectForKey("extra");
        inner = std::dynamic_pointer_cast<Card>(c.decodeCodingForKey("inner"));
    }
    // Its fields in the tagged form, which tells NaN, data and every type apart.
    std::string fingerprint() const {
        fnd::Dictionary d{{"name", name}, {"count", count}, {"extra", extra}};
        if (inner) d["inner"] = fnd::Value(inner->fingerprint());
        return fnd::tagged::encode(fnd::Value(d));
    }
};

}  // namespace

int keyedArchive(const std::uint8_t* data, std::size_t size) {
    static const bool registered = [] {
        fnd::KeyedUnarchiver::registerClass("Card", [] { return std::make_shared<Card>(); });
        return true;
    }();
    (void)registered;
    const std::string input(text(data, size));

    if (auto value = fnd::tagged::decode(input)) {
        const std::string once = fnd::tagged::encode(*value);
        auto back = fnd::tagged::decode(once);
        check(back.has_value(), "a tagged value written again reads");
        check(fnd::tagged::encode(*back) == once, "a tagged value written again reads back the same");
    }
    if (auto members = fnd::tagged::decodeMembers(input)) {
        auto back = fnd::tagged::decodeMembers(fnd::tagged::encode(fnd::Value(*members)));
        check(back.has_value() && fnd::tagged::encode(fnd::Value(*back)) == fnd::tagged::encode(fnd::Value(*members)),
              "the readable entries of a dictionary, written again, read back the same");
    }
    if (auto card = fnd::KeyedUnarchiver::unarchive<Card>(fnd::Data::fromString(input))) {
        auto back = fnd::KeyedUnarchiver::unarchive<Card>(fnd::KeyedArchiver::archivedDataWithRootObject(*card));
        check(back != nullptr, "an object read from an archive archives again");
        check(back->fingerprint() == card->fingerprint(), "an object archived again reads back the same");
    }
    return 0;
}

}  // namespace dravo::fuzz
