#!/usr/bin/env python3
"""Checks the core's note proofs with PyNaCl (libsodium's Python binding, not our code).

Runs the command driver, proves notes through the command channel and checks every proof
against a hash and a public key this script works out on its own. Exits 77 (skipped) when
PyNaCl is not installed.

Usage: proof_crosscheck.py <quorvel_driver>
"""
import hashlib
import json
import select
import subprocess
import sys
import tempfile

try:
    import nacl.exceptions
    import nacl.signing
except ImportError:
    print("python3-nacl is not installed: skipped")
    sys.exit(77)

PHRASE = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"
BASE58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
REPLY_SECONDS = 60

NOTES = [
    ("Plain", "Hello"),
    ("", ""),
    ("Unicode \u00e9\u4e2d\U0001F600", "line one\nline two\r\n\ttabbed"),
    ("Title\n\nwith breaks", "body with [[link]] and quorvel-attachment:abc"),
    ("Long", "x" * 100_000),
]


def base58_decode(text):
    number = 0
    for char in text:
        number = number * 58 + BASE58.index(char)
    zeros = len(text) - len(text.lstrip("1"))
    return b"\0" * zeros + number.to_bytes((number.bit_length() + 7) // 8, "big")


class Driver:
    def __init__(self, binary, data_dir):
        self.process = subprocess.Popen([binary, data_dir], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, encoding="utf-8")

    def call(self, command, **args):
        self.process.stdin.write(json.dumps({"command": command, "args": args}) + "\n")
        self.process.stdin.flush()
        ready, _, _ = select.select([self.process.stdout], [], [], REPLY_SECONDS)
        if not ready:
            raise SystemExit(f"{command}: no reply within {REPLY_SECONDS} s")
        reply = json.loads(self.process.stdout.readline())
        if "ok" not in reply:
            raise SystemExit(f"{command}: {reply}")
        return reply["ok"]

    def close(self):
        self.process.stdin.close()
        return self.process.wait(timeout=REPLY_SECONDS)


def main():
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory() as data_dir:
        driver = Driver(sys.argv[1], data_dir)
        vault = driver.call("vaults_create_local", name="Proofs")
        driver.call("open_vault", vaultId=vault["id"], passphrase="proof pass")
        address = driver.call("identity_set_from_phrase", mnemonic=PHRASE)
        check(driver.call("identity_info")["solana_address"] == address, "identity_info's address")
        # The seed as the standard derivation gives it; PyNaCl signs with it on its own.
        seed = bytes.fromhex(driver.call("passphrase_from_recovery", mnemonic=PHRASE))
        own_key = nacl.signing.SigningKey(seed)

        for title, body in NOTES:
            name = repr(title)[:30]
            note_id = driver.call("save_note", title=title, body=body)
            proof = driver.call("prove_note", noteId=note_id)
            expected_hash = hashlib.sha256(title.encode() + b"\n\n" + body.encode()).digest()
            signature = bytes.fromhex(proof["signature_hex"])
            public_key = base58_decode(proof["pubkey_b58"])

            check(proof["note_hash_hex"] == expected_hash.hex(), f"{name}: note hash")
            check(proof["pubkey_b58"] == address, f"{name}: public key is not identity_info's address")
            check(public_key == bytes(own_key.verify_key), f"{name}: public key is not the seed's")
            check(signature == own_key.sign(expected_hash).signature, f"{name}: signature differs from PyNaCl's")
            try:
                nacl.signing.VerifyKey(public_key).verify(expected_hash, signature)
            except nacl.exceptions.BadSignatureError:
                failures.append(f"{name}: PyNaCl refuses the signature")
            try:
                nacl.signing.VerifyKey(public_key).verify(hashlib.sha256(b"other").digest(), signature)
                failures.append(f"{name}: PyNaCl accepts the signature for another hash")
            except nacl.exceptions.BadSignatureError:
                pass
            check(driver.call("verify_proof", noteId=note_id) is True, f"{name}: verify_proof")
        check(driver.call("lock_vault") is None, "lock_vault")
        check(driver.close() == 0, "the driver's exit status")

    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(NOTES)} proofs checked with PyNaCl {nacl.__version__}" if not failures else "")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
