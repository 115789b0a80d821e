#include "git_rules.h"

#include <git2.h>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace karvelo::tokenize {

namespace {

// libgit2's objects are used by one thread at a time: the listing's.
class Libgit2Rules final : public GitRules {
public:
    Libgit2Rules(git_repository* repository, std::string below) : repository(repository), below(std::move(below)) {}
    ~Libgit2Rules() override { git_repository_free(repository); }
    Libgit2Rules(const Libgit2Rules&) = delete;
    Libgit2Rules& operator=(const Libgit2Rules&) = delete;

    // A rule file that cannot be read ignores nothing, as with git.
    bool ignored(std::string_view path, bool folder) override {
        query.assign(below);
        query.append(path);
        // The trailing '/' tells libgit2 a folder, which it would otherwise
        // learn with a stat of its own.
        if (folder) query += '/';
        int ignoredFlag = 0;
        return git_ignore_path_is_ignored(&ignoredFlag, repository, query.c_str()) == 0 && ignoredFlag == 1;
    }

private:
    git_repository* repository;
    std::string below; // the folder's path below the top of the work tree, with its '/'
    std::string query; // kept for its room: a walk asks once an entry
};

void initialise() {
    static std::once_flag once;
    std::call_once(once, [] { git_libgit2_init(); });
}

// The real path of `folder` with a trailing '/', or "" when it has none.
std::string realFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr) return "";
    std::string path = resolved;
    if (!path.ends_with('/')) path += '/';
    return path;
}

std::unique_ptr<GitRules> rulesFor(const std::string& folder, unsigned flags) {
    initialise();
    git_repository* repository = nullptr;
    if (git_repository_open_ext(&repository, folder.c_str(), flags, nullptr) != 0) return nullptr;
    const char* top = git_repository_workdir(repository); // real, with its '/'; none when bare
    const std::string real = realFolder(folder);
    const std::string gitFolder = top == nullptr ? "" : std::string(top) + ".git/";
    if (top == nullptr || real.empty() || !real.starts_with(top) || real.starts_with(gitFolder)) {
        git_repository_free(repository);
        return nullptr;
    }
    return std::make_unique<Libgit2Rules>(repository, real.substr(std::string_view(top).size()));
}

} // namespace

std::unique_ptr<GitRules> GitRules::around(const std::string& folder) { return rulesFor(folder, 0); }

std::unique_ptr<GitRules> GitRules::at(const std::string& folder) {
    return rulesFor(folder, GIT_REPOSITORY_OPEN_NO_SEARCH);
}

bool GitRules::available() { return true; }

} // namespace karvelo::tokenize
