#!/usr/bin/env python3
"""Tries check-exe.py on small programs built here with the MinGW compilers.

    python3 tests/pe/self-test.py

Each case builds a tiny GUI program with the project's resource script (or a
damaged copy of it, or different link options) in a temporary directory and
runs the checker on it.  A good build must pass every check; a bad one must
fail exactly the checks named in its case, and no others.  Exits 77 when the
MinGW compilers are not installed.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECKER = os.path.join(HERE, "check-exe.py")

TOOLS = {
    # machine name for the checker: compiler triplet prefix
    "i386": "i686-w64-mingw32-",
    "x86_64": "x86_64-w64-mingw32-",
}

PROGRAM = r"""
#include <windows.h>
#include <string>
#ifdef WITH_WINSOCK
#include <winsock2.h>
#endif

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
#ifdef WITH_WINSOCK
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
    std::string text = "ticks " + std::to_string(GetTickCount());
    MessageBoxA(nullptr, text.c_str(), "Kestrelvin", MB_OK);
    return 0;
}
"""

GOOD = ["-static", "-mwindows"]


def edit_text(name, old, new):
    """A change to one text file among the resources."""
    def apply(folder):
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if old not in text:
            raise AssertionError("%s no longer contains %r" % (name, old))
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new))
    return apply


def patch_bytes(name, at, new):
    """A change to a few bytes of one binary file among the resources."""
    def apply(folder):
        path = os.path.join(folder, name)
        with open(path, "r+b") as f:
            f.seek(at)
            f.write(new)
    return apply


# name, machine built, machine checked, link options, change to the resources
# (None: no resources at all), checks expected to fail (empty: must pass).
CASES = [
    ("32-bit good build", "i386", "i386", GOOD, [], []),
    ("64-bit good build", "x86_64", "x86_64", GOOD, [], []),
    ("32-bit build checked as 64-bit", "i386", "x86_64", GOOD, [],
     ["machine is x86_64", "format is PE32+"]),
    ("64-bit build checked as 32-bit", "x86_64", "i386", GOOD, [],
     ["machine is i386", "format is PE32 "]),
    ("32-bit runtime DLLs not linked in", "i386", "i386", ["-mwindows"], [],
     ["imports libstdc++-6.dll", "imports libgcc_s_dw2-1.dll"]),
    ("64-bit runtime DLLs not linked in", "x86_64", "x86_64", ["-mwindows"], [],
     ["imports libstdc++-6.dll", "imports libgcc_s_seh-1.dll"]),
    ("imports a DLL outside the list", "i386", "i386", GOOD + ["-DWITH_WINSOCK", "-lws2_32"], [],
     ["imports WS2_32.dll"]),
    ("console program", "i386", "i386", ["-static", "-mconsole"], [],
     ["subsystem is Windows GUI"]),
    ("no resources", "i386", "i386", GOOD, None,
     ["version resource", "product icon group", "product picture", "one manifest"]),
    ("file version string", "i386", "i386", GOOD,
     [edit_text("Kestrelvin.rc", '"FileVersion", "6.01.0001"', '"FileVersion", "6.1.0.1"')],
     ["FileVersion is"]),
    ("product name", "i386", "i386", GOOD,
     [edit_text("Kestrelvin.rc", '"QuintelMarrow Uninstall"', '"QuintelMarrow"')],
     ["ProductName is"]),
    ("string table language", "i386", "i386", GOOD,
     [edit_text("Kestrelvin.rc", 'BLOCK "0C0A04B0"', 'BLOCK "040904B0"')],
     ["StringFileInfo has the one table"]),
    ("extra string", "i386", "i386", GOOD,
     [edit_text("Kestrelvin.rc", 'VALUE "InternalName"',
                'VALUE "CompanyName", "Someone"\n            VALUE "InternalName"')],
     ["no other strings"]),
    ("missing string", "x86_64", "x86_64", GOOD,
     [edit_text("Kestrelvin.rc", 'VALUE "OriginalFilename", "Kestrelvin.exe"', "")],
     ["OriginalFilename is"]),
    ("fixed file version", "i386", "i386", GOOD,
     [edit_text("Kestrelvin.rc", "FILEVERSION 6,1,0,1", "FILEVERSION 6,1,0,2")],
     ["file version is"]),
    ("fixed product version", "i386", "i386", GOOD,
     [edit_text("Kestrelvin.rc", "PRODUCTVERSION 6,1,0,1", "PRODUCTVERSION 6,0,0,1")],
     ["product version is"]),
    ("file type", "i386", "i386", GOOD,
     [edit_text("Kestrelvin.rc", "FILETYPE VFT_APP", "FILETYPE VFT_DLL")],
     ["file type is VFT_APP"]),
    ("translation", "i386", "i386", GOOD,
     [edit_text("Kestrelvin.rc", "0x0C0A, 1200", "0x0409, 1200")],
     ["Translation is"]),
    ("manifest level", "i386", "i386", GOOD,
     [edit_text("Kestrelvin.manifest", 'level="requireAdministrator"', 'level="asInvoker"')],
     ["manifest requests requireAdministrator"]),
    ("manifest id", "i386", "i386", GOOD,
     [edit_text("Kestrelvin.rc", "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST",
                "ISOLATIONAWARE_MANIFEST_RESOURCE_ID RT_MANIFEST")],
     ["one manifest"]),
    ("picture id", "i386", "i386", GOOD,
     [edit_text("Kestrelvin.rc", "KESTRELVIN_IDB_PRODUCT BITMAP", "102 BITMAP")],
     ["product picture (RT_BITMAP 101) present"]),
    ("picture stored top-down", "i386", "i386", GOOD,
     [patch_bytes("product.bmp", 14 + 8, (-66).to_bytes(4, "little", signed=True))],
     ["product picture is 71x66 bottom-up"]),
    ("icon without its 32x32 image", "i386", "i386", GOOD,
     [patch_bytes("product.ico", 4, (1).to_bytes(2, "little"))],
     ["icon has a 32x32 image"]),
    ("16x16 icon image not 4-bit", "i386", "i386", GOOD,
     [patch_bytes("product.ico", 6 + 2 * 16 + 14, (8).to_bytes(2, "little"))],
     ["16x16 icon image header matches"]),
]


def run(command, cwd):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, universal_newlines=True)
    if result.returncode != 0:
        raise AssertionError("%s failed:\n%s" % (" ".join(command), result.stdout))
    return result.stdout


def compiled(work, machine, defines):
    """The test program compiled for MACHINE with DEFINES, once per pair:
    the cases differ only in how it is linked and in its resources."""
    name = os.path.join(work, "program-%s%s.o" % (machine, "".join(defines)))
    if not os.path.exists(name):
        run([TOOLS[machine] + "g++-posix", "-O2", "-c", "-o", name, "program.cpp"] + defines, work)
    return name


def build(work, case_index, machine, options, changes):
    """Builds one case's program; returns the path of the executable."""
    prefix = TOOLS[machine]
    folder = os.path.join(work, "case%02d" % case_index)
    os.mkdir(folder)
    defines = [option for option in options if option.startswith("-D")]
    objects = [compiled(work, machine, defines)]
    if changes is not None:
        resources = os.path.join(folder, "resources")
        shutil.copytree(os.path.join(ROOT, "resources"), resources)
        for change in changes:
            change(resources)
        run([prefix + "windres", "-I" + ROOT, "-O", "coff",
             os.path.join(resources, "Kestrelvin.rc"), "resources.o"], folder)
        objects.append("resources.o")
    run([prefix + "g++-posix", "-o", "program.exe"] + objects
        + [option for option in options if option not in defines], folder)
    return os.path.join(folder, "program.exe")


