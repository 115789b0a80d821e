#include "input_list.h"

#include <karvelo/command.h>

#include "escaping.h"
#include "git_rules.h"
#include "glob.h"
#include "platform.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace karvelo::tokenize {

namespace {

Input failedInput(std::string message) {
    Input input;
    input.source = Input::Source::Failed;
    input.error = std::move(message);
    return input;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return platform::endsWithSeparator(folder) ? folder + name : folder + "/" + name;
}

using platform::FileKind;
using platform::FileId;

// The whole of a small file, such as an ignore file; false when it cannot be read.
bool readWhole(const std::string& path, std::string& text) {
    const input::OpenedFile file = input::openForReading(path);
    if (!file) return false;
    text.clear();
    const std::error_code failure = input::readRest(file.descriptor, text);
    input::closeDescriptor(file.descriptor);
    return !failure;
}

constexpr const char* kIgnoreFile = ".ignore";
constexpr const char* kGitIgnoreFile = ".gitignore";

// How `rules` match `path` put after `prefix`; the path alone needs no copy.
GlobMatch matchedAfter(const IgnoreRules& rules, std::string_view prefix, std::string_view path, bool folder) {
    if (prefix.empty()) return rules.matched(path, folder);
    std::string joined(prefix);
    joined += path;
    return rules.matched(joined, folder);
}

// The work tree a part of a walk is in, with where a path below the walk's
// root begins to be below the tree's top: `prefix`, then the path less its
// first `strip` bytes.
struct TreeRules {
    GitWorkTree tree;
    std::string prefix;
    std::size_t strip = 0;
};

// The ignore rules in force in one folder of a walk: the .ignore files of
// the folder and of those above it, the nearer first; then, in a work tree,
// their .gitignore files up to the tree's top, and the tree's excludes.
struct FolderRules {
    const FolderRules* parent = nullptr;
    // The folder's own files read paths below the folder: a path below the
    // walk's root, less its first `strip` bytes, after `prefix` (for the
    // folders above the root, the root's path below them).
    IgnoreRules ignoreFile;
    IgnoreRules gitIgnoreFile;
    std::string prefix;
    std::size_t strip = 0;
    bool treeTop = false;             // the top of its work tree: .gitignore files above it do not count
    const TreeRules* tree = nullptr;  // the work tree the folder is in, if any

    GlobMatch matched(std::string_view below, bool folder) const {
        for (const FolderRules* level = this; level != nullptr; level = level->parent)
            if (const GlobMatch match = level->own(level->ignoreFile, below, folder); match != GlobMatch::None)
                return match;
        if (tree == nullptr) return GlobMatch::None;
        for (const FolderRules* level = this; level != nullptr; level = level->treeTop ? nullptr : level->parent)
            if (const GlobMatch match = level->own(level->gitIgnoreFile, below, folder); match != GlobMatch::None)
                return match;
        return matchedAfter(tree->tree.excludes, tree->prefix, below.substr(tree->strip), folder);
    }

private:
    GlobMatch own(const IgnoreRules& rules, std::string_view below, bool folder) const {
        if (rules.empty()) return GlobMatch::None;
        return matchedAfter(rules, prefix, below.substr(strip), folder);
    }
};

class TreeWalker {
public:
    TreeWalker(const Options& options, const std::function<bool(Input)>& add)
        : options(options), add(add), globs(options.globs) {}

    // Walks `root`, a folder named by the user, naming its files from there.
    void walk(const std::string& root, const platform::FileStatus& status) {
        std::vector<FileId> ancestors{status.id};
        visited = {status.id};
        std::optional<TreeRules> tree;
        std::vector<FolderRules> above;
        FolderRules rules;
        if (!options.noIgnore) {
            if (std::optional<GitWorkTree> found = gitWorkTreeAround(root)) {
                const std::string below = found->below;
                tree = TreeRules{std::move(*found), below, 0};
            }
            above = rulesAbove(root, tree ? &*tree : nullptr);
            rules.parent = above.empty() ? nullptr : &above.back();
            rules.tree = tree ? &*tree : nullptr;
            rules.treeTop = tree && tree->tree.below.empty();
        }
        walkFolder(root, "", ancestors, rules);
    }

