"""language='c' and 'c++': the tokens of C and C++ wherever settings are taken, and the settings they refuse."""

import pytest

import karvelo

CASES = [
    ("c", "a=-1; 1e-5 3.14", [("identifier", "a"), ("punctuator", "="), ("punctuator", "-"), ("number", "1"),
                              ("punctuator", ";"), ("number", "1e-5"), ("number", "3.14")]),
    ("c", "x->*y u8'd'", [("identifier", "x"), ("punctuator", "->"), ("punctuator", "*"), ("identifier", "y"),
                          ("identifier", "u8"), ("character", "'d'")]),
    ("c++", "x->*y u8'd' class", [("identifier", "x"), ("punctuator", "->*"), ("identifier", "y"),
                                  ("character", "u8'd'"), ("keyword", "class")]),
    ("c++", 'R"d(a\n)d"_s /* c */', [("string", 'R"d(a\n)d"_s'), ("comment", "/* c */")]),
]


@pytest.mark.parametrize("language, text, expected", CASES)
def test_every_entry_point_gives_the_languages_tokens(language, text, expected):
    tokens = karvelo.tokenize(text, language=language, comments=True)
    assert [(token.kind, token.text) for token in tokens] == expected
    assert [(token.kind, token.text) for token in karvelo.Tokenizer(text, language=language, comments=True)] == expected
    kinds, starts, ends = karvelo.spans(text, language=language, comments=True)
    data = text.encode()
    assert list(kinds) == [karvelo.Kind(kind).code for kind, _ in expected]
    assert [data[start:end].decode() for start, end in zip(starts, ends)] == [token for _, token in expected]
    assert [token.kind for token in tokens] == [karvelo.Kind(kind) for kind, _ in expected]


def test_generic_stays_the_default():
    assert [token.text for token in karvelo.tokenize("a=-1")] == ["a", "=-", "1"]


@pytest.mark.parametrize("settings, words", [
    ({"language": "rust"}, "language is 'generic', 'c' or 'c++'"),
    ({"language": "c", "mode": "angle"}, "has its own punctuators"),
    ({"language": "c++", "special": ","}, "has its own punctuators"),
    ({"language": "c", "single_quotes": False}, "singleQuotes must stay on"),
])
def test_refuses_what_means_nothing_in_the_languages(settings, words):
    with pytest.raises(ValueError, match=words.replace("(", r"\(").replace("+", r"\+")):
        karvelo.tokenize("x", **settings)
