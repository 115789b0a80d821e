/*
 * Builds four kinds of C-like text for the benchmarks by appending whole units to one string until
 * it reaches the size asked for. The syntheticCText and longWordsAndCommentsText results are then
 * cut to that size, so they can stop in mid-token, while the other two keep their last unit whole
 * and may run a little over. Where the text varies, a Dice that starts from a fixed state makes
 * the choices. Writer uses it as a small grammar, from function down through statement and
 * expression to operand. Each draw moves the state on, so adding or removing one changes the text
 * after it.
 */
#include "synthetic_text.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

// A fixed generator, so that the text does not depend on a library's
// distributions (only std::mt19937's raw output is specified).
class Dice {
public:
    // One xorshift step, then the remainder, which gives 0 to n - 1. The shifts turn a nonzero
    // state into another nonzero one, and n must not be zero.
    std::uint32_t below(std::uint32_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state % n);
    }
    // below(100) gives 0 to 99, of which 40 values lie under 40, so chance(40) holds about 40
    // times in 100.
    bool chance(std::uint32_t percent) { return below(100) < percent; }
    template <std::size_t N> std::string_view pick(const std::array<std::string_view, N>& from) {
        return from[below(static_cast<std::uint32_t>(N))];
    }

private:
    // Must not be zero: xorshift maps zero to itself, and each draw would then give 0.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
};

// Some entries hold several words and a star, so one pick can add more than one token.
constexpr std::array<std::string_view, 16> kTypes = {
    "int", "unsigned", "char", "size_t", "double", "const char *", "struct node *", "uint32_t",
    "long", "bool", "void *", "float", "int64_t", "struct buffer", "short", "ssize_t"};
constexpr std::array<std::string_view, 24> kNames = {
    "count", "buffer", "len", "i", "j", "next", "value", "result", "node", "head", "tail", "offset",
    "size", "capacity", "flags", "index", "key", "hash", "data", "ptr", "error", "state", "line", "width"};
// None of these contains a slash, so an operator can't open a comment by accident.
constexpr std::array<std::string_view, 16> kOperators = {
    "=", "+=", "-", "+", "*", "->", "==", "!=", "<", ">=", "&&", "||", "<<", "&", "%", "?"};
constexpr std::array<std::string_view, 10> kCalls = {
    "memcpy", "strlen", "printf", "malloc", "free", "hash_insert", "list_push", "assert", "fwrite", "snprintf"};
// The text gets these with one level of escaping left: an apostrophe and escaped quotes inside a
// string, an empty string, and pairs of backslashes.
constexpr std::array<std::string_view, 8> kStrings = {
    "\"%s: %d\\n\"", "\"error: can't open \\\"%s\\\"\\n\"", "\"\"", "\"key=value\"",
    "\"tab\\there\"", "\"C:\\\\path\\\\file\"", "\"unicode \\u00e9\"", "\"a much longer message for the log file\""};
constexpr std::array<std::string_view, 6> kChars = {"'a'", "'\\n'", "'\\0'", "'\\''", "'\\\\'", "'x'"};
// These have no newline of their own, since statement() adds it, and none ends in a backslash,
// which would carry the comment on to the next line.
constexpr std::array<std::string_view, 6> kLineComments = {
    "// keep the old value", "// see above", "// TODO: handle overflow", "// fast path",
    "// the caller owns the result", "// never negative here"};

class Writer {
public:
    // The slack leaves room for a last function that begins just below the size; a longer one only
    // makes the string grow.
    explicit Writer(std::size_t size) { text.reserve(size + 4096); }

    void function() {
        if (dice.chance(40)) blockComment();
        text += dice.pick(kTypes);
        text += ' ';
        name();
        text += '(';
        // Zero to three parameters; the body below gets 3 to 14 statements, from 3 plus a draw of
        // 0 to 11.
        const std::uint32_t params = dice.below(4);
        for (std::uint32_t p = 0; p < params; ++p) {
            if (p > 0) text += ", ";
            text += dice.pick(kTypes);
            text += ' ';
            name();
        }
        text += ") {\n";
        const std::uint32_t statements = 3 + dice.below(12);
        for (std::uint32_t s = 0; s < statements; ++s) statement(1);
        text += "}\n\n";
    }

