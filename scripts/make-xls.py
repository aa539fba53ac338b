#!/usr/bin/env python3
"""Writes small .xls workbooks (BIFF8 in a compound file) byte by byte.

Made with this script and committed:
  tests/transfer/fixtures/orders-gap.xls      a sheet whose header row has a gap, with texts,
                                             numbers, an RK integer and a date cell
  tests/transfer/fixtures/orders-damaged.xls the same workbook whose last row names shared
                                             strings that the workbook does not have
  data/订单导入模板.xls                      the reference layout that the import dialog's
                                             help panel opens

Usage: python3 scripts/make-xls.py [REPOSITORY]   (default: the repository of this script)
Only the Python standard library is used.
"""
import os
import struct
import sys

SECTOR = 512
FREESECT, ENDOFCHAIN, FATSECT, NOSTREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF
MINI_CUTOFF = 4096
DATE_FORMAT = 164   # custom number format of the date cells
XF_GENERAL = 15     # the default cell format
XF_DATE = 16        # cell format showing DATE_FORMAT


def record(kind, body=b""):
    assert len(body) <= 8224
    return struct.pack("<HH", kind, len(body)) + body


def short_string(text):
    """ShortXLUnicodeString: 8-bit length, flags, characters."""
    if all(ord(c) < 256 for c in text):
        return struct.pack("<BB", len(text), 0) + text.encode("latin-1")
    return struct.pack("<BB", len(text), 1) + text.encode("utf-16-le")


def unicode_string(text):
    """XLUnicodeString: 16-bit length, flags, characters (compressed when Latin-1)."""
    if all(ord(c) < 256 for c in text):
        return struct.pack("<HB", len(text), 0) + text.encode("latin-1")
    return struct.pack("<HB", len(text), 1) + text.encode("utf-16-le")


def bof(kind):
    # BIFF8, build 0x0DBB of year 1996, no history flags, lowest version 6.
    return record(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 6))


def font(name):
    # 10 pt, normal weight, automatic colour, GB2312 character set.
    return record(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 134, 0) + short_string(name))


def xf(font_index, number_format, style):
    kind = 0xFFF5 if style else 0x0001          # style XF (parent 0xFFF) or cell XF of style 0
    used = 0x00 if style else 0xF8
    return record(0x00E0, struct.pack("<HHHBBBBIIH", font_index, number_format, kind, 0x20, 0, 0, used, 0, 0, 0x20C0))


def workbook_stream(sheet_name, rows, damaged=False):
    """rows: list of rows, each a list of cells: None (empty), str, int or float, or ('date', serial)."""
    strings, index = [], {}
    for row in rows:
        for cell in row:
            if isinstance(cell, str) and cell not in index:
                index[cell] = len(strings)
                strings.append(cell)
    cell_count = sum(isinstance(c, str) for row in rows for c in row)

    sheet = bof(0x0010)
    sheet += record(0x0200, struct.pack("<IIHHH", 0, len(rows), 0, max(len(r) for r in rows), 0))
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            if cell is None:
                continue
            if isinstance(cell, str):
                sst = index[cell] + (1000 if damaged and r == len(rows) - 1 else 0)
                sheet += record(0x00FD, struct.pack("<HHHI", r, c, XF_GENERAL, sst))
            elif isinstance(cell, tuple):
                sheet += record(0x0203, struct.pack("<HHHd", r, c, XF_DATE, float(cell[1])))
            elif isinstance(cell, int) and -(1 << 29) <= cell < (1 << 29):
                sheet += record(0x027E, struct.pack("<HHHi", r, c, XF_GENERAL, (cell << 2) | 0x02))
            else:
                sheet += record(0x0203, struct.pack("<HHHd", r, c, XF_GENERAL, float(cell)))
    # WINDOW2: gridlines, headers, zero values shown, automatic grid colour, first sheet selected.
    sheet += record(0x023E, struct.pack("<HHHHHHHI", 0x06B6, 0, 0, 64, 0, 0, 0, 0))
    sheet += record(0x000A)

    def globals_part(sheet_offset):
        g = bof(0x0005)
        g += record(0x0042, struct.pack("<H", 1200))                    # CODEPAGE: UTF-16
        g += record(0x003D, struct.pack("<HHHHHHHHH", 0, 0, 0x4000, 0x2000, 0x38, 0, 0, 1, 0x258))
        for _ in range(4):
            g += font("宋体")
        g += record(0x041E, struct.pack("<H", DATE_FORMAT) + unicode_string("yyyy-mm-dd"))
        for i in range(15):
            g += xf(0, 0, True)
        g += xf(0, 0, False)
        g += xf(0, DATE_FORMAT, False)
        g += record(0x0293, struct.pack("<HBB", 0x8000, 0, 0xFF))     # STYLE: Normal
        g += record(0x0085, struct.pack("<IBB", sheet_offset, 0, 0) + short_string(sheet_name))
        sst = struct.pack("<II", cell_count, len(strings))
        for s in strings:
            sst += unicode_string(s)
        g += record(0x00FC, sst)
        g += record(0x000A)
        return g

    offset = len(globals_part(0))
    stream = globals_part(offset) + sheet
    # A stream shorter than the cut-off would belong in the mini stream; zero bytes after the last
    # EOF record pad it past the cut-off, as spreadsheet programs do.
    if len(stream) <= MINI_CUTOFF:
        stream += b"\0" * (MINI_CUTOFF + SECTOR - len(stream))
    return stream


