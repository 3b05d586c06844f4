#!/usr/bin/python3
# unmarked.py ALL.pot MARKED.pot KEPT - the texts of the sources that read
# as sentences for a person but are not marked for translation and not
# listed in KEPT, one a line ("FILE<TAB>TEXT", a newline as \n); then the
# texts of KEPT that no source holds any more ("gone<TAB>TEXT").
#   ALL.pot     every literal of the sources (xgettext --extract-all)
#   MARKED.pot  the texts marked _() and N_() (scripts/make-pot)
#   KEPT        the texts that stay as they are in every language, because
#               scripts read them (the console report, the log line) or
#               only a developer does: one a line, in double quotes with
#               C's escapes; "#" starts a comment
# A literal reads as a sentence when it holds two lower-case words in a
# row; command lines (options, pipes, ImageMagick's parentheses and
# formats, markup) do not.
import re
import sys


def entries(path):
    """msgid -> the files that hold it, from a .pot file."""
    out, text, files = {}, None, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#: "):
                files += line[3:].split()
            elif line.startswith("msgid "):
                text = eval(line[6:])
            elif line.startswith('"') and text is not None:
                text += eval(line)
            elif line.startswith(("msgstr", "msgid_plural")):
                if text is not None:
                    out[text] = files
                text, files = None, []
    return out


sentence = re.compile(r"[A-Za-z][a-z]+[,;:'.]? (?:[a-z]+[,;:'.]? )*[a-z]{2,}")
command = re.compile(r"(^|\s)[-+][a-z]|\\\(|[|$<>]|%\[|-[a-z]+ [0-9]")


def shown(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def main():
    every, marked = entries(sys.argv[1]), entries(sys.argv[2])
    with open(sys.argv[3], encoding="utf-8") as f:
        kept = {eval(line) for line in f if line.strip() and not line.startswith("#")}
    for text, files in every.items():
        if not text or text in marked or text in kept:
            continue
        if sentence.search(text) and not command.search(text):
            print(" ".join(sorted(set(files))) + "\t" + shown(text))
    for text in sorted(kept - set(every)):
        print("gone\t" + shown(text))


main()