    // Moves the text out, so it comes last: the writer's own text is not to be relied on
    // afterwards.
    std::string take() { return std::move(text); }
    std::size_t size() const { return text.size(); }

private:
    void indent(std::uint32_t depth) { text.append(4 * depth, ' '); }

    void name() {
        text += dice.pick(kNames);
        if (dice.chance(30)) {
            text += '_';
            text += dice.pick(kNames);
        }
    }

    void number() {
        switch (dice.below(4)) {
        case 0: text += std::to_string(dice.below(10)); break;
        case 1: text += std::to_string(dice.below(100000)); break;
        // The digits after 0x are decimal ones: a draw of 3821 gives 4821 and so 0x4821u, which
        // keeps them at four.
        case 2: text += "0x" + std::to_string(dice.below(9000) + 1000) + "u"; break;
        default: text += std::to_string(dice.below(100)) + "." + std::to_string(dice.below(1000)); break;
        }
    }

    void operand() {
        // Out of ten draws, five are names, two numbers, and one each a string, a character and an
        // indexed name.
        const std::uint32_t kind = dice.below(10);
        if (kind < 5) name();
        else if (kind < 7) number();
        else if (kind < 8) text += dice.pick(kStrings);
        else if (kind < 9) text += dice.pick(kChars);
        else {
            name();
            text += '[';
            name();
            text += ']';
        }
    }

    void expression() {
        operand();
        // Up to two more operands, so an expression has one to three. It contains no calls, which
        // keeps call() from recursing.
        const std::uint32_t terms = dice.below(3);
        for (std::uint32_t t = 0; t < terms; ++t) {
            text += ' ';
            text += dice.pick(kOperators);
            text += ' ';
            operand();
        }
    }

    void call() {
        text += dice.pick(kCalls);
        text += '(';
        const std::uint32_t args = dice.below(4);
        for (std::uint32_t a = 0; a < args; ++a) {
            if (a > 0) text += ", ";
            expression();
        }
        text += ')';
    }

    void statement(std::uint32_t depth) {
        if (dice.chance(8)) text += '\n';
        indent(depth);
        // The depth test in the if and while branch bounds the recursion: the deepest one opens at
        // depth 3 and its body is at depth 4. There, draws of 15 to 17 fall through to the return
        // branch, which then takes four draws of twenty instead of one.
        const std::uint32_t kind = dice.below(20);
        if (kind < 6) {
            text += dice.pick(kTypes);
            text += ' ';
            name();
            text += " = ";
            expression();
            text += ';';
        } else if (kind < 11) {
            name();
            text += ' ';
            text += dice.pick(kOperators);
            text += ' ';
            expression();
            text += ';';
        } else if (kind < 15) {
            call();
            text += ';';
        } else if (kind < 18 && depth < 4) {
            text += dice.chance(50) ? "if (" : "while (";
            expression();
            text += ") {\n";
            const std::uint32_t inner = 1 + dice.below(4);
            for (std::uint32_t s = 0; s < inner; ++s) statement(depth + 1);
            indent(depth);
            text += '}';
        } else if (kind < 19) {
            text += "return ";
            expression();
            text += ';';
        } else {
            // A block comment ends with its own newline, so this returns before a line comment or
            // a second newline is added.
            blockComment();
            return;
        }
        if (dice.chance(15)) {
            text += ' ';
            text += dice.pick(kLineComments);
        }
        text += '\n';
    }

