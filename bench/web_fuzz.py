#!/usr/bin/env python3
"""Mutated requests against the web interface of a built trovsrs, plain and over TLS: real requests (a
logged-in page, form posts to login with a stated length and chunked, a keep-alive pipeline) with bytes
inserted, replaced or dropped, line ends swapped for bare ones, NULs and lone colons beside them, control
bytes put into header names and blanks into the target. It prints the answers by status, any 5xx, and
every request a strict reader refuses that was served anyway, by kind of fault, with a few examples.

    bench/web_fuzz.py BUILD-DIR [REQUESTS [SEED]]

REQUESTS (default 4000) go to each port, from a few loopback addresses at once. The server runs in a
private folder (tests/trovsrs/web/webserver.py); its output is kept, so a sanitizer build's reports show."""

import collections
import os
import random
import re
import socket
import ssl
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_probes  # noqa: E402

TOKEN = set(b"!#$%&'*+-.^_`|~0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")
INTERESTING = b"\0\r\n\t\v\x7f :\x01\x1b\x80\xff;=?&%"
WORKERS = 6


def seeds(sid, cookie):
    status = "GET /status?sid=%s&y=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: %s\r\nUser-Agent: fuzz\r\n" % (
        sid, cookie)
    body = "username=&password=x"
    login = "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
    return [s.encode() for s in (
        status + "Connection: close\r\n\r\n",
        login + "Content-Length: %d\r\nConnection: close\r\n\r\n%s" % (len(body), body),
        login + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n%x\r\n%s\r\n0\r\n\r\n" % (len(body), body),
        status + "\r\n" + status + "Connection: close\r\n\r\n",
    )]


def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.choice((1, 1, 2, 3))):
        head_end = data.find(b"\r\n\r\n")
        head_end = len(data) if head_end < 0 else head_end + 4
        at = rng.randrange(max(head_end, 1))
        byte = bytes([rng.choice(INTERESTING) if rng.random() < 0.8 else rng.randrange(256)])
        op = rng.randrange(8)
        ends = [m.start() for m in re.finditer(rb"\r\n", data[:head_end])]
        lines = [m.end() for m in re.finditer(rb"\r\n", data[:head_end - 4])]
        if op == 0:
            data[at:at] = byte
        elif op == 1:
            data[at:at + 1] = byte
        elif op == 2:
            del data[at:at + 1]
        elif op in (3, 4) and ends:
            # A line end swapped for a bare LF or CR, alone or beside a NUL or a lone colon.
            end = rng.choice(ends)
            data[end:end + 2] = rng.choice((b"\n", b"\r", b"\0\n", b"\n\0", b"\n:", b"\n:\r\n", b" \0\n", b"\0\r\n"))
        elif op == 5 and lines:
            # A control byte, or any byte, in a header name.
            start = rng.choice(lines)
            colon = data.find(b":", start)
            stop = colon if colon > start else start
            data[rng.randint(start, stop):rng.randint(start, stop)] = rng.choice(
                (b"\r", b"\v", b"\x7f", b"\x01", b"\x0c", b"\x85", byte))
        elif op == 6:
            # A blank or tab inside the target.
            first = data.find(b" ")
            last = data.find(b" HTTP/")
            if 0 <= first < last:
                data[rng.randint(first + 1, last):rng.randint(first + 1, last)] = rng.choice((b" ", b"\t", b" x "))
        else:
            data[at:at] = data[at:at + rng.randrange(1, 12)]
    return bytes(data)


def fault(head):
    """The kind of fault a strict reader finds in one head (request line and header lines with their CRLF
    ends), or None."""
    if b"\0" in head or re.search(rb"(?<!\r)\n", head):
        return "NUL or bare LF"
    lines = head.split(b"\r\n")[:-1]
    for line in lines[1:]:
        name, colon, value = line.partition(b":")
        if not colon or not name or line[:1] in b" \t":
            return "other"
        if any(c not in TOKEN for c in name):
            return "header name"
        if any((c < 0x20 and c != 9) or c == 0x7F for c in value):
            return "other"
    first = lines[0] if lines else b""
    parts = first.split(b" ")
    if len(parts) != 3 or b"\t" in first:
        return "target" if first.count(b" ") > 2 or b"\t" in first else "other"
    method, target, version = parts
    if (not method or any(c not in TOKEN for c in method) or not target
            or any(c < 0x21 or c == 0x7F for c in target) or version not in (b"HTTP/1.1", b"HTTP/1.0")):
        return "other"
    return None


def served_kind(head):
    """The kind of fault of a faulty head that was served. A bare LF beside a NUL or a lone colon leaves
    the same bytes in the library's buffer as CRLF would: such a head is named by what is left once they
    are taken for CRLF."""
    kind = fault(head[:-2] if head.endswith(b"\r\n\r\n") else head)
    if kind != "NUL or bare LF":
        return kind
    same = head
    for hidden in (b"\n:\r\n", b"\r\n:\n", b"\n\0\r\n", b"\r\n\0\n"):
        same = same.replace(hidden, b"\r\n\r\n")
    same = same.replace(b"\0\n", b"\r\n")
    end = same.find(b"\r\n\r\n")
    rest = fault(same[:end + 2]) if end >= 0 else "NUL or bare LF"
    if rest is None:
        return "NUL or bare LF, same bytes as a sound head"
    return rest if rest == "NUL or bare LF" else rest + ", beside such a NUL or bare LF"


