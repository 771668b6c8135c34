#!/usr/bin/env python3
"""Cross-builds the Windows side of the program's start-up layer (UTF-8 command line, program
path, packaged layout, PATH and DLL search path, environment) with MinGW-w64 and runs it under
Wine in a fresh prefix.

usage: platform_wine_test.py SOURCE_DIR
Exits 77 (skipped) when the cross compiler or Wine is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

COMPILER = "x86_64-w64-mingw32-g++"
SKIP = 77
SOURCE = None


def windows_path(env, path):
    return subprocess.run(["winepath", "-w", path], env=env, capture_output=True, text=True,
                          check=True, timeout=120).stdout.strip()


class StartUpUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="orvessa-wine-app-")
        cls.env = dict(os.environ, WINEPREFIX=os.path.join(cls.work, "prefix"), WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        cls.env.pop("DISPLAY", None)
        cls.env.pop("WAYLAND_DISPLAY", None)
        # The packaged layout in a folder with a space and Turkish letters.
        cls.folder = os.path.join(cls.work, "Program Dosyaları", "Orvessa")
        os.makedirs(os.path.join(cls.folder, "resources", "lib"))
        with open(os.path.join(cls.folder, "resources", "app_icon.ico"), "wb") as stream:
            stream.write(b"\0\0\1\0")
        cls.document = os.path.join(cls.work, "Sözleşme Örneği.PDF")
        with open(cls.document, "wb") as stream:
            stream.write(b"%PDF-1.4\n")
        program = os.path.join(cls.folder, "orvessa.exe")
        sources = [os.path.join(SOURCE, p) for p in (
            "src/app/platform.cpp", "src/app/startup.cpp", "src/base/process.cpp", "src/base/paths.cpp", "tests/app/windows/platform_driver.cpp")]
        subprocess.run([COMPILER, "-std=c++20", "-O1", "-Wall", "-Wextra", "-Werror", "-static",
                        "-I" + os.path.join(SOURCE, "src"), *sources, "-o", program],
                       check=True, capture_output=True, timeout=300)
        result = subprocess.run(["wine", program, "mask", windows_path(cls.env, cls.document)],
                                env=cls.env, capture_output=True, timeout=300)
        if result.returncode != 0:
            raise AssertionError(result.stderr.decode(errors="replace"))
        cls.lines = [line.partition("=")[::2] for line in result.stdout.decode("utf-8").splitlines()]
        cls.values = dict(cls.lines)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, capture_output=True, timeout=60)
        shutil.rmtree(cls.work, True)

    def test_arguments_arrive_as_utf8(self):
        arguments = [value for name, value in self.lines if name == "argument"]
        self.assertEqual(arguments, ["mask", windows_path(self.env, self.document)])
        self.assertEqual(self.values["argument_exists"], "yes")

    def test_packaged_layout_and_icon(self):
        folder = windows_path(self.env, self.folder)
        self.assertEqual(self.values["executable_dir"].lower(), folder.lower())
        self.assertEqual(self.values["packaged"], "yes")
        self.assertEqual(self.values["icon"].lower(), (folder + "\\resources\\app_icon.ico").lower())

    def test_environment_and_search_path(self):
        folder = self.values["executable_dir"]
        self.assertEqual(self.values["KMP_DUPLICATE_LIB_OK"], "TRUE")
        self.assertEqual(self.values["HF_HUB_OFFLINE"], "1")
        self.assertEqual(self.values["path_prefix"], f"{folder}\\resources\\lib;{folder}\\resources;")
        self.assertEqual(self.values["dll_directory_added"], "yes")
        self.assertEqual(self.values["round_trip"], "Çağrı İşık")
        self.assertEqual(self.values["c_runtime_sees"], "yes")


def main():
    global SOURCE
    SOURCE = sys.argv[1]
    if not all(shutil.which(tool) for tool in (COMPILER, "wine", "wineserver", "winepath")):
        print(f"skipped: needs {COMPILER}, wine, wineserver and winepath")
        return SKIP
    program = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[2:]], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
