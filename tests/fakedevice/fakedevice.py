#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""A fake Android device that the real adb client can `adb connect` to.

It speaks adb's transport protocol on a loopback TCP port and answers the
services adb opens (shell v1/v2, exec, sync) from a small package database
kept in a JSON file, so tests can drive the program end to end through the
real adb and then inspect what the device saw.

Python 3 standard library only. Run with --help for the options.
"""

import argparse
import json
import os
import re
import selectors
import shlex
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

A_CNXN = 0x4E584E43
A_AUTH = 0x48545541
A_OPEN = 0x4E45504F
A_OKAY = 0x59414B4F
A_CLSE = 0x45534C43
A_WRTE = 0x45545257

# 0x01000001 tells the host it may leave the data checksum at zero. adb 29
# checks the sum in neither direction; we send correct ones all the same.
A_VERSION = 0x01000001
AUTH_TOKEN = 1
AUTH_SIGNATURE = 2
MAX_PAYLOAD = 256 * 1024
# Until the host's CNXN says otherwise (older hosts hard-code 4096).
MAX_PAYLOAD_V1 = 4096

SHELL_STDIN, SHELL_STDOUT, SHELL_STDERR, SHELL_EXIT, SHELL_CLOSE_STDIN = 0, 1, 2, 3, 4

AAPT2_CANDIDATES = ["/usr/lib/android-sdk/build-tools/debian/aapt2"]

DEFAULT_FLAGS = ["HAS_CODE", "ALLOW_CLEAR_USER_DATA", "ALLOW_BACKUP"]

PACKAGE_NAME = re.compile(r"^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_]*)+$")


class Dropped(Exception):
    """The connection (or the stream) went away."""


def checksum(data):
    return sum(data) & 0xFFFFFFFF


def pack_message(command, arg0, arg1, data=b""):
    return struct.pack("<6I", command, arg0, arg1, len(data), checksum(data), command ^ 0xFFFFFFFF) + data


# ---------------------------------------------------------------- streams


class Stream:
    """One adb stream: our local id, the host's id, data in both directions."""

    def __init__(self, conn, local_id, remote_id):
        self.conn = conn
        self.local_id = local_id
        self.remote_id = remote_id
        self.cond = threading.Condition()
        self.inbox = bytearray()
        self.remote_closed = False
        self.closed = False
        # The host's OPEN counts as its first READY.
        self.can_write = True

    # Called by the connection's reader thread.
    def feed(self, data):
        with self.cond:
            self.inbox += data
            self.cond.notify_all()

    def okay(self):
        with self.cond:
            self.can_write = True
            self.cond.notify_all()

    def hang_up(self):
        with self.cond:
            self.remote_closed = True
            self.cond.notify_all()

    # Called by the service thread.
    def read_exact(self, n):
        with self.cond:
            while len(self.inbox) < n and not self.remote_closed:
                self.cond.wait()
            if len(self.inbox) < n:
                raise Dropped("stream closed after %d of %d bytes" % (len(self.inbox), n))
            data = bytes(self.inbox[:n])
            del self.inbox[:n]
            return data

    def write(self, data):
        view = memoryview(data)
        while view:
            size = self.conn.max_out
            with self.cond:
                while not self.can_write and not self.remote_closed:
                    self.cond.wait()
                if self.remote_closed:
                    raise Dropped("stream closed by the host")
                self.can_write = False
            self.conn.send(A_WRTE, self.local_id, self.remote_id, bytes(view[:size]))
            view = view[size:]

    def close(self):
        with self.cond:
            if self.closed:
                return
            self.closed = True
            already = self.remote_closed
            self.remote_closed = True
            self.cond.notify_all()
        self.conn.forget(self.local_id)
        if not already:
            try:
                self.conn.send(A_CLSE, self.local_id, self.remote_id)
            except Dropped:
                pass


class Connection:
    def __init__(self, device, sock):
        self.device = device
        self.sock = sock
        self.send_lock = threading.Lock()
        self.lock = threading.Lock()
        self.streams = {}
        self.next_id = 1
        self.max_out = MAX_PAYLOAD_V1
        self.connected = False
        self.gone = threading.Event()

    def send(self, command, arg0, arg1, data=b""):
        if self.gone.is_set():
            raise Dropped("connection closed")
        try:
            with self.send_lock:
                self.sock.sendall(pack_message(command, arg0, arg1, data))
        except OSError as error:
            self.shut()
            raise Dropped(str(error))

    def forget(self, local_id):
        with self.lock:
            self.streams.pop(local_id, None)

    def shut(self):
        if self.gone.is_set():
            return
        self.gone.set()
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        with self.lock:
            streams = list(self.streams.values())
            self.streams.clear()
        for stream in streams:
            stream.hang_up()

    def recv_exact(self, n):
        chunks = []
        while n:
            chunk = self.sock.recv(min(n, 1 << 20))
            if not chunk:
                raise Dropped("host closed the connection")
            chunks.append(chunk)
            n -= len(chunk)
        return b"".join(chunks)

    def run(self):
        try:
            while True:
                header = self.recv_exact(24)
                command, arg0, arg1, length, _check, magic = struct.unpack("<6I", header)
                if magic != command ^ 0xFFFFFFFF or length > max(MAX_PAYLOAD, 1 << 20):
                    self.device.note("bad message header, closing the connection")
                    return
                data = self.recv_exact(length) if length else b""
                self.dispatch(command, arg0, arg1, data)
        except (Dropped, OSError):
            pass
        finally:
            self.shut()
            try:
                self.sock.close()
            except OSError:
                pass
            self.device.connection_ended(self)

    def dispatch(self, command, arg0, arg1, data):
        if command == A_CNXN:
            # arg1 is the most the host accepts in one message.
            self.max_out = max(MAX_PAYLOAD_V1, min(arg1, MAX_PAYLOAD))
            if self.device.options.unauthorized:
                # A phone whose user never accepts the key: every signature
                # is answered with a new token, a public key with nothing.
                self.send(A_AUTH, AUTH_TOKEN, 0, os.urandom(20))
                return
            self.connected = True
            self.send(A_CNXN, A_VERSION, MAX_PAYLOAD, self.device.banner().encode())
            return
        if command == A_AUTH and self.device.options.unauthorized:
            if arg0 == AUTH_SIGNATURE:
                self.send(A_AUTH, AUTH_TOKEN, 0, os.urandom(20))
            return
        if not self.connected:
            return  # anything before CNXN is ignored
        if command == A_AUTH:
            # We never ask for a signature; answer as an unlocked device would.
            self.send(A_CNXN, A_VERSION, MAX_PAYLOAD, self.device.banner().encode())
        elif command == A_OPEN:
            destination = data.rstrip(b"\0").decode("utf-8", "replace")
            with self.lock:
                local_id = self.next_id
                self.next_id += 1
                stream = Stream(self, local_id, arg0)
                self.streams[local_id] = stream
            service = self.device.service_for(destination)
            if service is None:
                self.forget(local_id)
                self.send(A_CLSE, 0, arg0)
                self.device.note("refused service: " + destination)
                return
            self.send(A_OKAY, local_id, arg0)
            threading.Thread(target=self.device.run_service, args=(service, stream, destination), daemon=True).start()
        elif command == A_OKAY:
            stream = self.streams.get(arg1)
            if stream:
                stream.okay()
        elif command == A_WRTE:
            stream = self.streams.get(arg1)
            if stream:
                stream.feed(data)
                self.send(A_OKAY, arg1, arg0)
        elif command == A_CLSE:
            with self.lock:
                stream = self.streams.pop(arg1, None)
            if stream:
                stream.hang_up()
        # Anything else (the obsolete SYNC) is ignored.


