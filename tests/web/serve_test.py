#!/usr/bin/env python3
"""The web edition's preview server (src/host/program/web/serve.py) on a folder of
its own: what it serves, what it refuses, and that a slow or broken client
cannot hold it. Standard library only.

    python3 tests/web/serve_test.py"""
import gzip
import http.client
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

kServer = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'src', 'host', 'program', 'web',
                       'serve.py')
kTimeout = 1.0  # the server's request timeout in these tests, in seconds


class PreviewServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        root = os.path.join(cls.tmp.name, 'web')
        os.mkdir(root)
        os.mkdir(os.path.join(root, 'sub'))
        cls.page = b'<!doctype html><title>page</title>' * 40
        with open(os.path.join(root, 'index.html'), 'wb') as f:
            f.write(cls.page)
        with open(os.path.join(root, 'index.html.gz'), 'wb') as f:
            f.write(gzip.compress(cls.page))
        with open(os.path.join(root, 'app.wasm'), 'wb') as f:
            f.write(bytes(range(256)))
        with open(os.path.join(root, 'sub', 'inner.js'), 'wb') as f:
            f.write(b'// inner\n')
        outside = os.path.join(cls.tmp.name, 'secret.txt')
        with open(outside, 'wb') as f:
            f.write(b'not for the browser\n')
        os.symlink(outside, os.path.join(root, 'out.txt'))
        os.symlink(os.path.join(root, 'sub', 'inner.js'), os.path.join(root, 'in.js'))
        os.symlink(cls.tmp.name, os.path.join(root, 'up'))
        cls.server = subprocess.Popen(
            [sys.executable, kServer, root, '--port=0', '--timeout=%g' % kTimeout],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = cls.server.stdout.readline()
        cls.port = int(line.split('http://127.0.0.1:')[1].split('/')[0])

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait(10)
        cls.stderr = cls.server.stderr.read()
        cls.server.stdout.close()
        cls.server.stderr.close()
        cls.tmp.cleanup()

    def get(self, path, headers=None, method='GET'):
        c = http.client.HTTPConnection('127.0.0.1', self.port, timeout=10)
        c.putrequest(method, path, skip_accept_encoding=True)
        for name, value in (headers or {}).items():
            c.putheader(name, value)
        c.endheaders()
        r = c.getresponse()
        body = r.read()
        c.close()
        return r, body

    def test_files_inside_are_served_with_their_type_and_nosniff(self):
        cases = [('/', 'text/html; charset=utf-8', self.page),
                 ('/app.wasm', 'application/wasm', bytes(range(256))),
                 ('/sub/inner.js', 'text/javascript; charset=utf-8', b'// inner\n'),
                 ('/in.js', 'text/javascript; charset=utf-8', b'// inner\n')]  # a link inside
        for path, ctype, body in cases:
            with self.subTest(path=path):
                r, got = self.get(path)
                self.assertEqual(r.status, 200)
                self.assertEqual(r.getheader('Content-Type'), ctype)
                self.assertEqual(r.getheader('X-Content-Type-Options'), 'nosniff')
                self.assertEqual(r.version, 11)
                self.assertEqual(got, body)

    def test_links_out_folders_and_missing_files_are_not_found(self):
        for path in ['/out.txt', '/up/secret.txt', '/../secret.txt', '/%2e%2e/secret.txt',
                     '/sub/', '/sub', '/up/', '/missing.js']:
            with self.subTest(path=path):
                r, body = self.get(path)
                self.assertEqual(r.status, 404)
                self.assertNotIn(b'not for the browser', body)
                self.assertNotIn(b'inner.js', body)  # no listing

    def test_a_path_that_is_no_file_name_is_a_clean_400(self):
        for path in ['/index.html%00', '/%00', '/a%0Ab', '/sub%5cinner.js', '/%ff%fe']:
            with self.subTest(path=path):
                r, body = self.get(path)
                self.assertEqual(r.status, 400)
                self.assertEqual(body, b'bad path\n')
        # ...and the server goes on answering.
        self.assertEqual(self.get('/')[0].status, 200)

    def test_gzip_goes_to_a_browser_that_accepts_it(self):
        r, body = self.get('/', {'Accept-Encoding': 'gzip, deflate, br'})
        self.assertEqual(r.getheader('Content-Encoding'), 'gzip')
        self.assertEqual(gzip.decompress(body), self.page)
        self.assertEqual(r.getheader('Vary'), 'Accept-Encoding')
        for refusing in ['', 'identity', 'gzip;q=0']:
            with self.subTest(accept=refusing):
                r, body = self.get('/', {'Accept-Encoding': refusing})
                self.assertIsNone(r.getheader('Content-Encoding'))
                self.assertEqual(body, self.page)

    def test_a_byte_range_of_a_plain_file(self):
        r, body = self.get('/app.wasm', {'Range': 'bytes=16-31'})
        self.assertEqual(r.status, 206)
        self.assertEqual(body, bytes(range(16, 32)))
        self.assertEqual(r.getheader('Content-Range'), 'bytes 16-31/256')
        r, body = self.get('/app.wasm', {'Range': 'bytes=-16'})
        self.assertEqual((r.status, body), (206, bytes(range(240, 256))))
        r, body = self.get('/app.wasm', {'Range': 'bytes=250-' + '9' * 5000})
        self.assertEqual((r.status, body), (206, bytes(range(250, 256))))

    def test_a_range_that_cannot_be_served_or_read_is_416_and_the_connection_lives(self):
        for header in ('bytes=300-', 'bytes=' + '9' * 5000 + '-', 'bytes=x-5', 'bytes=-',
                       'bytes=0-1,4-5', 'lines=0-1', 'bytes=5-2'):
            with self.subTest(header=header[:20]):
                r, body = self.get('/app.wasm', {'Range': header})
                self.assertEqual(r.status, 416)
                self.assertEqual(r.getheader('Content-Range'), 'bytes */256')
        # The server still answers on the same connection after a 416.
        c = http.client.HTTPConnection('127.0.0.1', self.port, timeout=10)
        for _ in range(2):
            c.putrequest('GET', '/app.wasm', skip_accept_encoding=True)
            c.putheader('Range', 'bytes=' + '9' * 5000 + '-')
            c.endheaders()
            r = c.getresponse()
            r.read()
            self.assertEqual(r.status, 416)
        c.close()

    def test_other_methods_are_refused(self):
        r, _ = self.get('/', method='POST')
        self.assertEqual(r.status, 405)
        self.assertEqual(r.getheader('Allow'), 'GET, HEAD')

    def test_a_half_sent_request_is_closed_after_the_timeout(self):
        socks = []
        try:
            for _ in range(20):
                s = socket.create_connection(('127.0.0.1', self.port), timeout=10)
                s.sendall(b'GET / HTTP/1.1\r\nHost: x\r\n')  # never finished
                socks.append(s)
            # One that trickles a byte at a time is held no longer.
            trickle = socket.create_connection(('127.0.0.1', self.port), timeout=10)
            socks.append(trickle)
            started = time.monotonic()
            for b in b'GET / HTTP/1.1\r\nX-Slow: ' + b'a' * 200:
                try:
                    trickle.sendall(bytes([b]))
                except OSError:
                    break  # closed by the server
                time.sleep(0.05)
                if time.monotonic() - started > 4 * kTimeout:
                    break
            # Every one of them is closed by the server: recv sees the end.
            for s in socks:
                s.settimeout(4 * kTimeout)
                try:
                    data = s.recv(1024)
                except ConnectionResetError:
                    data = b''
                self.assertEqual(data, b'', 'the server answered a request that never ended')
            self.assertLess(time.monotonic() - started, 4 * kTimeout + 1)
        finally:
            for s in socks:
                s.close()
        # A whole request still gets its answer meanwhile and afterwards.
        self.assertEqual(self.get('/')[0].status, 200)


if __name__ == '__main__':
    result = unittest.main(exit=False, verbosity=2).result
    stderr = PreviewServer.__dict__.get('stderr', '')
    if 'Traceback' in stderr:
        print('the server printed a traceback:\n' + stderr, file=sys.stderr)
        sys.exit(1)
    sys.exit(0 if result.wasSuccessful() else 1)
