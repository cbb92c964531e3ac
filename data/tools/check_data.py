#!/usr/bin/env python3
"""Check the word-mode data files written by hand for this project.

Usage: python3 data/tools/check_data.py [FILE ...]
Without arguments it checks data/messages/*.tsv, data/pairs/*.tsv and data/lexicon/*.tsv.

Every file: UTF-8, LF line ends, `#` comments, no duplicate lines.
Messages (`franco message<TAB>arabic message`):
  - two fields;
  - the Arabic column holds only Windows-1256 letters, no diacritics, no tatweel and none of
    the letters writers use for g/v/p/ch (they are written ق ف ب ج);
  - a Latin token in the Arabic column is a whole token of the Franco line (French, English,
    abbreviations), and every such token of the Franco line comes back in the same order;
  - word for word: walking both lines together, a Franco token lines up with one Arabic token,
    except that a detached article (`el`, `l`, `al`, `il`, and the Tunisian
    `bel` `fel` `3al` `mel` `lel`) or a detached `w` joins the next
    word into one Arabic word (`el khobz` الخبز, `w l khobz` والخبز). Lines that do not line
    up are reported.
Pairs (`franco<TAB>arabic`): two fields, a Franco spelling of lower-case Latin letters, digits,
  `'`, `$`, accented vowels and ç; an Arabic word of letters only.
Lexicon (`arabic<TAB>class<TAB>pos`): three fields, class 1-5, pos in n vp vi p name.
With --skeleton, also compares each aligned word pair letter by letter (the Arabic word's
consonants against the Franco letters that may stand for them) and reports the pairs that share
less than half: usually a word shifted out of line, sometimes a real spelling mistake.
With --consistency, lists the Franco words that the messages of one file spell in Arabic in
more than one way (for a reader to judge: some are real, like min من/مين).
With --lexicon-missing, instead lists the Arabic words of the given message and pair files that
no lexicon file holds.
"""
import glob
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)

ARABIC_LETTERS = set("ءآأؤإئابةتثجحخدذرزسشصضطظعغفقكلمنهوىي")
FORBIDDEN = set("ڨڤپچژگکیہےںھۀ")
DIACRITICS = set(chr(c) for c in range(0x064B, 0x0653)) | {"\u0670", "\u0640"}
LATIN_RE = re.compile(r"[A-Za-zÀ-ÿ]")
ARTICLES = {"el", "l", "al", "il", "lel", "ell", "bel", "fel", "3al", "mel", "bl", "fl", "ml"}
FRANCO_PAIR_RE = re.compile(r"^[a-z0-9'$éèêàâçùûîôë]+$")
POS = {"n", "vp", "vi", "p", "name"}

# Arabic letters a Franco letter or digraph may stand for (rough, for the skeleton check)
FRANCO_LETTERS = [
    ("kh", "خ"), ("gh", "غ"), ("ch", "ش"), ("sh", "ش"), ("dj", "ج"), ("th", "ثذت"), ("dh", "ضذظ"),
    ("b", "ب"), ("p", "ب"), ("t", "تطث"), ("j", "ج"), ("g", "قجغك"), ("7", "حه"), ("h", "هح"),
    ("5", "خ"), ("x", "خشكس"), ("d", "دضذ"), ("r", "ر"), ("z", "زظذ"), ("s", "سصثز"), ("$", "ش"),
    ("3", "عغ"), ("8", "غهق"), ("f", "ف"), ("v", "ف"), ("9", "قص"), ("q", "ق"), ("k", "كق"),
    ("c", "كسش"), ("l", "ل"), ("m", "م"), ("n", "ن"), ("2", "ءأإئؤق"), ("6", "طظ"),
]
ARABIC_WEAK = set("اويىةءأإآئؤ")
ABBREVIATIONS = {"dh": "درهم"}  # Franco abbreviations a careful writer spells out


