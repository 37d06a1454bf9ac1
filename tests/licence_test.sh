#!/bin/sh
# SPDX-License-Identifier: MIT
# The sources are under the MIT (Expat) licence, and every place says the same:
# each source file names it on its first line (the second after a #!, doctype
# or XML declaration), LICENSE holds its text, debian/copyright gives the whole
# tree that text word for word, and the software centre's entry names it.
# usage: tests/licence_test.sh SOURCE_DIR
set -eu
cd "$1"
fail() { echo "licence_test: $*" >&2; exit 1; }
# Only a git checkout tells which files are the project's own.
[ -e .git ] || { echo "licence_test: not a git checkout"; exit 77; }

unlicensed=$(git ls-files --cached --others --exclude-standard |
  grep -E '(\.(cpp|h|js|sh|cmake|html|xml|desktop)|(^|/)CMakeLists\.txt|^\.ci/run)$' |
  while read -r file; do
    [ -f "$file" ] || continue
    awk 'NR == 1 && /^(#!|<!doctype|<\?xml)/ { next } { print; exit }' "$file" |
      grep -q 'SPDX-License-Identifier: MIT\( \|$\)' || echo "$file"
  done)
[ -z "$unlicensed" ] || fail "no SPDX-License-Identifier: MIT line at the top of:" $unlicensed

holder='The vgaflow developers'
grep -qx "Copyright (c) [0-9]* $holder" LICENSE || fail "LICENSE names no copyright of $holder"
# The permission notice, from its first word to the end, with the lines joined.
joined() { tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
notice=$(sed -n '/^Permission is hereby granted/,$p' LICENSE | joined)
[ -n "$notice" ] || fail "LICENSE holds no permission notice"
# debian/copyright: the whole tree is Expat, and its Expat text is LICENSE's.
awk -v RS= '/^Files: \*\n/' debian/copyright | grep -qx "License: Expat" ||
  fail "debian/copyright does not put Files: * under Expat"
awk -v RS= '/^Files: \*\n/' debian/copyright | grep -qx "Copyright: [0-9]* $holder" ||
  fail "debian/copyright names another holder than LICENSE"
expat=$(awk -v RS= '/^License: Expat\n/' debian/copyright | sed '1d; s/^ \.$//; s/^ //' | joined)
[ "$expat" = "$notice" ] || fail "debian/copyright's Expat text differs from LICENSE"
grep -q '<project_license>MIT</project_license>' data/org.example.vgaflow.metainfo.xml ||
  fail "the metainfo names another licence"