# ---------------------------------------------------------------- shell I/O


class CommandIO:
    """Where a command's input comes from and its output goes."""

    def __init__(self, stream, kind):
        self.stream = stream
        self.kind = kind  # "shell_v2", "shell" or "exec"
        self.stdin_buffer = bytearray()
        self.stdin_done = False

    def out(self, text):
        self._emit(SHELL_STDOUT, text)

    def err(self, text):
        self._emit(SHELL_STDERR, text)

    def _emit(self, channel, text):
        data = text.encode() if isinstance(text, str) else text
        if not data:
            return
        if self.kind == "shell_v2":
            self.stream.write(struct.pack("<BI", channel, len(data)) + data)
        else:
            if self.kind == "shell":
                # The old shell service runs commands on a terminal.
                data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            self.stream.write(data)

    def raw_out(self, data):
        """Binary standard output; the old shell service's terminal still turns LF into CRLF."""
        if not data:
            return
        if self.kind == "shell_v2":
            self.stream.write(struct.pack("<BI", SHELL_STDOUT, len(data)) + data)
        elif self.kind == "shell":
            self.stream.write(data.replace(b"\n", b"\r\n"))
        else:
            self.stream.write(data)

    def finish(self, code):
        if self.kind == "shell_v2":
            self.stream.write(struct.pack("<BIB", SHELL_EXIT, 1, code & 0xFF))

    def read_input(self, n):
        """Exactly n bytes of the command's standard input."""
        if self.kind != "shell_v2":
            return self.stream.read_exact(n)
        while len(self.stdin_buffer) < n:
            if self.stdin_done:
                raise Dropped("standard input ended early")
            self._next_packet()
        data = bytes(self.stdin_buffer[:n])
        del self.stdin_buffer[:n]
        return data

    def _next_packet(self):
        channel, length = struct.unpack("<BI", self.stream.read_exact(5))
        data = self.stream.read_exact(length) if length else b""
        if channel == SHELL_STDIN:
            self.stdin_buffer += data
        elif channel == SHELL_CLOSE_STDIN:
            self.stdin_done = True


# ---------------------------------------------------------------- the device