    void blockComment() {
        text += "/*\n";
        const std::uint32_t lines = 1 + dice.below(5);
        for (std::uint32_t l = 0; l < lines; ++l) {
            text += " * ";
            // Three to eleven names, which hold neither star nor slash, so the comment can't close
            // before its last line.
            const std::uint32_t words = 3 + dice.below(9);
            for (std::uint32_t w = 0; w < words; ++w) {
                if (w > 0) text += ' ';
                name();
            }
            text += dice.chance(20) ? ", {braces} and \"quotes\".\n" : ".\n";
        }
        text += " */\n";
    }

    Dice dice;
    std::string text;
};

} // namespace

std::string syntheticCText(std::size_t size) {
    Writer writer(size);
    while (writer.size() < size) writer.function();
    std::string text = writer.take();
    // The loop leaves at least `size` bytes, so this only shortens, and may cut a literal or a
    // comment open.
    text.resize(size);
    return text;
}

std::string tokenDenseText(std::size_t size) {
    constexpr std::string_view kStatements = "a();b[1]={};";
    std::string text;
    // The text ends on a whole unit of 12 bytes, so a size of 100 gives 108, which this
    // reservation covers.
    text.reserve(size + kStatements.size());
    while (text.size() < size) text += kStatements;
    return text;
}

namespace {

// Each line assigns to a numbered name, so that the text repeats only every
// thousand lines; every literal is closed on its line, and the escapes cover
// quotes, backslashes, a backslash pair before the closing quote and
// literals with none.
constexpr std::array<std::string_view, 4> kLiteralLines = {
    R"( = "ab\"c\\d\n" + 'x' + "long literal with \t escapes and more than sixteen bytes";)",
    R"( = '\'' + "C:\\path\\to\\file.txt" + '\\' + "\"quoted\" words, then a tab\there";)",
    R"( = "" + "%s:%d: \x1b[1m\u00e9\0" + '\n' + "a plain literal without any escapes in it";)",
    R"( = "\\" + "\\\"" + 'q' + "ends with an escaped backslash \\";)",
};

} // namespace

std::string literalHeavyText(std::size_t size) {
    std::string text;
    text.reserve(size + 256);
    for (std::size_t line = 0; text.size() < size; ++line) {
        text += "s";
        text += std::to_string(line % 1000);
        text += kLiteralLines[line % kLiteralLines.size()];
        text += '\n';
    }
    return text;
}

namespace {

constexpr std::array<std::string_view, 12> kLongNameParts = {
    "request", "handler", "configuration", "allocator", "transaction", "descriptor",
    "registry", "callback", "serialized", "buffered", "identifier", "validation"};

} // namespace

std::string longWordsAndCommentsText(std::size_t size) {
    Dice dice;
    std::string text;
    text.reserve(size + 1024);
    // Three to six parts of 7 to 13 letters with underscores between, so a name has from 3 * 7 + 2
    // = 23 to 6 * 13 + 5 = 83 bytes.
    const auto longName = [&] {
        const std::uint32_t parts = 3 + dice.below(4);
        for (std::uint32_t p = 0; p < parts; ++p) {
            if (p > 0) text += '_';
            text += dice.pick(kLongNameParts);
        }
    };
    while (text.size() < size) {
        // A block comment of a few long lines, a declaration, a line comment.
        text += "/*\n";
        // The count is drawn once, in the initializer; drawing it in the condition would use a new
        // number at each step.
        for (std::uint32_t line = 1 + dice.below(6); line > 0; --line) {
            text += " * ";
            for (std::uint32_t w = 6 + dice.below(8); w > 0; --w) {
                text += dice.pick(kLongNameParts);
                text += ' ';
            }
            // This star comes before a newline and not a slash, so a search for the comment's end
            // has to go past it.
            text += "*\n";
        }
        text += " */\n";
        longName();
        text += ' ';
        longName();
        text += " = ";
        longName();
        text += '(';
        longName();
        text += ", ";
        longName();
        text += "); // ";
        for (std::uint32_t w = 4 + dice.below(8); w > 0; --w) {
            text += dice.pick(kLongNameParts);
            text += ' ';
        }
        text += '\n';
    }
    text.resize(size);
    return text;
}
