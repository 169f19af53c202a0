#!/usr/bin/env python3
"""Checks the winget manifest the build wrote for a setup program: three
files that parse as YAML, agree on identifier, version and schema version,
carry every field winget requires with values of the right form, and name
the setup by its SHA-256.

Usage: winget_check.py DIR SETUP VERSION
"""
import hashlib
import os
import re
import sys

import yaml

REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                      "License", "ShortDescription", "ManifestType", "ManifestVersion"],
}
INSTALLER_FIELDS = ["Architecture", "InstallerUrl", "InstallerSha256"]
INSTALLER_TYPES = {"msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn", "pwa", "portable"}


def main(folder, setup, version):
    errors = []
    sha = hashlib.sha256(open(setup, "rb").read()).hexdigest().upper()
    docs = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".yaml"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            try:
                doc = yaml.safe_load(f)
            except yaml.YAMLError as e:
                errors.append(f"{name}: not YAML: {e}")
                continue
        kind = doc.get("ManifestType") if isinstance(doc, dict) else None
        if kind not in REQUIRED:
            errors.append(f"{name}: ManifestType {kind!r}")
            continue
        if kind in docs:
            errors.append(f"{name}: a second {kind} manifest")
        docs[kind] = (name, doc)
    for kind in REQUIRED:
        if kind not in docs:
            errors.append(f"no {kind} manifest")
    if errors:
        return errors

    ident = docs["version"][1].get("PackageIdentifier")
    if not isinstance(ident, str) or not re.fullmatch(r"[^\s.\\/:*?\"<>|]{1,32}(\.[^\s.\\/:*?\"<>|]{1,32}){1,7}", ident):
        errors.append(f"PackageIdentifier {ident!r} is not Publisher.Package")
    for kind, (name, doc) in docs.items():
        for field in REQUIRED[kind]:
            if doc.get(field) in (None, "", []):
                errors.append(f"{name}: no {field}")
        if doc.get("PackageIdentifier") != ident:
            errors.append(f"{name}: PackageIdentifier {doc.get('PackageIdentifier')!r}, not {ident!r}")
        # A string, as written: 1.10 read as a number would be 1.1.
        if doc.get("PackageVersion") != version:
            errors.append(f"{name}: PackageVersion {doc.get('PackageVersion')!r}, not {version!r}")
        if not re.fullmatch(r"1\.\d+\.0", str(doc.get("ManifestVersion"))):
            errors.append(f"{name}: ManifestVersion {doc.get('ManifestVersion')!r}")
        if doc.get("ManifestVersion") != docs["version"][1].get("ManifestVersion"):
            errors.append(f"{name}: another ManifestVersion than the version manifest's")
        expected = {"version": f"{ident}.yaml", "installer": f"{ident}.installer.yaml",
                    "defaultLocale": f"{ident}.locale.{docs['version'][1].get('DefaultLocale')}.yaml"}[kind]
        if name != expected:
            errors.append(f"{name}: should be named {expected}")
    if docs["defaultLocale"][1].get("PackageLocale") != docs["version"][1].get("DefaultLocale"):
        errors.append("the default locale manifest is not for the DefaultLocale")

    inst = docs["installer"][1]
    installers = inst.get("Installers") or []
    scopes = set()
    for i, entry in enumerate(installers):
        merged = dict(inst)
        merged.update(entry)
        for field in INSTALLER_FIELDS:
            if not merged.get(field):
                errors.append(f"installer {i}: no {field}")
        if merged.get("InstallerType") not in INSTALLER_TYPES:
            errors.append(f"installer {i}: InstallerType {merged.get('InstallerType')!r}")
        if merged.get("Architecture") != "x64":
            errors.append(f"installer {i}: Architecture {merged.get('Architecture')!r}")
        if merged.get("InstallerSha256") != sha:
            errors.append(f"installer {i}: InstallerSha256 {merged.get('InstallerSha256')!r} is not the setup's {sha}")
        url = str(merged.get("InstallerUrl"))
        if not url.startswith("https://") or version not in url:
            errors.append(f"installer {i}: InstallerUrl {url!r}")
        scopes.add(merged.get("Scope"))
    if scopes != {"machine", "user"}:
        errors.append(f"installer scopes {sorted(map(str, scopes))}, not machine and user")
    for entry in installers:
        if entry.get("Scope") == "user" and "/CurrentUser" not in str((entry.get("InstallerSwitches") or {}).get("Custom")):
            errors.append("the user-scope installer does not pass /CurrentUser")
    return errors


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    problems = main(*sys.argv[1:])
    for p in problems:
        print("FAIL:", p)
    if problems:
        sys.exit(1)
    print("PASS: winget manifest")
