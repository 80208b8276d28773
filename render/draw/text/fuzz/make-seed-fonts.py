#!/usr/bin/python3
# Seeds of the TrueType fuzz target: small fonts cut from the installed
# DejaVu fonts (a few dozen glyphs each, composites among them, with their
# hinting tables), and a collection of two of them. Whole fonts are hundreds
# of kilobytes: libFuzzer would spend its time copying and hashing bytes
# that no mutation reaches, and every input would build thousands of
# characters.
#   make-seed-fonts.py FONT_DIR OUT_DIR
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

font_dir, out_dir = sys.argv[1], sys.argv[2]
os.makedirs(out_dir, exist_ok=True)

# Accented letters are composite glyphs in DejaVu; the ligature and the
# digits are plain ones.
TEXT = "Hello, w\u00f6rld! \u00e9\u00c5\u00f1\u00e7 \ufb01 0123 \u20ac"
SOURCES = ["DejaVuSans.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSansMono.ttf"]


def cut(name):
    options = subset.Options()
    options.drop_tables += ["GDEF", "GPOS", "GSUB", "MATH", "FFTM"]
    options.layout_features = []
    # The same bytes at every build: the header keeps the font's own date.
    font = TTFont(os.path.join(font_dir, name), recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=TEXT)
    subsetter.subset(font)
    return font


fonts = [cut(name) for name in SOURCES]
for name, font in zip(SOURCES, fonts):
    font.save(os.path.join(out_dir, "small-" + name))

collection = TTCollection()
collection.fonts = fonts[:2]
collection.save(os.path.join(out_dir, "small-collection.ttc"))
