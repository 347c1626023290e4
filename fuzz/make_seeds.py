#!/usr/bin/env python3
"""Writes the raw seed inputs of every fuzz target into a directory, one folder a target,
from the real updates (../shared/data/nodelists beside the checkout), the bundled sample
and small hand-made cases. fuzz/README.md tells how they are merged into fuzz/corpus/.

Usage: make_seeds.py <output directory> [<real updates directory>]
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def lines_of(data):
    """The lines of a CR LF text up to its Ctrl-Z, without their line ends."""
    data = data.split(b"\x1a", 1)[0]
    parts = data.split(b"\r\n")
    if parts and parts[-1] == b"":
        parts.pop()
    return parts


def cut_pair(old, diff, keep):
    """A small update that belongs together: the first `keep` lines of the old edition and
    the commands of the real nodediff that reach exactly those lines."""
    old_lines = lines_of(old)[:keep]
    diff_lines = lines_of(diff)
    out = [diff_lines[0]]
    used = 0
    i = 0
    while i < len(diff_lines) and used < len(old_lines):
        line = diff_lines[i]
        i += 1
        m = re.match(rb"^([ACD])(\d+)$", line)
        if not m:
            out.append(line)
            continue
        command, count = m.group(1), int(m.group(2))
        if command == b"A":
            out.append(line)
            out.extend(diff_lines[i:i + count])
            i += count
            continue
        count = min(count, len(old_lines) - used)
        used += count
        out.append(command + str(count).encode())
    return b"\r\n".join(old_lines) + b"\r\n", b"\r\n".join(out) + b"\r\n"


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def real_updates(data_dir):
    for entry in sorted(os.listdir(data_dir)):
        folder = os.path.join(data_dir, entry)
        if not os.path.isdir(folder):
            continue
        names = os.listdir(folder)
        lists = [n for n in names if n.startswith("NODELIST.")]
        diffs = [n for n in names if n.startswith("NODEDIFF.")]
        if lists and diffs:
            with open(os.path.join(folder, lists[0]), "rb") as f:
                old = f.read()
            with open(os.path.join(folder, diffs[0]), "rb") as f:
                diff = f.read()
            yield entry.split("__")[0], old, diff


def main():
    out = sys.argv[1]
    data_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "..", "..", "shared", "data", "nodelists")
    if not os.path.isdir(data_dir):
        data_dir = "/work/shared/data/nodelists"
    updates = list(real_updates(data_dir))
    with open(os.path.join(ROOT, "sample", "NODELIST.334"), "rb") as f:
        sample_list = f.read()
    with open(os.path.join(ROOT, "sample", "NODEDIFF.341"), "rb") as f:
        sample_diff = f.read()
    updates.append(("sample", sample_list, sample_diff))

    applier = os.path.join(out, "applier")
    for name, old, diff in updates:
        for keep in (3, 12, 40):
            small_old, small_diff = cut_pair(old, diff, keep)
            write(applier, "%s-%d" % (name, keep), small_old + b"\0" + small_diff)
    name, old, diff = updates[0]
    write(applier, name + "-whole", old + b"\0" + diff)
    hand = {
        "counts": b";x\r\nL1\r\nL2\r\nL3\r\n\0;x\r\nA 2\r\nnew\r\nnew\r\nC+1\r\nD$1\r\nA3X\r\nC1\r\n",
        "lf-only": b";x\nL1\nL2\n\0;x\nC1\n",
        "ctrl-z": b";x\r\nL1\r\n\x1aL2\r\n\0;x\r\nC2\r\n\x1aA1\r\n",
        "long-line": b";x\r\n" + b"L" * 300 + b"\r\n\0;x\r\nC2\r\n",
        "short": b";x\r\nL1\r\nL2\r\n\0;x\r\nC1\r\n",
        "sequence": b";x\r\nL1\r\n\0;X\r\nC2\r\n",
    }
    for key, data in hand.items():
        write(applier, key, data)

    edition = os.path.join(out, "edition")
    for i, (name, old, diff) in enumerate(updates):
        # Whole editions in pieces of 61 bytes, the file's day number 2 in 3 cases.
        day = int(re.search(rb"Day number (\d+)", old).group(1)) if i % 3 else 1000
        write(edition, name, bytes([61, (day + 1) >> 8, (day + 1) & 0xFF]) + old)
    for key, data in {
        "faults": b";A Net -- Day number 341 : 123456\r\n;S x\n\r\nZone,2,E,B,S,-U-,300\r\n"
                  b"Boss,1,x,y,z,a,b\r\n,x1,a,b,c,d,e\r\n" + b"," * 300 + b"\r\n\rx\x1aend",
        "no-line-end": b";A Net -- Day number 7 : 0",
        "ctrl-z-last": b";A x : 0\r\n\x1a",
        "lf-first": b"\n,1,a,b,c,d,e\r\n",
    }.items():
        write(edition, key, bytes([5, 0, 8]) + data)

    reader = os.path.join(out, "linereader")
    for size, cap, name, data in (
        (0, 0, "sample", sample_list[:600]),
        (7, 0, "real", updates[0][2]),
        (1, 12, "tiny-buffer", b"A\r\nBB\rCCC\n\r\n\x1aDDD"),
        (3, 1, "cr-lf-split", b"AB\r\nCD\r\r\nEF\n\nGH"),
        (128, 255, "long", b"x" * 400 + b"\r\ny\r\n"),
    ):
        write(reader, name, bytes([size, cap, 0x55]) + data)

    numbers = os.path.join(out, "numbers")
    texts = [b"12", b"   12", b"12 ", b"-7", b"+7", b"$1F", b"-$10", b"2147483648",
             b"-2147483648", b"1E3", b"", b"$FFFFFFFF", b"$100000000", b"C:\\FIDO.NET\\NODELIST.334",
             b"NODEDIFF", b".PROFILE", b"ARCHIVE.TAR.Z", b"C:\\FIDO\\", b"INBOUND=C:\\IN",
             b"  a b\tc  ", b"\xe4bc",
             # Nodediff and nodelist names for the new edition's name.
             b"NODEDIFF.341\0NODELIST.334", b"C:\\IN.BOX\\NODEDIFF.042\0..\\NL\\NODELIST.035",
             b"NODEDIFF.A41\0C:NODELIST", b"D.1234\0/srv/fido.net/" + b"N" * 250, b".042\0.PROFILE"]
    for i, text in enumerate(texts):
        write(numbers, "t%02d" % i, bytes([(i * 7) % 20, (i * 11) % 30]) + text)

    config = os.path.join(out, "config")
    write(config, "example", b"INBOUND=C:\\FIDO\\INBOUND\\\r\nNODELIST=C:\\FIDO\\NODELIST\r\n"
          b"NODEDIFF=NODEDIFF.A*\r\nDIFFFILE=YES\r\nTARGETLIST=NODELIST\r\nKILLDIFF=YES\r\n"
          b"KILLOLDLIST=YES\r\nENDDIFF\r\nPROCESSOR=C:\\FIDO\\NLCOMP.EXE /Q\r\n")
    write(config, "odd", b"  inbound = c:\\fido\\in\\\r\nNODELIST=..\\NL\\\\\r\nPROC ESSOR=X\r\n"
          b"processor = c:\\nl\\makenl.exe /f  \r\nNODEDIFF=C:\\IN\\VERYLONGNAME.ZIP\r\n"
          b"COPYTO=C:\\BBS\\NL\\NODELIST.ZIP\r\nEND DIFF\r\nNODEDIFF=X\nDIFFFILE=Y\r\n")
    write(config, "many", b"".join(b"NODEDIFF=N%d\r\nENDDIFF\r\n" % i for i in range(502)) +
          b"".join(b"PROCESSOR=P%d\r\n" % i for i in range(12)))

    redirection = os.path.join(out, "redirection")
    for i, text in enumerate([b"A <IN.TXT >>OUT.TXT B", b"-x >NUL", b"a >&ERR.LOG >&>E2 <I",
                              b"x > ", b"<A <B", b">" * 10, b"PKUNZIP -o NL.ZIP C:\\!99 >NUL"]):
        pos = text.find(b"<") if b"<" in text else text.find(b">")
        write(redirection, "r%d" % i, bytes([pos + 1, i % 3]) + text)

    analysis = os.path.join(out, "pathanalysis")
    for i, text in enumerate([b"NODELIST.334", b"C:\\FIDO\\", b"..\\BIN\\ARC", b"D:*.*", b"...",
                              b"\\FIDO\\NL\\..\\NODELIST.3345", b"E:\\X", b"@:X", b"BIN", b"RUN",
                              b"UNZIP\0C:\\FIDO;D:\\;BIN", b"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\"]):
        write(analysis, "p%02d" % i, bytes([i % 16]) + text)

    dospath = os.path.join(out, "dospath")
    write(dospath, "walk", b"rFIDO\\NL\\..\\NODELIST.334\ncFIDO\nr..\\..\\..\nf*.*\nmNEW\n"
          b"wNEW\\FILE.TXT\naNEW\\FILE.TXT\nxNEW\\FILE.TXT\nRNEW\nd\x03\nrD:\\\nrE:\\X\n")
    write(dospath, "odd", b"rnodelist.a12.txt\nf\\FIDO\\*.?\nc\\LONGDI~1\nr.\\.\\NUL\nrCON.TXT\n"
          b"oFIDO\\\nrC:FIDO\\\\\\NL\\\nr" + b"X" * 300 + b"\n")

    command = os.path.join(out, "command")
    write(command, "batch", b"@ECHO OFF\r\nIF ERRORLEVEL 1 GOTO END\r\n"
          b"FOR %%F IN (*.ZIP,A;B) DO PKUNZIP %%F\r\nREN *.A?? *.B\r\nCD..\r\n"
          b"ECHO.%1 %PATH% 100%%\r\n:END\r\n\x1aJUNK")
    write(command, "line", b"COMMAND /E:512 /CVER | SORT > OUT.TXT\n"
          b"IF NOT EXIST C:\\X.TXT ECHO no\nIF %1==A ECHO a\nSET PATH=/usr/bin:/bin:rel\n"
          b"c: \n md\\FIDO\\IN\r\nrename nodelist.* *.old\n%9%0%\n")
    write(command, "final", b"unzip -o -j C:\\FIDO\\NODELIST.334 *.*\r\n"
          b"@C:\\BIN\\PKUNZIP -o D:\\NODEDIFF.341 D:\\SUB\r\nFIDO\\UNZIP.EXE x\r\n"
          b"BIN\\RUN 1 2\r\nC:\\BIN\\ARC.COM e D:SUB\\FILE.TXT\r\nsh -c true | cat\r\n"
          b"MISSING a\r\n:LABEL\r\n")


if __name__ == "__main__":
    main()
