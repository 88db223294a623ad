#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks it: its files and control fields,
# the dependencies dpkg-shlibdeps found, lintian, and the packaged program checking the
# packaged example story. As root, where unshare and overlayfs allow, apt also installs it
# into a throw-away copy of this system (an overlay over /, gone at the end), and the
# installed program checks the story there.
#   scripts/package.sh [BUILD_DIR]    a configured and built folder; default build/
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
"$root/scripts/setup.sh" --deps-only

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -f "$build"/qivparser_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/qivparser_*.deb)
deb="${debs[0]}"
[[ -f "$deb" ]] || fail "cpack made no package"
name="qivparser_$(dpkg-deb -f "$deb" Version)_$(dpkg-deb -f "$deb" Architecture).deb"
[[ "$(basename "$deb")" == "$name" ]] || fail "the package is called $(basename "$deb")"
dpkg-deb -I "$deb"
contents="$(dpkg-deb -c "$deb")"
echo "$contents"

# The libraries the programs link, as dpkg-shlibdeps names their packages.
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libsdl2-2.0-0 libsndfile1; do
  grep -qE "(^|, )$lib( \(|,|\$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
id=io.github.qivparser.QivParser
for file in usr/bin/qivparser usr/bin/qivassets usr/share/applications/$id.desktop \
  usr/share/man/man1/qivparser.1.gz usr/share/man/man1/qivassets.1.gz \
  usr/share/doc/qivparser/copyright usr/share/doc/qivparser/changelog.gz \
  usr/share/doc/qivparser/examples/story/story.qiv; do
  grep -qE " \./$file\$" <<<"$contents" || fail "the package lacks /$file"
done

# Errors and warnings fail. Lintian also tells, as information, of what is accepted here:
# binary-has-unneeded-section (CPack strips without removing .comment), font-in-non-font-package
# and font-outside-font-dir (the example story's own font, kept in its fonts/ folder where
# the story finds it), hardening-no-bindnow and hardening-no-fortify-functions (the programs
# are built with the project's flags, not dpkg-buildflags'), spelling-error-in-binary
# ("occured": one of the sound system's messages, kept word for word).
lintian --fail-on error,warning "$deb"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/root"
story=usr/share/doc/qivparser/examples/story/story.qiv
out="$(env -u LD_LIBRARY_PATH "$tmp/root/usr/bin/qivparser" --check "$tmp/root/$story" 2>&1)" \
  || fail "the packaged program's --check on the packaged story: $out"
[[ -z "$out" ]] || fail "the packaged program's --check on the packaged story: $out"

if [[ $(id -u) -ne 0 ]] || ! command -v unshare >/dev/null \
  || ! grep -qw overlay /proc/filesystems; then
  echo "Not installed with apt: that needs root, unshare and overlayfs."
  echo "PASS: $deb"
  exit 0
fi
mkdir "$tmp/top"
# Exit status 3: no throw-away root could be made here.
status=0
unshare --mount --fork bash -s "$deb" "$tmp/top" <<'THROWAWAY' || status=$?
set -euo pipefail
deb="$1"
top="$2"
{
  mount -t tmpfs tmpfs "$top" && mkdir "$top/upper" "$top/work" "$top/root" \
    && mount -t overlay overlay -o "lowerdir=/,upperdir=$top/upper,workdir=$top/work" \
      "$top/root" \
    && for fs in proc sys dev; do mount --rbind "/$fs" "$top/root/$fs"; done
} 2>/dev/null || exit 3
cp "$deb" "$top/root/tmp/"
chroot "$top/root" /bin/bash -s "/tmp/$(basename "$deb")" <<'INSIDE'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
apt-get install -y -qq --no-install-recommends "$1" >/tmp/apt.log 2>&1 \
  || fail "apt could not install the package: $(tail -20 /tmp/apt.log)"
[[ "$(command -v qivparser)" == /usr/bin/qivparser ]] || fail "qivparser is not on the PATH"
out="$(qivparser --check /usr/share/doc/qivparser/examples/story/story.qiv 2>&1)" \
  || fail "--check on the installed story: $out"
[[ -z "$out" ]] || fail "--check on the installed story: $out"
[[ "$(man -w qivparser)" == /usr/share/man/man1/qivparser.1.gz ]] || fail "man finds no page"
# The system's own triggers made the file type and the desktop entry known.
grep -qxF "text/x-qiv-script:*.qiv" /usr/share/mime/globs \
  || fail "the system does not know *.qiv"
grep -qxF "text/x-qiv-script=io.github.qivparser.QivParser.desktop;" \
  /usr/share/applications/mimeinfo.cache || fail "the system opens *.qiv with no program"
apt-get purge -y -qq qivparser >/tmp/apt.log 2>&1 || fail "apt could not remove the package"
[[ ! -e /usr/bin/qivparser && ! -e /usr/share/doc/qivparser ]] || fail "removing left files"
echo "Installed with apt into a throw-away root, checked the story, removed."
INSIDE
THROWAWAY
case "$status" in
0) ;;
3) echo "Not installed with apt: no throw-away root could be made here." ;;
*) fail "installing with apt" ;;
esac
echo "PASS: $deb"