class Device:
    def __init__(self, options):
        self.options = options
        self.db_path = options.db
        self.files = options.files or os.path.splitext(options.db)[0] + "-files"
        os.makedirs(self.files, exist_ok=True)
        for folder in ("sdcard/Android/obb", "sdcard/Android/data", "sdcard/Download", "data/local/tmp"):
            os.makedirs(os.path.join(self.files, folder), exist_ok=True)
        self.work = tempfile.mkdtemp(prefix="fakedevice-")
        self.db_lock = threading.RLock()
        self.log_lock = threading.Lock()
        self.conn_lock = threading.Lock()
        self.connections = set()
        self.commands_run = 0
        self.sessions = {}
        self.next_session = 1000 + os.getpid() % 1000 * 1000
        self.delays = parse_delays(options.delay or "")
        self.wake_w = None  # set by serve()
        self.log = None  # the device's log, made at its first use (see DeviceLog)
        self.log_init = threading.Lock()

    def device_log(self):
        with self.log_init:
            if self.log is None:
                self.log = DeviceLog(self, self.load().get("logcat", {}))
            return self.log

    # -- bookkeeping

    def note(self, text):
        print("fakedevice[%d]: %s" % (os.getpid(), text), file=sys.stderr, flush=True)

    def log_command(self, kind, command):
        if not self.options.log:
            return
        line = "%s\t%s\n" % (kind, command.replace("\n", "\\n"))
        with self.log_lock:
            with open(self.options.log, "a", encoding="utf-8") as log:
                log.write(line)

    def load(self):
        with self.db_lock:
            with open(self.db_path, encoding="utf-8") as f:
                return json.load(f)

    def save(self, db):
        with self.db_lock:
            tmp = self.db_path + ".tmp"
            with open(tmp, "w", encoding="utf-8") as f:
                json.dump(db, f, indent=2)
                f.write("\n")
            os.replace(tmp, self.db_path)  # a reader never sees half a file

    def properties(self, db=None):
        db = db if db is not None else self.load()
        props = {
            "ro.product.model": "FakePhone",
            "ro.product.name": "fake",
            "ro.product.device": "fake",
            "ro.product.manufacturer": "Fake",
            "ro.product.cpu.abilist": "arm64-v8a,armeabi-v7a,armeabi",
            "ro.build.version.sdk": "30",
            "ro.build.version.release": "11",
        }
        props.update({k: str(v) for k, v in db.get("properties", {}).items()})
        if self.options.model:
            props["ro.product.model"] = self.options.model
        return props

    def banner(self):
        props = self.properties()
        # No trailing NUL: adb 29 would take it as part of the last feature.
        return "device::ro.product.name=%s;ro.product.model=%s;ro.product.device=%s;features=%s" % (
            props["ro.product.name"],
            props["ro.product.model"],
            props["ro.product.device"],
            self.options.features,
        )

    # -- commands counted for --die-after, delayed for --delay

    def begin_command(self, stream, kind, command, delay_keys):
        """Logs the command and applies its delay; raises Dropped when the device is to drop now."""
        with self.conn_lock:
            limit = self.options.die_after
            if limit is not None and self.commands_run >= limit:
                dying = True
            else:
                dying = False
                self.commands_run += 1
        if dying:
            self.log_command("dropped", command)
            self.request("D")
            stream.conn.gone.wait(5)
            raise Dropped("dropped on purpose")
        self.log_command(kind, command)
        self.pause(stream, delay_keys)

    def pause(self, stream, delay_keys):
        """Waits the longest delay of delay_keys; raises Dropped when the connection goes meanwhile."""
        delays = dict(self.delays)
        try:
            delays.update({k: float(v) for k, v in self.load().get("delays", {}).items()})
        except (OSError, ValueError):
            pass
        delay = max([delays.get(key, 0.0) for key in delay_keys] + [0.0])
        if delay > 0 and stream.conn.gone.wait(delay):
            raise Dropped("connection dropped during the delay")

    # -- services

    def service_for(self, destination):
        if destination.startswith("shell,v2") or destination.startswith("shell:") or destination == "shell":
            return self.shell_service
        if destination.startswith("exec:"):
            return self.exec_service
        if destination.startswith("sync:"):
            return self.sync_service
        return None

    def run_service(self, service, stream, destination):
        try:
            service(stream, destination)
        except Dropped:
            pass
        except Exception as error:  # a bug here must not kill the device
            self.note("service %r failed: %r" % (destination, error))
        finally:
            stream.close()

    def shell_service(self, stream, destination):
        if destination.startswith("shell,"):
            head, _, command = destination.partition(":")
            kind = "shell_v2" if "v2" in head.split(",") else "shell"
        else:
            kind = "shell"
            command = destination.partition(":")[2]
        io = CommandIO(stream, kind)
        if not command.strip():
            io.err("interactive shells are not supported by this fake device\n")
            io.finish(1)
            return
        code = self.run_command(io, kind, command)
        io.finish(code)

    def exec_service(self, stream, destination):
        io = CommandIO(stream, "exec")
        self.run_command(io, "exec", destination[len("exec:"):])

    # -- the sync service (adb push)

    def device_path(self, path):
        """Where a device path lives under our files folder (never outside it)."""
        parts = [p for p in path.split("/") if p not in ("", ".")]
        if ".." in parts:
            return None
        # /storage/emulated/0 and /sdcard are the same place on a phone.
        if parts[:3] == ["storage", "emulated", "0"]:
            parts = ["sdcard"] + parts[3:]
        elif parts[:2] == ["storage", "self"] and parts[2:3] == ["primary"]:
            parts = ["sdcard"] + parts[3:]
        return os.path.join(self.files, *parts) if parts else self.files

    def sync_service(self, stream, _destination):
        while True:
            ident, length = struct.unpack("<4sI", stream.read_exact(8))
            if ident == b"QUIT":
                return
            if length > 1024:
                self.sync_fail(stream, "path too long")
                return
            path = stream.read_exact(length).decode("utf-8", "replace")
            if ident in (b"STAT", b"LSTA"):
                self.sync_stat(stream, path)
            elif ident == b"SEND":
                if not self.sync_send(stream, path):
                    return
            elif ident == b"LIST":
                self.sync_list(stream, path)
            elif ident == b"RECV":
                self.sync_recv(stream, path)
            else:
                self.sync_fail(stream, "unknown sync request " + ident.decode("ascii", "replace"))
                return

    @staticmethod
    def sync_fail(stream, message):
        data = message.encode()
        stream.write(b"FAIL" + struct.pack("<I", len(data)) + data)

    def sync_stat(self, stream, path):
        local = self.device_path(path)
        try:
            st = os.stat(local) if local else None
        except OSError:
            st = None
        if st is None:
            stream.write(b"STAT" + struct.pack("<3I", 0, 0, 0))
        else:
            stream.write(b"STAT" + struct.pack("<3I", st.st_mode, st.st_size & 0xFFFFFFFF, int(st.st_mtime)))

    def sync_list(self, stream, path):
        local = self.device_path(path)
        if local and os.path.isdir(local):
            for name in sorted(os.listdir(local)):
                st = os.stat(os.path.join(local, name))
                data = name.encode()
                entry = struct.pack("<4I", st.st_mode, st.st_size & 0xFFFFFFFF, int(st.st_mtime), len(data))
                stream.write(b"DENT" + entry + data)
        stream.write(b"DONE" + struct.pack("<4I", 0, 0, 0, 0))

    def sync_recv(self, stream, path):
        local = self.device_path(path)
        if not local or not os.path.isfile(local):
            self.sync_fail(stream, "open failed: No such file or directory")
            return
        with open(local, "rb") as f:
            while True:
                chunk = f.read(64 * 1024)
                if not chunk:
                    break
                stream.write(b"DATA" + struct.pack("<I", len(chunk)) + chunk)
        stream.write(b"DONE" + struct.pack("<I", 0))

    def sync_send(self, stream, spec):
        path, _, mode = spec.rpartition(",")
        if not path:
            path, mode = spec, "33188"
        self.begin_command(stream, "sync", "push " + path, ["push"])
        local = self.device_path(path)
        data = bytearray()
        failure = None
        while True:
            ident, length = struct.unpack("<4sI", stream.read_exact(8))
            if ident == b"DATA":
                if length > 64 * 1024:
                    failure = "data chunk too large"
                    break
                data += stream.read_exact(length)
            elif ident == b"DONE":
                mtime = length
                break
            else:
                failure = "unexpected sync request " + ident.decode("ascii", "replace")
                break
        if failure is None and (local is None or local == self.files or os.path.isdir(local)):
            failure = "couldn't create file: Is a directory"
        if failure is not None:
            self.sync_fail(stream, failure)
            return False
        os.makedirs(os.path.dirname(local), exist_ok=True)
        tmp = local + ".fakedevice-part"
        with open(tmp, "wb") as f:
            f.write(data)
        try:
            os.chmod(tmp, int(mode) & 0o777)
        except ValueError:
            pass
        os.utime(tmp, (mtime, mtime))
        os.replace(tmp, local)
        stream.write(b"OKAY" + struct.pack("<I", 0))
        return True

    # -- commands

    def run_command(self, io, kind, command):
        try:
            words = shlex.split(command)
        except ValueError:
            words = command.split()
        words = without_redirections(words)
        if not words:
            return 0
        keys = [words[0]]
        if words[0] == "pm" and len(words) > 1:
            keys.append(words[1])
        if words[0] == "cmd" and len(words) > 2 and words[1] == "package":
            keys.append(words[2])
        self.begin_command(io.stream, kind, command, keys)
        return Commands(self, io).run(words)

    def remove_app_files(self, code_path):
        """Deletes an installed app's folder; never anything outside /data/app."""
        if code_path and code_path.startswith("/data/app/"):
            local = self.device_path(code_path)
            if local and os.path.dirname(local) == os.path.join(self.files, "data", "app"):
                shutil.rmtree(local, ignore_errors=True)

    # -- control from signals and from worker threads

    def request(self, what):
        if self.wake_w is not None:
            try:
                os.write(self.wake_w, what.encode())
            except OSError:
                pass

    def connection_ended(self, conn):
        with self.conn_lock:
            self.connections.discard(conn)

    def drop_all(self):
        with self.conn_lock:
            conns = list(self.connections)
        for conn in conns:
            conn.shut()


# ---------------------------------------------------------------- commands


def without_redirections(words):
    """The words of a command line without its redirections (adb adds `</dev/null`)."""
    out, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif re.fullmatch(r"\d*[<>]{1,2}", word):
            skip = True
        elif not re.match(r"\d*[<>]", word):
            out.append(word)
    return out


def parse_delays(text):
    delays = {}
    for item in filter(None, (part.strip() for part in text.split(","))):
        key, _, value = item.partition("=")
        delays[key.strip()] = float(value)
    return delays


def find_aapt2(option):
    if option:
        return option
    for candidate in AAPT2_CANDIDATES:
        if os.access(candidate, os.X_OK):
            return candidate
    return shutil.which("aapt2")


def read_manifest(aapt2, apk):
    """Package name, split name, version and SDK levels of an APK, via aapt2."""
    if not aapt2:
        raise ValueError("aapt2 is not available on the fake device's host")
    run = subprocess.run(
        [aapt2, "dump", "xmltree", "--file", "AndroidManifest.xml", apk],
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        text=True,
        check=False,
    )
    if run.returncode != 0:
        raise ValueError(run.stdout.strip().replace(apk + ": ", "") or "aapt2 failed")
    info = {"split": None, "versionCode": 0, "versionName": None, "minSdk": 1, "targetSdk": None}
    element = None
    for line in run.stdout.splitlines():
        stripped = line.strip()
        if stripped.startswith("E: "):
            element = stripped[3:].split(" ")[0]
            continue
        if not stripped.startswith("A: "):
            continue
        attribute = stripped[3:]
        name, _, value = attribute.partition("=")
        name = re.sub(r"\(0x[0-9a-f]+\)$", "", name).rsplit(":", 1)[-1] if "http" in name else name
        value = value.split(" (Raw:")[0].strip().strip('"')
        if element == "manifest":
            if name == "package":
                info["package"] = value
            elif name == "split":
                info["split"] = value
            elif name == "versionCode":
                info["versionCode"] = int(value, 0)
            elif name == "versionName":
                info["versionName"] = value
        elif element == "uses-sdk":
            if name == "minSdkVersion":
                info["minSdk"] = int(value, 0)
            elif name == "targetSdkVersion":
                info["targetSdk"] = int(value, 0)
    if "package" not in info:
        raise ValueError("no package name in the manifest")
    if info["targetSdk"] is None:
        info["targetSdk"] = info["minSdk"]
    return info


