#!/usr/bin/env python3
"""Writes the hostile seeds of the fuzz targets, each a few KB on disk:
  fuzz/seeds/sheet/wide.xlsx      one cell at column XFD in each of 20,000 rows
  fuzz/seeds/sheet/colspan.xls    an HTML page of 300 rows with colspan=20000
  fuzz/seeds/sheet/listed-large.xlsx  a workbook whose sheet claims 2 GB in its listing
  fuzz/seeds/package/listed-large.zip a package whose bookmd.det claims 2 GB in its listing
  fuzz/seeds/import/zero-byte         a fixed-format text file with a zero byte in its second line
  fuzz/seeds/import/utf16             the same orders in UTF-16 with its mark
A reader that expands any of them without bound fails the run under the memory limits of
scripts/fuzz.sh.
"""
import io
import os
import struct
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
seeds = os.path.join(here, "..", "fuzz", "seeds")


def write(rel, data):
    path = os.path.join(seeds, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def zipped(members):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            z.writestr(name, data)
    return bytearray(buf.getvalue())


def claim_size(zip_bytes, size):
    """Patches every listed uncompressed size (local and central headers) to `size`."""
    at = 0
    while True:
        at = zip_bytes.find(b"PK\x03\x04", at)
        if at < 0:
            break
        struct.pack_into("<I", zip_bytes, at + 22, size)
        at += 4
    at = 0
    while True:
        at = zip_bytes.find(b"PK\x01\x02", at)
        if at < 0:
            break
        struct.pack_into("<I", zip_bytes, at + 24, size)
        at += 4
    return bytes(zip_bytes)


rows = "".join('<row r="%d"><c r="XFD%d" t="inlineStr"><is><t>x</t></is></c></row>' % (r, r) for r in range(1, 20001))
write("sheet/wide.xlsx", bytes(zipped([("xl/worksheets/sheet1.xml", "<worksheet><sheetData>%s</sheetData></worksheet>" % rows)])))
write("sheet/colspan.xls", ("<html><body><table>" + "<tr><td colspan=20000>x</td></tr>" * 300 + "</table></body></html>").encode())
sheet = '<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>'
write("sheet/listed-large.xlsx", claim_size(zipped([("xl/worksheets/sheet1.xml", sheet)]), 0x7FFFFFFF))
write("package/listed-large.zip", claim_size(zipped([("bookmd.det", "1,a,b,c,d,e,f,g,h,i,j,k,l,m,n,\r\n")]), 0x7FFFFFFF))
orders = "张三，13800000000，北京市朝阳区建国路1号，袜子，白，1，\r\n李四，13900000000，浙江省杭州市西湖区文三路1号，T恤，红，2，\r\n"
gbk = orders.encode("gbk")
cut = gbk.index(b"\r\n") + 12
write("import/zero-byte", b"\x0e" + gbk[:cut] + b"\x00" + gbk[cut:])
write("import/utf16", b"\x0e" + b"\xff\xfe" + orders.encode("utf-16-le"))
