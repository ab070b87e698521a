/*
 * Turns YAML text into a YamlNode tree in two stages: the raw bytes are checked first, then
 * yaml-cpp's parser sends events to a builder that keeps a stack of the maps and sequences still
 * open. A scalar or null goes straight to its parent, while a container is pushed when it starts
 * and handed to its parent when it ends, so the tree is completed from the inside out. The last
 * node to finish, with the stack empty, is the root. A broken rule throws at once, which leaves no
 * partial tree for the caller.
 */
#include "StrictYaml.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <unordered_set>

namespace torvane::robot {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

int LineAt(std::string_view text, std::size_t offset)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// yaml-cpp counts lines from 0. A null mark becomes 0, YamlError's value for no line.
int LineOf(const YAML::Mark& mark) { return mark.is_null() ? 0 : mark.line + 1; }

// Where the first byte is that does not belong to well-formed UTF-8
// (overlong forms, surrogates and code points past U+10FFFF included), or npos.
std::size_t FirstBadUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Length 0 refuses 0x80..0xBF, which can only continue a character, 0xC0 and 0xC1, which
        // could only start overlong forms, and everything above 0xF4.
        const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        // Must come before the second byte is read: a sequence cut off by the end of the text is
        // reported at its lead byte.
        if (length == 0 || i + length > text.size())
            return i;
        // Four lead bytes narrow the range of the second byte. E0 80 80 is refused because 0x80 is
        // below 0xA0 (overlong), and ED A0 80 because 0xA0 is above 0x9F (a surrogate).
        unsigned low = 0x80, high = 0xBF;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
        else if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < low || second > high)
            return i;
        for (std::size_t k = 2; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return i;
        i += length;
    }
    return std::string_view::npos;
}

void CheckRawText(std::string_view text)
{
    if (const std::size_t bad = FirstBadUtf8(text); bad != std::string_view::npos)
        throw YamlError(LineAt(text, bad), "", "this is not UTF-8 text (a byte that cannot be UTF-8)");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\t')
            throw YamlError(LineAt(text, i), "", "a tab: indent and separate with spaces");
        if ((byte < 0x20 && byte != '\n' && byte != '\r') || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", byte);
            throw YamlError(LineAt(text, i), "", std::string("a control character (") + code + ") in the text");
        }
    }
}

// Builds the tree from the parser's events, refusing what the rules forbid
// at the event that shows it.
class TreeBuilder final : public YAML::EventHandler {
public:
    // Call only after HasRoot() is true, and once: the root is moved out.
    YamlNode TakeRoot() { return std::move(*root_); }
    bool HasRoot() const { return root_.has_value(); }

    void OnDocumentStart(const YAML::Mark& mark) override
    {
        // The count spans the whole parse because one builder receives the events of every
        // document.
        if (++documents_ > 1)
            throw YamlError(LineOf(mark), "", "a second document: the file holds one");
    }
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override
    {
        CheckPlainNode(mark, "", anchor);
        Add({YamlNode::Kind::Null, LineOf(mark), "", false, {}, {}}, mark);
    }

    void OnAlias(const YAML::Mark& mark, YAML::anchor_t) override
    {
        throw YamlError(LineOf(mark), Field(), "an alias (*name): write the value where it is used");
    }

    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& value) override
    {
        // yaml-cpp marks a plain scalar "?" and a quoted one "!".
        CheckPlainNode(mark, tag == "!" ? "" : tag, anchor);
        Add({YamlNode::Kind::Scalar, LineOf(mark), value, tag == "?", {}, {}}, mark);
    }

    void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override
    {
        Open(YamlNode::Kind::Sequence, mark, tag, anchor);
    }
    void OnSequenceEnd() override { Close(); }

    void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override
    {
        Open(YamlNode::Kind::Map, mark, tag, anchor);
    }
    void OnMapEnd() override { Close(); }

    // Catches an anchor by its name, where CheckPlainNode catches one by its id.
    void OnAnchor(const YAML::Mark& mark, const std::string&) override { RefuseAnchor(mark); }

