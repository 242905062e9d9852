"""A small C++ lexer for the rename tool.

It splits a source text into pieces of four kinds, keeping every character,
so that joining the pieces gives the text back exactly:
  "code"    - anything outside comments and literals (identifiers are found in it)
  "comment" - // and /* */ comments
  "literal" - string and character literals (raw strings and prefixes included)
              and the file name of an #include line
  "number"  - numeric literals (so that 1'000 is not read as a character literal)
"""

import re

_IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
_NUMBER = re.compile(r"\.?[0-9](?:[0-9A-Za-z_.]|'(?=[0-9A-Za-z])|[eEpP][+-])*")
_INCLUDE = re.compile(r"#[ \t]*include[ \t]*(<[^>\n]*>|\"[^\"\n]*\")")


def _skip_quoted(text, i, quote):
    """Index just past the closing quote of a literal opened at text[i]."""
    n = len(text)
    j = i + 1
    while j < n:
        c = text[j]
        if c == "\\":
            j += 2
            continue
        if c == quote:
            return j + 1
        if c == "\n":  # unterminated: stop at the line end
            return j
        j += 1
    return n


def pieces(text):
    """Yield (kind, piece) covering text exactly."""
    n = len(text)
    i = 0
    code_start = 0
    line_start = True  # only blanks since the last newline

    def flush(end):
        nonlocal code_start
        if end > code_start:
            yield ("code", text[code_start:end])
        code_start = end

    while i < n:
        c = text[i]
        if c == "\n":
            line_start = True
            i += 1
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if line_start and c == "#":
            m = _INCLUDE.match(text, i)
            if m:
                yield from flush(m.start(1))
                yield ("literal", m.group(1))
                i = code_start = m.end(1)
                line_start = False
                continue
        line_start = False
        if c == "/" and text.startswith("//", i):
            j = i
            while True:  # a backslash at a line end continues the comment
                k = text.find("\n", j)
                if k < 0:
                    k = n
                    break
                if text[k - 1] == "\\" or (text[k - 1] == "\r" and text[k - 2] == "\\"):
                    j = k + 1
                    continue
                break
            yield from flush(i)
            yield ("comment", text[i:k])
            i = code_start = k
            continue
        if c == "/" and text.startswith("/*", i):
            k = text.find("*/", i + 2)
            k = n if k < 0 else k + 2
            yield from flush(i)
            yield ("comment", text[i:k])
            i = code_start = k
            continue
        if c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            m = _NUMBER.match(text, i)
            yield from flush(i)
            yield ("number", m.group(0))
            i = code_start = m.end()
            continue
        if c.isalpha() or c == "_":
            m = _IDENT.match(text, i)
            word = m.group(0)
            end = m.end()
            if end < n and text[end] in "\"'" and re.fullmatch(r"(u8|u|U|L)?R?", word) and word:
                # a prefixed literal: u8"..", L'..', R"d(..)d", u8R"d(..)d"
                yield from flush(i)
                if word.endswith("R") and text[end] == '"':
                    k = _raw_end(text, end)
                else:
                    k = _skip_quoted(text, end, text[end])
                yield ("literal", text[i:k])
                i = code_start = k
                continue
            i = end
            continue
        if c == '"' or c == "'":
            k = _skip_quoted(text, i, c)
            yield from flush(i)
            yield ("literal", text[i:k])
            i = code_start = k
            continue
        i += 1
    yield from flush(n)


def _raw_end(text, q):
    """Index past a raw string whose opening quote is at text[q]."""
    p = text.find("(", q)
    delim = text[q + 1 : p]
    close = ")" + delim + '"'
    k = text.find(close, p + 1)
    return len(text) if k < 0 else k + len(close)


def identifiers(piece):
    """Yield (start, end, word) of every identifier in a code or comment piece."""
    for m in _IDENT.finditer(piece):
        # a word glued to digits before it (1e5, 0x1f) is no identifier
        s = m.start()
        if s > 0 and piece[s - 1].isalnum():
            continue
        yield m.start(), m.end(), m.group(0)


def identifier_re():
    return _IDENT