    bool wantsMore() const { return !stopped; }

private:
    // The ignore files of the folders above the root, outermost first, each
    // pointing to the one above it: .ignore files all the way up, .gitignore
    // files up to the top of the root's work tree.
    static std::vector<FolderRules> rulesAbove(const std::string& root, const TreeRules* tree) {
        namespace fs = std::filesystem;
        std::error_code failed;
        const fs::path start = fs::canonical(fs::path(root), failed);
        if (failed) return {};
        std::vector<fs::path> folders;
        for (fs::path folder = start; folder != folder.parent_path();) {
            folder = folder.parent_path();
            folders.push_back(folder);
        }
        std::vector<FolderRules> above;
        above.reserve(folders.size()); // the parents' addresses stay
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
            FolderRules level;
            std::string text;
            if (readWhole((*folder / kIgnoreFile).string(), text)) level.ignoreFile = IgnoreRules::parse(text);
            const std::string inTree = (*folder / "").generic_string();
            const bool treeHolds = tree != nullptr && inTree.starts_with(tree->tree.top);
            if (treeHolds && readWhole((*folder / kGitIgnoreFile).string(), text))
                level.gitIgnoreFile = IgnoreRules::parse(text, false);
            level.treeTop = treeHolds && inTree == tree->tree.top;
            if (level.ignoreFile.empty() && level.gitIgnoreFile.empty() && !level.treeTop) continue;
            level.parent = above.empty() ? nullptr : &above.back();
            level.prefix = start.lexically_relative(*folder).generic_string() + "/";
            above.push_back(std::move(level));
        }
        return above;
    }

    void walkFolder(const std::string& folder, const std::string& below, std::vector<FileId>& ancestors,
                    FolderRules& rules) {
        std::vector<platform::FolderEntry> entries;
        if (!readFolder(folder, entries)) return;
        std::ranges::sort(entries, {}, &platform::FolderEntry::name);
        std::optional<TreeRules> ownTree;
        if (!options.noIgnore) readOwnRules(folder, below, entries, rules, ownTree);
        for (const platform::FolderEntry& entry : entries) {
            if (stopped) return;
            const std::string& name = entry.name;
            visit(joinPath(folder, name), entry, below.empty() ? name : below + "/" + name, ancestors, rules);
        }
    }

    // A folder's ignore files, and, for a folder that is the top of a work
    // tree of its own, that tree for everything below it.
    void readOwnRules(const std::string& folder, const std::string& below,
                      const std::vector<platform::FolderEntry>& entries, FolderRules& rules,
                      std::optional<TreeRules>& ownTree) {
        const auto holds = [&](const char* name) {
            return std::ranges::binary_search(entries, std::string_view(name), {}, &platform::FolderEntry::name);
        };
        rules.strip = below.empty() ? 0 : below.size() + 1;
        if (!below.empty() && holds(".git")) {
            if (std::optional<GitWorkTree> found = gitWorkTreeAt(folder)) {
                ownTree = TreeRules{std::move(*found), "", rules.strip};
                rules.tree = &*ownTree;
                rules.treeTop = true;
            }
        }
        std::string text;
        if (holds(kIgnoreFile) && readWhole(joinPath(folder, kIgnoreFile), text))
            rules.ignoreFile = IgnoreRules::parse(text);
        if (rules.tree != nullptr && holds(kGitIgnoreFile) && readWhole(joinPath(folder, kGitIgnoreFile), text))
            rules.gitIgnoreFile = IgnoreRules::parse(text, false);
    }

    // --glob decides first, then the ignore files; what neither takes nor
    // leaves out is left out when it is hidden. A .git is a repository's
    // store, not its text, with or without the ignore rules.
    bool taken(const std::string& name, const std::string& below, bool folder, const FolderRules& rules) const {
        GlobMatch match = globs.matched(below, folder);
        if (match == GlobMatch::None && name == ".git") match = GlobMatch::Ignore;
        if (match == GlobMatch::None && !options.noIgnore) match = rules.matched(below, folder);
        if (match != GlobMatch::None) return match == GlobMatch::Include;
        return options.hidden || !name.starts_with('.');
    }

