"""A client of the epxproxy wire protocol, written from the protocol alone.

It shares no code with the server: the request builder and the reply reader
below encode and decode the fields themselves, so a fault in the server's
codec cannot hide behind the same fault in the test's.

Frames: a 4-byte little-endian payload length, then the payload. Fields are
packed back to back, little-endian, without alignment.
"""
import socket
import struct
import time

from . import stage
from .process import Program

HOST = "127.0.0.1"
RECV_TIMEOUT = 20.0

# The client-side spelling of a driver path: another machine's installation,
# named by its marker directory and written with backslashes. The proxy
# rewrites it onto its own installation.
def client_driver_path(library="libsimdriver.so"):
    return "C:\\Suite\\hly_base\\emulation\\drivers\\" + library


def staged_driver_path(library="libsimdriver.so"):
    return str(stage.driver_dir() / library)


class ConnectionClosed(Exception):
    """The proxy closed the connection (possibly in the middle of a frame)."""


class Request:
    """Builds one request payload field by field."""

    def __init__(self, function_id=None):
        self.data = bytearray()
        if function_id is not None:
            self.u16(function_id)

    def raw(self, data):
        self.data += bytes(data)
        return self

    def u8(self, v):
        return self.raw(struct.pack("<B", v & 0xFF))

    def u16(self, v):
        return self.raw(struct.pack("<H", v & 0xFFFF))

    def u32(self, v):
        return self.raw(struct.pack("<I", v & 0xFFFFFFFF))

    def i32(self, v):
        return self.raw(struct.pack("<i", v))

    def u64(self, v):
        return self.raw(struct.pack("<Q", v & 0xFFFFFFFFFFFFFFFF))

    def string(self, text):
        if isinstance(text, str):
            text = text.encode()
        assert b"\0" not in text
        return self.raw(text + b"\0")

    def flag(self, present):
        return self.u8(1 if present else 0)

    def optional_buffer(self, data):
        """byte 0 for None, else byte 1 and the bytes."""
        if data is None:
            return self.u8(0)
        return self.u8(1).raw(data)

    def string_array(self, texts):
        """None: 00; an empty list: 01 00; else 01 01, the pointer room and the texts."""
        if texts is None:
            return self.u8(0)
        if not texts:
            return self.u8(1).u8(0)
        self.u8(1).u8(1).raw(bytes(8 * len(texts)))
        for t in texts:
            self.string(t)
        return self

    def config_list(self, records):
        """None: the null list (-1); else a list of ConfigRecord."""
        if records is None:
            return self.i32(-1)
        self.i32(len(records)).raw(bytes(12))
        self.u8(1 if records else 0)
        for r in records:
            self.raw(r.image())
        for r in records:
            self.string(r.name)
            r.encode_value(self)
        return self

    def payload(self):
        return bytes(self.data)