LEVELS = {"V": 2, "D": 3, "I": 4, "W": 5, "E": 6, "F": 7, "A": 7}


class DeviceLog:
    """The device's log buffers, filled by a script from the database's "logcat" object.

    {"processes": {"com.example.notes": {"pid": 1234, "uid": 10041}},
     "history": [ENTRY, ...],       # in the buffers before anyone reads them
     "script": [STEP, ...],         # played once, from the first `logcat -B`
     "rate": 0}                     # script entries a second (0: at once)

    ENTRY: {"process": NAME or "pid": N, "tid": N, "level": "I", "tag": T, "msg": M, "buffer": "main"}
    STEP: an ENTRY; {"start": NAME} (a new PID for NAME, and ActivityManager's "Start proc" line);
    {"crash": NAME} (a FATAL EXCEPTION block in the crash buffer); {"gate": G} (waits until
    something is written into the FIFO gate-G beside the database); {"drop": true} and
    {"listen": true} (as SIGUSR1 and SIGUSR2); {"generate": {"count": N, "rate": R, "process": NAME}}
    (N lines of a 20-character tag and a 60-character message, R a second, 0: at once).
    Entries carry the host's clock; header v4 (with the UID) from SDK 24, v3 from 21, v1 before.
    """

    BUFFERS = {"main": 0, "radio": 1, "events": 2, "system": 3, "crash": 4}
    KEEP = 200000  # entries the buffers hold, as logd's ring

    def __init__(self, device, config):
        self.device = device
        self.config = config
        self.sdk = int(device.properties().get("ro.build.version.sdk", "30"))
        self.cond = threading.Condition()
        self.entries = []  # (buffer id, packed entry)
        self.base = 0  # the number of entries[0]
        self.next_pid = 5000
        self.processes = {"system_server": (600, 1000)}
        for name, info in config.get("processes", {}).items():
            self.processes[name] = (int(info["pid"]), int(info.get("uid", 10000)))
        self.gates = os.path.dirname(os.path.abspath(device.db_path))
        for step in config.get("script", []):
            if "gate" in step:
                path = os.path.join(self.gates, "gate-" + step["gate"])
                if not os.path.exists(path):
                    os.mkfifo(path)
        start = time.time() - len(config.get("history", [])) * 0.001
        for i, entry in enumerate(config.get("history", [])):
            self.add(entry, start + i * 0.001)
        self.player = None
        self.readers = {}  # where each logcat run reads, for a generator that waits for them

    def buffer_ids(self):
        return [b for b in self.BUFFERS if b != "crash" or self.sdk >= 21]

    def pack(self, lid, pid, tid, uid, level, tag, msg, when):
        payload = bytes([LEVELS.get(level, 4)]) + tag.encode() + b"\0" + msg.encode() + b"\0"
        sec, nsec = int(when), int((when % 1) * 1e9)
        if self.sdk >= 24:
            header = struct.pack("<HHiiIIII", len(payload), 28, pid, tid, sec, nsec, lid, uid & 0xFFFFFFFF)
        elif self.sdk >= 21:
            header = struct.pack("<HHiiIII", len(payload), 24, pid, tid, sec, nsec, lid)
        else:
            header = struct.pack("<HHiiII", len(payload), 0, pid, tid, sec, nsec)
        return header + payload

    def append(self, items):
        with self.cond:
            self.entries.extend(items)
            if len(self.entries) > 2 * self.KEEP:
                drop = len(self.entries) - self.KEEP
                del self.entries[:drop]
                self.base += drop
            self.cond.notify_all()

    def add(self, entry, when=None):
        name = entry.get("process")
        if name is not None:
            pid, uid = self.processes.get(name, (0, 0))
        else:
            pid, uid = int(entry.get("pid", 1)), int(entry.get("uid", 0))
        lid = self.BUFFERS.get(entry.get("buffer", "main"), 0)
        if lid == 4 and self.sdk < 21:
            lid = 0
        self.append([(lid, self.pack(lid, pid, int(entry.get("tid", pid)), uid, entry.get("level", "I"),
                                     entry.get("tag", ""), entry.get("msg", ""), time.time() if when is None else when))])

    def clear(self, buffers):
        ids = {self.BUFFERS[b] for b in buffers}
        with self.cond:
            self.base += len(self.entries)
            kept = [e for e in self.entries if e[0] not in ids]
            self.base -= len(kept)
            self.entries = kept

    def start_player(self):
        with self.cond:
            if self.player is not None:
                return
            self.player = threading.Thread(target=self.play, daemon=True)
        self.player.start()

    def play(self):
        rate = float(self.config.get("rate", 0))
        for step in self.config.get("script", []):
            if "start" in step:
                name = step["start"]
                uid = self.processes.get(name, (0, 10000 + self.next_pid % 1000))[1]
                pid = self.next_pid
                self.next_pid += 1
                self.processes[name] = (pid, uid)
                if self.sdk >= 24:
                    text = "Start proc %d:%s/u0a%d for activity {%s/.MainActivity}" % (pid, name, uid - 10000, name)
                else:
                    text = "Start proc %s for activity %s/.MainActivity: pid=%d uid=%d gids={50041}" % (
                        name, name, pid, uid)
                self.add({"buffer": "system", "pid": 600, "uid": 1000, "level": "I", "tag": "ActivityManager",
                          "msg": text})
            elif "crash" in step:
                name = step["crash"]
                pid = self.processes.get(name, (0, 0))[0]
                stack = "\n".join([
                    "FATAL EXCEPTION: main",
                    "Process: %s, PID: %d" % (name, pid),
                    "java.lang.IllegalStateException: the note has no title",
                    "\tat %s.NoteActivity.onCreate(NoteActivity.java:42)" % name,
                    "\tat android.app.Activity.performCreate(Activity.java:8000)",
                ])
                self.add({"buffer": "crash", "process": name, "level": "E", "tag": "AndroidRuntime", "msg": stack})
                self.add({"buffer": "system", "pid": 600, "uid": 1000, "level": "I", "tag": "ActivityManager",
                          "msg": "Process %s (pid %d) has died" % (name, pid)})
            elif "gate" in step:
                with open(os.path.join(self.gates, "gate-" + step["gate"]), encoding="utf-8") as gate:
                    gate.read()
            elif step.get("drop"):
                self.device.request("D")
            elif step.get("listen"):
                self.device.request("L")
            elif "generate" in step:
                self.generate(step["generate"])
            else:
                self.add(step)
                if rate > 0:
                    time.sleep(1.0 / rate)

    def generate(self, spec):
        count, rate = int(spec.get("count", 1000)), float(spec.get("rate", 0))
        pid, uid = self.processes.get(spec.get("process", ""), (4242, 10099))
        begin = time.time()
        done = 0
        while done < count:
            # Batches of a millisecond's worth, on time against the clock.
            batch = max(1, int(rate / 1000)) if rate > 0 else 1000
            items = []
            for i in range(done, min(count, done + batch)):
                tag = "BenchTag%012d" % (i % 50)
                msg = ("line %09d of the benchmark stream, padded to sixty chars" % i)[:60].ljust(60, ".")
                items.append((0, self.pack(0, pid, pid, uid, "I", tag, msg, time.time())))
            done += len(items)
            if rate == 0:
                # As fast as the readers take it: none of them falls behind the ring.
                with self.cond:
                    while self.readers and min(self.readers.values()) < self.base + len(self.entries) - self.KEEP // 2:
                        self.cond.wait(0.5)
            self.append(items)
            if rate > 0:
                ahead = begin + done / rate - time.time()
                if ahead > 0:
                    time.sleep(ahead)

    def stream(self, io, buffers):
        ids = {self.BUFFERS[b] for b in buffers}
        self.start_player()
        with self.cond:
            at = self.base
        key = object()
        try:
            self.follow(io, ids, at, key)
        finally:
            with self.cond:
                self.readers.pop(key, None)
                self.cond.notify_all()
            # Tests wait for this line to know that the host ended the run.
            self.device.log_command("ended", "logcat")

    def follow(self, io, ids, at, key):
        while True:
            with self.cond:
                self.readers[key] = at
                self.cond.notify_all()
                while at >= self.base + len(self.entries):
                    if io.stream.remote_closed:
                        raise Dropped("the host closed the log")
                    self.cond.wait(0.5)
                at = max(at, self.base)
                batch = self.entries[at - self.base:]
                at = self.base + len(self.entries)
            data = b"".join(packed for lid, packed in batch if lid in ids)
            io.raw_out(data)


