#!/usr/bin/env python3
"""Cross-builds the Windows registry layer of the context menu with MinGW-w64, runs it under Wine
in a fresh prefix, and checks the keys and values it leaves with the system's own registry tool.

usage: registry_menu_wine_test.py SOURCE_DIR
Exits 77 (skipped) when the cross compiler or Wine is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile

BASE = r"Software\Classes\SystemFileAssociations\.pdf\shell\Orvessa"
ROOT = "HKEY_CURRENT_USER\\" + BASE
COMPILER = "x86_64-w64-mingw32-g++"
SKIP = 77


def run(args, env):
    result = subprocess.run(args, env=env, capture_output=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError(f"{args} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    return result


def parse_reg_export(path):
    """{key: {value name: data}} from a .reg file written by `reg export` (UTF-16, REG_SZ only)."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-16")
    keys = {}
    current = None
    for line in text.splitlines():
        if line.startswith("[") and line.endswith("]"):
            current = keys.setdefault(line[1:-1], {})
        elif current is not None and "=" in line:
            name, _, data = line.partition("=")
            name = "" if name == "@" else name[1:-1]
            assert data.startswith('"') and data.endswith('"'), f"not a REG_SZ value: {line}"
            current[name] = data[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    return keys


def expected_layout(program):
    """The menu as Explorer must find it, for a program at the given Windows path."""
    items = [("AI için hazırla", "mask"), ("Kimlikleri geri yükle", "unmask"),
             ("Gizlilik raporu al", "report"), ("Programı kaldır", "uninstall")]
    layout = {ROOT: {"MUIVerb": "Orvessa", "SubCommands": "", "Icon": program}, ROOT + r"\shell": {}}
    for number, (text, action) in enumerate(items, start=1):
        item = ROOT + rf"\shell\cmd{number}"
        layout[item] = {"": text, "Icon": program}
        layout[item + r"\command"] = {"": f'"{program}" {action} "%1"'}
    return layout


def main():
    source = sys.argv[1]
    if not all(shutil.which(tool) for tool in (COMPILER, "wine", "wineserver")):
        print(f"skipped: needs {COMPILER}, wine and wineserver")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="orvessa-wine-") as work:
        env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        # A folder name with a space and Turkish letters checks the UTF-8 -> UTF-16 path handling.
        folder = os.path.join(work, "Program Dosyaları")
        os.makedirs(folder)
        program = os.path.join(folder, "orvessa.exe")
        sources = [os.path.join(source, p) for p in (
            "src/shell/registry_menu.cpp", "src/base/process.cpp", "src/base/paths.cpp",
            "tests/shell/windows/registry_menu_driver.cpp")]
        run([COMPILER, "-std=c++20", "-O1", "-Wall", "-Wextra", "-Werror", "-static",
             "-I" + os.path.join(source, "src"), *sources, "-o", program], env)
        # The actions that report through the feedback layer need Qt to link, but their Windows
        # branch must at least compile.
        for name in ("context_menu.cpp", "desktop_menu.cpp"):
            run([COMPILER, "-std=c++20", "-Wall", "-Wextra", "-Werror", "-fsyntax-only",
                 "-I" + os.path.join(source, "src"), os.path.join(source, "src/shell", name)], env)
        try:
            return check_under_wine(env, work, program)
        finally:
            subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=60)


NEIGHBOUR = r"HKEY_CURRENT_USER\Software\Classes\SystemFileAssociations\.pdf\shell\OtherTool"

# Every step runs in one Wine session: starting Wine costs seconds, a process inside it very little.
# The batch file stays ASCII (cmd reads it in the console code page), so it names the program
# relative to its folder, whose name has Turkish letters.
STEPS = f"""@echo off
reg add "{NEIGHBOUR}" /ve /d "another program's entry" /f >nul
orvessa.exe uninstall >uninstall-absent.txt
echo %ERRORLEVEL% >>uninstall-absent.txt
orvessa.exe install >install-1.txt
echo %ERRORLEVEL% >>install-1.txt
reg export "{ROOT}" first.reg /y >nul
reg query "{ROOT}" /s >listing.txt
orvessa.exe install >install-2.txt
echo %ERRORLEVEL% >>install-2.txt
reg export "{ROOT}" second.reg /y >nul
..\\moved\\orvessa.exe install >install-moved.txt
echo %ERRORLEVEL% >>install-moved.txt
reg export "{ROOT}" moved.reg /y >nul
orvessa.exe uninstall >uninstall.txt
echo %ERRORLEVEL% >>uninstall.txt
reg query "{ROOT}" >nul 2>&1
echo %ERRORLEVEL% >base-after-uninstall.txt
reg query "{NEIGHBOUR}" >nul 2>&1
echo %ERRORLEVEL% >neighbour-after-uninstall.txt
"""


def windows_path(path):
    # A fresh prefix maps the Unix root to drive Z:.
    return "Z:" + path.replace("/", "\\")


def check_under_wine(env, work, program):
    folder = os.path.dirname(program)
    moved = os.path.join(work, "moved", "orvessa.exe")
    os.makedirs(os.path.dirname(moved))
    shutil.copy(program, moved)
    with open(os.path.join(folder, "steps.bat"), "w", newline="\r\n") as f:
        f.write(STEPS)
    # The fresh prefix is set up to the end first: on a busy machine its set-up could still be
    # writing the user's registry while the steps add their own keys.
    subprocess.run(["wine", "wineboot", "-i"], env=env, capture_output=True, timeout=300)
    subprocess.run(["wineserver", "-w"], env=env, capture_output=True, timeout=300)
    subprocess.run(["wine", "cmd", "/c", "steps.bat"], env=env, cwd=folder, capture_output=True, timeout=300)

    def output(name):
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
            return f.read().split()

    assert output("uninstall-absent.txt") == ["absent", "0"], "uninstall with nothing installed must succeed"
    for name in ("install-1.txt", "install-2.txt", "install-moved.txt"):
        assert output(name) == ["installed", "0"], f"{name}: {output(name)}"
    expected = expected_layout(windows_path(program))
    first = parse_reg_export(os.path.join(folder, "first.reg"))
    assert first == expected, f"registry layout differs:\n{first}\n!=\n{expected}"

    # The registry tool itself lists the four commands below the cascading entry.
    with open(os.path.join(folder, "listing.txt"), encoding="utf-8", errors="replace") as f:
        listing = f.read()
    for number in range(1, 5):
        assert f"{ROOT}\\shell\\cmd{number}\\command" in listing, listing

    assert parse_reg_export(os.path.join(folder, "second.reg")) == expected, \
        "installing twice must leave the same layout"
    assert parse_reg_export(os.path.join(folder, "moved.reg")) == expected_layout(windows_path(moved)), \
        "installing from a new place must point every command at the new program file"

    assert output("uninstall.txt") == ["removed", "0"], output("uninstall.txt")
    assert output("base-after-uninstall.txt") == ["1"], "the base key must be gone"
    assert output("neighbour-after-uninstall.txt") == ["0"], "uninstall must leave other programs' entries alone"
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
