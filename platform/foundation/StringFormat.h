#pragma once
// Texts filled from a printf-style format (stringWithFormat:) whose format is
// data: a localised string, a bundle text. Values are typed and each fills the
// placeholder it belongs to, so a text that asks for another kind or for more
// values than given cannot read memory or crash: such a placeholder stays as
// written.
//
// - "%@" and "%s" take any value's text form (numbers as Value::description),
//   whole: a width or precision there is ignored.
// - "%d %i %u %x %X %o" (with h, l, ll, q, z, t, j) take a number; a
//   floating-point one is truncated toward zero.
// - "%f %F %e %E %g %G" take a number; an integer is converted.
// - Flags, width and precision of numbers apply as printf applies them ("%02d", "%.1f");
//   a "*" width or precision is not supported and stays as written.
// - "%1$@" picks a value by position; "%%" is a percent sign.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fnd {

using FormatArgument = std::variant<std::string, long long, double>;

std::string stringWithFormat(std::string_view format, const std::vector<FormatArgument>& arguments);

}  // namespace fnd
