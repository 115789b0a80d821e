/*
 * Expands the command's names, its --files-from list and the folders among them into single
 * inputs, handed one by one to a callback that returns false to stop. Failures met on the way are
 * handed over as inputs too, so each keeps its place in the order. InputQueue carries inputs
 * between threads: add appends, take gives out indexes in order, and close lets waiting takers
 * finish. Its state is read and changed under one mutex.
 */
#include "input_list.h"

#include "input.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace karvelo::tokenize {

namespace {

Input failedInput(std::string message) {
    Input input;
    input.source = Input::Source::Failed;
    input.error = std::move(message);
    return input;
}

// Compares spelling only, so ./- still means a file called -.
bool namesStandardInput(const std::string& path) {
    return path == "-" || path == "/dev/stdin" || path == "/dev/fd/0" || path == "/proc/self/fd/0";
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return platform::endsWithSeparator(folder) ? folder + name : folder + "/" + name;
}

using platform::FileKind;
using platform::FolderId;

class TreeWalker {
public:
    TreeWalker(const Options& options, const std::function<bool(Input)>& add) : options(options), add(add) {
        for (const std::string& glob : options.globs) {
            if (glob.starts_with('!')) excludes.push_back(glob.substr(1));
            else includes.push_back(glob);
        }
    }

    // Walks `root`, a folder named by the user, naming its files from there.
    void walk(const std::string& root, const platform::FileStatus& status) {
        // The root counts as an ancestor, so a link back to it is found as a loop.
        std::vector<FolderId> ancestors{status.folder};
        walkFolder(root, "", ancestors);
    }

    bool wantsMore() const { return !stopped; }

private:
    // `folder` is the path to open, `below` the same place seen from the root: under the root src,
    // the file src/a/b.c has a/b.c as its `below`, and the globs are matched against that.
    void walkFolder(const std::string& folder, const std::string& below, std::vector<FolderId>& ancestors) {
        std::vector<std::string> names;
        if (!readFolder(folder, names)) return;
        // Makes the order of inputs independent of the order in which the system lists a folder.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (stopped) return;
            // Applies to files and folders met in the walk; a root that the user named is not
            // tested.
            if (name.starts_with('.') && !options.hidden) continue;
            visit(joinPath(folder, name), below.empty() ? name : below + "/" + name, ancestors);
        }
    }

    void visit(const std::string& path, const std::string& below, std::vector<FolderId>& ancestors) {
        platform::FileStatus status;
        std::string error;
        if (!platform::fileStatus(path, true, status, error)) return fail("can't open " + path + ": " + error);
        if (status.kind == FileKind::Folder) {
            if (status.link && !options.follow) return;
            const FolderId id = status.folder;
            // Only the folders on the way down are compared, so a folder reached through two
            // separate links is walked twice, but one that contains itself is refused.
            if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end())
                return fail("not following " + path + ": a symbolic link loop");
            ancestors.push_back(id);
            walkFolder(path, below, ancestors);
            // Keeps `ancestors` equal to the chain from the root to the folder being walked.
            ancestors.pop_back();
        } else if (status.kind == FileKind::Regular && chosen(below)) {
            Input input;
            input.path = path;
            input.found = true;
            stopped = !add(std::move(input));
        }
        // Devices, sockets and pipes in a tree are not source text: reading
        // a pipe could wait for ever.
    }

    // Excludes win whatever the order of the globs: with *.c and !gen.c, gen.c matches both and is
    // left out. Without includes, all that is not excluded is chosen.
    bool chosen(const std::string& below) const {
        const auto matches = [&](const std::string& glob) { return platform::globMatches(glob, below); };
        if (std::any_of(excludes.begin(), excludes.end(), matches)) return false;
        return includes.empty() || std::any_of(includes.begin(), includes.end(), matches);
    }

    bool readFolder(const std::string& folder, std::vector<std::string>& names) {
        std::string error;
        if (platform::listFolder(folder, names, error)) return true;
        fail(std::move(error));
        return false;
    }

    // Overwrites `stopped`, so it must not be called once the taker has refused an input.
    void fail(std::string message) { stopped = !add(failedInput(std::move(message))); }

    const Options& options;
    // Held by reference, like the options: both must outlive the walker.
    const std::function<bool(Input)>& add;
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    bool stopped = false; // the inputs' taker wants no more
};