class Commands:
    """The device's shell: the few commands the program and adb use."""

    def __init__(self, device, io):
        self.device = device
        self.io = io

    def run(self, words):
        program = words[0]
        handler = {
            "pm": self.pm,
            "cmd": self.cmd,
            "dumpsys": self.dumpsys,
            "getprop": self.getprop,
            "echo": self.echo,
            "mkdir": self.mkdir,
            "rm": self.rm,
            "logcat": self.logcat,
            "ps": self.ps,
            "true": lambda _args: 0,
        }.get(program)
        if handler is None:
            self.io.err("/system/bin/sh: %s: not found\n" % program)
            return 127
        return handler(words[1:])

    # -- small helpers

    def fail(self, text, code=1):
        self.io.err(text + "\n")
        return code

    @staticmethod
    def find(db, name):
        for package in db.get("packages", []):
            if package.get("name") == name:
                return package
        return None

    def echo(self, args):
        self.io.out(" ".join(args) + "\n")
        return 0

    def mkdir(self, args):
        for path in (a for a in args if not a.startswith("-")):
            local = self.device.device_path(path)
            if local:
                os.makedirs(local, exist_ok=True)
        return 0

    def rm(self, args):
        code = 0
        for path in (a for a in args if not a.startswith("-")):
            local = self.device.device_path(path)
            if local and os.path.isfile(local):
                os.unlink(local)
            elif "-f" not in args and "-rf" not in args:
                self.io.err("rm: %s: No such file or directory\n" % path)
                code = 1
        return code

    def getprop(self, args):
        props = self.device.properties()
        if args:
            self.io.out(props.get(args[0], args[1] if len(args) > 1 else "") + "\n")
        else:
            self.io.out("".join("[%s]: [%s]\n" % item for item in sorted(props.items())))
        return 0

    # -- the log

    def logcat(self, args):
        buffers, clear, binary = set(), False, False
        i = 0
        while i < len(args):
            arg = args[i]
            if arg == "-b" and i + 1 < len(args):
                buffers.update(args[i + 1].split(","))
                i += 1
            elif arg == "-c":
                clear = True
            elif arg == "-B":
                binary = True
            i += 1
        log = self.device.device_log()
        buffers = buffers or {"main", "system", "crash"}
        unknown = [b for b in buffers if b not in log.buffer_ids()]
        if unknown:
            return self.fail("Unable to open log device '/dev/log/%s'" % unknown[0])
        if clear:
            log.clear(buffers)
            return 0
        if not binary:
            return self.fail("logcat: this fake device prints binary entries only (-B)")
        log.stream(self.io, buffers)
        return 0

    def ps(self, _args):
        log = self.device.device_log()
        lines = ["USER           PID  PPID     VSZ    RSS WCHAN            ADDR S NAME"]
        for name, (pid, uid) in sorted(log.processes.items(), key=lambda item: item[1][0]):
            user = "u0_a%d" % (uid - 10000) if uid >= 10000 else ("system" if uid == 1000 else "root")
            lines.append("%-12s %6d     1 1000000  10000 0                   0 S %s" % (user, pid, name))
        self.io.out("\n".join(lines) + "\n")
        return 0

    # -- pm and cmd package

    def cmd(self, args):
        if not args:
            return self.fail("cmd: no service specified")
        if args[0] != "package":
            return self.fail("cmd: Can't find service: " + args[0], 20)
        return self.package(args[1:])

    def pm(self, args):
        return self.package(args)

    def package(self, args):
        if not args:
            return self.fail("Error: no command specified")
        sub, rest = args[0], args[1:]
        table = {
            "list": self.list_packages,
            "path": self.path,
            "uninstall": self.uninstall,
            "install-existing": self.install_existing,
            "enable": lambda a: self.set_enabled(a, True),
            "disable-user": lambda a: self.set_enabled(a, False),
            "disable": lambda a: self.set_enabled(a, False),
            "install": self.install_streamed,
            "install-create": self.install_create,
            "install-write": self.install_write,
            "install-commit": self.install_commit,
            "install-abandon": self.install_abandon,
        }
        handler = table.get(sub)
        if handler is None:
            self.io.err("Unknown command: %s\n" % sub)
            return 255
        return handler(rest)

    @staticmethod
    def split_user(args):
        """The arguments without --user N, the user, and whether it was given."""
        out, user, given, i = [], "0", False, 0
        while i < len(args):
            if args[i] == "--user" and i + 1 < len(args):
                user, given = args[i + 1], True
                i += 2
                continue
            out.append(args[i])
            i += 1
        return out, user, given

    def list_packages(self, args):
        if not args or args[0] not in ("package", "packages"):
            return self.fail("Error: unknown list type '%s'" % (args[0] if args else ""))
        args, _user, _given = self.split_user(args[1:])
        options = set()
        filters = []
        for arg in args:
            if arg.startswith("--"):
                options.add(arg)
            elif arg.startswith("-"):
                options.update("-" + c for c in arg[1:])
            else:
                filters.append(arg)
        db = self.device.load()
        lines = []
        for package in db.get("packages", []):
            installed = package.get("installed", True)
            enabled = package.get("enabled", True)
            system = package.get("kind") == "system"
            if not installed and "-u" not in options:
                continue
            if "-3" in options and system or "-s" in options and not system:
                continue
            if "-d" in options and enabled or "-e" in options and not enabled:
                continue
            if filters and filters[0] not in package["name"]:
                continue
            line = "package:"
            if "-f" in options:
                line += package.get("codePath", "") + "/base.apk="
            line += package["name"]
            if "--show-versioncode" in options:
                line += " versionCode:%s" % package.get("versionCode", 0)
            if "-i" in options:
                line += "  installer=%s" % package.get("installer", "null")
            lines.append(line + "\n")
        self.io.out("".join(lines))
        return 0

    def path(self, args):
        args, _user, _given = self.split_user(args)
        package = self.find(self.device.load(), args[0]) if args else None
        if package is None or not package.get("installed", True):
            return 1
        out = "package:%s/base.apk\n" % package.get("codePath", "")
        for split in package.get("splits", []):
            out += "package:%s/split_%s.apk\n" % (package.get("codePath", ""), split)
        self.io.out(out)
        return 0

    def uninstall(self, args):
        with self.device.db_lock:
            args, _user, for_user = self.split_user(args)
            names = [a for a in args if not a.startswith("-")]
            if not names:
                return self.fail("Error: package name not specified")
            db = self.device.load()
            package = self.find(db, names[0])
            # Removing an app that is already gone for the user fails, as on a phone.
            if package is None or not package.get("installed", True):
                self.io.out("Failure [DELETE_FAILED_INTERNAL_ERROR]\n")
                return 1
            if for_user:
                package["installed"] = False
            elif package.get("kind") == "system":
                # A system app lives on the read-only system image.
                self.io.out("Failure [DELETE_FAILED_INTERNAL_ERROR]\n")
                return 1
            else:
                db["packages"].remove(package)
                self.device.remove_app_files(package.get("codePath"))
            self.device.save(db)
            self.io.out("Success\n")
            return 0

    def install_existing(self, args):
        with self.device.db_lock:
            args, user, _given = self.split_user(args)
            names = [a for a in args if not a.startswith("-")]
            if not names:
                return self.fail("Error: package name not specified")
            db = self.device.load()
            package = self.find(db, names[0])
            if package is None:
                self.io.out("android.content.pm.PackageManager$NameNotFoundException: "
                            "Package %s doesn't exist\n" % names[0])
                return 1
            package["installed"] = True
            self.device.save(db)
            self.io.out("Package %s installed for user: %s\n" % (names[0], user))
            return 0

    def set_enabled(self, args, enabled):
        with self.device.db_lock:
            args, _user, _given = self.split_user(args)
            names = [a for a in args if not a.startswith("-")]
            if not names:
                return self.fail("Error: no package or component specified")
            db = self.device.load()
            package = self.find(db, names[0])
            if package is None:
                return self.fail("Exception occurred while executing:\n"
                                 "java.lang.IllegalArgumentException: Unknown package: " + names[0])
            package["enabled"] = enabled
            self.device.save(db)
            self.io.out("Package %s new state: %s\n" % (names[0], "enabled" if enabled else "disabled-user"))
            return 0

    # -- installs

    @staticmethod
    def install_options(args):
        """Flags, the -S size, and the words that are not options."""
        takes_value = {"-S", "-i", "-p", "--user", "--install-location", "--originating-uri", "--referrer",
                       "--abi", "--force-uuid", "--install-reason", "--pkg", "--staged-ready-timeout"}
        flags, values, words, i = set(), {}, [], 0
        while i < len(args):
            arg = args[i]
            if arg in takes_value and i + 1 < len(args):
                values[arg] = args[i + 1]
                i += 2
                continue
            if arg.startswith("-") and arg != "-":
                flags.add(arg)
            else:
                words.append(arg)
            i += 1
        return flags, values, words

    def receive(self, values, words, target):
        """Writes the APK bytes (streamed after the command, or a device file) to target."""
        if "-S" in values:
            size = int(values["-S"])
            with open(target, "wb") as out:
                left = size
                while left:
                    chunk = self.io.read_input(min(left, 1 << 20))
                    out.write(chunk)
                    left -= len(chunk)
            return size
        source = self.device.device_path(words[0]) if words and words[0] != "-" else None
        if not source or not os.path.isfile(source):
            raise FileNotFoundError(words[0] if words else "-")
        shutil.copyfile(source, target)
        return os.path.getsize(target)

    def install_streamed(self, args):
        flags, values, words = self.install_options(args)
        session = self.new_session(flags)
        try:
            self.receive(values, words, os.path.join(session["dir"], "base.apk"))
        except FileNotFoundError as error:
            self.drop_session(session["id"])
            self.io.out("Error: Can't open file: %s\n" % error)
            return 1
        except Dropped:
            self.drop_session(session["id"])
            raise
        result = self.commit(session)
        # "committed": installed, the answer still on its way (a host that
        # gives up now does not know it).
        self.device.pause(self.io.stream, ["committed"])
        return 0 if result == "Success" else 1

    def new_session(self, flags):
        with self.device.conn_lock:
            number = self.device.next_session
            self.device.next_session += 1
        folder = os.path.join(self.device.work, "vmdl%d.tmp" % number)
        os.makedirs(folder)
        session = {"id": number, "flags": flags, "dir": folder}
        self.device.sessions[number] = session
        return session

    def drop_session(self, number):
        session = self.device.sessions.pop(number, None)
        if session:
            shutil.rmtree(session["dir"], ignore_errors=True)

    def session_arg(self, words):
        try:
            number = int(words[0])
        except (IndexError, ValueError):
            number = -1
        if number not in self.device.sessions:
            self.io.err("Exception occurred while executing:\n"
                        "java.lang.SecurityException: Caller has no access to session %d\n" % number)
            return None
        return self.device.sessions[number]

    def install_create(self, args):
        flags, _values, _words = self.install_options(args)
        session = self.new_session(flags)
        self.io.out("Success: created install session [%d]\n" % session["id"])
        return 0

    def install_write(self, args):
        _flags, values, words = self.install_options(args)
        session = self.session_arg(words)
        if session is None:
            return 255
        name = os.path.basename(words[1]) if len(words) > 1 else "base.apk"
        if not name.endswith(".apk"):
            name += ".apk"
        try:
            size = self.receive(values, words[2:], os.path.join(session["dir"], name))
        except FileNotFoundError as error:
            self.io.err("Error: Can't open file: %s\n" % error)
            return 1
        self.io.out("Success: streamed %d bytes\n" % size)
        return 0

    def install_commit(self, args):
        session = self.session_arg(args)
        if session is None:
            return 255
        return 0 if self.commit(session) == "Success" else 1

    def install_abandon(self, args):
        session = self.session_arg(args)
        if session is None:
            return 255
        self.drop_session(session["id"])
        self.io.out("Success\n")
        return 0

    def commit(self, session):
        """Installs a session's APKs as a phone would; prints and returns the verdict."""
        try:
            verdict = self.check_and_record(session)
        finally:
            self.drop_session(session["id"])
        self.io.out(verdict + "\n")
        return verdict

    def check_and_record(self, session):
        folder = session["dir"]
        tmp = "/data/app/vmdl%d.tmp" % session["id"]
        names = sorted(os.listdir(folder))
        if not names:
            return "Failure [INSTALL_FAILED_INVALID_APK: No packages staged in session %d]" % session["id"]
        aapt2 = find_aapt2(self.device.options.aapt2)
        parsed = []
        for name in names:
            try:
                parsed.append((name, read_manifest(aapt2, os.path.join(folder, name))))
            except ValueError as error:
                return "Failure [INSTALL_PARSE_FAILED_NOT_APK: Failed to parse %s/%s: %s]" % (tmp, name, error)
        bases = [p for p in parsed if p[1]["split"] is None]
        if not bases:
            return "Failure [INSTALL_FAILED_INVALID_APK: Full install must include a base package]"
        if len(bases) > 1:
            return "Failure [INSTALL_FAILED_INVALID_APK: Split base defined multiple times]"
        base_file, base = bases[0]
        if not PACKAGE_NAME.match(base["package"]):
            return "Failure [INSTALL_PARSE_FAILED_BAD_PACKAGE_NAME: Invalid manifest package: %s]" % base["package"]
        for _name, info in parsed:
            if info["package"] != base["package"]:
                return "Failure [INSTALL_FAILED_INVALID_APK: Split %s has inconsistent package name %s]" % (
                    info["split"], info["package"])
            if info["versionCode"] != base["versionCode"]:
                return ("Failure [INSTALL_FAILED_INVALID_APK: Split %s has inconsistent version code %d; expected %d]"
                        % (info["split"], info["versionCode"], base["versionCode"]))
        with self.device.db_lock:
            return self.record(session, parsed, base_file, base, tmp)

    def record(self, session, parsed, base_file, base, tmp):
        folder = session["dir"]
        db = self.device.load()
        sdk = int(self.device.properties(db).get("ro.build.version.sdk", "30"))
        if base["minSdk"] > sdk:
            return ("Failure [INSTALL_FAILED_OLDER_SDK: Failed parse during installPackageLI: %s/%s (at Binary XML"
                    " file line #7): Requires newer sdk version #%d (current version is #%d)]"
                    % (tmp, base_file, base["minSdk"], sdk))
        name = base["package"]
        old = self.find(db, name)
        refusal = chosen_refusal(db, base, old, session["flags"], "%s/%s" % (tmp, base_file))
        if refusal:
            return refusal
        if old is not None and base["versionCode"] < int(old.get("versionCode", 0)) and "-d" not in session["flags"]:
            return ("Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code %d is older "
                    "than current %s]" % (base["versionCode"], old.get("versionCode")))
        record = old
        if record is None:
            record = {"name": name, "kind": "user", "flags": list(DEFAULT_FLAGS), "enabled": True}
            db.setdefault("packages", []).append(record)
        if record.get("kind") == "system" and "UPDATED_SYSTEM_APP" not in record.get("flags", []):
            record["flags"] = list(record.get("flags", [])) + ["UPDATED_SYSTEM_APP"]
        serial = int(record.get("installCount", 0)) + 1
        old_code = record.get("codePath")
        code_path = "/data/app/%s-%d" % (name, serial)
        target = self.device.device_path(code_path)
        os.makedirs(target, exist_ok=True)
        splits = []
        for file_name, info in parsed:
            if info["split"] is None:
                shutil.copyfile(os.path.join(folder, file_name), os.path.join(target, "base.apk"))
            else:
                splits.append(info["split"])
                shutil.copyfile(os.path.join(folder, file_name), os.path.join(target, "split_%s.apk" % info["split"]))
        if old_code != code_path:
            self.device.remove_app_files(old_code)
        record.update({
            "versionCode": base["versionCode"],
            "versionName": base["versionName"] or str(base["versionCode"]),
            "minSdk": base["minSdk"],
            "targetSdk": base["targetSdk"],
            "codePath": code_path,
            "installed": True,
            "splits": sorted(splits),
            "installCount": serial,
            "lastUpdateTime": time.strftime("%Y-%m-%d %H:%M:%S"),
        })
        record.setdefault("firstInstallTime", record["lastUpdateTime"])
        lift_refusal(db, name)
        self.device.save(db)
        return "Success"

    # -- dumpsys

    def dumpsys(self, args):
        if not args:
            return self.fail("dumpsys: listing every service is not supported by this fake device")
        if args[0] != "package":
            self.io.err("Can't find service: %s\n" % args[0])
            return 0
        names = [a for a in args[1:] if not a.startswith("-")]
        if not names:
            return self.fail("dumpsys package: a package name is needed on this fake device")
        name = names[0]
        package = self.find(self.device.load(), name)
        if package is None:
            self.io.out("Unable to find package: %s\n" % name)
            return 0
        self.io.out(package_dump(package))
        return 0


