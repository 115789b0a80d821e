// re2c source of the benchmark's peer scanner; the build generates C++ from it.
#include "re2c_peer.h"

#include <benchmark/benchmark.h>

std::size_t re2cScan(const std::string& text) {
    // std::string ends with a NUL, which serves as the sentinel.
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text.c_str());
    const unsigned char* marker = cursor;
    std::size_t tokens = 0;
    for (;;) {
        const unsigned char* start = cursor;
        const auto emit = [&] {
            std::string tok(reinterpret_cast<const char*>(start), static_cast<std::size_t>(cursor - start));
            benchmark::DoNotOptimize(tok.data());
            ++tokens;
        };
        /*!re2c
            re2c:define:YYCTYPE = "unsigned char";
            re2c:define:YYCURSOR = cursor;
            re2c:define:YYMARKER = marker;
            re2c:yyfill:enable = 0;

            end     = "\x00";
            blank   = [ \t\v\f\r];
            word    = [a-zA-Z0-9_];
            special = [()[\]{};.\n];
            opc     = [^a-zA-Z0-9_ \t\v\f\r\n()[\]{};."'/\x00];
            opns    = opc \ [*];

            end                                   { return tokens; }
            blank+                                { continue; }
            word+                                 { emit(); continue; }
            special                               { emit(); continue; }
            opc+ ("/" opns opc*)*                 { emit(); continue; }
            "/" (opns opc* ("/" opns opc*)*)?     { emit(); continue; }
            ["] ([^"\\\x00] | "\\" [^\x00])* ["]  { emit(); continue; }
            ['] ([^'\\\x00] | "\\" [^\x00])* [']  { emit(); continue; }
            ["']                                  { emit(); continue; }
            "/*" ([^*\x00] | "*"+ [^*/\x00])* "*"+ "/" { continue; }
            "/*"                                  { continue; }
            "//" [^\n\x00]*                       { continue; }
        */
    }
}