def franco_sets(word):
    w = word
    out = []
    i = 0
    while i < len(w):
        ch = w[i]
        low = ch.lower()
        if ch in "TSDH":
            out.append({"T": "طت", "S": "صس", "D": "ضد", "H": "حه"}[ch])
            i += 1
            continue
        for key, letters in FRANCO_LETTERS:
            if w[i:i + len(key)].lower() == key:
                if len(key) == 2:
                    # a digraph may also be two letters (wa7adha = وحدها): offer both readings
                    single = dict(FRANCO_LETTERS).get(key[0], "")
                    out.append(letters + single)
                    i += 1
                else:
                    out.append(letters)
                    i += 1
                break
        else:
            i += 1
    return out


def skeleton_score(franco_words, arabic):
    """Share of the Arabic word's consonants found, in order, among the Franco letters."""
    a = arabic
    cons = [ch for ch in a if ch in ARABIC_LETTERS and ch not in ARABIC_WEAK]
    if a.startswith("ال") or a.startswith("وال"):
        i = a.index("ال")
        cons = [ch for ch in (a[:i] + a[i + 2:]) if ch in ARABIC_LETTERS and ch not in ARABIC_WEAK]
    if len(cons) < 2 or (len(franco_words) == 1 and ABBREVIATIONS.get(franco_words[0]) == arabic):
        return 1.0
    sets = franco_sets("".join(franco_words))
    # longest common subsequence
    prev = [0] * (len(sets) + 1)
    for c in cons:
        cur = [0] * (len(sets) + 1)
        for k, st in enumerate(sets, 1):
            cur[k] = prev[k - 1] + 1 if c in st else max(prev[k], cur[k - 1])
        prev = cur
    return prev[-1] / len(cons)


def is_latin_token(tok):
    return bool(LATIN_RE.search(tok))


def has_arabic(tok):
    return any(ch in ARABIC_LETTERS for ch in tok)


def arabic_problems(text):
    bad = []
    for ch in text:
        if ch in FORBIDDEN:
            bad.append("letter %s not allowed (use ق ف ب ج)" % ch)
        elif ch in DIACRITICS:
            bad.append("diacritic or tatweel U+%04X" % ord(ch))
        elif "\u0600" <= ch <= "\u06ff" or "\u0750" <= ch <= "\u08ff" or "\ufb50" <= ch <= "\ufdff" or "\ufe70" <= ch <= "\ufefe":
            if ch not in ARABIC_LETTERS and ch not in "؟،؛":
                bad.append("Arabic-block character U+%04X" % ord(ch))
            try:
                ch.encode("cp1256")
            except UnicodeEncodeError:
                bad.append("U+%04X not in Windows-1256" % ord(ch))
    return bad


def align(fr, ar, pairs=None):
    """Walk the Franco and Arabic tokens together. Returns None if they line up,
    else a short description of where they part. Appends (franco words, arabic word) to pairs."""
    i = j = 0
    while i < len(fr) and j < len(ar):
        f, a = fr[i], ar[j]
        if is_latin_token(a):
            if f != a:
                return "Latin token %r in the Arabic column, Franco has %r" % (a, f)
            if pairs is not None:
                pairs.append(([f], a))
            i += 1
            j += 1
            continue
        # a chain of detached w / article tokens joins the next word
        k = i
        while k + 1 < len(fr) and fr[k].lower() in ARTICLES | {"w", "ou"} and has_arabic(a):
            nxt = fr[k + 1]
            # the next Franco token must not be a Latin word kept in the Arabic column
            if nxt in ar[j:j + 2]:
                break
            a0 = a[1:] if (k > i and a.startswith("و")) else a
            if fr[k].lower() in ARTICLES and not (a0.startswith("ال") or a.startswith("ال") or a.startswith("وال")
                                                   or a0.startswith("لل") or a0.startswith("بال")
                                                   or a0.startswith("فال") or a0.startswith("عال")
                                                   or a0.startswith("مال")):
                break
            if fr[k].lower() in ("w", "ou") and not a.startswith("و"):
                break
            if fr[k].lower() in ("w", "ou") and a == "و":
                break
            k += 1
        if pairs is not None:
            pairs.append((fr[i:k + 1], a))
        i = k + 1
        j += 1
    if i != len(fr) or j != len(ar):
        return "token counts differ: %d Franco, %d Arabic (stopped at Franco %d, Arabic %d)" % (
            len(fr), len(ar), i, j)
    return None


