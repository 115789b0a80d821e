#pragma once

#include "glob.h"

#include <optional>
#include <string>

namespace karvelo::tokenize {

// The git work tree that a folder is in, as a walk needs it: where its top
// is, and the rules that hold for the whole tree, .git/info/exclude over the
// user's excludes file (core.excludesFile, or git's default of
// $XDG_CONFIG_HOME/git/ignore). libgit2 finds the tree and reads git's
// configuration, as git does; the walk reads the .gitignore files of the
// folders it enters, so that a file costs no more look-ups than its walk
// makes anyway. A build without libgit2 (the Windows one) finds no tree.
struct GitWorkTree {
    std::string top;      // its real path, ending in '/'
    std::string below;    // the folder's path below the top: "" or "x/y/"
    IgnoreRules excludes; // over paths below the top
};

// The work tree `folder` is in, found by looking up from it; none outside
// any, or inside a .git folder.
std::optional<GitWorkTree> gitWorkTreeAround(const std::string& folder);

// The work tree whose top is `folder`, which holds a .git of its own (a
// repository inside the folder a walk began in); none when it is no
// repository.
std::optional<GitWorkTree> gitWorkTreeAt(const std::string& folder);

} // namespace karvelo::tokenize
