// For builds without libgit2: no folder is in a work tree.
#include "git_rules.h"

namespace karvelo::tokenize {

std::unique_ptr<GitRules> GitRules::around(const std::string&) { return nullptr; }

std::unique_ptr<GitRules> GitRules::at(const std::string&) { return nullptr; }

bool GitRules::available() { return false; }

} // namespace karvelo::tokenize
