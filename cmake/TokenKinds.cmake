# library/tokenizer/token_kinds.json, the one list of the token kinds, a row
# each in TokenKind's order: karvelo_read_token_kinds() reads it for
# karvelo_kind_field(), and karvelo_write_token_kinds_header() writes the C++
# table of it that the tokenizer and the command read.
function(karvelo_read_token_kinds json)
    file(READ ${json} text)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${json})
    string(JSON count LENGTH "${text}" kinds)
    set(karvelo_kind_text "${text}" PARENT_SCOPE)
    set(karvelo_kind_count ${count} PARENT_SCOPE)
endfunction()

# The `field` of row `i`, or "" where the row has none.
function(karvelo_kind_field out i field)
    string(JSON value ERROR_VARIABLE missing GET "${karvelo_kind_text}" kinds ${i} ${field})
    if(missing)
        set(value "")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(karvelo_write_token_kinds_header json output)
    karvelo_read_token_kinds(${json})
    set(rows "")
    math(EXPR last "${karvelo_kind_count} - 1")
    foreach(i RANGE ${last})
        foreach(field kind name tag box terminal)
            karvelo_kind_field(${field} ${i} ${field})
        endforeach()
        set(escape "")
        if(NOT terminal STREQUAL "")
            set(escape "\\x1b[${terminal}m")
        endif()
        string(APPEND rows "    {TokenKind::${kind}, \"${name}\", \"${tag}\", \"${box}\", \"${escape}\"},\n")
    endforeach()
    file(CONFIGURE OUTPUT ${output} CONTENT "// Written by the build from library/tokenizer/token_kinds.json: edit that.
#pragma once

#include <karvelo/token.h>

#include <array>
#include <cstddef>
#include <string_view>

namespace karvelo::detail {

struct KindFacts {
    TokenKind kind;
    std::string_view name;     // name(kind)
    std::string_view tag;      // the HTML page's element
    std::string_view box;      // the HTML page's colour
    std::string_view terminal; // the escape that colours it on a terminal
};

// By TokenKind's value.
inline constexpr std::array<KindFacts, ${karvelo_kind_count}> kKinds = {{
${rows}}};

static_assert(kKinds.size() == kTokenKindCount, \"token_kinds.json has a row for each TokenKind\");
static_assert([] {
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
    return true;
}(), \"token_kinds.json has its rows in TokenKind's order\");

} // namespace karvelo::detail
" @ONLY)
endfunction()
