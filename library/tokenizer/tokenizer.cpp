#include <karvelo/tokenizer.h>

#include <karvelo/scan.h>

#include <karvelo/detail/byte_roles.h>
#include <karvelo/detail/char_class.h>
#include <karvelo/detail/scanner.h>
#include <karvelo/detail/source_reader.h>

#include "file_input.h"
#include "token_kinds.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace karvelo {

using detail::Role;

std::string_view name(TokenKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < detail::kKinds.size() ? detail::kKinds[index].name : "unknown";
}

void detail::refuseResumeBeyond(std::string_view text, const LineState& from) {
    throw std::invalid_argument("scan: can't resume at offset " + std::to_string(from.resumeAt.offset) + " of a text of " +
                                std::to_string(text.size()) + " bytes");
}

std::vector<LineState> lineStates(std::string_view text, const Settings& settings) {
    detail::refuseUnusable(settings);
    // Every line start of a lossless scan is a token's end or inside a token.
    Settings kept = settings;
    kept.blanks = true;
    detail::SourceReader reader;
    reader.attachInPlace(text);
    detail::Scanner scanner(reader, kept, detail::rolesFor(kept));
    std::vector<LineState> states{scanner.state()};
    for (;;) {
        const LineState before = scanner.state();
        const Token token = scanner.next();
        if (token.kind == TokenKind::End) break;
        const std::string_view bytes = token.text;
        for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1))
            states.push_back(at + 1 == bytes.size() ? scanner.state() : before);
    }
    return states;
}

void detail::refuseUnusable(const Settings& settings) {
    if (std::string why = unusableSettings(settings); !why.empty()) throw std::invalid_argument(why);
}

// The reading layer, the byte roles and the scanner, with what the older
// calls ask about the token last returned.
struct Tokenizer::Impl {
    Impl() : scanner(reader) {}

    bool attached() {
        scanner.restart();
        return reader.error().empty();
    }

    // A source that opened, or why it did not. `failure` is taken by
    // reference: the open that fills it is the other argument.
    bool attachOpened(std::unique_ptr<detail::BlockInput> input, const detail::OpenFailure& failure) {
        if (input) reader.attachInput(std::move(input));
        else reader.attachFailed(failure.reason, failure.code);
        return attached();
    }

    void configure() { scanner.configure(settings); }
    // The settings from now on, unless no scan can follow them: then they
    // stay as they were.
    void apply(const Settings& next) {
        if (std::string why = unusableSettings(next); !why.empty()) throw std::invalid_argument(why);
        settings = next;
        configure();
    }

    detail::SourceReader reader;
    detail::Scanner scanner;
    Settings settings;
};

Tokenizer::Tokenizer() : impl(std::make_unique<Impl>()), scanner(&impl->scanner) {}

// Delegating makes the object count as constructed before attach() runs, so a throw here still
// runs the destructor and frees impl.
Tokenizer::Tokenizer(const std::string& name, bool isFile) : Tokenizer() {
    if (!name.empty() && !attach(name, isFile)) {
        const std::string temp = "can't open " + name;
        throw std::runtime_error(temp);
    }
}

// Defaulted here, where Impl is complete, as unique_ptr needs in order to delete it.
Tokenizer::~Tokenizer() = default;

bool Tokenizer::attach(const std::string& name, bool isFile) {
    if (!isFile) {
        // In-memory text ends at its first NUL, as a C string would.
        impl->reader.attachCopy(std::string_view(name).substr(0, name.find('\0')));
        return restarted(impl->attached());
    }
    detail::OpenFailure failure;
    return restarted(impl->attachOpened(detail::openFileInput(name, failure), failure));
}

namespace {

// Why a caller's stream cannot be read from the start, or empty when it can.
std::string unusable(const std::istream* stream) {
    if (stream == nullptr) return "no stream";
    // Tested before fail(), which is also true for a bad stream and would hide this reason.
    if (stream->bad()) return "the stream is bad";
    if (stream->fail()) return "the stream failed to open or to read";
    if (stream->eof()) return "the stream is at its end already";
    return {};
}

} // namespace

bool Tokenizer::attach(std::unique_ptr<std::istream> stream) {
    if (std::string reason = unusable(stream.get()); !reason.empty()) impl->reader.attachFailed(std::move(reason));
    else impl->reader.attachInput(std::make_unique<detail::StreamInput>(std::move(stream)));
    return restarted(impl->attached());
}

bool Tokenizer::attachDescriptor(Descriptor descriptor, std::function<void()> beforeWait) {
    detail::OpenFailure failure;
    return restarted(impl->attachOpened(detail::openDescriptorInput(descriptor, std::move(beforeWait), failure), failure));
}

bool Tokenizer::attachView(std::string_view text) {
    impl->reader.attachInPlace(text);
    return restarted(impl->attached());
}

bool Tokenizer::attachView(std::string_view text, const LineState& from) {
    if (from.resumeAt.offset < 0 || static_cast<std::uint64_t>(from.resumeAt.offset) > text.size()) {
        impl->reader.attachFailed("can't resume at offset " + std::to_string(from.resumeAt.offset) + " of a text of " +
                                  std::to_string(text.size()) + " bytes");
        return restarted(impl->attached());
    }
    impl->reader.attachInPlace(text, static_cast<std::size_t>(from.resumeAt.offset));
    const bool attached = impl->attached();
    impl->scanner.resume(from);
    return restarted(attached);
}

