/*
 * Finds rows of the parameter table and uses a row's position, digit count and storage form to
 * move values between a ParameterBlock and ParameterValues. DecodeParameter and EncodeParameter
 * convert one value; the block functions loop over the table with them. Encoding touches only
 * parameters that have a value, so the other bytes of the given block survive. EncodeBlock checks
 * no ranges, so values need CheckWritable or ClampedToControls first.
 */
#include "servo/ParameterTable.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <stdexcept>

namespace torvane::servo {
namespace {

bool SameKey(std::string_view a, std::string_view b)
{
    // The four-iterator form also compares lengths, so a key that is only a prefix does not match.
    // The casts are needed because toupper is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

const Parameter* FindRow(const std::function<bool(const Parameter&)>& matches)
{
    const auto row = std::find_if(kParameters.begin(), kParameters.end(), matches);
    // The pointer leads into the table itself, not to a copy, which is what IndexOf needs.
    return row == kParameters.end() ? nullptr : &*row;
}

}  // namespace

const Parameter* FindParameter(std::string_view name)
{
    // Both spellings are accepted, limit-low as well as limit_low.
    return FindRow([&](const Parameter& p) { return p.name == name || SnakeName(p) == name; });
}

std::string SnakeName(const Parameter& parameter)
{
    std::string name(parameter.name);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

const Parameter* FindParameterByFileKey(std::string_view key)
{
    // Without this an empty key would match a row whose fileKey is empty.
    if (key.empty())
        return nullptr;
    return FindRow([&](const Parameter& p) { return SameKey(p.fileKey, key); });
}

std::size_t IndexOf(const Parameter& parameter)
{
    // std::less orders pointers even when they do not belong to the same array, where a plain <
    // gives no dependable answer. A copy of a row is therefore refused rather than given a false
    // index.
    const auto first = std::less_equal<const Parameter*>()(kParameters.data(), &parameter);
    const auto last = std::less<const Parameter*>()(&parameter, kParameters.data() + kParameterCount);
    if (!first || !last)
        throw std::invalid_argument("not a row of the parameter table");
    return static_cast<std::size_t>(&parameter - kParameters.data());
}

int DecodeParameter(const ParameterBlock& block, const Parameter& parameter)
{
    const int stored = block.Value(parameter.position, parameter.digits);
    switch (parameter.storage) {
    case Storage::Doubled:
        // An odd stored number loses its half: 7 decodes to 3, and encoding 3 stores 6.
        return stored / 2;
    case Storage::Flag:
        return (stored & parameter.flagMask) != 0 ? 1 : 0;
    case Storage::Number:
        break;
    }
    return stored;
}

void EncodeParameter(ParameterBlock& block, const Parameter& parameter, int value)
{
    int stored = value;
    switch (parameter.storage) {
    case Storage::Doubled:
        stored = 2 * value;
        break;
    case Storage::Flag: {
        // Several flags can share one number, so it is read first and only this parameter's bits
        // change. With 5 stored, setting mask 2 gives 7, and clearing mask 4 gives 1.
        const int flags = block.Value(parameter.position, parameter.digits);
        stored = value != 0 ? (flags | parameter.flagMask) : (flags & ~parameter.flagMask);
        break;
    }
    case Storage::Number:
        break;
    }
    block.SetValue(parameter.position, parameter.digits, stored);
}

ParameterValues DecodeBlock(const ParameterBlock& block)
{
    ParameterValues values;
    for (const Parameter& parameter : kParameters)
        values.Set(parameter, DecodeParameter(block, parameter));
    return values;
}

void EncodeBlock(ParameterBlock& block, const ParameterValues& values)
{
    // Read-only values are passed over silently here, so a decoded block can be encoded again
    // whole; CheckWritable is the one that reports them.
    for (const Parameter& parameter : kParameters)
        if (const auto value = values.Get(parameter); value && parameter.role != Role::ReadOnly)
            EncodeParameter(block, parameter, *value);
}

ParameterValues FactoryDefaults()
{
    ParameterValues values;
    for (const Parameter& parameter : kParameters)
        if (parameter.factoryDefault)
            values.Set(parameter, *parameter.factoryDefault);
    return values;
}

ParameterValues ClampedToControls(ParameterValues values)
{
    // Only Programmed parameters are clamped; values of other roles and unset ones stay as they
    // are.
    for (const Parameter& parameter : kParameters)
        if (const auto value = values.Get(parameter); value && parameter.role == Role::Programmed)
            values.Set(parameter, std::clamp(*value, parameter.min, parameter.max));
    return values;
}

std::optional<std::string> CheckWritable(const ParameterValues& values)
{
    // Stops at the first problem in table order; parameters without a value are no problem.
    for (const Parameter& parameter : kParameters) {
        const auto value = values.Get(parameter);
        if (!value)
            continue;
        if (parameter.role == Role::ReadOnly)
            return std::string(parameter.name) + " cannot be written";
        if (*value < parameter.min || *value > parameter.max)
            return std::string(parameter.name) + " " + std::to_string(*value) + " is out of range " +
                   std::to_string(parameter.min) + ".." + std::to_string(parameter.max);
    }
    return std::nullopt;
}

int VersionOf(const ParameterBlock& block) { return DecodeParameter(block, ParameterNamed("version")); }

}  // namespace torvane::servo
