#!/usr/bin/env python3
"""Builds data/nav.dc, the surname dictionary of the name picker, from the surname table of the
npm package pinyin-pro 3.29.4 (MIT licence; file dist/esm/data/surname.mjs, 492 single and
compound surnames).

    cd /tmp && npm pack pinyin-pro@3.29.4 && tar xzf pinyin-pro-3.29.4.tgz
    python3 scripts/make-surnames.py /tmp/package/dist/esm/data/surname.mjs data/nav.dc

Surnames holding a character that is an address word are left out, so that a street, a house
number or a region name is never taken for a name. The file is GBK: entries separated by blanks,
16 to a line, lines ended by CR LF, every line starting with a blank.
"""
import re
import sys

ADDRESS_WORDS = set("区路街号楼室院层元村镇乡市县省州旗盟巷弄栋幢单座门园苑庄里屯道口")


def main(src, out):
    text = open(src, encoding="utf-8").read()
    body = text[text.index("const Surnames"):]
    body = body[: body.index("};")]
    names = re.findall(r"^\s+([^\s:'\"]+):", body, re.M)
    kept = []
    for n in names:
        if 1 <= len(n) <= 2 and not (set(n) & ADDRESS_WORDS) and n not in kept:
            kept.append(n)
    lines = [" " + " ".join(kept[i:i + 16]) + " " for i in range(0, len(kept), 16)]
    with open(out, "wb") as f:
        f.write("\r\n".join(lines).encode("gbk") + b"\r\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
