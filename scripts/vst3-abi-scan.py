#!/usr/bin/python3
"""Reads the VST3 SDK's interface headers (pluginterfaces/, the copy inside the framework) for what a Windows host
built with MSVC and a plug-in built with MinGW's GCC could lay out or call differently. The interfaces are
COM-style: a host reaches the plug-in only through pointers to classes of pure virtual functions, so it suffices
that in every interface class
  - there is no virtual destructor (MSVC puts one vtable slot for it, GCC two),
  - no virtual function name is declared twice (MSVC orders the slots of overloads differently),
  - no function returns a class or struct by value (MSVC returns it from a member function through a hidden
    pointer, GCC in registers where it fits),
  - no parameter is a class or struct passed by value,
and that no structure passed through the interfaces holds a bit-field or a long double. Structure packing is the
SDK's own #pragma pack (falignpush.h), which both compilers honour.

usage: vst3-abi-scan.py SDK_FOLDER [--self-test]      (SDK_FOLDER holds pluginterfaces/)
Prints what it checked and every finding; exits 1 when there is one. --self-test instead plants each kind of
fault, one at a time, into a copy of the headers and requires the scan to report it."""

import os
import re
import sys


# Interfaces a test host offers the plug-in under test (the SDK's validator); the framework's wrapper neither
# implements nor calls them, so a host never reaches the plug-in through them.
TEST_HOST_ONLY = {"ITestPlugProvider", "ITestPlugProvider2"}


def strip(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    return re.sub(r"^\s*#[^\n]*(\\\n[^\n]*)*", " ", text, flags=re.M)


def bodies(text, keyword_pattern):
    """(kind, name, bases, body) of every class or struct definition, the body with nested braces."""
    for m in re.finditer(keyword_pattern, text):
        start = text.find("{", m.end())
        if start < 0 or ";" in text[m.end():start]:
            continue
        depth, i = 0, start
        while i < len(text):
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            if depth == 0:
                break
            i += 1
        yield m.group(1), m.group(2), (m.group(3) or "") + text[m.end():start], text[start + 1:i]


# (what is planted into IComponent in ivstcomponent.h, the finding the scan must print)
PLANTED = [
    ("\tvirtual tresult PLUGIN_API setIoMode (int32 a, int32 b) = 0;", "IComponent::setIoMode is overloaded"),
    ("\tvirtual ~IComponent () {}", "IComponent has a virtual destructor"),
    ("\tvirtual BusInfo PLUGIN_API planted () = 0;", "IComponent::planted returns the struct BusInfo by value"),
    ("\tvirtual void PLUGIN_API planted (RoutingInfo info) = 0;", "IComponent::planted takes a struct by value"),
    ("\tvirtual void PLUGIN_API planted (FUID& id) = 0;", "IComponent::planted passes the C++ class FUID"),
    ("};\nstruct Planted { uint32 flags : 3; };", "Planted has a bit-field"),
    ("};\nstruct Planted { long double value; };", "Planted holds a long double"),
]
ANCHOR = "\tvirtual tresult PLUGIN_API setIoMode (IoMode mode) = 0;"


def self_test(sdk):
    import shutil
    import subprocess
    import tempfile
    failures = 0
    for planted, expected in PLANTED:
        with tempfile.TemporaryDirectory() as copy:
            shutil.copytree(os.path.join(sdk, "pluginterfaces"), os.path.join(copy, "pluginterfaces"))
            header = os.path.join(copy, "pluginterfaces", "vst", "ivstcomponent.h")
            with open(header) as f:
                text = f.read()
            if ANCHOR not in text:
                raise SystemExit("self-test: %s no longer declares setIoMode as expected" % header)
            if planted.startswith("};"):  # after the interface's body
                at = text.index("};", text.index(ANCHOR))
                text = text[:at] + planted + text[at + 2:]
            else:
                text = text.replace(ANCHOR, ANCHOR + "\n" + planted, 1)
            with open(header, "w") as f:
                f.write(text)
            result = subprocess.run([sys.executable, __file__, copy], stdout=subprocess.PIPE, text=True)
            found = result.returncode == 1 and expected in result.stdout
            failures += not found
            print("%-60s %s" % (expected, "found" if found else "MISSED"))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 3 and sys.argv[2] == "--self-test":
        return self_test(sys.argv[1])
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    folder = os.path.join(sys.argv[1], "pluginterfaces")
    texts = {}
    for base, _, files in os.walk(folder):
        for name in files:
            if name.endswith(".h"):
                with open(os.path.join(base, name), encoding="utf-8", errors="replace") as f:
                    texts[os.path.relpath(os.path.join(base, name), sys.argv[1])] = strip(f.read())

    pattern = r"\b(class|struct)\s+(?:\w+\s+)?(\w+)\s*(?::([^{;]*))?"
    structs, interfaces, helpers = set(), [], set()
    for path, text in texts.items():
        for kind, name, bases, body in bodies(text, pattern):
            if re.search(r"\b(FUnknown|I[A-Z]\w*)\b", bases or "") or name == "FUnknown":
                interfaces.append((path, name, body))
            elif re.search(r"\bvirtual\b", body):
                helpers.add(name)  # a C++ class of the SDK's with a vtable of its own, not an interface
            else:
                structs.add((path, name, body))
    struct_names = {name for _, name, _ in structs}

    findings = []
    methods = 0
    for path, name, body in interfaces:
        seen = set()
        for decl in re.findall(r"\bvirtual\b([^;{]*)", body):
            decl = " ".join(decl.split())
            if "~" in decl:
                findings.append("%s: %s has a virtual destructor" % (path, name))
                continue
            m = re.match(r"(.*?)\s*\b(?:PLUGIN_API\s+)?(\w+)\s*\((.*)\)", decl)
            if not m:
                continue
            methods += 1
            result, method, params = m.groups()
            result = result.replace("PLUGIN_API", "").strip()
            if method in seen:
                findings.append("%s: %s::%s is overloaded" % (path, name, method))
            seen.add(method)
            if "*" not in result and "&" not in result and result.split()[-1] in struct_names:
                findings.append("%s: %s::%s returns the struct %s by value" % (path, name, method, result))
            for helper in helpers:
                if re.search(r"\b%s\b" % helper, params + " " + result) and name not in TEST_HOST_ONLY:
                    findings.append("%s: %s::%s passes the C++ class %s" % (path, name, method, helper))
            for param in filter(None, (p.strip() for p in params.split(")")[0].split(","))):
                words = re.sub(r"=.*", "", param).replace("const", " ").split()
                if "*" not in param and "&" not in param and "[" not in param and words and \
                        any(w in struct_names for w in words[:-1] or words):
                    findings.append("%s: %s::%s takes a struct by value: %s" % (path, name, method, param))
    for path, name, body in structs:
        if re.search(r"long\s+double", body):
            findings.append("%s: %s holds a long double" % (path, name))
        if re.search(r"^\s*(?:unsigned|signed|u?int\w*|char|bool|short|long|TBool)\s+\w+\s*:\s*\d+\s*;", body, re.M):
            findings.append("%s: %s has a bit-field" % (path, name))
    for path, text in texts.items():
        if re.search(r"long\s+double", text):
            findings.append("%s: mentions long double" % path)

    print("read %d headers: %d interface classes with %d virtual functions, %d structures; C++ classes with a"
          " vtable (never an interface): %s" % (len(texts), len(interfaces), methods, len(structs),
                                                 ", ".join(sorted(helpers))))
    for finding in findings:
        print("FINDING: " + finding)
    if not findings:
        print("no virtual destructor, overload, struct returned or passed by value, bit-field or long double")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