# -- chosen refusals
#
# A test makes the device refuse a package's install with one of Android's
# answers ("refusals": {"com.example.x": "INSTALL_FAILED_TEST_ONLY"} in the
# database), and the device lifts it as Android does: the option that
# allows it, or for a different signing key an uninstall first. Once the
# package is installed the refusal is gone.

# code: (the install option that lifts it, or "uninstall", or None; pm's detail)
REFUSALS = {
    "INSTALL_FAILED_VERSION_DOWNGRADE":
        ("-d", "Downgrade detected: Update version code {new} is older than current {old}"),
    "INSTALL_FAILED_TEST_ONLY": ("-t", "installPackageLI"),
    "INSTALL_FAILED_DEPRECATED_SDK_VERSION":
        ("--bypass-low-target-sdk-block", "App package must target at least SDK version 23, but found {target}"),
    "INSTALL_FAILED_UPDATE_INCOMPATIBLE":
        ("uninstall", "Existing package {name} signatures do not match newer version; ignoring!"),
    "INSTALL_PARSE_FAILED_NO_CERTIFICATES": (None, "Failed collecting certificates for {apk}"),
}


def chosen_refusal(db, base, old, flags, apk):
    """pm's "Failure [...]" line when the database makes the device refuse this install, else None."""
    code = db.get("refusals", {}).get(base["package"])
    if code not in REFUSALS:
        return None
    lifted_by, detail = REFUSALS[code]
    if lifted_by == "uninstall" and old is None:
        return None
    if lifted_by and lifted_by.startswith("-") and lifted_by in flags:
        return None
    text = detail.format(name=base["package"], new=base["versionCode"],
                         old=old.get("versionCode", 0) if old else 0, target=base["targetSdk"], apk=apk)
    return "Failure [%s: %s]" % (code, text)


