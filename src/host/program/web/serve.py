#!/usr/bin/env python3
"""Serves the web edition's folder on 127.0.0.1 until stopped: a preview
server for one person on this machine, not a public web server (put the
folder on a static host for that).

    serve.py DIR [--port=N] [--timeout=S] [--verbose] [--no-isolation]

N=0 takes any free port. Prints the address on its first line of output,
then one line per request with --verbose.

What it serves: regular files inside DIR only. A path is resolved to its
real place (symbolic links followed) and refused with 404 when that is
outside DIR, a folder (no listings; "/" is index.html) or anything but a
regular file; a path that cannot be a file name (a NUL or another control
character, a backslash, bad percent-encoding) is a 400. A request that
has not arrived whole within S seconds (5 unless told), or a kept-alive
connection idle that long, is closed. Responses are HTTP/1.1 with keep-alive,
X-Content-Type-Options: nosniff and Cache-Control: no-cache (a new build
is seen at the next load); a file's .br or .gz neighbour is sent instead
with Content-Encoding when the browser accepts it, and a single byte range
of an unencoded file gives 206; a Range header that cannot be served or
read (several ranges, another unit, no number) gives 416. The page is served cross-origin isolated
(the two Cross-Origin headers), which lets it hand the sound to its worklet
through shared memory; --no-isolation leaves them out, as a plain static
host would."""
import argparse
import email.utils
import http.server
import os
import re
import socketserver
import sys
import time
import urllib.parse

# Content types of the edition's files; anything else is sent as bytes.
kTypes = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png',
    '.svg': 'image/svg+xml', '.json': 'application/json',
    '.webmanifest': 'application/manifest+json', '.txt': 'text/plain; charset=utf-8',
    '.gz': 'application/gzip', '.br': 'application/x-brotli',
}
# Encoded neighbours, the smaller kind first.
kEncodings = (('br', '.br'), ('gzip', '.gz'))
kRange = re.compile(r'bytes=([0-9]*)-([0-9]*)$')
# Longer positions than this lie beyond any file (and int() refuses
# thousands of digits).
kMaxDigits = 18


def accepted_encodings(header):
    """The content codings an Accept-Encoding header allows (q above 0)."""
    codings = set()
    for part in (header or '').split(','):
        name, _, params = part.strip().partition(';')
        q = 1.0
        m = re.search(r'q\s*=\s*([0-9.]+)', params)
        if m:
            try:
                q = float(m.group(1))
            except ValueError:
                q = 0.0
        if name and q > 0:
            codings.add(name.strip().lower())
    return codings


