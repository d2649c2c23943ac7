#!/usr/bin/env python3
"""A home router for tests: NAT-PMP (RFC 6886) on UDP 5351, SSDP on 239.255.255.250:1900
with an Internet Gateway Device (description and SOAP control over HTTP), and a STUN
binding server (RFC 5389) on UDP 3478.

It runs only inside the router namespace that tests/support/router_netns.sh makes, on the
router side of its veth (192.0.2.1). Every request it sees is written to --log as one JSON
object per line; the first line is {"event": "ready"} once every socket is bound.

Behaviours are chosen by flag, so that one test table can walk the ways a router answers:
  --pmp    ok | off | silent | pcp | refuse | otherport | truncated | oversized | foreign
           | wrongsource | zero
  --upnp   ok | off | v2 | ppp | flood | loc-loopback | loc-name | loc-ftp | notxml | deep
           | drip | huge | ctl-off | fault718 | fault725 | html | junkip | ctrlchars
  --stun   on | off
  --outside the outside address reported (192.88.99.7)
"""

import argparse
import json
import socket
import struct
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROUTER = "192.0.2.1"
HTTP_PORT = 5000
SSDP_GROUP = "239.255.255.250"
STUN_COOKIE = 0x2112A442


class Log:
    def __init__(self, path):
        self._file = open(path, "a", buffering=1)
        self._mu = threading.Lock()

    def write(self, **record):
        record["t"] = time.time()
        with self._mu:
            self._file.write(json.dumps(record) + "\n")


# ---------------------------------------------------------------------------- NAT-PMP

def pmp_answers(mode, outside, data, epoch):
    """The datagrams to send back for one request, or an empty list."""
    if len(data) < 2 or data[0] != 0:
        return []
    op = data[1]
    if mode == "pcp":
        # A PCP-only router: version 2, result 1 (UNSUPP_VERSION).
        return [bytes([2, 128 | op, 0, 1]) + struct.pack("!I", epoch) + bytes(16)]
    if op == 0:
        addr = socket.inet_aton("0.0.0.0" if mode == "zero" else outside)
        answer = struct.pack("!BBHI", 0, 128, 0, epoch) + addr
        if mode == "foreign":
            answer = struct.pack("!BBHI", 0, 130, 0, epoch) + bytes(8)
    elif op in (1, 2) and len(data) >= 12:
        private, public, lifetime = struct.unpack("!HHI", data[4:12])
        result = 2 if mode == "refuse" and lifetime > 0 else 0
        granted = public + 1 if mode == "otherport" and lifetime > 0 else public
        answer = struct.pack("!BBHIHHI", 0, 128 + op, result, epoch, private, granted, lifetime)
        if mode == "foreign":
            answer = struct.pack("!BBHI", 0, 128, 0, epoch) + socket.inet_aton(outside)
    else:
        return []
    if mode == "truncated":
        return [answer[:6]]
    if mode == "oversized":
        return [answer + b"\xff" * 1000]
    return [answer]


def serve_pmp(args, log):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((ROUTER, 5351))
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind((ROUTER, 5352))
    start = time.time()

    def run():
        while True:
            data, peer = sock.recvfrom(2048)
            record = {"proto": "natpmp", "from": peer[0], "size": len(data)}
            if len(data) >= 12 and data[1] in (1, 2):
                private, public, lifetime = struct.unpack("!HHI", data[4:12])
                record.update(op="map", protocol="udp" if data[1] == 1 else "tcp",
                              port=public, lifetime=lifetime)
            elif len(data) >= 2 and data[1] == 0:
                record.update(op="address")
            log.write(**record)
            if args.pmp == "silent":
                continue
            for answer in pmp_answers(args.pmp, args.outside, data, int(time.time() - start)):
                (other if args.pmp == "wrongsource" else sock).sendto(answer, peer)

    threading.Thread(target=run, daemon=True).start()


# ---------------------------------------------------------------------------- UPnP IGD

def service_type(mode):
    if mode == "v2":
        return "urn:schemas-upnp-org:service:WANIPConnection:2"
    if mode == "ppp":
        return "urn:schemas-upnp-org:service:WANPPPConnection:1"
    return "urn:schemas-upnp-org:service:WANIPConnection:1"