def lift_refusal(db, name):
    refusals = db.get("refusals")
    if refusals and name in refusals:
        del refusals[name]


def package_dump(p):
    """A `dumpsys package NAME` block shaped like a phone's."""
    name = p["name"]
    ident = "%07x" % (zlib.crc32(name.encode()) & 0xFFFFFFF)
    uid = (1000 if p.get("kind") == "system" else 10000) + zlib.crc32(name.encode()) % 9000
    code = p.get("codePath", "/data/app/%s-1" % name)
    flags = " ".join(p.get("flags", []))
    first = p.get("firstInstallTime", "2024-01-01 10:00:00")
    last = p.get("lastUpdateTime", first)
    enabled = 0 if p.get("enabled", True) else 3
    splits = ", ".join(["base"] + list(p.get("splits", [])))
    return (
        "Activity Resolver Table:\n"
        "  Non-Data Actions:\n"
        "      android.intent.action.MAIN:\n"
        "        %(ident)s %(name)s/.MainActivity filter 2b1c9e0\n"
        "          Action: \"android.intent.action.MAIN\"\n"
        "          Category: \"android.intent.category.LAUNCHER\"\n"
        "\n"
        "Key Set Manager:\n"
        "  [%(name)s]\n"
        "      Signing KeySets: 51\n"
        "\n"
        "Packages:\n"
        "  Package [%(name)s] (%(ident)s):\n"
        "    userId=%(uid)d\n"
        "    pkg=Package{%(ident)s %(name)s}\n"
        "    codePath=%(code)s\n"
        "    resourcePath=%(code)s\n"
        "    legacyNativeLibraryDir=%(code)s/lib\n"
        "    primaryCpuAbi=null\n"
        "    secondaryCpuAbi=null\n"
        "    versionCode=%(vc)s minSdk=%(min)s targetSdk=%(target)s\n"
        "    versionName=%(vn)s\n"
        "    splits=[%(splits)s]\n"
        "    apkSigningVersion=2\n"
        "    applicationInfo=ApplicationInfo{%(ident)s %(name)s}\n"
        "    flags=[ %(flags)s ]\n"
        "    privateFlags=[ PRIVATE_FLAG_ACTIVITIES_RESIZE_MODE_RESIZEABLE_VIA_SDK_VERSION ]\n"
        "    dataDir=/data/user/0/%(name)s\n"
        "    supportsScreens=[small, medium, large, xlarge, resizeable, anyDensity]\n"
        "    timeStamp=%(last)s\n"
        "    firstInstallTime=%(first)s\n"
        "    lastUpdateTime=%(last)s\n"
        "    installerPackageName=%(installer)s\n"
        "    signatures=PackageSignatures{%(ident)s version:2, signatures:[1a2b3c4d], past signatures:[]}\n"
        "    installPermissionsFixed=true\n"
        "    pkgFlags=[ %(flags)s ]\n"
        "    User 0: ceDataInode=%(inode)d installed=%(installed)s hidden=false suspended=false distractionFlags=0"
        " stopped=false notLaunched=false enabled=%(enabled)d instant=false virtual=false\n"
        "\n"
        "Dexopt state:\n"
        "  [%(name)s]\n"
        "    path: %(code)s/base.apk\n"
        "      arm64: [status=speed-profile] [reason=install]\n"
    ) % {
        "ident": ident, "name": name, "uid": uid, "code": code, "flags": flags, "first": first, "last": last,
        "vc": p.get("versionCode", 0), "min": p.get("minSdk", 1), "target": p.get("targetSdk", 1),
        "vn": p.get("versionName", ""), "splits": splits, "installer": p.get("installer", "null"),
        "inode": 100000 + zlib.crc32(name.encode()) % 900000,
        "installed": "true" if p.get("installed", True) else "false", "enabled": enabled,
    }


