#!/usr/bin/env python3
"""Checks a built Kestrelvin.exe by reading its PE image directly.

    python3 tests/pe/check-exe.py path/to/Kestrelvin.exe i386|x86_64

Checks the machine, the PE format and the subsystem, that the program only
imports Windows' own DLLs (no MinGW runtime DLLs), and its resources: the
version block, the product icon, the product picture and the manifest.
Prints one line per check and exits with 0 only when every check passes.
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree

MACHINES = {
    # name: (machine, optional header magic, format)
    "i386": (0x014C, 0x10B, "PE32"),
    "x86_64": (0x8664, 0x20B, "PE32+"),
}

IMAGE_SUBSYSTEM_WINDOWS_GUI = 2

RT_BITMAP = 2
RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24

PRODUCT_ICON_ID = 1
PRODUCT_BITMAP_ID = 101
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1

SYSTEM_DLLS = {
    "kernel32", "user32", "gdi32", "advapi32", "comctl32", "shell32",
    "shlwapi", "ole32", "oleaut32", "msvcrt", "comdlg32", "uxtheme",
    "version", "ntdll", "userenv",
}
# DLLs that come with the compiler, not with Windows: the program must be
# linked statically against them.
RUNTIME_DLL_PREFIXES = ("libstdc++", "libgcc", "libwinpthread")

VERSION_TABLE = "0C0A04B0"
VERSION_STRINGS = {
    "ProductName": "QuintelMarrow Uninstall",
    "FileVersion": "6.01.0001",
    "ProductVersion": "6.01.0001",
    "InternalName": "Kestrelvin",
    "OriginalFilename": "Kestrelvin.exe",
}
VERSION_NUMBER = (6, 1, 0, 1)
VERSION_TRANSLATION = (0x0C0A, 1200)
VFT_APP = 1
VS_FFI_SIGNATURE = 0xFEEF04BD

ICON_SIZES = (16, 32)
ICON_BITS = 4
BITMAP_SIZE = (71, 66)
BITMAP_BITS = 24


class BadImage(Exception):
    """The file cannot be read as a PE image at all."""


class Image:
    """The parts of a PE image the checks need."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise BadImage("no MZ header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise BadImage("no PE signature")
        (self.machine, sections, _, _, _, optional_size,
         _) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = self.u16(optional)
        self.subsystem = self.u16(optional + 68)
        if self.magic == 0x10B:
            count_at = optional + 92
        elif self.magic == 0x20B:
            count_at = optional + 108
        else:
            raise BadImage("unknown optional header magic 0x%x" % self.magic)
        self.is_pe32_plus = self.magic == 0x20B
        count = self.u32(count_at)
        self.directories = [struct.unpack_from("<II", data, count_at + 4 + 8 * i)
                            for i in range(count)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            (virtual_size, rva, raw_size,
             raw_at) = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((rva, max(virtual_size, raw_size), raw_at, raw_size))

    def u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def offset(self, rva):
        """File offset of a relative virtual address."""
        for start, size, raw_at, raw_size in self.sections:
            if start <= rva < start + size:
                if rva - start >= raw_size:
                    raise BadImage("address 0x%x is not in the file" % rva)
                return raw_at + rva - start
        raise BadImage("address 0x%x is in no section" % rva)

    def directory(self, index):
        """(rva, size) of a data directory, or (0, 0) when absent."""
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def c_string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("latin-1")

    def imported_dlls(self):
        """Names of the DLLs in the import table and the delay-load table."""
        names = []
        rva, _ = self.directory(1)
        while rva:
            fields = struct.unpack_from("<5I", self.data, self.offset(rva))
            if not any(fields):
                break
            names.append(self.c_string(fields[3]))
            rva += 20
        rva, _ = self.directory(13)
        while rva:
            fields = struct.unpack_from("<8I", self.data, self.offset(rva))
            if not any(fields):
                break
            names.append(self.c_string(fields[1]))
            rva += 32
        return names

    def resources(self):
        """{type: {name: {language: bytes}}} of the resource section.  Types,
        names and languages are numbers, or strings for named entries."""
        root_rva, _ = self.directory(2)
        if not root_rva:
            return {}
        root = self.offset(root_rva)

        def entry_name(value):
            if value & 0x80000000:
                at = root + (value & 0x7FFFFFFF)
                length = self.u16(at)
                return self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            return value

        def walk(at, depth):
            named, numbered = struct.unpack_from("<HH", self.data, at + 12)
            result = {}
            for i in range(named + numbered):
                name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                if target & 0x80000000:
                    if depth == 3:
                        raise BadImage("resource tree deeper than three levels")
                    result[entry_name(name)] = walk(root + (target & 0x7FFFFFFF), depth + 1)
                else:
                    data_rva, size = struct.unpack_from("<II", self.data, root + target)
                    start = self.offset(data_rva)
                    result[entry_name(name)] = self.data[start:start + size]
            return result

        return walk(root, 1)


def only_language(resources, kind, name):
    """The bytes of a resource whatever its language, or None."""
    languages = resources.get(kind, {}).get(name)
    if not isinstance(languages, dict) or not languages:
        return None
    return next(iter(languages.values()))


def parse_version_node(data, at=0):
    """One node of a version block: (key, type, value bytes, children)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_at = at + 6
    key_end = key_at
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= end:
            raise BadImage("version block key runs past its node")
    key = data[key_at:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    if kind == 1:
        # Text, counted in characters.  Some resource compilers count bytes
        # instead, so the value is clipped to the node and read up to its
        # terminating zero.
        size = 2 * value_length
        value = data[value_at:min(end, value_at + size)]
        for i in range(0, len(value) - 1, 2):
            if value[i:i + 2] == b"\0\0":
                value = value[:i]
                break
    else:
        size = value_length
        value = data[value_at:value_at + size]
    children_at = (value_at + size + 3) & ~3
    children = []
    while children_at + 6 <= end:
        child = parse_version_node(data, children_at)
        children.append(child)
        child_length = struct.unpack_from("<H", data, children_at)[0]
        if child_length == 0:
            break
        children_at = (children_at + child_length + 3) & ~3
    return key, kind, value, children


class Checker:
    def __init__(self):
        self.failures = 0
        self.passes = 0

    def check(self, condition, what, detail=""):
        if condition:
            self.passes += 1
            print("ok    %s" % what)
        else:
            self.failures += 1
            print("FAIL  %s%s" % (what, ": " + detail if detail else ""))
        return condition


def check_header(image, machine, c):
    want_machine, want_magic, form = MACHINES[machine]
    c.check(image.machine == want_machine, "machine is %s (0x%x)" % (machine, want_machine),
            "found 0x%x" % image.machine)
    c.check(image.magic == want_magic, "format is %s (magic 0x%x)" % (form, want_magic),
            "found magic 0x%x" % image.magic)
    c.check(image.subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI, "subsystem is Windows GUI (2)",
            "found %d" % image.subsystem)


def is_system_dll(name):
    base = name.lower()
    if base.endswith(".dll"):
        base = base[:-4]
    return base in SYSTEM_DLLS or base.startswith("api-ms-win-")


def check_imports(image, c):
    names = image.imported_dlls()
    c.check(names, "the program imports DLLs", "no import table")
    for name in names:
        if name.lower().startswith(RUNTIME_DLL_PREFIXES):
            c.check(False, "imports %s" % name,
                    "a MinGW runtime DLL; link the runtime statically")
        else:
            c.check(is_system_dll(name), "imports %s" % name, "not a Windows system DLL")


def check_version(resources, c):
    block = only_language(resources, RT_VERSION, 1)
    if not c.check(block is not None, "version resource (RT_VERSION 1) present"):
        return
    key, _, fixed, children = parse_version_node(block)
    c.check(key == "VS_VERSION_INFO", "version block is VS_VERSION_INFO", "found %r" % key)
    if c.check(len(fixed) >= 52, "version block has the fixed file info",
               "value is %d bytes" % len(fixed)):
        (signature, _, file_ms, file_ls, product_ms, product_ls, _, _, _,
         file_type, _) = struct.unpack_from("<11I", fixed)

        def dotted(ms, ls):
            return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

        c.check(signature == VS_FFI_SIGNATURE, "fixed file info signature",
                "found 0x%x" % signature)
        want = ".".join(map(str, VERSION_NUMBER))
        found = dotted(file_ms, file_ls)
        c.check(found == VERSION_NUMBER, "file version is %s" % want,
                "found %s" % ".".join(map(str, found)))
        found = dotted(product_ms, product_ls)
        c.check(found == VERSION_NUMBER, "product version is %s" % want,
                "found %s" % ".".join(map(str, found)))
        c.check(file_type == VFT_APP, "file type is VFT_APP (1)", "found %d" % file_type)

    by_key = {}
    for child in children:
        by_key.setdefault(child[0], []).append(child)

    string_info = by_key.get("StringFileInfo", [])
    tables = [table for info in string_info for table in info[3]]
    table_names = [table[0] for table in tables]
    if c.check([name.upper() for name in table_names] == [VERSION_TABLE],
               "StringFileInfo has the one table %s" % VERSION_TABLE,
               "found %s" % (table_names or "no tables")):
        strings = {}
        for name, _, value, _ in tables[0][3]:
            strings[name] = value.decode("utf-16-le")
        for name, want in VERSION_STRINGS.items():
            c.check(strings.get(name) == want, "%s is %r" % (name, want),
                    "found %r" % strings.get(name) if name in strings else "missing")
        extra = sorted(set(strings) - set(VERSION_STRINGS))
        c.check(not extra, "no other strings in the table", "also has %s" % ", ".join(extra))

    translations = [var[2] for info in by_key.get("VarFileInfo", []) for var in info[3]
                    if var[0] == "Translation"]
    found = [struct.unpack_from("<HH", value) for value in translations if len(value) >= 4]
    c.check(found == [VERSION_TRANSLATION],
            "Translation is 0x%04X, %d" % VERSION_TRANSLATION,
            "found %s" % (", ".join("0x%04X, %d" % pair for pair in found) or "none"))


def check_icon(resources, c):
    group = only_language(resources, RT_GROUP_ICON, PRODUCT_ICON_ID)
    if not c.check(group is not None and len(group) >= 6,
                   "product icon group (RT_GROUP_ICON %d) present" % PRODUCT_ICON_ID):
        return
    count = struct.unpack_from("<H", group, 4)[0]
    entries = {}
    for i in range(count):
        (width, height, _, _, _, bits, _,
         icon_id) = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        entries[(width or 256, height or 256, bits)] = icon_id
    for size in ICON_SIZES:
        what = "icon has a %dx%d image at %d bits per pixel" % (size, size, ICON_BITS)
        icon_id = entries.get((size, size, ICON_BITS))
        if not c.check(icon_id is not None, what,
                       "group has %s" % ", ".join("%dx%d@%d" % k for k in sorted(entries))):
            continue
        image = only_language(resources, RT_ICON, icon_id)
        if not c.check(image is not None and len(image) >= 40,
                       "%dx%d icon image (RT_ICON %d) present" % (size, size, icon_id)):
            continue
        _, width, height, _, bits = struct.unpack_from("<IiiHH", image)
        c.check((width, height, bits) == (size, 2 * size, ICON_BITS),
                "%dx%d icon image header matches its group entry" % (size, size),
                "header says %dx%d at %d bits" % (width, height // 2, bits))


def check_bitmap(resources, c):
    bitmap = only_language(resources, RT_BITMAP, PRODUCT_BITMAP_ID)
    if not c.check(bitmap is not None and len(bitmap) >= 40,
                   "product picture (RT_BITMAP %d) present" % PRODUCT_BITMAP_ID):
        return
    header_size, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", bitmap)
    c.check((width, height, bits) == BITMAP_SIZE + (BITMAP_BITS,),
            "product picture is %dx%d bottom-up at %d bits" % (BITMAP_SIZE + (BITMAP_BITS,)),
            "found %dx%d at %d bits" % (width, height, bits))
    stride = (abs(width) * bits + 31) // 32 * 4
    c.check(compression == 0 and len(bitmap) >= header_size + stride * abs(height),
            "product picture is uncompressed and holds all its rows",
            "compression %d, %d bytes" % (compression, len(bitmap)))


def check_manifest(resources, c):
    manifests = resources.get(RT_MANIFEST, {})
    c.check(list(manifests) == [CREATEPROCESS_MANIFEST_RESOURCE_ID],
            "one manifest, RT_MANIFEST %d" % CREATEPROCESS_MANIFEST_RESOURCE_ID,
            "found %s" % (sorted(manifests, key=str) or "none"))
    text = only_language(resources, RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID)
    if text is None:
        return
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        c.check(False, "manifest is well-formed XML", str(error))
        return
    levels = [element.get("level") for element in root.iter()
              if element.tag.endswith("}requestedExecutionLevel")]
    c.check(levels == ["requireAdministrator"],
            "manifest requests requireAdministrator", "found %s" % (levels or "none"))


def main(argv):
    if len(argv) != 3 or argv[2] not in MACHINES:
        print("usage: %s EXE {%s}" % (argv[0], "|".join(MACHINES)), file=sys.stderr)
        return 2
    path, machine = argv[1], argv[2]
    c = Checker()
    try:
        with open(path, "rb") as f:
            image = Image(f.read())
        check_header(image, machine, c)
        check_imports(image, c)
        resources = image.resources()
        check_version(resources, c)
        check_icon(resources, c)
        check_bitmap(resources, c)
        check_manifest(resources, c)
    except (OSError, BadImage, struct.error, ValueError, IndexError) as error:
        c.check(False, "%s is a readable PE image" % path, str(error))
    print("%s: %d passed, %d failed" % (path, c.passes, c.failures))
    return 0 if c.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