def main():
    missing = [prefix + tool for prefix in TOOLS.values() for tool in ("windres", "g++-posix")
               if shutil.which(prefix + tool) is None]
    if missing:
        print("skipped: %s not installed" % ", ".join(missing))
        return 77
    failures = 0
    with tempfile.TemporaryDirectory(prefix="kestrelvin-pe-") as work:
        with open(os.path.join(work, "program.cpp"), "w") as f:
            f.write(PROGRAM)
        for index, (name, built, checked, options, changes, expected) in enumerate(CASES):
            problems = []
            try:
                exe = build(work, index, built, options, changes)
                result = subprocess.run([sys.executable, CHECKER, exe, checked],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        universal_newlines=True)
                failed = [line for line in result.stdout.splitlines()
                          if line.startswith("FAIL")]
                if (result.returncode == 0) != (not expected):
                    problems.append("checker exited with %d" % result.returncode)
                for want in expected:
                    if not any(want in line for line in failed):
                        problems.append("no failed check mentions %r" % want)
                for line in failed:
                    if not any(want in line for want in expected):
                        problems.append("unexpected: %s" % line)
                if problems:
                    problems.append("checker output:")
                    problems.extend("  " + line for line in result.stdout.splitlines())
            except AssertionError as error:
                problems.append(str(error))
            if problems:
                failures += 1
                print("FAIL  %s\n      %s" % (name, "\n      ".join(problems)))
            else:
                print("ok    %s" % name)
    print("%d cases, %d failed" % (len(CASES), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