    void visit(const std::string& path, const platform::FolderEntry& entry, const std::string& below,
               std::vector<FileId>& ancestors, const FolderRules& rules) {
        const std::string& name = entry.name;
        platform::FileStatus status;
        status.kind = FileKind::Regular;
        if (!entry.plainFile) {
            if (const std::error_code failure = input::pathStatus(path, status, &status.link)) {
                // A link to nothing is passed over quietly, as links to
                // folders are, unless links are to be followed: then it is
                // reported if the walk would have taken what it named.
                if (status.link && (!options.follow || !taken(name, below, false, rules))) return;
                if (status.link) return fail("can't follow " + escapedText(path) + ": " + input::errorText(failure));
                return fail(command::describeStop(stopOf(StopReason::CouldNotOpen, failure), path, ""));
            }
        }
        const bool folder = status.kind == FileKind::Folder;
        if ((!folder && status.kind != FileKind::Regular) || !taken(name, below, folder, rules)) return;
        // A link to a file is followed only with --follow, as a link to a
        // folder is: otherwise a file would be tokenized once a name.
        if (!folder && status.link && !options.follow) return;
        // Devices, sockets and pipes in a tree are not source text: reading
        // a pipe could wait for ever.
        if (folder) return enter(path, below, status, ancestors, rules);
        Input input;
        input.path = path;
        input.found = true;
        stopped = !add(std::move(input));
    }

    // Each real folder is walked once, however many links lead to it: links
    // that branch would otherwise make the walk grow with every level.
    void enter(const std::string& path, const std::string& below, const platform::FileStatus& status,
               std::vector<FileId>& ancestors, const FolderRules& rules) {
        if (status.link && !options.follow) return;
        const FileId id = status.id;
        if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end())
            return fail("not following " + escapedText(path) + ": a symbolic link loop");
        if (!visited.insert(id).second) return;
        ancestors.push_back(id);
        FolderRules inner;
        inner.parent = &rules;
        inner.tree = rules.tree;
        walkFolder(path, below, ancestors, inner);
        ancestors.pop_back();
    }

    bool readFolder(const std::string& folder, std::vector<platform::FolderEntry>& entries) {
        std::string step;
        const std::error_code failure = input::listFolder(folder, entries, step);
        if (!failure) return true;
        fail("can't " + step + " " + escapedText(folder) + ": " + input::errorText(failure));
        return false;
    }

    void fail(std::string message) { stopped = !add(failedInput(std::move(message))); }

    const Options& options;
    const std::function<bool(Input)>& add;
    const GlobChoice globs;
    std::set<FileId> visited;
    bool stopped = false; // the inputs' taker wants no more
};

// The names a --files-from list holds, one a line or NUL-ended; empty
// entries are left out.
std::vector<std::string> readNameList(const std::string& list, bool nullSeparated) {
    const bool standardInput = input::namesStandardInput(list);
    input::OpenedFile file;
    if (standardInput) file.descriptor = platform::descriptorOf(platform::kStandardInput);
    else file = input::openForReading(list);
    if (!file) throw std::runtime_error(command::describeStop(stopOf(StopReason::CouldNotOpen, file.error), list, ""));
    std::string text;
    const std::error_code failure = input::readRest(file.descriptor, text);
    if (!standardInput) input::closeDescriptor(file.descriptor);
    if (failure)
        throw std::runtime_error(command::describeStop(stopOf(StopReason::ReadFailed, failure), displayName(list), ""));
    // A NUL cannot be in a name, so a list of lines that holds one was made
    // for -0: read as lines, its names would run together.
    if (!nullSeparated && text.find('\0') != std::string::npos)
        throw std::runtime_error("can't read the names in " + escapedText(displayName(list)) +
                                 ": a name holds a NUL byte (use -0 for a list of NUL-ended names)");
    std::vector<std::string> names;
    const char separator = nullSeparated ? '\0' : '\n';
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find(separator, from), text.size());
        if (end > from) names.emplace_back(text, from, end - from);
        from = end + 1;
    }
    return names;
}

} // namespace

