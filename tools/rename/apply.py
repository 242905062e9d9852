#!/usr/bin/env python3
"""Rename the design's original names in the C++ sources to English ones.

    apply.py [--root DIR] [--dry-run]      rewrite the sources (and a few notes)
    apply.py [--root DIR] --check          list original names left; exit 1 if any
    apply.py [--root DIR] --check-mapping  collisions of the new names; exit 1 if any
    apply.py [--root DIR] --glossary       rewrite the table of docs/glossary.md only
    apply.py --self-test                   test the lexer and the rewrite

The mapping is english_names.tsv beside this script: design name, English
name, where comments are renamed, note, and optionally per-file names
(`path:name,...`) for a file where the same spelling means something else
(`path:` alone: left as it is in that file, which quotes a text with it).

A name is replaced where it is a whole identifier (letters, digits,
underscore: `noeud` is renamed, `noeud_restant` only by its own row), in the
C++ files of src/, tests/, bench/ and fuzz/. String and character literals
(raw strings included) and #include file names are never touched, so every
text a file or the console shows stays as it is. In comments a name is
renamed outside quoted text ("..."); names of the kind `ticked` (short words
that are also English, like `mod` or `sup`) only inside `backticks`. In the
notes of MARKDOWN and in docs/glossary.md only names inside `backticks` are
renamed, and the glossary's table from the design's names to the code's is
written from the mapping. Running it again changes nothing.
"""

import argparse
import os
import re
import sys
from collections import Counter, defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import cxxlex  # noqa: E402

FOLDERS = ("src", "tests", "bench", "fuzz")
EXTENSIONS = (".cpp", ".hpp", ".h", ".cc", ".cxx", ".hxx")
# Notes that name code: only `ticked` names are renamed in them. (README.md
# is left alone: its backticks quote the files' column names.)
MARKDOWN = ("docs/architecture.md", "bench/README.md", "fuzz/regressions/README.md")
# The glossary: its names in `backticks` are renamed like those of MARKDOWN,
# except in the generated table between these two lines, which is rewritten
# from the mapping.
GLOSSARY = "docs/glossary.md"
TABLE_BEGIN = "<!-- names:begin"
TABLE_END = "<!-- names:end -->"
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")

# Parts of identifiers (split at '_' and at a case change) that belong to the
# design's original language. The check flags any identifier holding one of
# them, besides the design names of the mapping.
ORIGINAL_WORDS = set("""
noeud noeuds alea aleat migra repet vide nbre existant restant ancetre compter
compteur calcul calculoui ecriture fichier fichiers affichage ecran entete oui
dens densite reseau lettre moy moyenne moyennes glob suivi dossier deja fixe
sortie tps temps loi individus individuel identite matrice tableaux
specifique decim tabdis cumul forw kurto demidisp demidispx demidispy moyx
moyy fixex fixey fmoyenne fsuivi fiterative genepopoui houi neioui varoui
mubool designbool diploidebool extensionbool simulpars disdis grande
""".split())

CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char
char8_t char16_t char32_t class compl concept const consteval constexpr
constinit const_cast continue co_await co_return co_yield decltype default
delete do double dynamic_cast else enum explicit export extern false float for
friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast
requires return short signed sizeof static static_assert static_cast struct
switch template this thread_local throw true try typedef typeid typename union
unsigned using virtual void volatile wchar_t while xor xor_eq
""".split())


class Row:
    def __init__(self, old, new, kind, note, per_file):
        self.old, self.new, self.kind, self.note, self.per_file = old, new, kind, note, per_file


def load_mapping(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            cols = line.split("\t")
            if len(cols) < 3:
                sys.exit(f"{path}:{n}: want design name, English name, comments kind")
            old, new, kind = cols[0], cols[1], cols[2]
            note = cols[3] if len(cols) > 3 else ""
            per_file = {}
            if len(cols) > 4 and cols[4]:
                for item in cols[4].split(","):
                    p, _, name = item.partition(":")
                    per_file[p.strip()] = name.strip() or old  # empty: left as it is there
            if kind not in ("all", "ticked"):
                sys.exit(f"{path}:{n}: comments kind is 'all' or 'ticked', not {kind!r}")
            for w in [old, new, *per_file.values()]:
                if not WORD.fullmatch(w):
                    sys.exit(f"{path}:{n}: {w!r} is not an identifier")
            rows.append(Row(old, new, kind, note, per_file))
    return rows


def source_files(root):
    out = []
    for folder in FOLDERS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames.sort()
            out += [os.path.join(dirpath, n) for n in sorted(filenames) if n.endswith(EXTENSIONS)]
    return out


def split_words(word):
    return [p.lower() for p in re.findall(r"[A-Z]+(?![a-z])|[A-Z]?[a-z]+|[0-9]+", word)]


class Tables:
    """The replacement tables for one file."""

    def __init__(self, rows, rel):
        self.code = {}
        self.every = {}
        for r in rows:
            new = r.per_file.get(rel, r.new)
            if new == r.old:
                continue
            self.code[r.old] = new
            if r.kind == "all":
                self.every[r.old] = new


def _replace_words(text, table, counts, where):
    def sub(m):
        s = m.start()
        if s > 0 and text[s - 1].isalnum():  # 1e5, 0x1f: no identifier
            return m.group(0)
        new = table.get(m.group(0))
        if new is None:
            return m.group(0)
        counts[(m.group(0), where)] += 1
        return new

    return WORD.sub(sub, text)


_QUOTED = re.compile(r'"[^"\n]*"|`[^`\n]*`')


def rename_comment(text, t, counts):
    """Inside `..` every name, inside ".." none, elsewhere those of kind 'all'."""
    out = []
    last = 0
    for m in _QUOTED.finditer(text):
        out.append(_replace_words(text[last:m.start()], t.every, counts, "comment"))
        q = m.group(0)
        out.append(q if q[0] == '"' else _replace_words(q, t.code, counts, "comment"))
        last = m.end()
    out.append(_replace_words(text[last:], t.every, counts, "comment"))
    return "".join(out)


def rename_cpp(text, t, counts):
    out = []
    for kind, piece in cxxlex.pieces(text):
        if kind == "code":
            out.append(_replace_words(piece, t.code, counts, "code"))
        elif kind == "comment":
            out.append(rename_comment(piece, t, counts))
        else:
            out.append(piece)
    return "".join(out)


_TICKED = re.compile(r"`[^`\n]+`")


def rename_markdown(text, t, counts):
    return _TICKED.sub(lambda m: _replace_words(m.group(0), t.code, counts, "notes"), text)


def glossary_table(rows):
    lines = ["| Design name | Name in the code | Meaning |", "|---|---|---|"]
    for r in sorted(rows, key=lambda r: (r.old.lower(), r.old)):
        if r.new == r.old:
            continue  # kept but in a file or two
        note = re.sub(r"\s*\((reviewed|name shared)[^)]*\)", "", r.note).strip()
        lines.append(f"| `{r.old}` | `{r.new}` | {note} |")
    return "\n".join(lines) + "\n"


def rename_glossary(text, t, counts, rows):
    b = text.find(TABLE_BEGIN)
    e = text.find(TABLE_END)
    if b < 0 or e < b:
        return rename_markdown(text, t, counts)
    b = text.index("\n", b) + 1
    return rename_markdown(text[:b], t, counts) + glossary_table(rows) + rename_markdown(text[e:], t, counts)


def code_identifiers(root):
    """Identifiers in code (outside comments and literals): their counts,
    where each first occurs, and the files each occurs in."""
    seen = Counter()
    where = {}
    files = defaultdict(set)
    for path in source_files(root):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        rel = os.path.relpath(path, root)
        line = 1
        for kind, piece in cxxlex.pieces(text):
            if kind == "code":
                for s, _, w in cxxlex.identifiers(piece):
                    seen[w] += 1
                    files[w].add(rel)
                    if w not in where:
                        where[w] = f"{rel}:{line + piece.count(chr(10), 0, s)}"
            line += piece.count("\n")
    return seen, where, files


def cmd_apply(root, rows, dry_run):
    counts = Counter()
    changed = []
    jobs = [(p, rename_cpp) for p in source_files(root)]
    jobs += [(os.path.join(root, m), rename_markdown) for m in MARKDOWN if os.path.exists(os.path.join(root, m))]
    if os.path.exists(os.path.join(root, GLOSSARY)):
        jobs.append((os.path.join(root, GLOSSARY), lambda text, t, c: rename_glossary(text, t, c, rows)))
    for path, rename in jobs:
        rel = os.path.relpath(path, root)
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        new = rename(text, Tables(rows, rel), counts)
        if new != text:
            changed.append(rel)
            if not dry_run:
                with open(path, "w", encoding="utf-8", newline="") as f:
                    f.write(new)
    names = sorted({old for old, _ in counts}, key=str.lower)
    by_old = {r.old: r for r in rows}
    for old in names:
        c = {w: counts[(old, w)] for w in ("code", "comment", "notes")}
        print(f"  {old} -> {by_old[old].new}: {c['code']} in code, {c['comment']} in comments"
              + (f", {c['notes']} in notes" if c["notes"] else ""))
    total = {w: sum(c for (_, ww), c in counts.items() if ww == w) for w in ("code", "comment", "notes")}
    print(f"{'would rename' if dry_run else 'renamed'} {len(names)} names: {total['code']} uses in code, "
          f"{total['comment']} in comments, {total['notes']} in notes; {len(changed)} files")
    return 0


def cmd_check(root, rows):
    found = defaultdict(list)
    for path in source_files(root):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        rel = os.path.relpath(path, root)
        kept = {r.old for r in rows if r.per_file.get(rel, r.new) == r.old}
        old_names = {r.old for r in rows} - kept
        all_kind = {r.old for r in rows if r.kind == "all"} - kept
        line = 1
        for kind, piece in cxxlex.pieces(text):
            if kind == "code":
                for s, _, w in cxxlex.identifiers(piece):
                    if w in old_names or (w not in kept and ORIGINAL_WORDS & set(split_words(w))):
                        found[w].append(f"{rel}:{line + piece.count(chr(10), 0, s)}")
            elif kind == "comment":
                bare = re.sub(r'"[^"\n]*"', lambda m: "\n" * m.group(0).count("\n"), piece)
                for m in WORD.finditer(bare):
                    w = m.group(0)
                    if w in all_kind and not (m.start() > 0 and bare[m.start() - 1].isalnum()):
                        found[w].append(f"{rel}:{line + bare.count(chr(10), 0, m.start())} (comment)")
            line += piece.count("\n")
    for w in sorted(found, key=str.lower):
        print(f"{w}: {len(found[w])} uses, first at {found[w][0]}")
    if not glossary_current(root, rows):
        print(f"{GLOSSARY}: its table differs from the mapping; run tools/rename/apply.py --glossary")
        if not found:
            return 1
    if found:
        print(f"{len(found)} names of the original language left outside string literals: "
              "give each an English name in tools/rename/english_names.tsv and run tools/rename/apply.py")
        return 1
    print("no name of the original language left outside string literals")
    return 0


def cmd_check_mapping(root, rows):
    """A new name must be no keyword, keep no original word, be the new name
    of one design name only (unless every row giving it says "shared"), and
    occur in no file where the design name occurs (a file holding both could
    see a local, a member or a function take the other's place), unless the
    row's note says "reviewed" (those files were read). A new name already
    used elsewhere is listed as a note: the compiler, -Wshadow and the
    goldens are the net for those."""
    bad = 0
    seen, where, files = code_identifiers(root)
    olds = Counter(r.old for r in rows)
    by_new = defaultdict(list)
    for r in rows:
        by_new[r.new].append(r)
    old_set = set(olds)
    for r in rows:
        news = [r.new, *r.per_file.values()]
        if olds[r.old] > 1:
            print(f"{r.old}: listed twice"); bad += 1
        if len(by_new[r.new]) > 1 and not all("shared" in o.note for o in by_new[r.new]):
            print(f"{r.old} -> {r.new}: also the new name of {[o.old for o in by_new[r.new] if o is not r]}"); bad += 1
        for new in news:
            if new == r.old:
                continue
            if new in old_set:
                print(f"{r.old} -> {new}: the new name is itself a design name (not idempotent)"); bad += 1
            if new in CPP_KEYWORDS:
                print(f"{r.old} -> {new}: a keyword"); bad += 1
            if ORIGINAL_WORDS & set(split_words(new)):
                print(f"{r.old} -> {new}: the new name keeps a word of the original language"); bad += 1
        both = [] if r.new == r.old else sorted(f for f in files[r.old] & files[r.new] if f not in r.per_file)
        both += sorted(f for f, n in r.per_file.items() if n != r.old and f in files[n])
        if both and "reviewed" in r.note:
            print(f"note: {r.old} -> {r.new}: beside {r.old} in {', '.join(both)} (reviewed)")
        elif both:
            print(f"{r.old} -> {r.new}: {r.new} already occurs beside {r.old} in {', '.join(both)}"); bad += 1
        elif seen[r.new] and seen[r.old]:
            print(f"note: {r.old} -> {r.new}: {r.new} is already used elsewhere "
                  f"({seen[r.new]} times, first at {where[r.new]})")
    for r in rows:
        if not seen[r.old]:
            print(f"note: {r.old} does not occur in code")
    print("mapping checked:", "ok" if not bad else f"{bad} problems")
    return 1 if bad else 0


def cmd_glossary(root, rows):
    path = os.path.join(root, GLOSSARY)
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    b = text.find(TABLE_BEGIN)
    e = text.find(TABLE_END)
    if b < 0 or e < b:
        sys.exit(f"{GLOSSARY}: no {TABLE_BEGIN} ... {TABLE_END} lines")
    b = text.index("\n", b) + 1
    new = text[:b] + glossary_table(rows) + text[e:]
    if new != text:
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(new)
    print(f"{GLOSSARY}: {len(rows)} names" + ("" if new != text else ", unchanged"))
    return 0


def glossary_current(root, rows):
    """The glossary's table agrees with the mapping."""
    path = os.path.join(root, GLOSSARY)
    if not os.path.exists(path):
        return True
    with open(path, encoding="utf-8") as f:
        text = f.read()
    b = text.find(TABLE_BEGIN)
    e = text.find(TABLE_END)
    return b >= 0 and e > b and text[text.index("\n", b) + 1 : e] == glossary_table(rows)


def cmd_self_test():
    src = (
        '#include "common/noeud.hpp"\n'
        "#include <vector>\n"
        "int noeud = 1'000'000; // noeud of \"noeud\" and `mod`, mod 2^32\n"
        'const char* s = "noeud \\" noeud"; char c = \'"\'; int x = noeud;\n'
        'auto r = R"x(noeud )" noeud)x"; auto u = u8"noeud"; auto w = L\'n\';\n'
        "/* noeud\n mod */ int y = mod + noeud_restant + mod0 + a.noeud + 0x1noeud;\n"
        "#define M(n) #n\n"
    )
    want = (
        '#include "common/noeud.hpp"\n'
        "#include <vector>\n"
        "int nodes = 1'000'000; // nodes of \"noeud\" and `kernel`, mod 2^32\n"
        'const char* s = "noeud \\" noeud"; char c = \'"\'; int x = nodes;\n'
        'auto r = R"x(noeud )" noeud)x"; auto u = u8"noeud"; auto w = L\'n\';\n'
        "/* nodes\n mod */ int y = kernel + noeud_restant + mod0 + a.nodes + 0x1noeud;\n"
        "#define M(n) #n\n"
    )
    rows = [Row("noeud", "nodes", "all", "", {}), Row("mod", "kernel", "ticked", "", {})]
    ok = True
    pieces = list(cxxlex.pieces(src))
    if "".join(p for _, p in pieces) != src:
        print("FAIL: the pieces do not give the text back"); ok = False
    got = rename_cpp(src, Tables(rows, "x.cpp"), Counter())
    if got != want:
        print("FAIL: rewrite\n--- got\n" + got + "--- want\n" + want); ok = False
    if rename_cpp(got, Tables(rows, "x.cpp"), Counter()) != got:
        print("FAIL: a second pass changes the text"); ok = False
    over = [Row("noeud", "nodes", "all", "", {"y.cpp": "tree"})]
    if rename_cpp("int noeud;", Tables(over, "y.cpp"), Counter()) != "int tree;":
        print("FAIL: per-file name"); ok = False
    md = "The `noeud(n, l)` table; noeud in prose and `mod` stay... `mod` too."
    if rename_markdown(md, Tables(rows, "n.md"), Counter()) != \
            "The `nodes(n, l)` table; noeud in prose and `kernel` stay... `kernel` too.":
        print("FAIL: markdown"); ok = False
    print("self-test", "passed" if ok else "failed")
    return 0 if ok else 1


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", default=os.path.normpath(os.path.join(HERE, "..", "..")))
    ap.add_argument("--mapping", default=os.path.join(HERE, "english_names.tsv"))
    g = ap.add_mutually_exclusive_group()
    g.add_argument("--dry-run", action="store_true")
    g.add_argument("--check", action="store_true")
    g.add_argument("--check-mapping", action="store_true")
    g.add_argument("--glossary", action="store_true")
    g.add_argument("--self-test", action="store_true")
    a = ap.parse_args()
    if a.self_test:
        return cmd_self_test()
    rows = load_mapping(a.mapping)
    if a.check:
        return cmd_check(a.root, rows)
    if a.check_mapping:
        return cmd_check_mapping(a.root, rows)
    if a.glossary:
        return cmd_glossary(a.root, rows)
    return cmd_apply(a.root, rows, a.dry_run)


if __name__ == "__main__":
    sys.exit(main())
