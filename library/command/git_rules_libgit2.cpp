#include "git_rules.h"

#include <karvelo/command.h>

#include <git2.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>

namespace karvelo::tokenize {

namespace {

void initialise() {
    static std::once_flag once;
    std::call_once(once, [] { git_libgit2_init(); });
}

// libgit2's objects, freed when done with.
struct RepositoryFree {
    void operator()(git_repository* repository) const { git_repository_free(repository); }
};
struct ConfigFree {
    void operator()(git_config* config) const { git_config_free(config); }
};
using Repository = std::unique_ptr<git_repository, RepositoryFree>;
using Config = std::unique_ptr<git_config, ConfigFree>;

// The real path of `folder` with a trailing '/', or "" when it has none.
std::string realFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr) return "";
    std::string path = resolved;
    if (!path.ends_with('/')) path += '/';
    return path;
}

// The whole of a file, or "" when there is none: a rule file that cannot be
// read ignores nothing, as with git.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// core.excludesFile, with '~' expanded, or git's default beside the user's
// XDG configuration.
std::string excludesFile(git_repository* repository) {
    std::string path;
    git_config* snapshot = nullptr;
    if (git_repository_config_snapshot(&snapshot, repository) == 0) {
        const Config config(snapshot);
        git_buf found = GIT_BUF_INIT;
        if (git_config_get_path(&found, config.get(), "core.excludesFile") == 0) path = found.ptr;
        git_buf_dispose(&found);
    }
    if (!path.empty()) return path;
    git_buf xdg = GIT_BUF_INIT;
    if (git_libgit2_opts(GIT_OPT_GET_SEARCH_PATH, GIT_CONFIG_LEVEL_XDG, &xdg) == 0 && xdg.ptr != nullptr) {
        const std::string folders = xdg.ptr;
        const std::string first = folders.substr(0, folders.find(GIT_PATH_LIST_SEPARATOR));
        if (!first.empty()) path = first + "/ignore";
    }
    git_buf_dispose(&xdg);
    return path;
}

std::optional<GitWorkTree> workTree(const std::string& folder, unsigned flags) {
    initialise();
    git_repository* opened = nullptr;
    if (git_repository_open_ext(&opened, folder.c_str(), flags, nullptr) != 0) return std::nullopt;
    const Repository repository(opened);
    const char* top = git_repository_workdir(repository.get()); // real, with its '/'; none when bare
    const std::string real = realFolder(folder);
    if (top == nullptr || real.empty() || !real.starts_with(top) || real.starts_with(std::string(top) + ".git/"))
        return std::nullopt;
    GitWorkTree tree;
    tree.top = top;
    tree.below = real.substr(tree.top.size());
    // A worktree of a repository shares its info/exclude.
    const std::string exclude = std::string(git_repository_commondir(repository.get())) + "info/exclude";
    const std::string user = excludesFile(repository.get());
    // Of the lines that match, the last decides: info/exclude's come after the user's.
    tree.excludes = IgnoreRules::parse((user.empty() ? "" : contents(user)) + "\n" + contents(exclude), false);
    return tree;
}

// Whether `folder` or a folder above it holds a .git entry, without which
// libgit2 finds no work tree. Its start-up (it reads the system's
// certificates) costs more than a walk of a few thousand small files, so
// it waits until there is a tree to find.
bool gitEntryAbove(const std::string& folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::canonical(folder, error);
    if (error) return true; // libgit2 gets to say
    for (;;) {
        if (std::filesystem::exists(std::filesystem::symlink_status(path / ".git", error))) return true;
        if (!path.has_relative_path()) return false;
        path = path.parent_path();
    }
}

} // namespace

std::optional<GitWorkTree> gitWorkTreeAround(const std::string& folder) {
    if (!gitEntryAbove(folder)) return std::nullopt;
    return workTree(folder, 0);
}

std::optional<GitWorkTree> gitWorkTreeAt(const std::string& folder) {
    return workTree(folder, GIT_REPOSITORY_OPEN_NO_SEARCH);
}

} // namespace karvelo::tokenize

bool karvelo::command::readsGitIgnoreRules() { return true; }