class DeadlineReader:
    """The request side of a connection, read against a deadline: the whole
    request (and the idle time before it) must arrive by then, however
    slowly its bytes trickle in."""

    def __init__(self, sock, write_timeout):
        self.sock = sock
        self.write_timeout = write_timeout
        self.buf = b''
        self.deadline = time.monotonic() + write_timeout

    def _more(self):
        left = self.deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError('request not complete in time')
        self.sock.settimeout(left)
        try:
            return self.sock.recv(65536)
        finally:
            self.sock.settimeout(self.write_timeout)

    def readline(self, limit=-1):
        while b'\n' not in self.buf and (limit < 0 or len(self.buf) < limit):
            data = self._more()
            if not data:
                break
            self.buf += data
        end = self.buf.find(b'\n') + 1 or len(self.buf)
        if limit >= 0:
            end = min(end, limit)
        line, self.buf = self.buf[:end], self.buf[end:]
        return line

    def read(self, n=-1):
        while n < 0 or len(self.buf) < n:
            data = self._more()
            if not data:
                break
            self.buf += data
        n = len(self.buf) if n < 0 else n
        data, self.buf = self.buf[:n], self.buf[n:]
        return data

    def close(self):
        pass


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    server_version = 'velmar-preview'
    sys_version = ''
    root = '.'          # the real path of the served folder
    timeout = 5         # seconds for a request to arrive, or a connection to idle
    verbose = False
    isolated = True

    def setup(self):
        super().setup()
        self.rfile = DeadlineReader(self.connection, self.timeout)

    def handle_one_request(self):
        self.rfile.deadline = time.monotonic() + self.timeout
        super().handle_one_request()

    def do_GET(self):
        self.send_file(head=False)

    def do_HEAD(self):
        self.send_file(head=True)

    def do_POST(self):
        self.close_connection = True  # its body is not read
        self.send_plain(405, 'only GET and HEAD are served', [('Allow', 'GET, HEAD')])

    do_PUT = do_DELETE = do_PATCH = do_OPTIONS = do_POST

    # ---- paths ----

    def local_path(self):
        """The real path of the file asked for; None with the error sent."""
        raw = urllib.parse.urlsplit(self.path).path
        try:
            path = urllib.parse.unquote(raw, errors='strict')
        except UnicodeDecodeError:
            path = None
        if (path is None or not path.startswith('/') or '\\' in path
                or any(ord(c) < 32 or ord(c) == 127 for c in path)):
            self.send_plain(400, 'bad path')
            return None
        if path.endswith('/'):
            if path != '/':
                self.send_plain(404, 'not found')  # folders are not listed
                return None
            path = '/index.html'
        found = self.inside(os.path.join(self.root, path.lstrip('/')))
        if found is None:
            self.send_plain(404, 'not found')
        return found

    def inside(self, candidate):
        """candidate's real path when it is a regular file in the folder."""
        try:
            real = os.path.realpath(candidate)
        except (OSError, ValueError):
            return None
        if os.path.commonpath([self.root, real]) != self.root or not os.path.isfile(real):
            return None
        return real

    # ---- responses ----

    def send_plain(self, status, text, extra=()):
        body = (text + '\n').encode()
        self.send_response(status)
        self.send_header('Content-Type', 'text/plain; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(body)

    def end_headers(self):
        self.send_header('X-Content-Type-Options', 'nosniff')
        self.send_header('Cache-Control', 'no-cache')
        if self.isolated:
            self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
            self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        super().end_headers()

    def choose_encoding(self, path):
        """(file to send, its Content-Encoding or None)."""
        accepted = accepted_encodings(self.headers.get('Accept-Encoding'))
        for coding, suffix in kEncodings:
            if coding in accepted:
                encoded = self.inside(path + suffix)
                if encoded is not None:
                    return encoded, coding
        return path, None

    def byte_range(self, size):
        """(first, last) of a single satisfiable range, None for the whole
        file, or False when the range cannot be satisfied or read (several
        ranges, another unit, no number, a stray character)."""
        header = self.headers.get('Range')
        if header is None:
            return None
        m = kRange.match(header.strip())
        if not m or (not m.group(1) and not m.group(2)):
            return False

        def position(digits):
            return int(digits) if len(digits) <= kMaxDigits else 10 ** kMaxDigits

        if m.group(1):
            first = position(m.group(1))
            last = min(position(m.group(2)), size - 1) if m.group(2) else size - 1
        else:
            first, last = max(0, size - position(m.group(2))), size - 1
        if first >= size or first > last:
            return False
        return first, last

    def send_file(self, head):
        path = self.local_path()
        if path is None:
            return
        ctype = kTypes.get(os.path.splitext(path)[1].lower(), 'application/octet-stream')
        sent, coding = self.choose_encoding(path)
        try:
            f = open(sent, 'rb')
        except OSError:
            self.send_plain(404, 'not found')
            return
        with f:
            self.send_open_file(f, ctype, coding, head)

    def send_open_file(self, f, ctype, coding, head):
        stat = os.fstat(f.fileno())
        etag = '"%x-%x%s"' % (stat.st_mtime_ns, stat.st_size, '-' + coding if coding else '')
        common = [('ETag', etag), ('Vary', 'Accept-Encoding')]
        if etag in [t.strip() for t in (self.headers.get('If-None-Match') or '').split(',')]:
            self.send_response(304)
            for name, value in common:
                self.send_header(name, value)
            self.end_headers()
            return
        size = stat.st_size
        span = self.byte_range(size) if coding is None else None
        if span is False:
            self.send_plain(416, 'range not satisfiable', [('Content-Range', 'bytes */%d' % size)])
            return
        first, last = span if span else (0, size - 1)
        self.send_response(206 if span else 200)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(max(0, last - first + 1)))
        self.send_header('Last-Modified', email.utils.formatdate(stat.st_mtime, usegmt=True))
        for name, value in common:
            self.send_header(name, value)
        if coding:
            self.send_header('Content-Encoding', coding)
        else:
            self.send_header('Accept-Ranges', 'bytes')
        if span:
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (first, last, size))
        self.end_headers()
        if head:
            return
        f.seek(first)
        left = last - first + 1
        while left > 0:
            block = f.read(min(left, 1 << 16))
            if not block:
                break
            self.wfile.write(block)
            left -= len(block)

    def log_message(self, fmt, *args):
        if self.verbose:
            super().log_message(fmt, *args)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 128  # the listen backlog

    def handle_error(self, request, client_address):
        # A browser that goes away mid-response is no news; anything else
        # is told in one line, not a traceback.
        err = sys.exc_info()[1]
        if not isinstance(err, (ConnectionError, TimeoutError)):
            print(f'velmar: request from {client_address[0]} failed: {err!r}', file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description='Serve the web edition on 127.0.0.1 (a local preview).')
    parser.add_argument('dir')
    parser.add_argument('--port', type=int, default=8080)
    parser.add_argument('--timeout', type=float, default=5.0,
                        help='seconds a request may take to arrive, or a connection may idle')
    parser.add_argument('--verbose', action='store_true')
    parser.add_argument('--no-isolation', action='store_true',
                        help='leave out the cross-origin isolation headers')
    args = parser.parse_args()
    if not 0 <= args.port <= 65535:
        parser.error('--port must be 0..65535')
    if not 0 < args.timeout <= 3600:
        parser.error('--timeout must be more than 0 and at most 3600 seconds')
    if not os.path.isdir(args.dir):
        parser.error(f'{args.dir} is not a folder')
    Handler.root = os.path.realpath(args.dir)
    Handler.timeout = args.timeout
    Handler.verbose = args.verbose
    Handler.isolated = not args.no_isolation
    try:
        server = Server(('127.0.0.1', args.port), Handler)
    except OSError as e:
        print(f'velmar: cannot serve on port {args.port}: {e.strerror}', file=sys.stderr)
        return 1
    print(f'velmar: serving the web edition at http://127.0.0.1:{server.server_port}/ '
          '(Ctrl+C to stop; a local preview, not for the public)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
