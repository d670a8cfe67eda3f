// fnd::Value's JSON reader: whatever it reads writes JSON that reads back to
// the same value, and nothing it accepts is deeper than its limit.
#include "FuzzTarget.h"
#include "foundation/Value.h"
#include "foundation/ValueDepth.h"

namespace dravo::fuzz {

namespace {
int depthOf(const fnd::Value& v) {
    int deepest = 0;
    if (const auto* a = v.asArray())
        for (const auto& e : *a) deepest = std::max(deepest, 1 + depthOf(e));
    if (const auto* d = v.asDictionary())
        for (const auto& [k, e] : *d) deepest = std::max(deepest, 1 + depthOf(e));
    return deepest;
}
}  // namespace

int valueJson(const std::uint8_t* data, std::size_t size) {
    const fnd::Value v = fnd::Value::fromJSON(text(data, size));
    if (v.isAbsent()) return 0;
    check(depthOf(v) <= fnd::kMaxValueDepth, "nothing read nests past the limit");
    (void)v.description();
    const std::string once = v.toJSON();
    const fnd::Value back = fnd::Value::fromJSON(once);
    check(!back.isAbsent(), "JSON written from a value reads");
    check(back.toJSON() == once, "JSON written from a value reads back to the same value");
    check(fnd::Value::fromJSON(v.toJSON(true)).toJSON() == once, "pretty JSON reads back to the same value");
    return 0;
}

}  // namespace dravo::fuzz