def read_lines(path, problems):
    with open(path, "rb") as fh:
        raw = fh.read()
    if b"\r" in raw:
        problems.append((path, 0, "CR line ends"))
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        problems.append((path, 0, "not UTF-8: %s" % e))
        return []
    if text and not text.endswith("\n"):
        problems.append((path, 0, "no LF at the end of the file"))
    return text.split("\n")


def check_messages(path, problems, stats):
    seen = {}
    n = 0
    for ln, line in enumerate(read_lines(path, problems), 1):
        if not line or line.startswith("#"):
            continue
        n += 1
        if line in seen:
            problems.append((path, ln, "duplicate of line %d" % seen[line]))
        seen.setdefault(line, ln)
        fields = line.split("\t")
        if len(fields) != 2:
            problems.append((path, ln, "%d fields" % len(fields)))
            continue
        fr, ar = fields
        if fr != fr.strip() or ar != ar.strip() or "  " in fr or "  " in ar:
            problems.append((path, ln, "stray spaces"))
        for b in arabic_problems(ar):
            problems.append((path, ln, b))
        frt, art = fr.split(), ar.split()
        if not 3 <= len(frt) <= 25:
            problems.append((path, ln, "%d Franco words (want 3-25)" % len(frt)))
        if not any(has_arabic(t) for t in art):
            problems.append((path, ln, "no Arabic word in the Arabic column"))
        # Latin tokens of the Arabic column, in order, must be Franco tokens
        lat = [t for t in art if is_latin_token(t)]
        for t in lat:
            if t not in frt:
                problems.append((path, ln, "Latin %r not in the Franco line" % t))
        for t in art:
            if has_arabic(t) and re.search(r"[0-9]", t):
                problems.append((path, ln, "token mixes digits and Arabic letters: %r" % t))
            if is_latin_token(t) and has_arabic(t):
                problems.append((path, ln, "token mixes Latin and Arabic: %r" % t))
        pairs = []
        why = align(frt, art, pairs)
        if why:
            problems.append((path, ln, "alignment: " + why))
        elif SKELETON:
            for fw, a in pairs:
                if has_arabic(a):
                    a2 = a.strip("?!.,;:()\"«»")
                    if skeleton_score([w.strip("?!.,;:()\"«»") for w in fw], a2) < 0.5:
                        problems.append((path, ln, "letters differ: %r ~ %r" % (" ".join(fw), a2)))
    stats.append((path, n))


def check_pairs(path, problems, stats):
    seen = {}
    n = 0
    for ln, line in enumerate(read_lines(path, problems), 1):
        if not line or line.startswith("#"):
            continue
        n += 1
        fields = line.split("\t")
        if len(fields) != 2:
            problems.append((path, ln, "%d fields" % len(fields)))
            continue
        fr, ar = fields
        key = (fr, ar)
        if key in seen:
            problems.append((path, ln, "duplicate pair (line %d)" % seen[key]))
        seen.setdefault(key, ln)
        if not FRANCO_PAIR_RE.match(fr):
            problems.append((path, ln, "Franco %r has other characters" % fr))
        if not ar or any(ch not in ARABIC_LETTERS for ch in ar):
            problems.append((path, ln, "Arabic %r has other characters" % ar))
        for b in arabic_problems(ar):
            problems.append((path, ln, b))
    stats.append((path, n))