private:
    struct Level {
        YamlNode node;
        // Where the container started, kept because the end events carry no mark.
        YAML::Mark mark;
        std::optional<YamlNode::Member> pendingKey;  // a map's key awaiting its value
        // Key texts compare without regard to quoting, so a and "a" in one map are duplicates.
        std::unordered_set<std::string> keys;
    };

    [[noreturn]] void RefuseAnchor(const YAML::Mark& mark)
    {
        throw YamlError(LineOf(mark), Field(), "an anchor (&name): write each value where it is used");
    }

    void CheckPlainNode(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor)
    {
        if (anchor != YAML::NullAnchor)
            RefuseAnchor(mark);
        if (!tag.empty() && tag != "?")
            throw YamlError(LineOf(mark), Field(), "a tag (" + tag + "): write the value plainly");
    }

    // The keys down to where the parser is; `key` below the innermost map.
    std::string Field(const std::string& key = "") const
    {
        // Each open map adds its pending key, giving for example "joints.left_knee". Sequences add
        // nothing, so an item is named by the key that holds its list.
        std::string field;
        for (const Level& level : stack_)
            if (level.pendingKey)
                field += (field.empty() ? "" : ".") + level.pendingKey->key;
        if (!key.empty())
            field += (field.empty() ? "" : ".") + key;
        return field;
    }

    bool ExpectsKey() const
    {
        return !stack_.empty() && stack_.back().node.kind == YamlNode::Kind::Map && !stack_.back().pendingKey;
    }

    void Open(YamlNode::Kind kind, const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor)
    {
        CheckPlainNode(mark, tag, anchor);
        // Refused at the start, before its contents are read, so the only keyless node that can
        // reach Add is a null.
        if (ExpectsKey())
            throw YamlError(LineOf(mark), Field(), "a key that is a map or a list: a key is a name");
        // Tested before the push: with 16 levels open, a 17th is refused.
        if (stack_.size() >= static_cast<std::size_t>(kDeepestNesting))
            throw YamlError(LineOf(mark), Field(), "nested deeper than " + std::to_string(kDeepestNesting) + " levels");
        stack_.push_back({{kind, LineOf(mark), "", false, {}, {}}, mark, std::nullopt, {}});
    }

    void Close()
    {
        // The level must leave the stack before Add runs, since Add takes the top of the stack as
        // the parent.
        Level level = std::move(stack_.back());
        stack_.pop_back();
        Add(std::move(level.node), level.mark);
    }

    void Add(YamlNode node, const YAML::Mark& mark)
    {
        if (stack_.empty()) {
            root_ = std::move(node);
            return;
        }
        Level& parent = stack_.back();
        if (parent.node.kind == YamlNode::Kind::Sequence) {
            parent.node.items.push_back(std::move(node));
            return;
        }
        // In a map, nodes alternate between key and value, and a pending key means this one is the
        // value.
        if (parent.pendingKey) {
            parent.pendingKey->value = std::move(node);
            parent.node.members.push_back(std::move(*parent.pendingKey));
            // Moving from the optional leaves it engaged. Without the reset, the next key would be
            // taken as another value.
            parent.pendingKey.reset();
            return;
        }
        if (node.kind != YamlNode::Kind::Scalar)
            throw YamlError(LineOf(mark), Field(), "a key without a name");
        // Only an unquoted << is a merge key; a quoted one is an ordinary name.
        if (node.plain && node.text == "<<")
            throw YamlError(node.line, Field(node.text), "a merge key (<<): write every field where it is used");
        if (!parent.keys.insert(node.text).second)
            throw YamlError(node.line, Field(node.text), "given twice in one map");
        parent.pendingKey = YamlNode::Member{node.text, node.line, {}};
    }

    std::vector<Level> stack_;
    std::optional<YamlNode> root_;
    int documents_ = 0;
};

}  // namespace

YamlNode ReadStrictYaml(std::string_view text)
{
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    // Runs before parsing because the events no longer show which bytes separated the tokens.
    CheckRawText(text);
    std::istringstream stream{std::string(text)};
    TreeBuilder builder;
    try {
        YAML::Parser parser(stream);
        // Keeps going after the first document so that a second one reaches OnDocumentStart and is
        // refused rather than ignored. The builder's YamlError is not a YAML::Exception, so it
        // passes the catch below with its line and field intact.
        while (parser.HandleNextDocument(builder)) {}
    } catch (const YAML::Exception& error) {
        throw YamlError(LineOf(error.mark), "", "not YAML: " + error.msg);
    }
    // Empty text, or text with only comments, produces no node at all.
    if (!builder.HasRoot())
        throw YamlError(0, "", "the file holds nothing");
    return builder.TakeRoot();
}

}  // namespace torvane::robot