def description(mode):
    control = "/ctl/conn"
    if mode == "ctl-off":
        control = "http://127.0.0.1:%d/ctl/conn" % HTTP_PORT
    return f"""<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<device>
<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
<friendlyName>Test router</friendlyName>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId>
<controlURL>/ctl/cif</controlURL><eventSubURL>/evt/cif</eventSubURL><SCPDURL>/cif.xml</SCPDURL>
</service></serviceList>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
<serviceList><service>
<serviceType>{service_type(mode)}</serviceType>
<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>
<controlURL>{control}</controlURL><eventSubURL>/evt/conn</eventSubURL><SCPDURL>/conn.xml</SCPDURL>
</service></serviceList>
</device></deviceList>
</device></deviceList>
</device>
</root>
"""


def soap_value(body, name):
    start = body.find("<" + name + ">")
    end = body.find("</" + name + ">")
    if start < 0 or end < 0:
        return ""
    return body[start + len(name) + 2:end]


def soap_answer(action, stype, values):
    inner = "".join(f"<{k}>{v}</{k}>" for k, v in values.items())
    return (
        '<?xml version="1.0"?>\r\n'
        '<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
        's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
        f'<u:{action}Response xmlns:u="{stype}">{inner}</u:{action}Response>'
        "</s:Body></s:Envelope>\r\n")


def soap_fault(code, text):
    return (
        '<?xml version="1.0"?>\r\n'
        '<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
        's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><s:Fault>'
        "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
        '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0">'
        f"<errorCode>{code}</errorCode><errorDescription>{text}</errorDescription>"
        "</UPnPError></detail></s:Fault></s:Body></s:Envelope>\r\n")


def make_handler(args, log):
    mode = args.upnp

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def send(self, status, body, kind="text/xml"):
            data = body.encode() if isinstance(body, str) else body
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            log.write(proto="http", op="get", path=self.path, peer=self.client_address[0])
            if not self.path.startswith("/desc"):
                return self.send(404, "")
            if mode == "notxml":
                return self.send(200, "this is { not ] xml <<<", "text/plain")
            if mode == "deep":
                return self.send(200, "<a>" * 10000 + "</a>" * 10000)
            if mode == "huge":
                filler = "<x>" + "y" * 1000 + "</x>\n"
                return self.send(200, "<root>" + filler * 4096 + "</root>")
            if mode == "drip":
                self.send_response(200)
                self.send_header("Content-Type", "text/xml")
                self.send_header("Content-Length", "100000")
                self.end_headers()
                try:
                    for _ in range(100):
                        self.wfile.write(b"<")
                        self.wfile.flush()
                        time.sleep(0.2)
                except OSError:
                    pass
                return
            self.send(200, description(mode))

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0") or 0)
            body = self.rfile.read(min(length, 1 << 20)).decode(errors="replace")
            action = self.headers.get("SOAPAction", "").strip('"').split("#")[-1]
            record = {"proto": "upnp", "op": action, "path": self.path}
            if action in ("AddPortMapping", "DeletePortMapping"):
                record.update(port=int(soap_value(body, "NewExternalPort") or 0),
                              protocol=soap_value(body, "NewProtocol"),
                              remote=soap_value(body, "NewRemoteHost"))
            if action == "AddPortMapping":
                record.update(internal=int(soap_value(body, "NewInternalPort") or 0),
                              client=soap_value(body, "NewInternalClient"),
                              enabled=soap_value(body, "NewEnabled"),
                              description=soap_value(body, "NewPortMappingDescription"),
                              lease=int(soap_value(body, "NewLeaseDuration") or 0))
            log.write(**record)
            stype = service_type(mode)
            if mode == "html":
                return self.send(200, "<html><body><h1>Login</h1></body></html>", "text/html")
            if action == "GetExternalIPAddress":
                address = args.outside
                if mode == "junkip":
                    address = "not-an-address"
                elif mode == "ctrlchars":
                    address = "".join(chr(1 + i % 30) for i in range(10240))
                return self.send(200, soap_answer(action, stype, {"NewExternalIPAddress": address}))
            if action == "AddPortMapping" and mode == "fault718":
                return self.send(500, soap_fault(718, "ConflictInMappingEntry"))
            if action == "AddPortMapping" and mode == "fault725":
                return self.send(500, soap_fault(725, "OnlyPermanentLeasesSupported"))
            if action in ("AddPortMapping", "DeletePortMapping"):
                return self.send(200, soap_answer(action, stype, {}))
            if action == "GetSpecificPortMappingEntry":
                entry = {"NewInternalPort": soap_value(body, "NewExternalPort"),
                         "NewInternalClient": self.client_address[0], "NewEnabled": "1",
                         "NewPortMappingDescription": "Fizzmoot", "NewLeaseDuration": "600"}
                return self.send(200, soap_answer(action, stype, entry))
            if action == "GetStatusInfo":
                status = {"NewConnectionStatus": "Connected", "NewLastConnectionError":
                          "ERROR_NONE", "NewUptime": "100"}
                return self.send(200, soap_answer(action, stype, status))
            self.send(500, soap_fault(401, "Invalid Action"))

    return Handler