std::string displayName(const std::string& input) { return input == "-" ? kStandardInputName : input; }

bool looksBinary(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }

void listInputs(const Options& options, const std::function<bool(Input)>& add) {
    std::vector<std::string> names = options.inputs;
    bool standardInputSpent = false;
    // In a list every entry is a path: "-" there is a file of that name.
    std::size_t firstListed = SIZE_MAX;
    if (options.filesFrom) {
        firstListed = names.size();
        try {
            const std::vector<std::string> listed = readNameList(*options.filesFrom, options.nullSeparated);
            names.insert(names.end(), listed.begin(), listed.end());
        } catch (const std::runtime_error& error) {
            add(failedInput(error.what()));
        }
        standardInputSpent = input::namesStandardInput(*options.filesFrom);
    } else if (names.empty()) {
        names.push_back("-");
    }

    TreeWalker walker(options, add);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (!walker.wantsMore()) return;
        Input input;
        input.path = name;
        platform::FileStatus status;
        if (input::namesStandardInput(name) && !(i >= firstListed && name == "-")) {
            input.source = standardInputSpent ? Input::Source::SpentInput : Input::Source::StandardInput;
            standardInputSpent = true;
        } else if (!input::pathStatus(name, status) && status.kind == FileKind::Folder) {
            walker.walk(name, status);
            continue;
        }
        if (!add(std::move(input))) return;
    }
}

// A worker that waits is woken for a few inputs at once, or for the next
// input found once 100 µs have passed since the last wake-up: woken for each,
// the listing spends its time in the system's wake-ups when the workers
// outpace it, and falls further behind. A woken worker wakes the next while
// inputs are left (take()), and the end of the listing wakes them all.
constexpr std::size_t kInputsAWake = 8;
constexpr auto kLongestUnseen = std::chrono::microseconds(100);

bool InputQueue::add(Input input) {
    bool wake = false;
    {
        std::lock_guard lock(mutex);
        if (cancelled) return false;
        inputs.push_back(std::move(input));
        if (waiting > 0) {
            const auto now = std::chrono::steady_clock::now();
            wake = inputs.size() - taken >= kInputsAWake || now - lastWake >= kLongestUnseen;
            if (wake) lastWake = now;
        }
    }
    if (wake) grown.notify_one();
    return true;
}

void InputQueue::cancel() {
    std::lock_guard lock(mutex);
    cancelled = true;
}

void InputQueue::close() {
    {
        std::lock_guard lock(mutex);
        complete = true;
    }
    grown.notify_all();
}

std::optional<std::size_t> InputQueue::take(const Input*& input) {
    std::unique_lock lock(mutex);
    if (taken == inputs.size() && !complete) {
        ++waiting;
        grown.wait(lock, [&] { return taken < inputs.size() || complete; });
        --waiting;
    }
    if (taken == inputs.size()) return std::nullopt;
    input = &inputs[taken];
    const bool more = taken + 1 < inputs.size() && waiting > 0;
    const std::size_t index = taken++;
    lock.unlock();
    if (more) grown.notify_one();
    return index;
}

std::optional<std::size_t> InputQueue::total() {
    std::lock_guard lock(mutex);
    if (!complete) return std::nullopt;
    return inputs.size();
}

} // namespace karvelo::tokenize

namespace karvelo::command {

Listing listFiles(const std::vector<std::string>& arguments) {
    const tokenize::Options options = tokenize::parseOptions(arguments);
    Listing listing;
    tokenize::listInputs(options, [&](tokenize::Input input) {
        if (input.source == tokenize::Input::Source::Failed) listing.failures.push_back(std::move(input.error));
        else if (input.source == tokenize::Input::Source::File) listing.files.push_back(std::move(input.path));
        return true;
    });
    return listing;
}

} // namespace karvelo::command
