# The layout check on small source trees: each kind of fault is found, what is allowed passes.
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "check-layout")


def run_check(files):
    """Exit status and output of the check on a tree holding `files` (path -> text)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                file.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayout(unittest.TestCase):
    def test_faults_are_found(self):
        cases = [
            ("folder cycle", {"a/A.h": '#include "b/B.h"\n', "b/B.h": '#include "a/A.h"\n'},
             "Folder cycle: a -> b (a/A.h); b -> a (b/B.h)"),
            ("concrete service", {"dialog/D.cpp": '#include "platform/x11/S.h"\n',
                                  "platform/x11/S.h": ""},
             "Forbidden include: dialog/D.cpp includes platform/x11/S.h"),
            ("extern pointer", {"app/Tray.h": "class T;\nextern T* Tray1;\n"},
             "app/Tray.h:2: extern mutable variable: T* Tray1"),
            ("extern flag in a test", {"tests/x/F.cpp": "namespace n {\n  extern bool Flag;\n}\n"},
             "tests/x/F.cpp:2: extern mutable variable: bool Flag"),
            ("pointer to constant", {"app/T.h": "extern const char* kText;\n"},
             "app/T.h:1: extern mutable variable: const char* kText"),
            ("hasService in production",
             {"dialog/D.cpp": "bool p() { return platform::hasService<Printing>(); }\n"},
             "dialog/D.cpp:1: hasService outside the service locator"),
            ("hasService in a test", {"tests/x/T.cpp": "\n\nauto a = hasService<Ui>();\n"},
             "tests/x/T.cpp:3: hasService outside the service locator"),
        ]
        for name, files, fault in cases:
            with self.subTest(name):
                status, output = run_check(files)
                self.assertEqual(status, 1, output)
                self.assertIn(fault, output)

    def test_what_is_allowed_passes(self):
        status, output = run_check({
            "settings/S.h": "extern const char* const kSetupKey;\n"
                            "extern const int kTable[7];\nextern void arm();\n",
            "tests/f/Fuzz.cpp": 'extern "C" int LLVMFuzzerTestOneInput(const char*, int);\n',
            "platform/Services.h": "template <class S> bool hasService() { return true; }\n",
            "platform/fake/Null.h": "bool b = hasService<int>();\n",
            "app/A.cpp": "// extern bool Commented; hasService\n/* extern int Old; */\n",
        })
        self.assertEqual(status, 0, output)


if __name__ == "__main__":
    unittest.main()
