#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from a copy of the tree in a scratch folder, checks
# it with lintian, installs it on this machine with apt-get (sudo when not
# root), and runs what it installed: a headless cycle, --version, the man page
# and the desktop entry. Installing is the point of the test: it replaces the
# vgaflow package and removes nothing else. A package the test installed where
# there was none it removes again, so that no /usr/bin/vgaflow is left on the
# PATH for later tests to run instead of the build's.
# usage: tools/package_test.sh [BUILD_DIR]
#   BUILD_DIR  a build of this tree (default build/default), whose installed
#              files and headless output the package must match
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build/default}")"
fail() { echo "package_test: $*" >&2; exit 1; }
[ -x "$build/src/vgaflow" ] || fail "no $build/src/vgaflow: build the default preset first"

scratch="$(mktemp -d)"
installed_here=false
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
remove_installed() {
  if $installed_here; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq \
      -o DPkg::Lock::Timeout=600 vgaflow >"$scratch/remove.log" 2>&1 ||
      { cat "$scratch/remove.log" >&2; fail "apt-get could not remove vgaflow"; }
    installed_here=false
  fi
}
trap 'remove_installed; rm -rf "$scratch"' EXIT
# apt-get reads the package as its own unprivileged user.
chmod 755 "$scratch"

version="$(dpkg-parsechangelog -S Version)"
project_version="$(sed -n 's/^project(vgaflow VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ "$version" = "$project_version" ] ||
  fail "debian/changelog is at $version, CMakeLists.txt at $project_version"

# Build-Depends are what tools/deps.sh installs for building, less the compiler
# and make, which build-essential brings.
build_depends="$(perl -MDpkg::Control::Info -MDpkg::Deps -e '
  my $source = Dpkg::Control::Info->new("debian/control")->get_source;
  print "$_->{package}\n" for deps_parse($source->{"Build-Depends"})->get_deps' |
  grep -vx debhelper-compat | sort)"
build_packages="$(tools/deps.sh --list build | grep -vx -e g++ -e make | sort)"
[ "$build_depends" = "$build_packages" ] ||
  fail "debian/control's Build-Depends differ from tools/deps.sh build:" \
    "$(comm -3 <(echo "$build_packages") <(echo "$build_depends") | paste -sd' ')"

# The tree as it stands, tracked and new files, without .git and build folders;
# dpkg-buildpackage writes its results beside it, in scratch.
source="$scratch/vgaflow-$version"
mkdir "$source"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' path; do
    if [ -e "$path" ] || [ -L "$path" ]; then printf '%s\0' "$path"; fi
  done | tar --null --files-from=- -cf - | tar -xf - -C "$source"

log="$scratch/build.log"
if ! (cd "$source" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc -b) \
  >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  fail "dpkg-buildpackage failed"
fi
# Debian's own flags (fortify, hardening) must not bring warnings either.
if grep -E '^[^ ]+:[0-9]+:[0-9]+: warning:' "$log" >&2; then
  fail "the package build has compiler warnings"
fi
deb="$scratch/vgaflow_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "dpkg-buildpackage made no $(basename "$deb")"
# Every tag lintian --pedantic can give counts, but for those that say the
# upstream release is not signed: there is no upstream signing key to ship.
lintian --pedantic --display-info --tag-display-limit 0 \
  "$scratch"/vgaflow_"$version"_*.changes >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log" >&2; fail "lintian failed"; }
if grep -E '^[EWIPX]: ' "$scratch/lintian.log" |
  grep -vE '^I: [^ ]+: (upstream-signing-key|debian-watch|signing-key)' >&2; then
  fail "lintian --pedantic has tags for the package"
fi

# Whatever cmake --install puts in place is in the package (man pages compressed).
DESTDIR="$scratch/install" cmake --install "$build" --prefix /usr >/dev/null
missing="$(comm -23 \
  <(cd "$scratch/install" && find . ! -type d -printf '/%P\n' | sed 's|^/usr/share/man/.*|&.gz|' | sort) \
  <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' | sort))"
[ -z "$missing" ] || fail "the package lacks what cmake --install installs: $missing"
# The launcher's icon at every size of the theme, and the software centre's entry.
contents="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|')"
for size in 16 22 24 32 48 64 128 256; do
  echo "$contents" | grep -qx "/usr/share/icons/hicolor/${size}x$size/apps/vgaflow.png" ||
    fail "the package has no ${size}x$size icon"
done
echo "$contents" | grep -qx /usr/share/metainfo/org.example.vgaflow.metainfo.xml ||
  fail "the package has no AppStream metainfo"

# Engineers who share a machine may run this at the same time: each installs
# and checks its own package while holding this machine-wide lock, opened for
# reading so that whoever made it first does not lock the others out.
lock=/run/lock/vgaflow-package-test.lock
[ -e "$lock" ] || : >>"$lock"
exec 9<"$lock"
flock 9
dpkg-query -W -f='${Status}' vgaflow 2>/dev/null | grep -q 'install ok installed' ||
  installed_here=true
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall --no-remove \
  -o DPkg::Lock::Timeout=600 "$deb" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "apt-get could not install $(basename "$deb")"; }
[ "$(dpkg-query -W -f='${Version}' vgaflow)" = "$version" ] || fail "vgaflow $version is not installed"

# The installed program runs a headless cycle to its credits as the build does.
/usr/bin/vgaflow --backend=headless --cycles=1 >"$scratch/installed.out" ||
  fail "/usr/bin/vgaflow --backend=headless --cycles=1 failed"
"$build/src/vgaflow" --backend=headless --cycles=1 >"$scratch/built.out"
grep -q 'release$' "$scratch/installed.out" || fail "the installed program shows no credits"
cmp -s "$scratch/installed.out" "$scratch/built.out" ||
  fail "the installed program's credits differ from the build's"
# The package is built without git history.
[ "$(/usr/bin/vgaflow --version)" = "vgaflow $version" ] ||
  fail "/usr/bin/vgaflow --version: $(/usr/bin/vgaflow --version)"

# The package's own files, whatever else is on the machine: a local install's
# page in /usr/local, found first on man's usual path, is not the package's.
[ "$(man -M /usr/share/man -w vgaflow)" = /usr/share/man/man1/vgaflow.1.gz ] ||
  fail "man finds no installed page"
MANWIDTH=80 man -M /usr/share/man --warnings vgaflow >"$scratch/man.txt" 2>"$scratch/man.err" ||
  fail "man vgaflow failed: $(cat "$scratch/man.err")"
[ ! -s "$scratch/man.err" ] || fail "man vgaflow warns: $(cat "$scratch/man.err")"
grep -q -- '--backend' "$scratch/man.txt" || fail "man vgaflow shows no options"
desktop-file-validate /usr/share/applications/vgaflow.desktop ||
  fail "desktop-file-validate rejects the installed entry"
appstreamcli validate --no-net --pedantic /usr/share/metainfo/org.example.vgaflow.metainfo.xml \
  >"$scratch/appstream.log" 2>&1 ||
  fail "appstreamcli rejects the installed metainfo: $(cat "$scratch/appstream.log")"
remove_installed
flock -u 9

echo "package_test: $(basename "$deb"): $(stat -c %s "$deb") bytes," \
  "installed size $(dpkg-deb -f "$deb" Installed-Size) KiB; Depends: $(dpkg-deb -f "$deb" Depends)"
