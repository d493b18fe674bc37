#!/usr/bin/env python3
"""Makes the golden values of the two read-only protected forms, independently of the library.

Run once; its output files are committed and must not change:
  key_material.txt  a fixed test key-material setting (the "Enc2 " entropy and the "Enc " key data)
  user.key          a fixed data-protection key of the test user (32 bytes, hex)
  golden.txt        one "name=stored text" and one "name.plain=hex of the expected UTF-16 plaintext" a form

"Enc "  : hex of nonce (12) | AES-256-GCM ciphertext | tag (16), the key HKDF-SHA-256 of the key data with
          info "utilsdll buffer cipher v1" and no salt; the plaintext is UTF-8.
"Enc2 " : hex of a data-protection blob in user scope: "TLDP" | version 1 | scope 0 | nonce (12) |
          ciphertext | tag (16), AES-256-GCM under the user key, the first six bytes and the 64-byte "Enc2 "
          entropy as associated data; the plaintext is UTF-16LE with its terminator.
"""
import hashlib
import os

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

HERE = os.path.dirname(os.path.abspath(__file__))


def fixed(label, size):
    """Deterministic test bytes: SHA-512 in counter mode over a label."""
    out = b""
    counter = 0
    while len(out) < size:
        out += hashlib.sha512(f"{label}:{counter}".encode()).digest()
        counter += 1
    return out[:size]


ENC2_ENTROPY = fixed("enc2 entropy", 64)
ENC_KEY_DATA = fixed("enc key data", 32)
USER_KEY = fixed("user key", 32)

ENC_PLAIN = "Grüße aus Zürich, 東京 – Enc"
ENC2_PLAIN = "Pässwörd Enc2 ✓ 𝄞"


def enc_form(text):
    key = HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=b"utilsdll buffer cipher v1").derive(ENC_KEY_DATA)
    nonce = fixed("enc nonce", 12)
    sealed = AESGCM(key).encrypt(nonce, text.encode("utf-8"), None)
    return "Enc " + (nonce + sealed).hex().upper()


def enc2_form(text):
    header = b"TLDP" + bytes([1, 0])
    nonce = fixed("enc2 nonce", 12)
    plain = text.encode("utf-16-le") + b"\0\0"
    sealed = AESGCM(USER_KEY).encrypt(nonce, plain, header + ENC2_ENTROPY)
    return "Enc2 " + (header + nonce + sealed).hex().upper()


def main():
    with open(os.path.join(HERE, "key_material.txt"), "w") as f:
        f.write("# Fixed test key material of the golden values; not the shipped default.\n")
        f.write(f"enc2_entropy={ENC2_ENTROPY.hex()}\n")
        f.write(f"enc_key_data={ENC_KEY_DATA.hex()}\n")
    with open(os.path.join(HERE, "user.key"), "w") as f:
        f.write(USER_KEY.hex() + "\n")
    with open(os.path.join(HERE, "golden.txt"), "w") as f:
        f.write(f"enc={enc_form(ENC_PLAIN)}\n")
        f.write(f"enc.plain={ENC_PLAIN.encode('utf-16-le').hex()}\n")
        f.write(f"enc2={enc2_form(ENC2_PLAIN)}\n")
        f.write(f"enc2.plain={ENC2_PLAIN.encode('utf-16-le').hex()}\n")


if __name__ == "__main__":
    main()
