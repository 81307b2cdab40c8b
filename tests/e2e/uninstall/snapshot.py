#!/usr/bin/env python3
"""What a Wine prefix holds, as sorted text lines that diff well.

  snapshot.py take OUT DRIVE_C REGFILE...
      One line per file, folder and link of DRIVE_C and per key and value of
      each exported .reg file (UTF-16, as `reg export` writes them).
  snapshot.py less SNAPSHOT [--tree PLACE]... [--only PLACE]...
      The snapshot without the lines of PLACE and everything inside it
      (--tree), or without the lines of PLACE alone (--only).
  snapshot.py near SNAPSHOT KEY...
      The snapshot with, of the registry, only those keys and what is
      inside them: what a snapshot of those keys alone holds.
  snapshot.py inside SNAPSHOT PLACE
      The places strictly inside PLACE, relative to it, one a line.

Every line starts with its place, a Windows path ("C:\\Program Files\\x")
or a registry key ("HKEY_CURRENT_USER\\Software\\x"), then a tab. Places
compare ignoring letter case, as Windows compares them.

A file's line holds its kind, permission bits (the read-only attribute
lives there), size, modification time and Wine's DOS attribute record
(hidden and system), so that any change the uninstaller could make to a
file it should have left alone shows. Folders carry no time: removing an
entry changes the time of its folder, and that is the removal itself,
which shows as the entry's own line. Wine's own volatile keys (below) are
left out.
"""
import os
import sys

# Wine's own volatile keys, made when a process first opens the display and
# gone with the Wine server; they say nothing about what a program did.
#  - The display driver's keys, one per display device under a new GUID,
#    and the device map that points at them.
#  - The mouse and desktop parameters Wine keeps for the session.
WINE_VOLATILE_KEYS = [
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video",
    "HKEY_LOCAL_MACHINE\\Hardware\\DEVICEMAP\\VIDEO",
    "HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters",
]


def drive_lines(drive_c):
    lines = []

    def add(path, name_parts):
        st = os.lstat(path)
        place = "C:\\" + "\\".join(name_parts)
        try:
            dos = os.getxattr(path, "user.DOSATTRIB", follow_symlinks=False).decode(
                "ascii", "replace")
        except OSError:
            dos = "-"
        if os.path.islink(path):
            detail = "link -> " + os.readlink(path)
        elif os.path.isdir(path):
            detail = "dir mode=%o dos=%s" % (st.st_mode & 0o7777, dos)
        else:
            detail = "file mode=%o size=%d mtime=%d dos=%s" % (
                st.st_mode & 0o7777, st.st_size, st.st_mtime_ns, dos)
        lines.append(place + "\t" + detail)

    def walk(path, parts):
        for entry in sorted(os.listdir(path)):
            full = os.path.join(path, entry)
            add(full, parts + [entry])
            if os.path.isdir(full) and not os.path.islink(full):
                walk(full, parts + [entry])

    walk(drive_c, [])
    return lines


def reg_lines(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-16")
    lines, key, pending = [], None, ""
    for raw in text.splitlines():
        line = pending + raw.strip() if pending else raw.rstrip()
        pending = ""
        if line.endswith("\\") and key is not None and not line.startswith("["):
            pending = line[:-1]  # a hex value goes on over several lines
            continue
        if line.startswith("[") and line.endswith("]"):
            key = line[1:-1]
            lines.append(key + "\t(key)")
        elif line and key is not None and not line.startswith(";"):
            lines.append(key + "\t" + line)
    return lines


def place_of(line):
    return line.split("\t", 1)[0]


def is_within(place, root):
    p, r = place.lower(), root.lower().rstrip("\\")
    return p == r or p.startswith(r + "\\")


def main(argv):
    if len(argv) >= 3 and argv[0] == "take":
        out, drive_c, regs = argv[1], argv[2], argv[3:]
        lines = drive_lines(drive_c)
        for reg in regs:
            lines += [line for line in reg_lines(reg)
                      if not any(is_within(place_of(line), k) for k in WINE_VOLATILE_KEYS)]
        with open(out, "w", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in sorted(lines)))
        return 0
    if len(argv) >= 2 and argv[0] == "less":
        trees, only = [], []
        args = argv[2:]
        while args:
            if len(args) < 2 or args[0] not in ("--tree", "--only"):
                return usage()
            (trees if args[0] == "--tree" else only).append(args[1])
            args = args[2:]
        with open(argv[1], encoding="utf-8") as f:
            for line in f:
                place = place_of(line.rstrip("\n"))
                if any(is_within(place, t) for t in trees):
                    continue
                if any(place.lower() == o.lower() for o in only):
                    continue
                sys.stdout.write(line)
        return 0
    if len(argv) >= 2 and argv[0] == "near":
        keys = argv[2:]
        with open(argv[1], encoding="utf-8") as f:
            for line in f:
                place = place_of(line.rstrip("\n"))
                if place.startswith("C:\\") or any(is_within(place, k) for k in keys):
                    sys.stdout.write(line)
        return 0
    if len(argv) == 3 and argv[0] == "inside":
        root = argv[2].rstrip("\\")
        seen = set()
        with open(argv[1], encoding="utf-8") as f:
            for line in f:
                place = place_of(line.rstrip("\n"))
                if is_within(place, root) and place.lower() != root.lower():
                    seen.add(place[len(root) + 1:])
        sys.stdout.write("".join(p + "\n" for p in sorted(seen)))
        return 0
    return usage()


def usage():
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