def location(mode):
    if mode == "loc-loopback":
        return "http://127.0.0.1:%d/desc.xml" % HTTP_PORT
    if mode == "loc-name":
        return "http://router.lan:%d/desc.xml" % HTTP_PORT
    if mode == "loc-ftp":
        return "ftp://%s/desc.xml" % ROUTER
    return "http://%s:%d/desc.xml" % (ROUTER, HTTP_PORT)


def ssdp_answer(st, where, n=0):
    return ("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: %s\r\n"
            "USN: uuid:fake-%d::%s\r\nEXT:\r\nSERVER: Test/1.0 UPnP/1.1 Fake/1.0\r\n"
            "LOCATION: %s\r\n\r\n" % (st, n, st, where)).encode()


def serve_upnp(args, log):
    server = ThreadingHTTPServer((ROUTER, HTTP_PORT), make_handler(args, log))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("", 1900))
    membership = socket.inet_aton(SSDP_GROUP) + socket.inet_aton(ROUTER)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
    out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    out.bind((ROUTER, 0))

    def run():
        while True:
            data, peer = sock.recvfrom(4096)
            text = data.decode(errors="replace")
            if not text.startswith("M-SEARCH"):
                continue
            st = ""
            for line in text.split("\r\n"):
                if line.lower().startswith("st:"):
                    st = line[3:].strip()
            log.write(proto="ssdp", op="search", st=st, peer=peer[0])
            if args.upnp == "flood":
                for n in range(10000):
                    where = "http://%s:%d/desc%d.xml" % (ROUTER, HTTP_PORT, n)
                    out.sendto(ssdp_answer(st, where, n), peer)
                continue
            out.sendto(ssdp_answer(st, location(args.upnp)), peer)

    threading.Thread(target=run, daemon=True).start()


# ---------------------------------------------------------------------------- STUN

def stun_answer(data, outside, port):
    if len(data) < 20:
        return None
    kind, length, cookie = struct.unpack("!HHI", data[:8])
    if kind != 0x0001 or cookie != STUN_COOKIE:
        return None
    txid = data[8:20]
    xport = port ^ (STUN_COOKIE >> 16)
    xaddr = struct.unpack("!I", socket.inet_aton(outside))[0] ^ STUN_COOKIE
    attr = struct.pack("!HHBBHI", 0x0020, 8, 0, 1, xport, xaddr)
    return struct.pack("!HHI", 0x0101, len(attr), STUN_COOKIE) + txid + attr


def serve_stun(args, log):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((ROUTER, 3478))

    def run():
        while True:
            data, peer = sock.recvfrom(2048)
            answer = stun_answer(data, args.outside, peer[1])
            log.write(proto="stun", op="binding" if answer else "other", peer=peer[0],
                      port=peer[1])
            if answer:
                sock.sendto(answer, peer)

    threading.Thread(target=run, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--pmp", default="ok")
    parser.add_argument("--upnp", default="off")
    parser.add_argument("--stun", default="on")
    parser.add_argument("--outside", default="192.88.99.7")
    args = parser.parse_args()
    log = Log(args.log)
    if args.pmp != "off":
        serve_pmp(args, log)
    if args.upnp != "off":
        serve_upnp(args, log)
    if args.stun == "on":
        serve_stun(args, log)
    log.write(event="ready", pmp=args.pmp, upnp=args.upnp, outside=args.outside)
    threading.Event().wait()


if __name__ == "__main__":
    main()
