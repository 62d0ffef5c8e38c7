#!/usr/bin/python3
"""Derives the web vault's keys with PyNaCl, opens the texts given on stdin and seals others.

Input (JSON): {"seed": hex, "label": text, "prefix": text, "open": [{"ciphertext", "nonce"}],
"seal": [text], "auth": {"walletAddress", "timestamp", "signature", "message"}}.
Output (JSON): {"sym_key": hex, "vault_public": hex, "wallet_public": hex, "opened": [text],
"sealed": [{"ciphertext", "nonce"}], "auth_ok": bool}.
"""
import base64
import json
import sys

import nacl.encoding
import nacl.hash
import nacl.secret
import nacl.signing
import nacl.utils

ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"


def b58decode(text):
    n = 0
    for ch in text:
        n = n * 58 + ALPHABET.index(ch)
    raw = n.to_bytes((n.bit_length() + 7) // 8, "big") if n else b""
    pad = len(text) - len(text.lstrip("1"))
    return b"\0" * pad + raw


def b64url_decode(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def b64url_encode(data):
    return base64.urlsafe_b64encode(data).decode().rstrip("=")


def main():
    request = json.load(sys.stdin)
    wallet = nacl.signing.SigningKey(bytes.fromhex(request["seed"]))
    signature = wallet.sign(request["label"].encode()).signature
    sym_key = nacl.hash.blake2b(signature[:32], digest_size=32, encoder=nacl.encoding.RawEncoder)
    vault = nacl.signing.SigningKey(signature[32:])
    box = nacl.secret.SecretBox(sym_key)

    opened = []
    for item in request["open"]:
        plain = box.decrypt(b64url_decode(item["ciphertext"]), b64url_decode(item["nonce"]))
        opened.append(plain.decode())
    sealed = []
    for text in request["seal"]:
        nonce = nacl.utils.random(24)
        message = box.encrypt(text.encode(), nonce)
        sealed.append({"ciphertext": b64url_encode(message.ciphertext), "nonce": b64url_encode(nonce)})

    auth = request["auth"]
    auth_ok = False
    if b58decode(auth["walletAddress"]) == bytes(vault.verify_key):
        try:
            vault.verify_key.verify(auth["message"].encode(), b58decode(auth["signature"]))
            auth_ok = auth["message"] == request["prefix"] + str(auth["timestamp"])
        except Exception:
            auth_ok = False

    json.dump({"sym_key": sym_key.hex(), "vault_public": bytes(vault.verify_key).hex(),
               "wallet_public": bytes(wallet.verify_key).hex(), "opened": opened, "sealed": sealed,
               "auth_ok": auth_ok}, sys.stdout)


main()
