#!/usr/bin/python3
"""Writes the small fixture fonts of the text-system tests into this folder.

Run with Debian's python3-fonttools: /usr/bin/python3 make_fixtures.py
Every glyph is a box, so coverage and advances are easy to predict:
advance 600 units, ink from x = 100 to 500 (the narrow "l" from 250 to 350).
"""
import os
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable

HERE = os.path.dirname(os.path.abspath(__file__))
UPEM = 1000
ASCII = [chr(c) for c in range(0x21, 0x7F)]
GREEK = [chr(c) for c in range(0x3B1, 0x3C9 + 1)]  # α..ω
CYRILLIC = [chr(c) for c in range(0x430, 0x44F + 1)]  # а..я


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def build(file_name, family, style, *, weight=400, width_class=5, italic=False,
          chars=ASCII, symbol=False, typo_metrics=False, post=True, ps_name=None,
          strike_ppem=None, localized=None, mono=False, signature=0):
    glyph_order = [".notdef", "space", "lf"]
    glyphs = {".notdef": box(50, 0, 450, 700), "space": empty(), "lf": empty()}
    # The advance of .notdef tells the faces of one family apart in tests.
    metrics = {".notdef": (500 + signature, 50), "space": (250, 0), "lf": (300, 0)}
    cmap = {0x20: "space", 0x0A: "lf"}
    for ch in chars:
        name = "u%04X" % ord(ch)
        glyph_order.append(name)
        top = 700 if ch.isupper() else 500
        if ch == "\u0301":
            glyphs[name] = box(200, 600, 400, 700)
            metrics[name] = (0, 200)
        elif ch == "l":
            glyphs[name] = box(250, 0, 350, 700)
            metrics[name] = (600, 250)
        else:
            glyphs[name] = box(100, 0, 500, top)
            metrics[name] = (600, 100)
        cmap[(0xF000 | ord(ch)) if symbol else ord(ch)] = name
    if mono:
        metrics = {k: (600, v[1]) for k, v in metrics.items()}
    if symbol:
        # Symbol fonts keep their space in the private-use block as well.
        cmap = {(0xF000 | k) if k < 0x100 else k: v for k, v in cmap.items()}

    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(glyph_order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    # hhea and OS/2 typographic values differ on purpose, so tests see which one is read.
    fb.setupHorizontalHeader(ascent=800, descent=-200, lineGap=0)
    family_name = {"en": family}
    if localized:
        family_name.update(localized)
    fb.setupNameTable({"familyName": family_name, "styleName": style,
                       "psName": ps_name or (family + "-" + style).replace(" ", "")})
    fs_selection = 0
    if italic:
        fs_selection |= 1
    if typo_metrics:
        fs_selection |= 1 << 7
    if fs_selection == 0:
        fs_selection = 1 << 6  # REGULAR
    fb.setupOS2(version=4, usWeightClass=weight, usWidthClass=width_class,
                sTypoAscender=900, sTypoDescender=-300, sTypoLineGap=100,
                usWinAscent=800, usWinDescent=200, sxHeight=500, sCapHeight=700,
                yStrikeoutSize=44, yStrikeoutPosition=300, fsSelection=fs_selection,
                achVendID="QUIL")
    fb.setupPost(underlinePosition=-120, underlineThickness=60, isFixedPitch=int(mono))
    fb.setupHead(unitsPerEm=UPEM, macStyle=2 if italic else 0)
    font = fb.font
    if symbol:
        for table in font["cmap"].tables:
            if table.platformID == 3:
                table.platEncID = 0
        font["cmap"].tables = [t for t in font["cmap"].tables if t.platformID == 3]
    if strike_ppem:
        add_grey_strike(font, strike_ppem, [n for n in glyph_order if n.startswith("u")])
    if not post:
        del font["post"]
    font.save(os.path.join(HERE, file_name))


def add_grey_strike(font, ppem, names):
    """An 8-bit grey bitmap strike: each glyph is a ppem/2 square with a ramp of grey."""
    from fontTools.ttLib.tables.BitmapGlyphMetrics import SmallGlyphMetrics
    from fontTools.ttLib.tables import E_B_L_C_ as eblc, E_B_D_T_ as ebdt
    size = ppem // 2
    ids = sorted(font.getGlyphID(n) for n in names)
    order = font.getGlyphOrder()

    def line_metrics():
        m = eblc.SbitLineMetrics()
        for attr, value in (("ascender", ppem * 8 // 10), ("descender", -(ppem * 2 // 10)),
                            ("widthMax", ppem), ("caretSlopeNumerator", 0),
                            ("caretSlopeDenominator", 0), ("caretOffset", 0),
                            ("minOriginSB", 0), ("minAdvanceSB", 0), ("maxBeforeBL", 0),
                            ("minAfterBL", 0), ("pad1", 0), ("pad2", 0)):
            setattr(m, attr, value)
        return m

    data = newTable("EBDT")
    data.version = 2.0
    strike_data = {}
    row = bytes(min(255, 64 + 48 * x) for x in range(size))
    for gid in ids:
        g = ebdt.ebdt_bitmap_format_2(None, None)
        metrics = SmallGlyphMetrics()
        metrics.height, metrics.width = size, size
        metrics.BearingX, metrics.BearingY, metrics.Advance = 1, size, size + 2
        g.metrics = metrics
        g.imageData = row * size  # 8-bit rows pack to whole bytes
        strike_data[order[gid]] = g
    data.strikeData = [strike_data]

    loc = newTable("EBLC")
    loc.version = 2.0
    strike = eblc.Strike()
    bst = eblc.BitmapSizeTable()
    bst.hori, bst.vert = line_metrics(), line_metrics()
    bst.colorRef = 0
    bst.startGlyphIndex, bst.endGlyphIndex = ids[0], ids[-1]
    bst.ppemX = bst.ppemY = ppem
    bst.bitDepth = 8
    bst.flags = 1
    strike.bitmapSizeTable = bst
    sub = eblc.eblc_index_sub_table_1(None, None)
    sub.indexFormat = 1
    sub.imageFormat = 2
    sub.firstGlyphIndex, sub.lastGlyphIndex = ids[0], ids[-1]
    sub.names = [order[i] for i in range(ids[0], ids[-1] + 1)]
    strike.indexSubTables = [sub]
    loc.strikes = [strike]
    font["EBDT"] = data
    font["EBLC"] = loc


def main():
    build("QuillSans-Regular.ttf", "Quill Sans", "Regular", typo_metrics=True,
          localized={"de": "Quill Grotesk"}, signature=1)
    build("QuillSans-Light.ttf", "Quill Sans", "Light", weight=300, typo_metrics=True, signature=2)
    build("QuillSans-Medium.ttf", "Quill Sans", "Medium", weight=500, typo_metrics=True, signature=3)
    build("QuillSans-Bold.ttf", "Quill Sans", "Bold", weight=700, typo_metrics=True, signature=4)
    build("QuillSans-Italic.ttf", "Quill Sans", "Italic", italic=True, typo_metrics=True, signature=5)
    build("QuillSans-Oblique.ttf", "Quill Sans", "Oblique", typo_metrics=True, signature=6)
    build("QuillWidth-Condensed.ttf", "Quill Width", "Condensed", width_class=3, post=False, signature=7)
    build("QuillWidth-Expanded.ttf", "Quill Width", "Expanded", width_class=7, signature=8)
    build("QuillTwin-A.ttf", "Quill Twin", "Regular", ps_name="QuillTwin-A", signature=9)
    build("QuillTwin-B.ttf", "Quill Twin", "Regular", ps_name="QuillTwin-B", signature=10)
    build("QuillNoM-Regular.ttf", "Quill NoM", "Regular", chars=[c for c in ASCII if c != "m"])
    build("QuillGap-Regular.ttf", "Quill Gap", "Regular", chars=[c for c in ASCII if c != "q"])
    build("QuillSymbol-Regular.ttf", "Quill Symbol", "Regular", symbol=True)
    build("QuillGreek-Regular.ttf", "Quill Greek", "Regular", chars=ASCII + GREEK)
    build("QuillExtra-Regular.ttf", "Quill Extra", "Regular", chars=ASCII + GREEK + CYRILLIC + ["\u0301"])
    build("QuillMono-Regular.ttf", "Quill Mono", "Regular", mono=True)
    build("QuillBitmap-Regular.ttf", "Quill Bitmap", "Regular", strike_ppem=16)


if __name__ == "__main__":
    main()
