#pragma once

#include <karvelo/settings.h>
#include <karvelo/tokenizer.h>

#include <cstddef>

namespace karvelo::python {

// A scan's settings as the package checked them: the token rules, which the
// keyword arguments give (the module's Settings type maps them), and the size
// limit, which is no rule of the tokens' but stops a scan.
struct ScanSettings {
    Settings rules;
    std::size_t maxTokenSize = 0; // 0: no limit
};

inline void configure(Tokenizer& tokenizer, const ScanSettings& settings) {
    tokenizer.setSettings(settings.rules);
    tokenizer.setMaxTokenSize(settings.maxTokenSize);
}

} // namespace karvelo::python
