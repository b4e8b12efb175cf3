"""Reads and writes the server's configuration files (magic "TRVCFG01", file type, flags, raw length,
zlib body of the codec tree, CRC-32), so that tests can set a field as an operator's edit would."""

import struct
import zlib

MAGIC = b"TRVCFG01"
KIND_TEXT, KIND_NO_VALUE, KIND_OBJECT = 1, 2, 3


class Node:
    """A field (value is bytes or None) or an object (children is a list)."""

    def __init__(self, kind, name, value=None, children=None):
        self.kind = kind
        self.name = name
        self.value = value
        self.children = children if children is not None else []

    def field(self, name):
        for child in self.children:
            if child.name == name:
                return child
        raise KeyError(name)


def _decode(data, pos):
    kind = data[pos]
    (length,) = struct.unpack_from("<I", data, pos + 1)
    pos += 5
    name = data[pos : pos + length].decode("utf-8", "surrogateescape")
    pos += length
    if kind == KIND_TEXT:
        (length,) = struct.unpack_from("<I", data, pos)
        pos += 4
        node = Node(kind, name, data[pos : pos + length])
        return node, pos + length
    if kind == KIND_NO_VALUE:
        return Node(kind, name), pos
    if kind != KIND_OBJECT:
        raise ValueError("unknown node kind %d" % kind)
    (count,) = struct.unpack_from("<I", data, pos)
    pos += 4
    node = Node(kind, name)
    for _ in range(count):
        child, pos = _decode(data, pos)
        node.children.append(child)
    return node, pos


def _encode(node, out):
    name = node.name.encode("utf-8", "surrogateescape")
    out += struct.pack("<BI", node.kind, len(name)) + name
    if node.kind == KIND_TEXT:
        out += struct.pack("<I", len(node.value)) + node.value
    elif node.kind == KIND_OBJECT:
        out += struct.pack("<I", len(node.children))
        for child in node.children:
            _encode(child, out)


def load(path):
    """(file type, root node) of a configuration file; ValueError when it is damaged."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 24 or data[:8] != MAGIC:
        raise ValueError("not a configuration file: %s" % path)
    if zlib.crc32(data[:-4]) != struct.unpack("<I", data[-4:])[0]:
        raise ValueError("checksum mismatch: %s" % path)
    file_type, _flags, raw_length = struct.unpack_from("<III", data, 8)
    raw = zlib.decompress(data[20:-4])
    if len(raw) != raw_length:
        raise ValueError("length mismatch: %s" % path)
    root, end = _decode(raw, 0)
    if end != len(raw):
        raise ValueError("trailing bytes: %s" % path)
    return file_type, root


def save(path, file_type, root):
    raw = bytearray()
    _encode(root, raw)
    body = MAGIC + struct.pack("<III", file_type, 0, len(raw)) + zlib.compress(bytes(raw), 9)
    with open(path, "wb") as f:
        f.write(body + struct.pack("<I", zlib.crc32(body)))


def get_field(path, name):
    return load(path)[1].field(name).value.decode()


def set_field(path, name, value):
    file_type, root = load(path)
    root.field(name).value = str(value).encode()
    save(path, file_type, root)
