"""A small client of the language server protocol that drives druxls over pipes."""
import json
import os
import select
import subprocess
import time


class Client:
    def __init__(self, program, cwd=None, env=None):
        self.proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=cwd, env=env)
        self.next_id = 1
        self.buffer = b""
        self.notifications = []
        self.published = {}  # by URI: the params of the last diagnostics published

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def _read_bytes(self, timeout):
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            raise TimeoutError("druxls did not answer")
        chunk = os.read(self.proc.stdout.fileno(), 1 << 16)
        if not chunk:
            raise EOFError("druxls closed its output")
        self.buffer += chunk

    def read_message(self, timeout=20):
        while b"\r\n\r\n" not in self.buffer:
            self._read_bytes(timeout)
        header, rest = self.buffer.split(b"\r\n\r\n", 1)
        length = None
        for line in header.split(b"\r\n"):
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        assert length is not None, "a message without Content-Length: %r" % header
        while len(rest) < length:
            self._read_bytes(timeout)
            header, rest = self.buffer.split(b"\r\n\r\n", 1)
        self.buffer = rest[length:]
        message = json.loads(rest[:length])
        if message.get("method") == "textDocument/publishDiagnostics":
            self.published[message["params"]["uri"]] = message["params"]
        return message

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params, raw_id=None):
        """Sends a request and returns its response; notifications that come first are kept."""
        ident = self.next_id if raw_id is None else raw_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": ident, "method": method, "params": params})
        return self.response_to(ident)

    def response_to(self, ident):
        while True:
            message = self.read_message()
            if "method" in message and "id" not in message:
                self.notifications.append(message)
            elif message.get("id") == ident:
                return message

    def next_response(self):
        while True:
            message = self.read_message()
            if "method" in message and "id" not in message:
                self.notifications.append(message)
            else:
                return message

    def diagnostics(self, uri):
        """The last diagnostics published for the uri, reading until a publication arrives."""
        while True:
            for message in reversed(self.notifications):
                if message["method"] == "textDocument/publishDiagnostics" and message["params"]["uri"] == uri:
                    self.notifications.remove(message)
                    return message["params"]["diagnostics"]
            message = self.read_message()
            if "method" in message and "id" not in message:
                self.notifications.append(message)

    def initialize(self, capabilities=None, options=None):
        params = {"processId": None, "rootUri": None, "capabilities": capabilities or {}}
        if options is not None:
            params["initializationOptions"] = options
        result = self.request("initialize", params)
        self.notify("initialized", {})
        return result

    def status(self):
        return self.request("druxls/status", None)["result"]

    def settle(self, timeout=60):
        """Waits until no analysis runs or is wanted, and no request waits for one; every
        message the server sent before is read then."""
        deadline = time.monotonic() + timeout
        while True:
            status = self.status()
            if not status["busy"] and status["wanted"] == 0 and status["waiting"] == 0:
                return status
            if time.monotonic() > deadline:
                raise TimeoutError("druxls did not settle: %r" % status)
            time.sleep(0.005)

    def finish(self):
        """shutdown and exit; returns the exit status."""
        response = self.request("shutdown", None)
        assert response.get("result", "missing") is None, response
        self.notify("exit", None)
        status = self.proc.wait(timeout=20)
        self.proc.stdin.close()
        self.proc.stdout.close()
        self.proc.stderr.close()
        return status

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def uri(path):
    from urllib.parse import quote
    return "file://" + quote(os.path.abspath(path))