def check_lexicon(path, problems, stats):
    seen = {}
    n = 0
    for ln, line in enumerate(read_lines(path, problems), 1):
        if not line or line.startswith("#"):
            continue
        n += 1
        fields = line.split("\t")
        if len(fields) != 3:
            problems.append((path, ln, "%d fields" % len(fields)))
            continue
        ar, cls, pos = fields
        if ar in seen:
            problems.append((path, ln, "duplicate word (line %d)" % seen[ar]))
        seen.setdefault(ar, ln)
        if any(ch not in ARABIC_LETTERS for ch in ar):
            problems.append((path, ln, "Arabic %r has other characters" % ar))
        if cls not in {"1", "2", "3", "4", "5"}:
            problems.append((path, ln, "class %r" % cls))
        if pos not in POS:
            problems.append((path, ln, "pos %r" % pos))
    stats.append((path, n))


def lexicon_words():
    words = set()
    for p in glob.glob(os.path.join(DATA, "lexicon", "*.tsv")):
        for line in open(p, encoding="utf-8"):
            if line.startswith("#") or not line.strip():
                continue
            words.add(line.split("\t")[0])
    return words


def arabic_words_of(path):
    out = []
    kind = os.path.basename(os.path.dirname(path))
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        f = line.split("\t")
        if len(f) < 2:
            continue
        if kind == "pairs":
            out.append(f[1])
        else:
            for t in f[1].split():
                t = t.strip("?!.,;:()\"«»؟،؛")
                if t and all(ch in ARABIC_LETTERS for ch in t):
                    out.append(t)
    return out


SKELETON = False


def consistency(paths):
    """Franco words that the messages of one file spell in Arabic in more than one way."""
    P = lambda t: t.strip("?!.,;:()\"«»")
    for path in paths:
        seen = {}
        for line in open(path, encoding="utf-8"):
            if line.startswith("#") or "\t" not in line:
                continue
            fr, ar = line.rstrip("\n").split("\t")
            pairs = []
            if align(fr.split(), ar.split(), pairs):
                continue
            for fw, a in pairs:
                if len(fw) == 1 and has_arabic(a):
                    seen.setdefault(P(fw[0]).lower(), {}).setdefault(P(a), 0)
                    seen[P(fw[0]).lower()][P(a)] += 1
        for f, arabs in sorted(seen.items()):
            if len(arabs) > 1:
                print("%s: %s -> %s" % (os.path.relpath(path), f,
                                        ", ".join("%s %d" % kv for kv in sorted(arabs.items()))))


def main(argv):
    global SKELETON
    SKELETON = "--skeleton" in argv
    if "--consistency" in argv:
        consistency([a for a in argv if not a.startswith("--")])
        return 0
    missing_mode = "--lexicon-missing" in argv
    files = [a for a in argv if not a.startswith("--")]
    if not files:
        files = sorted(glob.glob(os.path.join(DATA, "messages", "*.tsv")) +
                       glob.glob(os.path.join(DATA, "pairs", "*.tsv")) +
                       glob.glob(os.path.join(DATA, "lexicon", "*.tsv")))
    if missing_mode:
        lex = lexicon_words()
        miss = {}
        for p in files:
            for w in arabic_words_of(p):
                if w not in lex:
                    miss[w] = miss.get(w, 0) + 1
        for w, c in sorted(miss.items(), key=lambda x: (-x[1], x[0])):
            print("%s\t%d" % (w, c))
        return 0
    problems, stats = [], []
    for p in files:
        kind = os.path.basename(os.path.dirname(os.path.abspath(p)))
        if kind == "messages":
            check_messages(p, problems, stats)
        elif kind == "pairs":
            check_pairs(p, problems, stats)
        elif kind == "lexicon":
            check_lexicon(p, problems, stats)
    for path, ln, what in problems:
        print("%s:%d: %s" % (os.path.relpath(path), ln, what))
    for path, n in stats:
        print("# %s: %d lines" % (os.path.relpath(path), n), file=sys.stderr)
    print("# %d problems" % len(problems), file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
