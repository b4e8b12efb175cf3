#!/usr/bin/python3
"""The benchmark driver's messages: bad arguments are named, numbers parse strictly, --help explains
every option on standard output, walk errors come with their path and reason, and the thread count
printed is the one the engine ran. Run as: trovfind_messages.py PATH-TO-TROVFIND"""
import os
import re
import subprocess
import sys
import tempfile

trovfind = sys.argv[1]
failures = []


def run(*args):
    p = subprocess.run([trovfind, *args], capture_output=True, text=True, errors="replace", timeout=60)
    return p.returncode, p.stdout, p.stderr


def expect(label, ok, detail):
    if not ok:
        failures.append(f"{label}: {detail}")


with tempfile.TemporaryDirectory() as tmp:
    with open(os.path.join(tmp, "greeting.txt"), "w") as f:
        f.write("say Hello to the world\n")

    # Bad arguments: exit status 2 and the message that names what is wrong.
    bad = [
        (["-type", "f"], "unknown option -type"),
        ([tmp, "--verbose"], "unknown option --verbose"),
        ([tmp, "-size", "+abc"], "bad size '+abc'"),
        ([tmp, "-size", "+1k5"], "bad size '+1k5'"),
        ([tmp, "-size", "1M"], "bad size '1M'"),
        ([tmp, "-size", "+"], "bad size '+'"),
        ([tmp, "-size", "+18446744073709551615k"], "bad size '+18446744073709551615k'"),
        ([tmp, "-scanners", "0"], "bad thread count '0'"),
        ([tmp, "-scanners", "-1"], "bad thread count '-1'"),
        ([tmp, "-scanners", "+4"], "bad thread count '+4'"),
        ([tmp, "-scanners", "257"], "bad thread count '257'"),
        ([tmp, "-streams", "4294967297"], "bad thread count '4294967297'"),
        ([tmp, "-max", "-5"], "bad result count '-5'"),
        ([tmp, "-max", "4294967296"], "bad result count '4294967296'"),
        ([tmp, "-max", "12abc"], "bad result count '12abc'"),
        ([tmp, "-name"], "option -name needs a value"),
        ([tmp, "-itext", ""], "option -itext needs a non-empty value"),
        ([tmp, "-text", ""], "bad text ''"),
        ([tmp, "-text-regex", "(unclosed"], "missing closing parenthesis"),
        (["-print"], "no folder to search"),
    ]
    for args, message in bad:
        rc, out, err = run(*args)
        expect(" ".join(args), rc == 2 and message in err and "--help" in err and out == "",
               f"rc {rc}, stderr {err!r}, stdout {out!r}")

    # Help: standard output, status 0, every option explained.
    for flag in ("-h", "--help"):
        rc, out, err = run(flag)
        missing = [o for o in ("-name", "-size", "-text", "-itext", "-text-regex", "-scanners", "-streams",
                               "-max", "-print", "-save", "--help") if o not in out]
        expect(flag, rc == 0 and err == "" and not missing, f"rc {rc}, missing {missing}, stderr {err!r}")

    # Content options: exact case, ASCII case ignored, regular expression.
    content = [
        (["-text", "Hello"], "matches: 1"),
        (["-text", "hello"], "matches: 0"),
        (["-itext", "HELLO"], "matches: 1"),
        (["-text-regex", "^say h.llo"], "matches: 1"),
        (["-text-regex", "^hello"], "matches: 0"),
        (["-name", "*.TXT", "-itext", "world"], "matches: 1"),
        (["-name", "*.doc", "-itext", "world"], "matches: 0"),
    ]
    for args, line in content:
        rc, out, err = run(tmp, *args)
        expect(" ".join(args), rc == 0 and out.strip() == line, f"rc {rc}, stdout {out!r}, stderr {err!r}")

    # The thread limits printed are those the engine took; the threads started stay within them, and a
    # search without a content rule starts no file search thread.
    started = re.compile(r"started: (\d+) scan, (\d+) file search")
    rc, out, err = run(tmp, "-scanners", "3", "-streams", "2", "-itext", "x")
    m = started.search(err)
    expect("thread counts", rc == 0 and "scanners: 3 streams: 2" in err and m is not None
           and 1 <= int(m.group(1)) <= 3 and 1 <= int(m.group(2)) <= 2, err)
    empty = os.path.join(tmp, "empty-folder")
    os.mkdir(empty)
    rc, out, err = run(empty, "-scanners", "8", "-streams", "8", "-itext", "x")
    expect("an empty folder starts one scan thread and no file search thread",
           rc == 0 and "started: 1 scan, 0 file search" in err, err)
    rc, out, err = run(tmp, "-scanners", "3", "-streams", "2")
    m = started.search(err)
    expect("no content rule, no file search thread", rc == 0 and "scanners: 3 streams: 0" in err
           and m is not None and m.group(2) == "0", err)

    # Walk errors: a missing folder, a path too long to scan; each line names the path and the reason.
    missing = os.path.join(tmp, "no-such-folder")
    rc, out, err = run(missing)
    expect("missing folder", f"trovfind: {missing}: " in err and "errors: 1" in err, err)
    deep = os.path.join(tmp, "deep")
    os.mkdir(deep)
    fd = os.open(deep, os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(20):  # 20 levels of 250 bytes: beyond 4096
        os.mkdir("d" * 250, dir_fd=fd)
        child = os.open("d" * 250, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = child
    os.close(fd)
    rc, out, err = run(deep)
    expect("path too long", "Path too long" in err and f"trovfind: {deep}/ddd" in err, err)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
