#!/usr/bin/env bash
# scripts/windows-sign.sh on copies of the shipped Windows files, with a
# throwaway self-signed code-signing certificate made here: each copy then
# carries a signature that osslsigncode verifies; a second run signs afresh; without a certificate nothing is signed
# and the step says it is skipped.
# Usage: sign_test.sh SIGN_SCRIPT FILE...
set -uo pipefail
sign=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v osslsigncode >/dev/null || fail "osslsigncode is not installed (scripts/install-deps.sh windows)"

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/key.pem" -out "$tmp/cert.pem" -days 2 \
  -subj "/CN=Snowmere test signing" -addext extendedKeyUsage=codeSigning 2>/dev/null || fail "openssl made no certificate"
verified() { osslsigncode verify -CAfile "$tmp/cert.pem" -in "$1" 2>&1 | grep -q '^Succeeded'; }

# Unsigned copies (a release build's files may be signed already).
files=()
for f in "$@"; do
  [ -f "$f" ] || fail "no $f"
  c="$tmp/$(basename "$f")"
  osslsigncode remove-signature -in "$f" -out "$c" >/dev/null 2>&1 || cp "$f" "$c"
  ! verified "$c" || fail "$c is still signed"
  cp "$c" "$c.orig"
  files+=("$c")
done

# No certificate: skipped, said, nothing changed.
out=$(env -u SNOWMERE_SIGN_CERT "$sign" "${files[@]}") || fail "the step without a certificate failed"
echo "$out"
grep -q 'signing skipped' <<<"$out" || fail "the step does not say it is skipped"
for f in "${files[@]}"; do cmp -s "$f" "$f.orig" || fail "$f changed"; done

# Signed twice: one valid signature each.
for run in 1 2; do
  SNOWMERE_SIGN_CERT="$tmp/cert.pem" SNOWMERE_SIGN_KEY="$tmp/key.pem" "$sign" "${files[@]}" || fail "signing failed (run $run)"
done
for f in "${files[@]}"; do
  osslsigncode verify -CAfile "$tmp/cert.pem" -in "$f" >"$tmp/verify" 2>&1
  grep -q '^Succeeded' "$tmp/verify" || fail "$(basename "$f"): $(cat "$tmp/verify")"
  grep -q 'Number of verified signatures: 1' "$tmp/verify" || fail "$(basename "$f") is not signed exactly once"
  grep -q 'Snowmere test signing' "$tmp/verify" || fail "$(basename "$f"): not our certificate"
  echo "signed: $(basename "$f")"
done

# A missing key is an error, not a silent skip.
! SNOWMERE_SIGN_CERT="$tmp/cert.pem" SNOWMERE_SIGN_KEY="$tmp/none.pem" "$sign" "${files[0]}" >/dev/null 2>&1 ||
  fail "signing without a key succeeded"
echo "PASS: signing"
