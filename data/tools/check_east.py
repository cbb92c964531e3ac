#!/usr/bin/env python3
"""Check the Mashriq word-mode data files (messages, pairs, east lexicon).

Usage: check_east.py [--root DIR] [--missing OUT] [files...]   (run from the repository root, or give --root)
Without files it checks data/messages/{levantine,gulf,iraqi,egyptian}.tsv,
data/pairs/{levantine,gulf,iraqi}.tsv and data/lexicon/east.tsv, and that every
Arabic word of those pairs and messages is in dialect.tsv or east.tsv.

Checks, per line:
  - two tab-separated fields (three in a lexicon), no empty field, no stray spaces at the ends;
  - the Arabic column encodes in Windows-1256, holds no diacritics, no tatweel,
    no Arabic question mark/comma/semicolon (punctuation is kept as typed);
  - Latin letters in the Arabic column only as whole tokens that also stand in the Franco column;
  - messages: the token counts match once a detached article (el, il, al, l, 2l) is joined to
    the Arabic word after it; the numbers and '?' of the Franco line stand in the Arabic line;
  - pairs: lower-case Franco of letters, digits, ' and $ only, one Arabic word;
  - no duplicate lines in a file;
  - warnings: a message of fewer than 3 or more than 30 words, and a Franco digit
    (2 3 5 6 7 8 9) with none of its Arabic letters in the word it stands for
    (pairs, and message words once the line is aligned word by word).
--missing OUT writes the Arabic words that no lexicon holds to OUT, one a line.
Exit status 1 when an error is reported.
"""
import os
import re
import sys

ARTICLES = {"el", "il", "al", "l", "2l", "el-", "il-", "al-"}
DIACRITICS = re.compile("[\u064B-\u0652\u0670]")
LATIN = re.compile("[A-Za-z]")
ARABIC_LETTER = re.compile("[\u0621-\u064A]")


# Arabic letters a Franco digit may stand for (with a following ' it is the dotted letter).
DIGIT_LETTERS = {
    "2": set("ءأإآؤئاقعك"), "3": set("عغ"), "5": set("خ"), "6": set("طظ"),
    "7": set("حخه"), "8": set("قغ"), "9": set("صضق"),
}


def digit_mismatch(fr, ar):
    """Return the digits of a Franco word whose Arabic letters are not in the Arabic word."""
    bad = []
    for d in re.findall(r"[235-9]", fr):
        if not DIGIT_LETTERS[d] & set(ar):
            bad.append(d)
    return bad


def strip_punct(tok):
    return tok.strip(".,!?;:\"()[]…")


def is_latin_kept(tok):
    return bool(LATIN.search(tok))


def check_arabic_text(ar, where, errors):
    try:
        ar.encode("cp1256")
    except UnicodeEncodeError as e:
        errors.append(f"{where}: not Windows-1256: {ar[e.start:e.end]!r}")
    if DIACRITICS.search(ar):
        errors.append(f"{where}: diacritic in Arabic")
    if "\u0640" in ar:
        errors.append(f"{where}: tatweel in Arabic")
    for ch in "\u061F\u060C\u061B":
        if ch in ar:
            errors.append(f"{where}: Arabic punctuation {ch} (keep the typed one)")


def check_messages(path, errors, warnings, words):
    seen = {}
    n = 0
    for ln, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
        if not line or line.startswith("#"):
            continue
        where = f"{path}:{ln}"
        if "\r" in line:
            errors.append(f"{where}: CR")
        parts = line.split("\t")
        if len(parts) != 2 or not parts[0].strip() or not parts[1].strip():
            errors.append(f"{where}: want 2 fields")
            continue
        fr, ar = parts
        if fr != fr.strip() or ar != ar.strip():
            errors.append(f"{where}: space at an end of a field")
        n += 1
        if line in seen:
            errors.append(f"{where}: duplicate of line {seen[line]}")
        seen[line] = ln
        if fr in seen:
            pass
        check_arabic_text(ar, where, errors)
        ftoks = fr.split()
        atoks = ar.split()
        if not 3 <= len(ftoks) <= 30:
            warnings.append(f"{where}: {len(ftoks)} words")
        kept = {strip_punct(t).lower() for t in atoks if is_latin_kept(t)}
        ftok_set = {strip_punct(t).lower() for t in ftoks}
        for t in atoks:
            if is_latin_kept(t):
                if ARABIC_LETTER.search(t):
                    errors.append(f"{where}: Latin and Arabic letters in one token {t!r}")
                elif strip_punct(t).lower() not in ftok_set:
                    errors.append(f"{where}: Latin token {t!r} not in the Franco line")
            else:
                w = strip_punct(t)
                if ARABIC_LETTER.search(w):
                    words.add(re.sub("[^\u0621-\u064A]", "", w))
        # join detached articles before a word that becomes Arabic
        merged = 0
        for i, t in enumerate(ftoks[:-1]):
            nxt = strip_punct(ftoks[i + 1])
            if t.lower() in ARTICLES and nxt.lower() not in kept and not re.fullmatch(r"[\d.:,/%]+", nxt):
                merged += 1
        if len(ftoks) - merged == len(atoks):
            aligned, i = [], 0
            while i < len(ftoks):
                t = ftoks[i]
                if (i + 1 < len(ftoks) and t.lower() in ARTICLES
                        and strip_punct(ftoks[i + 1]).lower() not in kept
                        and not re.fullmatch(r"[\d.:,/%]+", strip_punct(ftoks[i + 1]))):
                    aligned.append(t + ftoks[i + 1]); i += 2
                else:
                    aligned.append(t); i += 1
            for ft, at in zip(aligned, atoks):
                w = strip_punct(ft)
                if re.search("[A-Za-z]", w) and re.search(r"\d", w) and ARABIC_LETTER.search(at):
                    bad = digit_mismatch(w, at)
                    if bad:
                        warnings.append(f"{where}: digit {''.join(bad)} of {w!r} has no letter in {at}")
        if len(ftoks) - merged != len(atoks):
            errors.append(f"{where}: {len(ftoks)} Franco tokens ({merged} articles joined) vs "
                          f"{len(atoks)} Arabic tokens")
        if fr.count("?") != ar.count("?"):
            errors.append(f"{where}: '?' count differs")
        fnums = re.findall(r"(?<![A-Za-z0-9'])\d+(?:[.:,/]\d+)*(?![A-Za-z0-9'])", fr)
        anums = re.findall(r"\d+(?:[.:,/]\d+)*", ar)
        # a Franco digit inside a word is a letter; standalone numbers must carry over
        for x in fnums:
            if x not in anums and not any(x in t for t in atoks):
                errors.append(f"{where}: number {x} missing in Arabic")
    return n