LineState Tokenizer::state() const { return impl->scanner.state(); }

bool Tokenizer::attachText(std::string text) {
    impl->reader.attachOwned(std::move(text));
    return restarted(impl->attached());
}

const std::string& Tokenizer::error() const {
    return impl->scanner.error().empty() ? impl->reader.error() : impl->scanner.error();
}

StopReason Tokenizer::stopReason() const {
    if (!impl->scanner.error().empty()) return StopReason::TokenTooLong;
    if (impl->reader.error().empty()) return StopReason::None;
    return impl->reader.refusedAtAttach() ? StopReason::CouldNotOpen : StopReason::ReadFailed;
}

std::error_code Tokenizer::stopCode() const {
    return impl->scanner.error().empty() ? impl->reader.errorCode() : std::error_code();
}

Stop Tokenizer::stop() const {
    Stop stop;
    stop.reason = stopReason();
    if (stop.reason == StopReason::None) return stop;
    stop.code = stopCode();
    stop.message = error();
    // A token too long ends the scan, whose End, given again at each call
    // from then on, stands where that token begins.
    if (stop.reason == StopReason::TokenTooLong) stop.at = impl->scanner.next().begin;
    // A failed read leaves the window on the last bytes it gave.
    if (stop.reason == StopReason::ReadFailed) stop.at = impl->scanner.readTo();
    return stop;
}

// Zero lifts the limit. The limit outlasts an attach, as the scanner's restart() does not touch
// it.
void Tokenizer::setMaxTokenSize(std::size_t bytes) { impl->scanner.setMaxTokenSize(bytes); }

const Settings& Tokenizer::settings() const { return impl->settings; }

void Tokenizer::setSettings(const Settings& settings) { impl->apply(settings); }

// The setters of the first edition, each as a change of the settings: what
// they did in sequence, the settings they leave say whole.
// With single quotes off, the mode's set is installed as a set of the
// caller's, which is exactly its bytes: the single quote is not in it, as
// the setter installs it, and Settings in that mode would add it.
void Tokenizer::setMode(std::int32_t m) {
    Settings next = impl->settings;
    next.mode = m == kAngleMode ? Settings::Mode::Angle : Settings::Mode::Default;
    next.specialChars.clear();
    if (!next.singleQuotes) {
        next.specialChars = std::string(specialSet(next));
        next.mode = Settings::Mode::CallerSet;
    }
    impl->apply(next);
}

void Tokenizer::setSpecialChars(const std::string& chars) {
    Settings next = impl->settings;
    next.mode = Settings::Mode::CallerSet;
    next.specialChars = chars;
    impl->apply(next);
}

// The single quote joins the set in effect, which becomes the caller's set.
void Tokenizer::setSingleQuotes(bool on) {
    Settings next = impl->settings;
    next.singleQuotes = on;
    if (next.mode != Settings::Mode::CallerSet) {
        next.specialChars = std::string(specialSet(next));
        next.mode = Settings::Mode::CallerSet;
    }
    if (next.specialChars.find('\'') == std::string::npos) next.specialChars += '\'';
    impl->apply(next);
}

void Tokenizer::setReturnComments(bool on) {
    Settings next = impl->settings;
    next.returnComments = on;
    impl->apply(next);
}

Position Tokenizer::tokenPosition() const { return lastBegin; }

TokenKind Tokenizer::tokenKind() const { return lastKind; }

TokenKind Tokenizer::kindOf(std::string_view token) const {
    if (token.empty()) return TokenKind::End;
    // A kept blank begins with whitespace, as no other token does but a
    // special newline alone.
    if (impl->settings.blanks && detail::char_class::isWhitespace(token.front()) &&
        !(token == "\n" && impl->scanner.roles().isSpecial('\n') && impl->settings.language == Settings::Language::Generic))
        return TokenKind::Blank;
    if (impl->settings.language != Settings::Language::Generic) {
        // The kind of the token its first bytes make, behind a sentinel.
        std::string text(token);
        text += '\n';
        const detail::c_family::Window window{text.data() + token.size(), false, true};
        const bool cpp = impl->settings.language == Settings::Language::Cpp;
        const auto lexed = cpp ? detail::c_family::lex<true>(window, text.data()) : detail::c_family::lex<false>(window, text.data());
        if (lexed.kind != TokenKind::Identifier) return lexed.kind;
        const auto size = static_cast<std::size_t>(lexed.end - text.data());
        const bool keyword = cpp ? detail::c_family::isKeyword<true>(text.data(), size) : detail::c_family::isKeyword<false>(text.data(), size);
        return keyword ? TokenKind::Keyword : TokenKind::Identifier;
    }
    const char first = token.front();
    const detail::ByteRoles& roles = impl->scanner.roles();
    const auto runKind = [&roles](char c) {
        if (roles.isSpecial(c)) return c == '\n' ? TokenKind::Newline : TokenKind::Special;
        return roles[c] == Role::Word ? TokenKind::Word : TokenKind::Operator;
    };
    if (token.size() == 1 && roles.isSpecial(first)) return runKind(first);
    if (token.starts_with("/*") || token.starts_with("//")) return TokenKind::Comment;
    if (roles.opensLiteral(first)) return TokenKind::Literal;
    return runKind(first);
}

std::int64_t Tokenizer::getLineCount() const { return impl->scanner.lineCount(); }

std::int64_t Tokenizer::getBraceDepth() const { return impl->scanner.braceDepth(); }

} // namespace karvelo
