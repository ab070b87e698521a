#include "MotionJson.h"

#include <set>
#include <vector>

#include "files/FileBytes.h"
#include "files/PrintableText.h"

namespace torvane::motion::json {
namespace {

// A motion nests 4 deep (the file, its frames, a frame, its positions). The
// parse builds a value, and every later look at it recurses, as deep as the
// text nests: a deeper file is refused before anything so deep is built.
constexpr std::size_t kDeepestNesting = 16;
// Where the parser's own message quotes the text, it may quote much of the file.
constexpr std::size_t kLongestParseMessage = 200;

// Watches the parse, and refuses before the value is built what the reader
// could not see afterwards: nesting beyond any motion's, and a key given twice
// in one object (the parse would keep the last one and drop the other
// unseen). Names the place as the reader does: "frame 2: positions.5".
class ParseGuard {
public:
    bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed)
    {
        using Event = Json::parse_event_t;
        switch (event) {
        case Event::object_start:
        case Event::array_start:
            CountElement();
            if (open_.size() >= kDeepestNesting)
                Refuse(Place(),
                       "nested deeper than " + std::to_string(kDeepestNesting) + " levels; a motion nests 4 deep");
            open_.push_back({event == Event::array_start, 0, {}, {}});
            break;
        case Event::key:
            open_.back().key = parsed.get<std::string>();
            if (!open_.back().keys.insert(open_.back().key).second)
                Refuse(Place(), "given twice; a file gives each field once");
            break;
        case Event::object_end:
        case Event::array_end:
            open_.pop_back();
            break;
        case Event::value:
            CountElement();
            break;
        }
        return true;
    }

private:
    struct Level {
        bool array;
        std::size_t elements;  // an array's, so far
        std::string key;  // an object's member being read
        std::set<std::string> keys;  // an object's members so far
    };

    void CountElement()
    {
        if (!open_.empty() && open_.back().array)
            ++open_.back().elements;
    }

    std::string Place() const
    {
        const bool inFrames = open_.size() > 1 && open_[0].key == "frames" && open_[1].array;
        std::string path;
        for (std::size_t level = inFrames ? 2 : 0; level < open_.size(); ++level)
            if (!open_[level].array && !open_[level].key.empty())
                path += (path.empty() ? "" : ".") + open_[level].key;
        const std::string field = files::Printable(files::Excerpt(path, 2 * files::kExcerptBytes));
        if (!inFrames)
            return field;
        const std::string frame = "frame " + std::to_string(open_[1].elements);
        return field.empty() ? frame : frame + ": " + field;
    }

    std::vector<Level> open_;
};

}  // namespace

std::string Path(const std::string& where, const std::string& field)
{
    return where.empty() ? field : where + ": " + field;
}

void Refuse(const std::string& where, const std::string& why)
{
    throw MotionError(where.empty() ? why : where + ": " + why);
}

std::string Quoted(const Json& value)
{
    return files::Excerpt(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string Quoted(const std::string& key) { return files::Printable(files::Excerpt(key)); }

Json ParseObject(const std::string& text)
{
    Json root;
    try {
        root = Json::parse(text, ParseGuard());
    } catch (const Json::exception& error) {
        // A syntax error, or a number beyond a double ("1e400").
        throw MotionError("not JSON: " + files::Excerpt(error.what(), kLongestParseMessage));
    }
    if (!root.is_object())
        throw MotionError("not a motion: the file must hold one JSON object");
    return root;
}

int WholeNumber(const Json& value, const std::string& where)
{
    if (!value.is_number_integer())
        Refuse(where, "must be a whole number, not " + Quoted(value));
    const auto number = value.get<long long>();
    if (number < INT32_MIN || number > INT32_MAX)
        Refuse(where, std::to_string(number) + " is far out of range");
    return static_cast<int>(number);
}

const Json& Member(const Json& object, const char* name, const std::string& where)
{
    const auto found = object.find(name);
    if (found == object.end())
        Refuse(where, std::string("\"") + name + "\" is missing");
    return *found;
}

void RefuseUnknownMembers(const Json& object, std::initializer_list<const char*> known, const std::string& where)
{
    for (const auto& [key, value] : object.items()) {
        bool isKnown = false;
        for (const char* name : known)
            isKnown = isKnown || key == name;
        if (!isKnown)
            Refuse(Path(where, Quoted(key)), "unknown field");
    }
}

Ease ReadEase(const Json& value, const std::string& where)
{
    if (value == "linear")
        return Ease::Linear;
    if (value == "smooth")
        return Ease::Smooth;
    Refuse(where, Quoted(value) + " is no ease (linear or smooth)");
}

void ReadVersion(const Json& root)
{
    const int version = WholeNumber(Member(root, "torvane_motion", "motion"), "torvane_motion");
    if (version != kMotionVersion)
        Refuse("torvane_motion", "unknown version " + std::to_string(version) + " (this program reads " +
                                         std::to_string(kMotionVersion) + ")");
}

std::string FrameNameOf(const Json& frame)
{
    const bool named = frame.is_object() && frame.contains("name") && frame["name"].is_string();
    return named ? frame["name"].get<std::string>() : "";
}

std::string ReadText(const std::filesystem::path& path)
{
    std::string text;
    try {
        text = files::ReadWholeFile(path);
    } catch (const files::FileError& error) {
        throw MotionError(error.what(), error.SystemError());
    }
    if (text.empty())
        throw MotionError(path.string() + ": no such file, or it is empty");
    return text;
}

std::string PoseNotSavedText(const std::string& problem, const std::string& pose)
{
    return problem + "; the servos are free and were at " + pose + " (not saved)";
}

std::string Text(const Json& root) { return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"; }

}  // namespace torvane::motion::json
