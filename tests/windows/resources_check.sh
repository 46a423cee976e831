#!/bin/sh
# Each Windows program of WINDOWS_BUILD/bin as its PE file holds it: a
# version resource with the tree's version as file and product version, its
# own name and a description, and a manifest that runs it with the keeper's
# rights, for Windows 10 and 11, with long paths.
# Usage: resources_check.sh WINDOWS_BUILD
set -eu
[ $# -eq 1 ] || { echo "usage: $0 WINDOWS_BUILD" >&2; exit 2; }
source=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(opernam VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
commas=$(echo "$version.0" | sed 's/\./, /g')
status=0
for program in callord weedout dedupe opdump; do
    rc=$(x86_64-w64-mingw32-windres -i "$1/bin/$program.exe" -O rc) || {
        echo "resources_check: $program.exe holds no resources" >&2
        status=1
        continue
    }
    for want in "FILEVERSION $commas" "PRODUCTVERSION $commas" "VALUE \"FileVersion\", \"$version\"" \
        "VALUE \"ProductVersion\", \"$version\"" "VALUE \"ProductName\", \"opernam\"" \
        "VALUE \"OriginalFilename\", \"$program.exe\"" "VALUE \"FileDescription\", \"[A-Z][^\"]" \
        "1 24 /\* RT_MANIFEST \*/" "name=\"\"opernam.$program\"\" version=\"\"$version.0\"\"" \
        "requestedExecutionLevel level=\"\"asInvoker\"\"" \
        "supportedOS Id=\"\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"\"" \
        "<longPathAware xmlns=\"\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\"\">true</longPathAware>"; do
        if ! printf '%s\n' "$rc" | grep -q -- "$want"; then
            echo "resources_check: $program.exe lacks $want" >&2
            status=1
        fi
    done
done
[ $status = 0 ] && echo "resources_check: each program carries the version $version and its manifest"
exit $status
