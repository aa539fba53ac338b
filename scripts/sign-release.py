#!/usr/bin/env python3
"""Signs a program update package with the maker's Ed25519 key (libsodium through ctypes).

  sign-release.py keygen SECRET_KEY_FILE     makes a key pair: the secret key goes into the file
                                             (readable by its owner only), the public key is
                                             printed in Base64 for update/MakerKey.cpp
  sign-release.py sign SECRET_KEY_FILE PACKAGE
                                             writes PACKAGE.sig: the Base64 signature the program
                                             checks before it applies the package
  sign-release.py verify PUBLIC_KEY_BASE64 PACKAGE
                                             checks PACKAGE.sig against the public key
"""
import base64
import ctypes
import ctypes.util
import os
import sys

PUBLIC_BYTES, SECRET_BYTES, SIGNATURE_BYTES = 32, 64, 64


def sodium():
    name = ctypes.util.find_library("sodium") or "libsodium.so.23"
    lib = ctypes.CDLL(name)
    if lib.sodium_init() < 0:
        sys.exit("libsodium cannot start")
    return lib


def keygen(lib, secret_file):
    pk = ctypes.create_string_buffer(PUBLIC_BYTES)
    sk = ctypes.create_string_buffer(SECRET_BYTES)
    if lib.crypto_sign_keypair(pk, sk) != 0:
        sys.exit("no key pair made")
    fd = os.open(secret_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(sk.raw)
    print(base64.b64encode(pk.raw).decode())


def sign(lib, secret_file, package):
    with open(secret_file, "rb") as f:
        sk = f.read()
    if len(sk) != SECRET_BYTES:
        sys.exit("%s is not a secret key" % secret_file)
    with open(package, "rb") as f:
        data = f.read()
    sig = ctypes.create_string_buffer(SIGNATURE_BYTES)
    if lib.crypto_sign_detached(sig, None, data, ctypes.c_ulonglong(len(data)), sk) != 0:
        sys.exit("signing failed")
    with open(package + ".sig", "w") as f:
        f.write(base64.b64encode(sig.raw).decode() + "\n")


def verify(lib, public_b64, package):
    pk = base64.b64decode(public_b64)
    with open(package, "rb") as f:
        data = f.read()
    with open(package + ".sig") as f:
        sig = base64.b64decode(f.read().strip())
    ok = len(pk) == PUBLIC_BYTES and len(sig) == SIGNATURE_BYTES and \
        lib.crypto_sign_verify_detached(sig, data, ctypes.c_ulonglong(len(data)), pk) == 0
    print("good signature" if ok else "BAD signature")
    return 0 if ok else 1


def main(argv):
    if len(argv) == 3 and argv[1] == "keygen":
        keygen(sodium(), argv[2])
    elif len(argv) == 4 and argv[1] == "sign":
        sign(sodium(), argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "verify":
        return verify(sodium(), argv[2], argv[3])
    else:
        sys.exit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
