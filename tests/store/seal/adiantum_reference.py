#!/usr/bin/env python3
"""A second, independent Adiantum (XChaCha12, AES-256, NH, Poly1305), written from the
construction's description: the cipher tests compare ours with it on random blocks and tweaks.

Prints one JSON object per case: {"key", "tweak", "plain", "sealed"}, in hexadecimal.
Usage: adiantum_reference.py CASES BLOCK_SIZE TWEAK_SIZE
"""
import json
import os
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

MASK32 = 0xFFFFFFFF
P = (1 << 130) - 5


def rotl(v, n):
    return ((v << n) | (v >> (32 - n))) & MASK32


def chacha_rounds(state, rounds):
    x = list(state)

    def qr(a, b, c, d):
        x[a] = (x[a] + x[b]) & MASK32; x[d] = rotl(x[d] ^ x[a], 16)
        x[c] = (x[c] + x[d]) & MASK32; x[b] = rotl(x[b] ^ x[c], 12)
        x[a] = (x[a] + x[b]) & MASK32; x[d] = rotl(x[d] ^ x[a], 8)
        x[c] = (x[c] + x[d]) & MASK32; x[b] = rotl(x[b] ^ x[c], 7)

    for _ in range(rounds // 2):
        qr(0, 4, 8, 12); qr(1, 5, 9, 13); qr(2, 6, 10, 14); qr(3, 7, 11, 15)
        qr(0, 5, 10, 15); qr(1, 6, 11, 12); qr(2, 7, 8, 13); qr(3, 4, 9, 14)
    return x


SIGMA = list(struct.unpack('<4I', b'expand 32-byte k'))


def hchacha12(key, nonce16):
    x = chacha_rounds(SIGMA + list(struct.unpack('<8I', key)) + list(struct.unpack('<4I', nonce16)), 12)
    return struct.pack('<8I', *(x[0:4] + x[12:16]))


def xchacha12(key, nonce24, data):
    sub = list(struct.unpack('<8I', hchacha12(key, nonce24[:16])))
    tail = list(struct.unpack('<2I', nonce24[16:]))
    out = bytearray()
    for block in range((len(data) + 63) // 64):
        state = SIGMA + sub + [block & MASK32, block >> 32] + tail
        x = chacha_rounds(state, 12)
        stream = struct.pack('<16I', *[(a + b) & MASK32 for a, b in zip(x, state)])
        chunk = data[64 * block:64 * block + 64]
        out += bytes(a ^ b for a, b in zip(chunk, stream))
    return bytes(out)


def poly1305_hash(r_bytes, message):
    r = int.from_bytes(r_bytes, 'little') & 0x0FFFFFFC0FFFFFFC0FFFFFFC0FFFFFFF
    h = 0
    for i in range(0, len(message), 16):
        chunk = message[i:i + 16]
        n = int.from_bytes(chunk, 'little') + (1 << (8 * len(chunk)))
        h = (h + n) * r % P
    return h % (1 << 128)


def nh(key_words, message):
    sums = [0, 0, 0, 0]
    for u in range(len(message) // 16):
        m = struct.unpack('<4I', message[16 * u:16 * u + 16])
        k = key_words[4 * u:]
        for p in range(4):
            sums[p] += ((m[0] + k[4 * p]) & MASK32) * ((m[2] + k[4 * p + 2]) & MASK32)
            sums[p] += ((m[1] + k[4 * p + 1]) & MASK32) * ((m[3] + k[4 * p + 3]) & MASK32)
    return b''.join(struct.pack('<Q', s % (1 << 64)) for s in sums)


def nh_poly1305(key, message):
    point, nh_key = key[:16], list(struct.unpack('<268I', key[16:16 + 1072]))
    compressed = b''
    for i in range(0, len(message), 1024):
        chunk = message[i:i + 1024]
        chunk += bytes(-len(chunk) % 16)
        compressed += nh(nh_key, chunk)
    return poly1305_hash(point, compressed)


class Adiantum:
    def __init__(self, key):
        self.key = key
        derived = xchacha12(key, bytes([1]) + bytes(23), bytes(32 + 16 + 1088))
        self.aes = Cipher(algorithms.AES(derived[:32]), modes.ECB())
        self.tweak_point = derived[32:48]
        self.bulk_key = derived[48:]

    def hash(self, tweak, bulk):
        header = (8 * len(bulk)).to_bytes(16, 'little') + tweak
        return (poly1305_hash(self.tweak_point, header) + nh_poly1305(self.bulk_key, bulk)) % (1 << 128)

    def stream(self, middle, bulk):
        return xchacha12(self.key, middle + bytes([1]) + bytes(7), bulk)

    def encrypt(self, block, tweak):
        bulk, last = block[:-16], int.from_bytes(block[-16:], 'little')
        middle = ((last + self.hash(tweak, bulk)) % (1 << 128)).to_bytes(16, 'little')
        enc = self.aes.encryptor()
        middle = enc.update(middle) + enc.finalize()
        bulk = self.stream(middle, bulk)
        last = (int.from_bytes(middle, 'little') - self.hash(tweak, bulk)) % (1 << 128)
        return bulk + last.to_bytes(16, 'little')


def main():
    cases, size, tweak_size = (int(a) for a in sys.argv[1:4])
    for _ in range(cases):
        key, tweak, plain = os.urandom(32), os.urandom(tweak_size), os.urandom(size)
        sealed = Adiantum(key).encrypt(plain, tweak)
        print(json.dumps({'key': key.hex(), 'tweak': tweak.hex(), 'plain': plain.hex(), 'sealed': sealed.hex()}))


if __name__ == '__main__':
    main()
