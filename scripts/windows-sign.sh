#!/usr/bin/env bash
# Signs Windows files in place with Authenticode (osslsigncode): programs,
# setup programs and MSI packages. The certificate and key come from the
# environment, never from the repository:
#   SNOWMERE_SIGN_CERT       the certificate chain, PEM (or a PKCS#12 file,
#                            which then holds the key as well)
#   SNOWMERE_SIGN_KEY        the private key, PEM (not with PKCS#12)
#   SNOWMERE_SIGN_PASS_FILE  a file holding the key's passphrase (optional)
#   SNOWMERE_SIGN_TIMESTAMP  an RFC 3161 time-stamp server (optional; without
#                            one the signature ends with the certificate)
# Without a certificate it says so and signs nothing (status 0).
# Usage: scripts/windows-sign.sh FILE...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: windows-sign.sh FILE..." >&2; exit 2; }
cert=${SNOWMERE_SIGN_CERT:-} key=${SNOWMERE_SIGN_KEY:-}
if [ -z "$cert" ]; then
  echo "windows-sign: no certificate (SNOWMERE_SIGN_CERT unset): signing skipped"
  exit 0
fi
command -v osslsigncode >/dev/null || { echo "windows-sign: osslsigncode is not installed" >&2; exit 1; }
[ -r "$cert" ] || { echo "windows-sign: cannot read $cert" >&2; exit 1; }
case "$cert" in
  *.p12 | *.pfx) creds=(-pkcs12 "$cert") ;;
  *)
    [ -n "$key" ] && [ -r "$key" ] || { echo "windows-sign: SNOWMERE_SIGN_KEY names no readable key" >&2; exit 1; }
    creds=(-certs "$cert" -key "$key")
    ;;
esac
[ -n "${SNOWMERE_SIGN_PASS_FILE:-}" ] && creds+=(-readpass "$SNOWMERE_SIGN_PASS_FILE")
extra=()
[ -n "${SNOWMERE_SIGN_TIMESTAMP:-}" ] && extra+=(-ts "$SNOWMERE_SIGN_TIMESTAMP")

for f in "$@"; do
  [ -f "$f" ] || { echo "windows-sign: no $f" >&2; exit 1; }
  tmp="$f.signing"
  # A file signed before (a second run) is signed afresh, not twice.
  if osslsigncode remove-signature -in "$f" -out "$tmp" >/dev/null 2>&1; then mv "$tmp" "$f"; fi
  rm -f "$tmp"
  osslsigncode sign "${creds[@]}" -h sha256 -n Snowmere -i https://snowmere.example.org "${extra[@]}" \
    -in "$f" -out "$tmp" >/dev/null || { rm -f "$tmp"; echo "windows-sign: could not sign $f" >&2; exit 1; }
  mv "$tmp" "$f"
  echo "windows-sign: signed $f"
done
