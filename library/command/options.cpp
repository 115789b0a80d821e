#include "options.h"

#include "glob.h"

#include <algorithm>
#include <charconv>
#include <getopt.h>
#include <mutex>
#include <string_view>
#include <vector>

namespace karvelo::tokenize {

namespace {

constexpr unsigned kMostJobs = 1024;
constexpr unsigned kWidestTab = 64;

// Values of the long options that have no short form.
enum LongOnly : int {
    kMode = 256,
    kSpecial,
    kNoSingleQuotes,
    kComments,
    kFormat,
    kCount,
    kHidden,
    kFollow,
    kBinary,
    kNoIgnore,
    kHelp,
    kFilesFrom,
    kColor,
    kProgress,
    kNoProgress,
    kMaxTokenSize,
    kLanguage,
    kBlanks,
    kTabWidth,
};

// The leading ':' makes a missing value come back as ':' rather than '?'.
constexpr const char* kShortOptions = ":hVj:g:0";

constexpr option kLongOptions[] = {
    {"mode", required_argument, nullptr, kMode},
    {"special", required_argument, nullptr, kSpecial},
    {"no-single-quotes", no_argument, nullptr, kNoSingleQuotes},
    {"comments", no_argument, nullptr, kComments},
    {"blanks", no_argument, nullptr, kBlanks},
    {"format", required_argument, nullptr, kFormat},
    {"count", no_argument, nullptr, kCount},
    {"jobs", required_argument, nullptr, 'j'},
    {"hidden", no_argument, nullptr, kHidden},
    {"follow", no_argument, nullptr, kFollow},
    {"binary", no_argument, nullptr, kBinary},
    {"no-ignore", no_argument, nullptr, kNoIgnore},
    {"glob", required_argument, nullptr, 'g'},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"null", no_argument, nullptr, '0'},
    {"color", required_argument, nullptr, kColor},
    {"progress", no_argument, nullptr, kProgress},
    {"no-progress", no_argument, nullptr, kNoProgress},
    {"max-token-size", required_argument, nullptr, kMaxTokenSize},
    {"language", required_argument, nullptr, kLanguage},
    {"tab-width", required_argument, nullptr, kTabWidth},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// A whole number from 1 to `most`, for `option`.
unsigned parseCount(const char* option, const std::string& value, unsigned most) {
    unsigned count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (error != std::errc() || end != value.data() + value.size() || count < 1 || count > most)
        throw UsageError(std::string(option) + " takes a whole number from 1 to " + std::to_string(most) + ", not '" + value + "'");
    return count;
}

// The index of `value` among `choices`, or a usage error that lists them.
template <std::size_t N>
std::size_t choose(const char* option, const std::string& value, const std::string_view (&choices)[N]) {
    std::string listed;
    for (std::size_t i = 0; i < N; ++i) {
        if (choices[i] == value) return i;
        listed += (i == 0 ? "'" : i + 1 == N ? " or '" : ", '") + std::string(choices[i]) + "'";
    }
    throw UsageError(std::string(option) + " is " + listed + ", not '" + value + "'");
}

void applyOption(int option, const std::string& value, Options& options) {
    static constexpr std::string_view kModes[] = {"default", "angle"};
    static constexpr std::string_view kFormats[] = {"text", "json", "html"};
    static constexpr std::string_view kColors[] = {"auto", "always", "never"};
    static constexpr std::string_view kLanguages[] = {"generic", "c", "c++", "auto"};
    switch (option) {
    case kLanguage: {
        const std::size_t chosen = choose("--language", value, kLanguages);
        options.autoLanguage = chosen == 3;
        options.settings.language = chosen == 3 ? Settings::Language::Generic : static_cast<Settings::Language>(chosen);
        break;
    }
    case kMode:
        options.settings.mode = choose("--mode", value, kModes) == 1 ? Settings::Mode::Angle : Settings::Mode::Default;
        options.settings.specialChars.clear();
        break;
    case kSpecial:
        options.settings.mode = Settings::Mode::CallerSet;
        options.settings.specialChars = unescapeSpecialChars(value);
        break;
    case kNoSingleQuotes: options.settings.singleQuotes = false; break;
    case kComments: options.settings.returnComments = true; break;
    case kBlanks: options.settings.blanks = true; break;
    case kTabWidth: options.tabWidth = parseCount("--tab-width", value, kWidestTab); break;
    case kFormat: options.format = static_cast<Format>(choose("--format", value, kFormats)); break;
    case kCount: options.count = true; break;
    case 'j': options.jobs = parseCount("--jobs", value, kMostJobs); break;
    case kHidden: options.hidden = true; break;
    case kFollow: options.follow = true; break;
    case kBinary: options.binary = true; break;
    case kNoIgnore: options.noIgnore = true; break;
    case 'g':
        if (value.empty() || value == "!") throw UsageError("--glob needs a pattern, not '" + value + "'");
        // Compiled here only to stop a malformed glob before any walk, as ripgrep does.
        try {
            static_cast<void>(GlobChoice({value}));
        } catch (const GlobError& error) {
            throw UsageError("--glob '" + value + "': " + error.what());
        }
        options.globs.push_back(value);
        break;
    case kFilesFrom: options.filesFrom = value; break;
    case '0': options.nullSeparated = true; break;
    case kColor: options.color = static_cast<ColorChoice>(choose("--color", value, kColors)); break;
    case kProgress: options.progress = true; break;
    case kNoProgress: options.progress = false; break;
    case kMaxTokenSize:
        options.maxTokenSize = parseSize(value);
        options.maxTokenSizeText = value;
        break;
    case 'h': options.usage = true; break;
    case kHelp: options.help = true; break;
    case 'V': options.version = true; break;
    }
}

// The long options whose names begin with `start`, in sorted order, as
// getopt_long takes an abbreviation: an exact name is the one.
std::vector<std::string> longOptionsStartingWith(std::string_view start) {
    std::vector<std::string> names;
    for (const option* candidate = kLongOptions; candidate->name != nullptr; ++candidate) {
        const std::string_view name = candidate->name;
        if (name == start) return {std::string(name)};
        if (name.starts_with(start)) names.push_back("--" + std::string(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// getopt_long says only that an option was wrong; this says which and how.
std::string misuse(int result, const std::string& argument) {
    const std::string shown = argument.substr(0, argument.find('='));
    if (result == ':') return "option '" + shown + "' needs a value";
    if (!argument.starts_with("--")) return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
    if (optopt != 0 && argument.find('=') != std::string::npos) return "option '" + shown + "' takes no value";
    const std::vector<std::string> candidates = longOptionsStartingWith(std::string_view(shown).substr(2));
    if (candidates.size() < 2) return "unknown option '" + shown + "'";
    std::string listed;
    for (const std::string& candidate : candidates) listed += (listed.empty() ? "" : ", ") + candidate;
    return "option '" + shown + "' is ambiguous: " + listed;
}

} // namespace

std::uint64_t parseSize(const std::string& value) {
    const auto bad = [&] { return UsageError("--max-token-size takes a size such as 4096, 64K, 16M or 1G, not '" + value + "'"); };
    std::uint64_t number = 0;
    const char* const last = value.data() + value.size();
    const auto [end, error] = std::from_chars(value.data(), last, number);
    if (error != std::errc() || end == value.data()) throw bad();
    unsigned shift = 0;
    if (end != last) {
        if (end + 1 != last) throw bad();
        switch (*end) {
        case 'K': case 'k': shift = 10; break;
        case 'M': case 'm': shift = 20; break;
        case 'G': case 'g': shift = 30; break;
        default: throw bad();
        }
    }
    if (number > (UINT64_MAX >> shift)) throw bad();
    return number << shift;
}

std::string unescapeSpecialChars(const std::string& value) {
    std::string error;
    std::optional<std::string> chars = command::readSpecialChars(value, error);
    if (!chars) throw UsageError(error);
    return std::move(*chars);
}

Options parseOptions(const std::vector<std::string>& args) {
    // getopt_long permutes its vector, so it gets copies of the arguments.
    // getopt_long passes over argv[0], and with opterr 0 it names nothing.
    std::vector<std::string> copies = args;
    copies.insert(copies.begin(), "");
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    Options options;
    // getopt's state is the process's: one parse at a time, whoever asks.
    static std::mutex oneParse;
    const std::lock_guard lock(oneParse);
    optind = 0; // 0 rather than 1 starts getopt afresh, for a second parse
    opterr = 0;
    for (int result; (result = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr)) != -1;) {
        if (result == '?' || result == ':') throw UsageError(misuse(result, argv[optind - 1]));
        applyOption(result, optarg != nullptr ? optarg : "", options);
    }
    for (int i = optind; i < argc; ++i) options.inputs.emplace_back(argv[i]);
    if (options.count && options.format == Format::Html) throw UsageError("--count gives text or JSON, not HTML");
    if (options.format == Format::Html) {
        options.pageComments = options.settings.returnComments || options.settings.blanks;
        options.pageBlanks = options.settings.blanks;
        options.settings.blanks = true;
    }
    // C and C++ have their own punctuators and quotes.
    Settings language = options.settings;
    if (options.autoLanguage) language.language = Settings::Language::C;
    if (language.language != Settings::Language::Generic && !unusableSettings(language).empty())
        throw UsageError(std::string("--language=") + (options.autoLanguage ? "auto" : std::string(name(language.language))) +
                         " takes none of --mode, --special and --no-single-quotes");
    return options;
}

Settings::Language languageOf(const std::string& path) {
    const std::string_view name = std::string_view(path).substr(path.find_last_of("/\\") + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) {
        const bool belowCpp = path.find("include/c++/") != std::string::npos;
        return belowCpp ? Settings::Language::Cpp : Settings::Language::Generic;
    }
    const std::string_view extension = name.substr(dot + 1);
    if (extension == "c" || extension == "h") return Settings::Language::C;
    for (const std::string_view cpp : {"cc", "cpp", "cxx", "c++", "hh", "hpp", "hxx", "h++", "ipp", "tcc"})
        if (extension == cpp) return Settings::Language::Cpp;
    return Settings::Language::Generic;
}

} // namespace karvelo::tokenize
