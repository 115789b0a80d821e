#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace karvelo::tokenize {

// What git ignores in the work tree that holds a folder: the .gitignore
// files from the top of the work tree down, .git/info/exclude and the
// user's excludes file (core.excludesFile, or git's default of
// $XDG_CONFIG_HOME/git/ignore), read by libgit2 as git reads them. A build
// without libgit2 (the Windows one) finds no work trees.
class GitRules {
public:
    virtual ~GitRules() = default;

    // The rules for `folder` when it is in a work tree, found by looking up
    // from it (inside .git/ there are none); none otherwise.
    static std::unique_ptr<GitRules> around(const std::string& folder);

    // The rules of a work tree whose top is `folder`, which holds a .git
    // of its own (a repository inside the one a walk began in); none when
    // that is not a repository.
    static std::unique_ptr<GitRules> at(const std::string& folder);

    // Whether git ignores `path`, which is below the folder these rules were
    // found for and names a folder when `folder` says so.
    virtual bool ignored(std::string_view path, bool folder) = 0;

    // Whether this build reads git's rules at all.
    static bool available();
};

} // namespace karvelo::tokenize
