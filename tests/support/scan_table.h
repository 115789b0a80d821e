#pragma once

#include "scan_checks.h"

#include <karvelo/tokenizer.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace karvelo::checks {

// A row of the scan table: a text, its settings as the calls that make
// them, and the tokens and counts it gives.
struct ScanCase {
    std::string name;
    std::string text;
    Snapshots tokens;
    std::function<void(Tokenizer&)> configure;
    std::int64_t lines = 0;
    std::int64_t braces = 0;
};

// The rows of tests/data/scan_table.json, which the Python tests read too,
// read once; throws std::runtime_error that names the file and what is
// wrong with it.
const std::vector<ScanCase>& scanTable();

// The rows by address, for a suite parameterised over them.
std::vector<const ScanCase*> scanTableRows();
// The settings a row's setters make.
Settings settingsOf(const ScanCase& row);
// Each distinct settings of the rows, once, in the rows' order.
std::vector<Settings> distinctRowSettings();

} // namespace karvelo::checks