// The names a --files-from list holds, one a line or NUL-ended; empty
// entries are left out.
std::vector<std::string> readNameList(const std::string& list, bool nullSeparated) {
    const bool standardInput = namesStandardInput(list);
    const int fd = standardInput ? platform::kStandardInput : platform::openForReading(list);
    if (fd < 0) throw std::runtime_error("can't open " + list + ": " + std::strerror(errno));
    // Standard input is not owned, so the stream leaves it open.
    FdInputStream stream(fd, !standardInput);
    std::vector<std::string> names;
    for (std::string name; std::getline(stream, name, nullSeparated ? '\0' : '\n');)
        if (!name.empty()) names.push_back(std::move(name));
    // getline ends the same way at a read error as at the end of the list, so the error is asked
    // for here; the names read so far are then dropped.
    if (stream.readError() != 0)
        throw std::runtime_error("can't read " + displayName(list) + ": " + std::strerror(stream.readError()));
    return names;
}

} // namespace

bool looksBinary(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }

void listInputs(const Options& options, const std::function<bool(Input)>& add) {
    std::vector<std::string> names = options.inputs;
    bool standardInputSpent = false;
    if (options.filesFrom) {
        try {
            const std::vector<std::string> listed = readNameList(*options.filesFrom, options.nullSeparated);
            names.insert(names.end(), listed.begin(), listed.end());
        } catch (const std::runtime_error& error) {
            add(failedInput(error.what()));
        }
        // Reading the list used up standard input, so a - among the names becomes SpentInput.
        standardInputSpent = namesStandardInput(*options.filesFrom);
    } else if (names.empty()) {
        // Only without a list: an empty list gives no inputs instead of waiting on standard input.
        names.push_back("-");
    }

    TreeWalker walker(options, add);
    for (const std::string& name : names) {
        if (!walker.wantsMore()) return;
        Input input;
        input.path = name;
        platform::FileStatus status;
        // The message is dropped: a name whose status can't be read is handed on like a file.
        std::string ignored;
        if (namesStandardInput(name)) {
            input.source = standardInputSpent ? Input::Source::SpentInput : Input::Source::StandardInput;
            standardInputSpent = true;
        } else if (platform::fileStatus(name, false, status, ignored) && status.kind == FileKind::Folder) {
            walker.walk(name, status);
            continue;
        }
        if (!add(std::move(input))) return;
    }
}

// Returns false once cancelled, which makes listInputs stop when this is its callback's answer.
bool InputQueue::add(Input input) {
    {
        std::lock_guard lock(mutex);
        if (cancelled) return false;
        inputs.push_back(std::move(input));
    }
    grown.notify_one();
    return true;
}

// Wakes no taker: those waiting still need close.
void InputQueue::cancel() {
    std::lock_guard lock(mutex);
    cancelled = true;
}

void InputQueue::close() {
    {
        std::lock_guard lock(mutex);
        complete = true;
    }
    // All are woken, since no later add would wake the rest.
    grown.notify_all();
}

// Inputs still queued at close are given out first: after three adds and a close, the calls return
// 0, 1, 2 and then none.
std::optional<std::size_t> InputQueue::take() {
    std::unique_lock lock(mutex);
    grown.wait(lock, [&] { return taken < inputs.size() || complete; });
    if (taken == inputs.size()) return std::nullopt;
    return taken++;
}

// `index` must be one that take has returned; it is not checked.
const Input& InputQueue::at(std::size_t index) {
    std::lock_guard lock(mutex);
    return inputs[index];
}

// None until close, as the count can still grow.
std::optional<std::size_t> InputQueue::total() {
    std::lock_guard lock(mutex);
    if (!complete) return std::nullopt;
    return inputs.size();
}

} // namespace karvelo::tokenize