def check_pairs(path, errors, warnings, words):
    seen = {}
    n = 0
    for ln, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
        if not line or line.startswith("#"):
            continue
        where = f"{path}:{ln}"
        parts = line.split("\t")
        if len(parts) != 2:
            errors.append(f"{where}: want 2 fields")
            continue
        fr, ar = parts
        n += 1
        if line in seen:
            errors.append(f"{where}: duplicate of line {seen[line]}")
        seen[line] = ln
        if not re.fullmatch(r"[a-z0-9'$]+", fr):
            errors.append(f"{where}: Franco {fr!r} not lower-case letters/digits/'/$")
        if not re.fullmatch("[\u0621-\u064A]+", ar):
            errors.append(f"{where}: Arabic {ar!r} not one word of Arabic letters")
        check_arabic_text(ar, where, errors)
        bad = digit_mismatch(fr, ar)
        if bad:
            warnings.append(f"{where}: digit {''.join(bad)} of {fr!r} has no letter in {ar}")
        words.add(ar)
    return n


def load_lexicon(path, errors=None):
    out = {}
    seen = set()
    for ln, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
        if not line or line.startswith("#"):
            continue
        parts = line.split("\t")
        if errors is not None:
            where = f"{path}:{ln}"
            if len(parts) != 3:
                errors.append(f"{where}: want 3 fields")
                continue
            if parts[1] not in {"1", "2", "3", "4", "5"}:
                errors.append(f"{where}: class {parts[1]!r}")
            if parts[2] not in {"n", "vp", "vi", "p", "name"}:
                errors.append(f"{where}: pos {parts[2]!r}")
            if parts[0] in seen:
                errors.append(f"{where}: duplicate word {parts[0]}")
            if not re.fullmatch("[\u0621-\u064A]+", parts[0]):
                errors.append(f"{where}: not one Arabic word")
            check_arabic_text(parts[0], where, errors)
        seen.add(parts[0])
        out[parts[0]] = parts[1:]
    return out


def main():
    args = sys.argv[1:]
    root = "."
    if args[:1] == ["--root"]:
        root = args[1]
        args = args[2:]
    missing_out = None
    if args[:1] == ["--missing"]:
        missing_out = args[1]
        args = args[2:]
    d = lambda *p: os.path.join(root, "data", *p)
    msg_files = [d("messages", r + ".tsv") for r in ("levantine", "gulf", "iraqi", "egyptian")]
    pair_files = [d("pairs", r + ".tsv") for r in ("levantine", "gulf", "iraqi")]
    if args:
        msg_files = [a for a in args if "/messages/" in a]
        pair_files = [a for a in args if "/pairs/" in a]
    errors, warnings = [], []
    words = set()
    for f in msg_files:
        if os.path.exists(f):
            print(f"{f}: {check_messages(f, errors, warnings, words)} messages")
    for f in pair_files:
        if os.path.exists(f):
            print(f"{f}: {check_pairs(f, errors, warnings, words)} pairs")
    lex = load_lexicon(d("lexicon", "dialect.tsv"))
    east = d("lexicon", "east.tsv")
    if os.path.exists(east):
        elex = load_lexicon(east, errors)
        print(f"{east}: {len(elex)} words")
        for w in elex:
            if w in lex:
                errors.append(f"{east}: {w} already in dialect.tsv")
        lex.update(elex)
    missing = sorted(w for w in words if w and w not in lex)
    if missing:
        errors.append(f"{len(missing)} Arabic words in no lexicon (first: {' '.join(missing[:20])})")
        if missing_out:
            with open(missing_out, "w", encoding="utf-8") as fh:
                fh.write("\n".join(missing) + "\n")
    for w in warnings:
        print("warning:", w)
    for e in errors:
        print("error:", e)
    print(f"{len(errors)} errors, {len(warnings)} warnings")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