def split(data):
    """Each request of a stream as a strict reader frames it: (fault, head) until one is faulty or
    incomplete."""
    out = []
    while data:
        while data.startswith(b"\r\n"):
            data = data[2:]
        end = data.find(b"\r\n\r\n")
        if end < 0:
            out.append((fault(data) or "other", data))
            break
        head, rest = data[:end + 4], data[end + 4:]
        kind = fault(head[:-2])
        out.append((kind, head))
        if kind:
            break
        length = re.search(rb"\r\ncontent-length:[ \t]*(\d+)", head, re.I)
        if re.search(rb"\r\ntransfer-encoding:", head, re.I):
            size = None
            while True:
                line_end = rest.find(b"\r\n")
                if line_end < 0:
                    return out
                try:
                    size = int(rest[:line_end].split(b";")[0], 16)
                except ValueError:
                    return out
                rest = rest[line_end + 2 + size + 2:] if size else rest[line_end + 2:]
                if not size:
                    break
            while not rest.startswith(b"\r\n") and b"\r\n" in rest:
                rest = rest[rest.find(b"\r\n") + 2:]
            rest = rest[2:]
        elif length:
            rest = rest[int(length.group(1)):]
        data = rest
    return out


def exchange(port, data, source, context):
    """The statuses of the answers to one connection's bytes."""
    received = bytearray()
    try:
        s = web_probes.connect(port, source, timeout=3)
        if context:
            s = context.wrap_socket(s)
        s.sendall(data)
        web_probes.read_until_closed(s, received)
        s.close()
    except (OSError, ssl.SSLError):
        pass
    answer = bytes(received)
    statuses = []
    while True:
        end = answer.find(b"\r\n\r\n")
        status = re.match(rb"HTTP/1\.[01] (\d{3}) ", answer)
        if end < 0 or not status:
            return statuses
        statuses.append(int(status.group(1)))
        head, answer = answer[:end], answer[end + 4:]
        length = re.search(rb"\r\ncontent-length: *(\d+)", head, re.I)
        if length:
            answer = answer[int(length.group(1)):]
        elif re.search(rb"\r\ntransfer-encoding: *chunked", head, re.I):
            while True:
                line_end = answer.find(b"\r\n")
                if line_end < 0:
                    return statuses
                size = int(answer[:line_end].split(b";")[0], 16)
                answer = answer[line_end + 2 + size + 2:]
                if not size:
                    break


def run(port, count, sid, cookie, rng_seed, context):
    statuses = collections.Counter()
    served = collections.defaultdict(list)
    errors = []
    lock = threading.Lock()
    bases = seeds(sid, cookie)
    # The unmutated requests first: each must be served.
    for base in bases:
        got = exchange(port, base, "127.0.0.9", context)
        expected = len(split(base))
        if got[:expected] != [200] * expected:
            errors.append("seed %r got %s" % (base[:60], got))

    def work(k):
        rng = random.Random(rng_seed * 1000 + k)
        for n in range(k, count, WORKERS):
            data = mutate(rng.choice(bases), rng)
            got = exchange(port, data, "127.0.0.%d" % (10 + k), context)
            with lock:
                statuses.update(got or [0])
                if any(code >= 500 and code != 501 for code in got):
                    errors.append("%s for %r" % (got, data[:200]))
                for (kind, head), code in zip(split(data), got):
                    if kind and code < 400:
                        served[served_kind(head)].append(head)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(WORKERS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print("  answers by status (0: none): %s" % dict(sorted(statuses.items())))
    print("  5xx other than 501, and seeds not served: %d" % len(errors))
    for line in errors[:5]:
        print("    " + line)
    print("  faulty heads served: %s" % ({k: len(v) for k, v in sorted(served.items())} or "none"))
    for kind, heads in sorted(served.items()):
        for head in heads[:4]:
            print("    %s: ...%r" % (kind, head[-150:]))


def main():
    build = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 4000
    rng_seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    webserver, _ = web_probes.harness(build)
    for tls in (False, True):
        web = webserver.WebServer(os.path.join(build, "bin/trovsrs"))
        try:
            port = web.start(*(["-web_https", "1"] if tls else []))
            context = None
            if tls:
                context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
                context.check_hostname = False
                context.verify_mode = ssl.CERT_NONE
                # The login helper speaks plain HTTP: the sid comes from a login sent here.
                body = urllib.parse.urlencode({"username": web.user, "password": web.password}).encode()
                s = context.wrap_socket(web_probes.connect(port, "127.0.0.8"))
                s.sendall(b"POST /login HTTP/1.1\r\nHost: a\r\nConnection: close\r\nContent-Type: "
                          b"application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s" % (len(body), body))
                reply = bytearray()
                web_probes.read_until_closed(s, reply)
                sid = re.search(rb"status\?sid=([0-9a-f]{32})", reply).group(1).decode()
                cookie = "trovix_sid=" + sid
            else:
                _, _, sid, cookie = web.login()
            print("== %s, %d mutated requests" % ("TLS" if tls else "plain", count))
            run(port, count, sid, cookie, rng_seed * 2 + tls, context)
            server = web.server
            code = web.stop()
            reports = [line for line in server.lines["err"] if re.search(r"Sanitizer|runtime error", line)]
            print("  server exit status: %s; sanitizer report lines: %d" % (code, len(reports)))
            for line in reports[:10]:
                print("    " + line)
        finally:
            web.close()


if __name__ == "__main__":
    main()
