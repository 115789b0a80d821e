/*
 * Turns the JSON scan table into test cases and answers questions about their settings. The first
 * call of scanTable parses the file and keeps the rows for the rest of the run; the other public
 * functions work from those rows. Each row's settings are held as a function that replays setter
 * calls on a tokenizer, so settingsOf gets the values by running it and reading the tokenizer
 * back.
 */
#include "scan_table.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <stdexcept>

namespace karvelo::checks {

namespace {

using nlohmann::json;

// A string of the table that stands for bytes: each character, U+0000 to
// U+00FF, is the byte of its number; the parser gives it as UTF-8.
std::string bytesOf(const json& value) {
    const std::string utf8 = value.get<std::string>();
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            bytes += static_cast<char>(lead);
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size()) {
            // Lead bytes C2 and C3 cover exactly U+0080 to U+00FF. For U+00E9, stored as C3 A9,
            // the lead gives 0xC0 and the second byte 0x29, together 0xE9.
            bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            throw std::invalid_argument("a byte string holds a character past U+00FF: " + value.dump());
        }
    }
    return bytes;
}

// The setters a setting names, called in order.
std::function<void(Tokenizer&)> settersOf(const json& calls) {
    std::vector<std::function<void(Tokenizer&)>> steps;
    for (const json& call : calls) {
        const std::string setter = call.at(0).get<std::string>();
        const json& value = call.at(1);
        // The value is converted here, not when the step runs, so a wrong type fails while the
        // table is read.
        if (setter == "setMode") steps.push_back([mode = value.get<std::int32_t>()](Tokenizer& t) { t.setMode(mode); });
        else if (setter == "setSpecialChars")
            steps.push_back([chars = bytesOf(value)](Tokenizer& t) { t.setSpecialChars(chars); });
        else if (setter == "setSingleQuotes")
            steps.push_back([on = value.get<bool>()](Tokenizer& t) { t.setSingleQuotes(on); });
        else if (setter == "setReturnComments")
            steps.push_back([on = value.get<bool>()](Tokenizer& t) { t.setReturnComments(on); });
        else throw std::invalid_argument("no setter is called '" + setter + "'");
    }
    // The steps are captured by copy because the local vector is gone when the function is called.
    return [steps](Tokenizer& tokenizer) {
        for (const auto& step : steps) step(tokenizer);
    };
}

std::vector<ScanCase> read(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("can't open the scan table " + path);
    // A missing key, a wrong type and a bad setter all throw inside this block and so gain the
    // file's path.
    try {
        const json table = json::parse(file);
        std::vector<ScanCase> rows;
        for (const json& row : table.at("rows")) {
            ScanCase c;
            c.name = row.at("name").get<std::string>();
            c.text = bytesOf(row.at("text"));
            c.tokens = row.at("tokens").get<Snapshots>();
            // The row gives only a key into the table's shared settings object.
            c.configure = settersOf(table.at("settings").at(row.at("settings").get<std::string>()).at("setters"));
            c.lines = row.at("lines").get<std::int64_t>();
            c.braces = row.at("braces").get<std::int64_t>();
            rows.push_back(std::move(c));
        }
        return rows;
    } catch (const std::exception& error) {
        throw std::runtime_error("can't read the scan table " + path + ": " + error.what());
    }
}

} // namespace

const std::vector<ScanCase>& scanTable() {
    // If read throws, the static stays uninitialised and the next call reads the file again.
    static const std::vector<ScanCase> rows = read(KARVELO_SCAN_TABLE);
    return rows;
}

std::vector<const ScanCase*> scanTableRows() {
    std::vector<const ScanCase*> rows;
    // These addresses stay valid because the static vector is const and never grows.
    for (const ScanCase& row : scanTable()) rows.push_back(&row);
    return rows;
}

Settings settingsOf(const ScanCase& row) {
    // A new tokenizer per call keeps one row's setters from affecting another's result.
    Tokenizer tokenizer;
    row.configure(tokenizer);
    return tokenizer.settings();
}

std::vector<Settings> distinctRowSettings() {
    std::vector<Settings> distinct;
    for (const ScanCase& row : scanTable()) {
        const Settings settings = settingsOf(row);
        if (std::find(distinct.begin(), distinct.end(), settings) == distinct.end()) distinct.push_back(settings);
    }
    return distinct;
}

} // namespace karvelo::checks
