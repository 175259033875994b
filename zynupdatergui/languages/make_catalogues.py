#!/usr/bin/python3
# Writes the seven translation catalogues' sources from texts.tsv, compiles
# them with lrelease and writes the resource file that lists them.
# Every translation reads as the English text but "English" in context
# "MainWindow", which each catalogue gives as the name of its own language.
# Usage: make_catalogues.py TEXTS LRELEASE OUTDIR
import os
import subprocess
import sys
from xml.sax.saxutils import escape

# File name, locale, the language's own name, its number of plural forms.
LANGUAGES = [("en", "en_US", "English", 2), ("fr", "fr_FR", "Français", 2), ("ge", "de_DE", "Deutsch", 2),
             ("jp", "ja_JP", "日本語", 1), ("sv-se", "sv_SE", "Svenska", 2), ("zh-cn", "zh_CN", "简体中文", 1),
             ("zh-tw", "zh_TW", "繁體中文", 1)]


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "t": "\t", "\\": "\\"}[text[i + 1]])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def read_texts(path):
    contexts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            context, source = line.split("\t", 1)
            contexts.setdefault(context, []).append(unescape(source))
    return contexts


def write_ts(path, locale, own_name, plurals, contexts):
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        f.write('<TS version="2.1" language="%s">\n' % locale)
        for context, sources in contexts.items():
            f.write("<context>\n    <name>%s</name>\n" % escape(context))
            for source in sources:
                own = context == "MainWindow" and source == "English"
                translation = own_name if own else source
                if "%n" in source:
                    f.write('    <message numerus="yes">\n        <source>%s</source>\n' % escape(source))
                    forms = "".join("<numerusform>%s</numerusform>" % escape(translation) for _ in range(plurals))
                    f.write("        <translation>%s</translation>\n" % forms)
                else:
                    f.write("    <message>\n        <source>%s</source>\n" % escape(source))
                    f.write("        <translation>%s</translation>\n" % escape(translation))
                f.write("    </message>\n")
            f.write("</context>\n")
        f.write("</TS>\n")


def main():
    texts, lrelease, out = sys.argv[1:4]
    contexts = read_texts(texts)
    os.makedirs(out, exist_ok=True)
    files = []
    for name, locale, own_name, plurals in LANGUAGES:
        ts = os.path.join(out, name + ".ts")
        write_ts(ts, locale, own_name, plurals, contexts)
        subprocess.run([lrelease, "-silent", "-nounfinished", ts, "-qm", os.path.join(out, name + ".qm")], check=True)
        files.append(name + ".qm")
    with open(os.path.join(out, "languages.qrc"), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/languages">\n')
        for name in files:
            f.write("  <file>%s</file>\n" % name)
        f.write("</qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