def dir_entry(name, kind, child, start, size):
    raw = name.encode("utf-16-le") + b"\0\0" if name else b""
    return (raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw), kind, 1 if name else 0)
            + struct.pack("<III", NOSTREAM, NOSTREAM, child) + b"\0" * 16 + struct.pack("<I", 0)
            + b"\0" * 16 + struct.pack("<II", start, size) + b"\0" * 4)


def compound_file(workbook):
    """Version 3 compound file: sector 0 the FAT, sector 1 the directory, then the stream."""
    sectors = (len(workbook) + SECTOR - 1) // SECTOR
    assert sectors + 2 <= SECTOR // 4, "one FAT sector only"
    fat = [FATSECT, ENDOFCHAIN] + [2 + i + 1 for i in range(sectors - 1)] + [ENDOFCHAIN]
    fat += [FREESECT] * (SECTOR // 4 - len(fat))
    header = bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16
    header += struct.pack("<HHHHH", 0x003E, 0x0003, 0xFFFE, 9, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0, 1, 1, 0, MINI_CUTOFF, ENDOFCHAIN, 0, ENDOFCHAIN, 0)
    header += struct.pack("<I", 0) + struct.pack("<I", FREESECT) * 108
    assert len(header) == SECTOR
    directory = (dir_entry("Root Entry", 5, 1, ENDOFCHAIN, 0) + dir_entry("Workbook", 2, NOSTREAM, 2, len(workbook))
                 + dir_entry("", 0, NOSTREAM, 0, 0) * 2)
    assert len(directory) == SECTOR
    body = workbook + b"\0" * (sectors * SECTOR - len(workbook))
    return header + struct.pack("<%dI" % len(fat), *fat) + directory + body


# A made-up order sheet: the header has a gap before 备注, a row is missing, a telephone is a
# number, quantities are RK integers, a price has a fraction and 日期 is a date cell.
ORDERS = [
    ["收货人", "手机", "收货地址", "宝贝名称", "数量", "单价", "日期", None, "备注"],
    ["O'Brien \"老\"", 13800000000, "浙江省杭州市西湖区文三路1号", "100%棉 T恤", 2, 12.5, ("date", 45356), None, "x"],
    [],
    ["张三", "0571-88880000", "北京市朝阳区建国路1号", "袜子", 1, 3, ("date", 45357.75), "gap", None],
]

TEMPLATE = [
    ["收件人", "手机", "固话", "地址", "品名", "规格", "数量", "单价", "付款总额", "代收金额", "买家留言", "备注"],
    ["张三", 13800000001, "0571-88880001", "浙江省杭州市西湖区文三路1号", "纯棉T恤", "白色 XL", 2, 49.5, 99, 0,
     "请尽快发货", "样例订单"],
    ["李四", 13900000002, None, "广东省深圳市南山区科技园路2号", "保温杯", "500ml", 1, 68, 68, 68, None, "货到付款"],
]


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = {
        "tests/transfer/fixtures/orders-gap.xls": workbook_stream("订单", ORDERS),
        "tests/transfer/fixtures/orders-damaged.xls": workbook_stream("订单", ORDERS, damaged=True),
        "data/订单导入模板.xls": workbook_stream("订单", TEMPLATE),
    }
    for path, stream in out.items():
        full = os.path.join(repo, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(compound_file(stream))
        print(path)


if __name__ == "__main__":
    main()
