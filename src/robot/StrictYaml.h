#pragma once
// YAML read strictly, for files people write by hand: a tree of maps,
// sequences and scalars with the line each came from, or a refusal naming
// the line. Only what a plain configuration file needs is accepted:
//  - one document, UTF-8 text (a leading BOM is skipped), no tab and no
//    control character anywhere (a tab can change what indentation means);
//  - no anchors, aliases, merge keys ("<<") or tags (a value is what it says
//    where it stands);
//  - map keys are scalars, each once per map (yaml-cpp itself keeps one of
//    two equal keys silently);
//  - at most kDeepestNesting maps and sequences inside each other.
// A scalar keeps whether it was written plain or quoted, so a reader can tell
// 3 from "3".
//
// yaml-cpp's event parser does the YAML; the checks above are made here,
// on the raw text and on the events, as they come.
//
// Pure functions; any thread.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvane::robot {

inline constexpr int kDeepestNesting = 16;

struct YamlNode {
    enum class Kind { Null, Scalar, Sequence, Map };
    struct Member;

    Kind kind = Kind::Null;
    int line = 0;  // from 1
    std::string text;  // Scalar
    bool plain = false;  // Scalar: written without quotes
    std::vector<YamlNode> items;  // Sequence
    std::vector<Member> members;  // Map, in the order written
};

struct YamlNode::Member {
    std::string key;
    int keyLine = 0;
    YamlNode value;
};

class YamlError : public std::runtime_error {
public:
    YamlError(int line, std::string field, const std::string& why)
        : std::runtime_error(why), line_(line), field_(std::move(field))
    {}
    int line() const { return line_; }  // from 1; 0 where no line applies
    // The keys leading to it: "joints.left_knee"; empty where none apply.
    const std::string& field() const { return field_; }

private:
    int line_;
    std::string field_;
};

// Throws YamlError for text that breaks a rule above or is no YAML.
YamlNode ReadStrictYaml(std::string_view text);

}  // namespace torvane::robot
