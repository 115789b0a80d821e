// For builds without libgit2: no folder is in a work tree.
#include "git_rules.h"

#include <karvelo/command.h>

namespace karvelo::tokenize {

std::optional<GitWorkTree> gitWorkTreeAround(const std::string&) { return std::nullopt; }

std::optional<GitWorkTree> gitWorkTreeAt(const std::string&) { return std::nullopt; }

} // namespace karvelo::tokenize

bool karvelo::command::readsGitIgnoreRules() { return false; }
