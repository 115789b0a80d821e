/*
 * Turns the command line into an Options value in one pass from left to right, throwing UsageError
 * at the first argument it can't accept. parseOptions sorts each argument into an input, a short
 * option or a long one, and applyLongOption sets the matching field. Both draw option values from
 * the same ArgumentReader, so a value taken from the following argument is not seen again as an
 * input. A later option overwrites what an earlier one set.
 */
#include "options.h"

#include <charconv>
#include <string_view>

namespace karvelo::tokenize {

namespace {

constexpr unsigned kMostJobs = 1024;

unsigned parseJobs(const std::string& value) {
    unsigned jobs = 0;
    // from_chars skips no spaces and takes no sign, and stops at the first character that is not a
    // digit. "8x" parses as 8 but leaves `end` on the x, so comparing it with the end of the value
    // rejects it; an empty or overflowing value sets `error`.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
    if (error != std::errc() || end != value.data() + value.size() || jobs < 1 || jobs > kMostJobs)
        throw UsageError("--jobs takes a whole number from 1 to " + std::to_string(kMostJobs) + ", not '" + value + "'");
    return jobs;
}

// Walks the arguments, handing out option values from "--opt=value" or from
// the argument that follows.
class ArgumentReader {
public:
    // Keeps a reference, so the vector must outlive the reader.
    explicit ArgumentReader(const std::vector<std::string>& args) : args(args) {}

    bool done() const { return index >= args.size(); }
    // Has no bounds check: call it only after done() has returned false.
    const std::string& take() { return args[index++]; }

    // The following argument is taken whatever it looks like, so "--special --count" makes
    // "--count" the value.
    std::string valueOf(const std::string& name, const std::optional<std::string>& attached) {
        if (attached) return *attached;
        if (done()) throw UsageError("option '" + name + "' needs a value");
        return take();
    }

private:
    const std::vector<std::string>& args;
    std::size_t index = 0;
};

// The options that take no value and set one switch.
struct Flag {
    std::string_view name;
    bool Options::*field;
    bool value;
};

constexpr Flag kFlags[] = {
    {"--no-single-quotes", &Options::singleQuotes, false},
    {"--comments", &Options::comments, true},
    {"--count", &Options::count, true},
    {"--help", &Options::help, true},
    {"--version", &Options::version, true},
};

const Flag* findFlag(std::string_view name) {
    for (const Flag& flag : kFlags)
        if (flag.name == name) return &flag;
    return nullptr;
}

void applyLongOption(const std::string& arg, ArgumentReader& reader, Options& options) {
    // Only the first '=' splits, so "--special=a=b" has the value "a=b". "--special=" attaches an
    // empty value, which differs from attaching none: the next argument is then left alone.
    const auto equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    std::optional<std::string> attached;
    if (equals != std::string::npos) attached = arg.substr(equals + 1);

    if (name == "--mode") {
        const std::string mode = reader.valueOf(name, attached);
        if (mode != "default" && mode != "angle")
            throw UsageError("--mode is 'default' or 'angle', not '" + mode + "'");
        options.angleMode = mode == "angle";
        // configure in report.cpp prefers special characters to the mode, so an earlier --special
        // has to be dropped for this --mode to count.
        options.specialChars.reset();
    } else if (name == "--special") {
        options.specialChars = unescapeSpecialChars(reader.valueOf(name, attached));
    } else if (name == "--format") {
        const std::string format = reader.valueOf(name, attached);
        if (format != "text" && format != "json")
            throw UsageError("--format is 'text' or 'json', not '" + format + "'");
        options.format = format == "json" ? Format::Json : Format::Text;
    } else if (name == "--jobs") {
        options.jobs = parseJobs(reader.valueOf(name, attached));
    } else if (const Flag* flag = findFlag(name)) {
        if (attached) throw UsageError("option '" + name + "' takes no value");
        options.*flag->field = flag->value;
    } else {
        throw UsageError("unknown option '" + name + "'");
    }
}

} // namespace

std::string unescapeSpecialChars(const std::string& value) {
    std::string chars;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            chars += value[i];
            continue;
        }
        // Steps onto the character after the backslash, which the loop's own increment then
        // passes. Checking for the end here keeps value[i] below within the text.
        if (++i == value.size()) throw UsageError("--special ends in a lone backslash; write \\\\ for one");
        switch (value[i]) {
        case 'n': chars += '\n'; break;
        case 't': chars += '\t'; break;
        case '\\': chars += '\\'; break;
        default: throw UsageError(std::string("--special has an unknown escape '\\") + value[i] + "'");
        }
    }
    return chars;
}

Options parseOptions(const std::vector<std::string>& args) {
    Options options;
    ArgumentReader reader(args);
    bool optionsEnded = false;
    while (!reader.done()) {
        const std::string& arg = reader.take();
        // A lone "-" is an input, and so is everything after "--". The empty test must come before
        // arg[0] is looked at.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            options.inputs.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg.starts_with("--")) {
            applyLongOption(arg, reader, options);
        } else if (arg == "-h") {
            options.help = true;
        } else if (arg.starts_with("-j")) {
            // "-j8" carries its number in the same argument, while a bare "-j" takes the next one.
            options.jobs = parseJobs(arg.size() > 2 ? arg.substr(2) : reader.valueOf("-j", std::nullopt));
        } else {
            throw UsageError("unknown option '" + arg + "'");
        }
    }
    return options;
}

} // namespace karvelo::tokenize
