#!/usr/bin/env python3
"""Writes a folder tree for the removal benchmark.

The tree holds FILES small files spread evenly over nested folders: every
folder has the same number of sub-folders (the fan-out) down to DEPTH levels
below the root, and no folder holds more than WIDTH entries (files plus
sub-folders). The fan-out is the smallest one that fits the files within the
width, so the widest folder and the depth stay about the same whatever the
number of files; only the number of folders grows.

A share of the files is made read-only, hidden and/or system:
- read-only: the write bits are taken away (Wine reports a file without any
  write bit as FILE_ATTRIBUTE_READONLY);
- hidden and system: written to the user.DOSATTRIB extended attribute as
  "0x2", "0x4" or "0x6", where Wine keeps the DOS attributes Unix has no
  place for. When the file system takes no extended attributes the tool
  says so and exits 3 (use --no-xattr to write the tree without them).

The same seed gives the same tree, byte for byte and attribute for attribute.
Prints one line of JSON describing what was written.
"""

import argparse
import errno
import json
import os
import random
import stat
import sys

READONLY, HIDDEN, SYSTEM = 0x1, 0x2, 0x4


def plan(files, depth, width):
    """Returns (fanout, folder count) for the smallest fan-out that fits."""
    if depth == 0:
        if files > width:
            raise SystemExit(f"{files} files do not fit one folder of width {width}")
        return 0, 1
    for fanout in range(1, width):
        folders = sum(fanout ** level for level in range(depth + 1))
        if folders > 1_000_000:
            break
        leaves = fanout ** depth
        interior = folders - leaves
        # Interior folders give `fanout` of their width to sub-folders.
        room = interior * (width - fanout) + leaves * width
        if room >= files:
            return fanout, folders
    raise SystemExit(f"{files} files do not fit depth {depth} and width {width}")


def supports_xattr(folder):
    probe = os.path.join(folder, ".xattr-probe")
    with open(probe, "wb"):
        pass
    try:
        os.setxattr(probe, "user.DOSATTRIB", b"0x0")
        return True
    except OSError as error:
        if error.errno in (errno.ENOTSUP, errno.EOPNOTSUPP, errno.EPERM):
            return False
        raise
    finally:
        os.unlink(probe)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", help="folder to create (must not exist)")
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--depth", type=int, default=4,
                        help="levels of folders below the root (default 4)")
    parser.add_argument("--width", type=int, default=100,
                        help="most entries in one folder (default 100)")
    parser.add_argument("--readonly", type=float, default=0.10,
                        help="share of read-only files (default 0.10)")
    parser.add_argument("--hidden", type=float, default=0.05,
                        help="share of hidden files (default 0.05)")
    parser.add_argument("--system", type=float, default=0.05,
                        help="share of system files (default 0.05)")
    parser.add_argument("--hidden-folders", type=float, default=0.05,
                        help="share of hidden sub-folders (default 0.05)")
    parser.add_argument("--bytes", type=int, default=64,
                        help="size of each file (default 64)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--short-folder-names", action="store_true",
                        help="name the folders d0, d1, ... instead of dir00, dir01, ...: a "
                             "deep chain then stays within MAX_PATH, past which cmd's rd "
                             "removes nothing")
    parser.add_argument("--no-xattr", action="store_true",
                        help="leave hidden and system out when there are no xattrs")
    args = parser.parse_args()

    if os.path.lexists(args.root):
        raise SystemExit(f"{args.root} exists already")
    fanout, folder_count = plan(args.files, args.depth, args.width)
    rng = random.Random(args.seed)

    os.makedirs(args.root)
    xattrs = supports_xattr(args.root)
    if not xattrs and not args.no_xattr:
        os.rmdir(args.root)
        print("the file system takes no user.DOSATTRIB attribute: hidden and "
              "system files need a Windows-side attrib pass", file=sys.stderr)
        return 3

    # Folders breadth first, each with its level.
    folders = [(args.root, 0)]
    index = 0
    while index < len(folders):
        path, level = folders[index]
        index += 1
        if level < args.depth:
            for k in range(fanout):
                folders.append((os.path.join(path, f"d{k}" if args.short_folder_names
                                              else f"dir{k:02d}"), level + 1))
    assert len(folders) == folder_count

    # Files go round the folders, interior ones capped at their remaining
    # width, so the counts differ by at most one between folders with room.
    capacity = [args.width - (fanout if level < args.depth else 0)
                for _, level in folders]
    counts = [0] * len(folders)
    remaining = args.files
    while remaining:
        for i in range(len(folders)):
            if remaining and counts[i] < capacity[i]:
                counts[i] += 1
                remaining -= 1

    payload = bytes(rng.randrange(256) for _ in range(args.bytes))
    stats = {"readonly": 0, "hidden": 0, "system": 0, "hidden_folders": 0}
    for path, level in folders:
        if level:
            os.mkdir(path)
            if xattrs and rng.random() < args.hidden_folders:
                os.setxattr(path, "user.DOSATTRIB", b"0x2")
                stats["hidden_folders"] += 1
    widest = 0
    for (path, level), count in zip(folders, counts):
        widest = max(widest, count + (fanout if level < args.depth else 0))
        for k in range(count):
            name = os.path.join(path, f"file{k:04d}.dat")
            with open(name, "wb") as f:
                f.write(payload)
            bits = 0
            if rng.random() < args.readonly:
                bits |= READONLY
            if xattrs and rng.random() < args.hidden:
                bits |= HIDDEN
            if xattrs and rng.random() < args.system:
                bits |= SYSTEM
            if bits & (HIDDEN | SYSTEM):
                os.setxattr(name, "user.DOSATTRIB",
                            b"0x%x" % (bits & (HIDDEN | SYSTEM)))
            if bits & READONLY:
                mode = os.stat(name).st_mode
                os.chmod(name, mode & ~(stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH))
            stats["readonly"] += bool(bits & READONLY)
            stats["hidden"] += bool(bits & HIDDEN)
            stats["system"] += bool(bits & SYSTEM)

    print(json.dumps({
        "root": args.root, "files": args.files, "folders": folder_count,
        "depth": args.depth, "fanout": fanout, "widest_folder": widest,
        "xattrs": xattrs, **stats,
    }))
    return 0


if __name__ == "__main__":
    sys.exit(main())