# ---------------------------------------------------------------- serving


def write_atomically(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def listen(host, port):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((host, port))
    sock.listen(16)
    return sock


def serve(device, options):
    listener = listen(options.host, options.port)
    port = listener.getsockname()[1]
    wake_r, wake_w = os.pipe()
    os.set_blocking(wake_w, False)
    device.wake_w = wake_w
    # Signals only queue a request; the loop below acts on it.
    signal.signal(signal.SIGUSR1, lambda *_: device.request("D"))
    signal.signal(signal.SIGUSR2, lambda *_: device.request("L"))
    signal.signal(signal.SIGTERM, lambda *_: device.request("Q"))
    signal.signal(signal.SIGINT, lambda *_: device.request("Q"))
    if options.pid_file:
        write_atomically(options.pid_file, "%d\n" % os.getpid())
    if options.port_file:
        try:
            is_fifo = stat.S_ISFIFO(os.stat(options.port_file).st_mode)
        except FileNotFoundError:
            is_fifo = False
        if is_fifo:
            # Whoever started the device waits on the FIFO until it listens.
            with open(options.port_file, "w", encoding="utf-8") as f:
                f.write("%d\n" % port)
        else:
            write_atomically(options.port_file, "%d\n" % port)
    print(port, flush=True)
    selector = selectors.DefaultSelector()
    selector.register(wake_r, selectors.EVENT_READ, "wake")
    selector.register(listener, selectors.EVENT_READ, "listen")
    try:
        while True:
            for key, _ in selector.select():
                if key.data == "listen":
                    try:
                        sock, _addr = listener.accept()
                    except OSError:
                        continue
                    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                    conn = Connection(device, sock)
                    with device.conn_lock:
                        device.connections.add(conn)
                    threading.Thread(target=conn.run, daemon=True).start()
                    continue
                for what in os.read(wake_r, 64).decode():
                    if what == "Q":
                        return
                    if what == "D" and listener is not None:
                        device.note("dropping every connection and refusing new ones")
                        selector.unregister(listener)
                        listener.close()
                        listener = None
                        device.drop_all()
                    elif what == "L" and listener is None:
                        device.note("listening again on port %d" % port)
                        listener = listen(options.host, port)
                        selector.register(listener, selectors.EVENT_READ, "listen")
    finally:
        device.drop_all()
        shutil.rmtree(device.work, ignore_errors=True)
        if options.pid_file:
            try:
                with open(options.pid_file, encoding="utf-8") as f:
                    if f.read().strip() == str(os.getpid()):
                        os.unlink(options.pid_file)
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser(
        description="A fake Android device for the real adb client: `adb connect 127.0.0.1:PORT`.",
        epilog="Signals: SIGUSR1 drops every connection and stops listening, SIGUSR2 listens again on the same "
        "port, SIGTERM stops the device.",
    )
    parser.add_argument("--db", required=True,
                        help="package database (JSON); read at every command, written after changes")
    parser.add_argument("--port", type=int, default=0, help="TCP port on the loopback address (0: any free port)")
    parser.add_argument("--host", default="127.0.0.1", help=argparse.SUPPRESS)
    parser.add_argument("--port-file", help="write the port here once listening")
    parser.add_argument("--pid-file", help="write the process id here once listening")
    parser.add_argument("--files", help="folder that holds the device's files (default: beside the database)")
    parser.add_argument("--log", help="append every command the device runs here, one per line: KIND<TAB>COMMAND")
    parser.add_argument("--model", help="ro.product.model (also in the connection banner)")
    parser.add_argument("--delay", help="seconds per command word, e.g. install=0.5,dumpsys=0.1,push=1 "
                        "(the database's \"delays\" object overrides it)")
    parser.add_argument("--die-after", type=int, help="serve this many commands; at the next one drop every "
                        "connection and stop listening (as SIGUSR1)")
    parser.add_argument("--features", default="shell_v2,cmd", help="features the device advertises (default: "
                        "shell_v2,cmd; without cmd adb installs by push and pm, without shell_v2 it uses shell:)")
    parser.add_argument("--unauthorized", action="store_true",
                        help="never accept the host's key: adb lists the device as unauthorized")
    parser.add_argument("--aapt2", help="aapt2 to read received APKs with (default: Debian's, then PATH)")
    options = parser.parse_args()
    try:
        parse_delays(options.delay or "")
    except ValueError:
        parser.error("--delay wants KEY=SECONDS[,KEY=SECONDS...]")
    device = Device(options)
    device.load()  # fail early on a bad database
    serve(device, options)


if __name__ == "__main__":
    main()