class Reply:
    """Reads the fields of one reply payload; `end()` checks nothing is left."""

    def __init__(self, payload):
        self.data = bytes(payload)
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise AssertionError(f"reply too short: need {n} bytes at {self.pos}, "
                                 f"have {len(self.data) - self.pos}: {self.data!r}")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def u8(self):
        return self.take(1)[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def string(self):
        end = self.data.index(b"\0", self.pos)
        text = self.data[self.pos:end].decode(errors="replace")
        self.pos = end + 1
        return text

    def optional(self, size):
        """An optional block of `size` bytes: None when absent."""
        return self.take(size) if self.u8() else None

    def words(self, n):
        """An optional array of n 32-bit values: None or a list of ints."""
        block = self.optional(4 * n)
        return None if block is None else list(struct.unpack(f"<{n}i", block))

    def pairs(self, n):
        """An optional array of n 8-byte elements, as (u32, i32) pairs."""
        block = self.optional(8 * n)
        if block is None:
            return None
        return [struct.unpack_from("<Ii", block, 8 * i) for i in range(n)]

    def string_array(self, n):
        if not self.u8():
            return None
        if not self.u8():
            assert n == 0, "empty string-array form with a non-zero count"
            return None
        assert self.take(8 * n) == bytes(8 * n), "string-array room not zero"
        return [self.string() for _ in range(n)]

    def config_list(self):
        (count,) = struct.unpack("<i", self.data[self.pos:self.pos + 4])
        if count == -1:
            self.take(4)
            return None
        header = self.take(16)
        assert header[4:] == bytes(12), f"list header slots not zero: {header!r}"
        present = self.u8()
        assert present == (1 if count > 0 else 0)
        records = [ConfigRecord.from_image(self.take(48)) for _ in range(count)]
        for r in records:
            r.name = self.string()
            r.decode_value(self)
        return records

    def rest(self):
        return self.data[self.pos:]

    def end(self):
        assert self.pos == len(self.data), f"{len(self.data) - self.pos} reply bytes left: {self.rest()!r}"


class ConfigRecord:
    """One EPX_CONFIG_PARAM as the client sees it.

    value: type 0 a list of texts; type 2 a (v1, v2) pair; a text when the
    record carries one (types 1, 6, 9, 10 with count 1); else bytes or None.
    extra: type 0 a number; types 5 and 8 a text.
    """

    def __init__(self, type, name, id=0, count=0, size=0, value=None, extra=None):
        self.type, self.name, self.id = type, name, id
        self.count, self.size, self.value, self.extra = count, size, value, extra

    @staticmethod
    def text_list(name, id, texts, number):
        return ConfigRecord(0, name, id, len(texts), 0, list(texts), number)

    @staticmethod
    def text(type, name, id, text):
        return ConfigRecord(type, name, id, 1, len(text) + 1, text)

    @staticmethod
    def buffer(type, name, id, data, count=2, extra=None):
        return ConfigRecord(type, name, id, count, len(data) if data is not None else 0, data, extra)

    @staticmethod
    def numbers(name, id, a, b, c, d):
        return ConfigRecord(2, name, id, a, b, (c, d))

    def carries_text(self):
        return self.type in (1, 6, 9, 10) and self.count == 1

    def image(self):
        value = bytes(8)
        extra = bytes(8)
        size = self.size
        if self.type == 2:
            value = struct.pack("<ii", *self.value)
        if self.type == 0:
            extra = struct.pack("<i", self.extra) + bytes(4)
            size = 0
        return (struct.pack("<i", self.type) + bytes(4) + bytes(8) + struct.pack("<i", self.id)
                + bytes(4) + struct.pack("<ii", self.count, size) + value + extra)

    @staticmethod
    def from_image(image):
        type_, = struct.unpack_from("<i", image, 0)
        assert image[4:16] == bytes(12), f"record slots not zero: {image!r}"
        id_, = struct.unpack_from("<i", image, 16)
        count, size = struct.unpack_from("<ii", image, 24)
        r = ConfigRecord(type_, None, id_, count, size)
        if type_ == 2:
            r.value = struct.unpack_from("<ii", image, 32)
        else:
            assert image[32:40] == bytes(8), f"value slot not zero: {image!r}"
        if type_ == 0:
            (r.extra,) = struct.unpack_from("<i", image, 40)
            assert image[44:48] == bytes(4)
        else:
            assert image[40:48] == bytes(8), f"extra slot not zero: {image!r}"
        return r

    def encode_value(self, req):
        t = self.type
        if t == 0:
            req.string_array(self.value)
        elif self.carries_text():
            req.string(self.value)
        elif t in (1, 3, 5, 6, 8, 9, 10):
            req.optional_buffer(self.value)
            if t in (5, 8):
                req.string(self.extra)
        elif t != 2:
            raise ValueError(f"type {t} has no wire form")

    def decode_value(self, reply):
        t = self.type
        if t == 0:
            self.value = reply.string_array(self.count)
        elif self.carries_text():
            self.value = reply.string()
        elif t in (1, 3, 5, 6, 8, 9, 10):
            self.value = reply.optional(max(self.size, 0))
            if t in (5, 8):
                self.extra = reply.string()

    def as_tuple(self):
        return (self.type, self.name, self.id, self.count, self.size, self.value, self.extra)

    def __repr__(self):
        return f"ConfigRecord{self.as_tuple()!r}"


class Connection:
    """One client connection to the proxy, speaking in whole frames."""

    def __init__(self, port, timeout=RECV_TIMEOUT):
        self.sock = socket.create_connection((HOST, port), timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None

    def send_raw(self, data):
        self.sock.sendall(bytes(data))

    def send(self, payload):
        if isinstance(payload, Request):
            payload = payload.payload()
        self.send_raw(struct.pack("<I", len(payload)) + bytes(payload))

    def _read_exact(self, n):
        chunks = bytearray()
        while len(chunks) < n:
            try:
                chunk = self.sock.recv(n - len(chunks))
            except ConnectionResetError as e:
                raise ConnectionClosed(f"reset after {len(chunks)} of {n} bytes") from e
            if not chunk:
                raise ConnectionClosed(f"closed after {len(chunks)} of {n} bytes")
            chunks += chunk
        return bytes(chunks)

    def recv(self):
        """The next reply payload."""
        (length,) = struct.unpack("<I", self._read_exact(4))
        return self._read_exact(length)

    def call(self, request):
        self.send(request)
        return self.recv()

    def expect_closed(self):
        """The proxy closes the connection without another message."""
        try:
            data = self.sock.recv(1)
        except ConnectionResetError:
            return
        assert data == b"", f"expected the end of the connection, got {data!r}"

    def expect_error(self, text, prefix=b""):
        """An error reply: `prefix` (fields already appended), the text and
        its zero byte; then the end of the connection."""
        payload = self.recv()
        expected = bytes(prefix) + text.encode() + b"\0"
        assert payload == expected, f"expected {expected!r}, got {payload!r}"
        self.expect_closed()

    def handshake(self, path=None):
        """Names the driver library; returns the reply payload."""
        return self.call(Request().string(client_driver_path() if path is None else path))

    def open_driver(self, path=None):
        reply = self.handshake(path)
        assert reply == b"\0", f"handshake refused: {reply!r}"
        return self


class Proxy(Program):
    """A running epxproxy on a system-chosen port, with its log in `log_path`."""

    def __init__(self, tmp_path, *args, trace_params=True, log=True, env=None, **kwargs):
        self.log_path = tmp_path / "epxproxy.log"
        self.event_path = tmp_path / "confstore.events"
        full_env = {
            "YV_LOGGER_FILE": str(self.log_path) if log else None,
            "YV_LOGGER_ENABLE": "1" if log else "0",
            "YV_LOGGER_TRACE_PARAMS": "1" if trace_params else "0",
            "CONFSTORE_EVENT_FILE": str(self.event_path),
        }
        full_env.update(env or {})
        super().__init__("epxproxy", *(args or ("0",)), env=full_env, **kwargs)
        self.port = None

    def start(self):
        self.port = self.read_port()
        return self

    def connect(self):
        return Connection(self.port)

    def log_lines(self):
        if not self.log_path.exists():
            return []
        return self.log_path.read_text(errors="replace").splitlines()

    def wait_log(self, predicate, timeout=10.0):
        """Waits until some log line satisfies `predicate`; returns the lines."""
        end = time.monotonic() + timeout
        while True:
            lines = self.log_lines()
            if any(predicate(line) for line in lines) or time.monotonic() > end:
                return lines
            time.sleep(0.02)

    def finish(self, timeout=20.0):
        """Waits for the exit; returns the status."""
        rc, _, _ = self.wait(timeout)
        return rc


def log_text(line):
    """The text part of a log line: after "ctx=... tag=... a=... b=... | "."""
    return line.split(" | ", 1)[1] if " | " in line else line


def log_fields(line):
    """(ctx, tag, a, b, text) of one log line."""
    head, text = line.split(" | ", 1)
    parts = dict(p.split("=", 1) for p in head.split())
    return parts["ctx"], int(parts["tag"]), int(parts["a"]), int(parts["b"]), text
